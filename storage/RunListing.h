// The run history's listing, made on a thread of its own: the sidecars read first, then each
// run that needs it mended from its capture, one at a time and once, so that neither a 20 GB
// capture nor ten thousand runs ever hold the window.
#pragma once

#include "storage/RunFolder.h"

#include <QString>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

class RunListing {
public:
    // Called on the listing thread with every new listing: once the sidecars are read, and
    // then as the mending goes on (a few times a second at most, and once at its end). It
    // must return at once.
    using Listed = std::function<void(const RunScan& scan)>;

    RunListing(QString folder, Listed listed);
    ~RunListing();  // a mend under way is cancelled; returns once the thread has ended
    RunListing(const RunListing&) = delete;
    RunListing& operator=(const RunListing&) = delete;

    // Any thread: the folder is read again soon; a mend under way finishes first.
    void refresh();

private:
    void loop();
    // Mends what the scan found to mend, posting as it goes; false when stopping.
    bool mendAll(RunScan& scan);
    void post(const RunScan& scan);
    bool stopping() const { return m_stop.load(); }

    const QString m_folder;
    const Listed m_listed;
    std::mutex m_lock;
    std::condition_variable m_wake;
    // Set by refresh() (any thread) and the destructor, cleared by the listing thread; under
    // m_lock.
    bool m_requested = false;
    // Set by the destructor (UI thread), read by the listing thread.
    std::atomic<bool> m_stop{false};
    // The listing thread's own: every run whose mend was tried, with what it gave when that
    // could not be saved (a damaged sidecar), so that no capture is read twice.
    std::map<QString, RunInfo> m_tried;
    // A QThread, not a bare thread: the files it opens and writes are QObjects, and a thread Qt
    // did not start is adopted by Qt, whose clean-up at that thread's end is not safe on every
    // platform (MinGW under Wine crashed in it). Started and waited for on the UI thread.
    std::unique_ptr<QThread> m_thread;
};
