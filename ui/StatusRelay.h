// Carries the reader thread's newest status text to the UI thread without ever making the
// reader wait and without queueing more than one call at a time.
#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

class StatusRelay {
public:
    using Show = std::function<void(const QString&)>;

    // show runs on the thread of context, which must outlive the relay's last post().
    StatusRelay(QObject* context, Show show);
    StatusRelay(const StatusRelay&) = delete;
    StatusRelay& operator=(const StatusRelay&) = delete;

    // Reader thread: keeps text as the newest and queues a drain unless one is already queued.
    void post(std::string text);

    // UI thread: shows the newest text, if any is waiting and the relay is still open.
    void drain();

    // UI thread: texts still queued are dropped and later ones are never shown.
    void close();

private:
    QObject* m_context;
    Show m_show;
    std::mutex m_lock;
    // Written by the reader in post(), taken by the UI thread in drain(); under m_lock.
    std::optional<std::string> m_latest;
    // Set by the reader when it queues a drain, cleared by the UI thread as the drain starts.
    std::atomic<bool> m_posted{false};
    // Written and read on the UI thread only.
    bool m_closed = false;
};
