// Carries the reader thread's newest status text to the UI thread without ever making the
// reader wait and without queueing more than one call at a time.
#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

class StatusRelay {
public:
    using Show = std::function<void(const QString&)>;

    // show runs on the thread of context, which must outlive the relay's last post().
    StatusRelay(QObject* context, Show show);
    StatusRelay(const StatusRelay&) = delete;
    StatusRelay& operator=(const StatusRelay&) = delete;

    // Reader thread: keeps a copy of text as the newest and queues a drain unless one is
    // already queued. The copy reuses the slot's buffer, so a post allocates nothing.
    void post(std::string_view text);

    // UI thread: shows the newest text, if any is waiting and the relay is still open.
    void drain();

    // UI thread: texts still queued are dropped and later ones are never shown.
    void close();

private:
    QObject* m_context;
    Show m_show;
    std::mutex m_lock;
    // Written by the reader in post(), taken by the UI thread in drain(); under m_lock. The
    // taken text's buffer comes back as the next slot, so both keep their capacity.
    std::string m_latest;
    bool m_waiting = false;  // m_latest holds a text not taken yet; under m_lock
    // Written and read on the UI thread only: the text drain() took last.
    std::string m_taken;
    // Set by the reader when it queues a drain, cleared by the UI thread as the drain starts.
    std::atomic<bool> m_posted{false};
    // Written and read on the UI thread only.
    bool m_closed = false;
};
