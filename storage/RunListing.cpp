/*
 * Lists the runs of a folder on a low-priority thread of its own, which sleeps until the first
 * refresh(). Each pass scans the folder, puts back earlier mend results that the scan still lacks,
 * posts the listing, then mends the remaining runs and posts as it goes. Requests cross threads
 * under m_lock; the stop flag is atomic and is checked between steps and inside the scan and mend
 * callbacks.
 */
#include "storage/RunListing.h"

#include <chrono>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
// How often a long mend shows how far it got.
constexpr std::chrono::milliseconds PostInterval{250};

bool needsMend(const RunInfo& run)
{
    return run.state == RunState::Unmended || (run.state == RunState::Damaged && run.bytes > 0);
}

}  // namespace

RunListing::RunListing(QString folder, Listed listed)
    : m_folder(std::move(folder)),
      m_listed(std::move(listed)),
      m_thread(QThread::create([this] { loop(); }))
{
    m_thread->setObjectName(QStringLiteral("RunListing"));
    m_thread->start(QThread::LowPriority);
}

RunListing::~RunListing()
{
    // Set before the wake-up, so the loop finds it once woken and ends instead of scanning again.
    m_stop.store(true);
    {
        const std::lock_guard hold(m_lock);
        m_requested = true;
    }
    m_wake.notify_one();
    m_thread->wait();
}

void RunListing::refresh()
{
    {
        const std::lock_guard hold(m_lock);
        m_requested = true;
    }
    m_wake.notify_one();
}

void RunListing::loop()
{
    for (;;) {
        {
            std::unique_lock hold(m_lock);
            m_wake.wait(hold, [this] { return m_requested; });
            // Cleared before the scan: a refresh() during the pass sets it again and brings
            // another pass, while several before it merge into one.
            m_requested = false;
        }
        if (stopping())
            return;
        RunScan scan = scanRuns(m_folder, [this] { return stopping(); });
        if (stopping())
            return;
        for (RunInfo& run : scan.runs) {
            const auto tried = m_tried.find(run.capturePath);
            // An earlier result stands in only while the capture has the size it had then.
            if (tried != m_tried.end() && needsMend(run) && tried->second.bytes == run.bytes)
                run = tried->second;
        }
        post(scan);
        if (!mendAll(scan))
            return;
    }
}

bool RunListing::mendAll(RunScan& scan)
{
    Clock::time_point posted = Clock::now();
    bool unposted = false;
    for (auto run = scan.runs.begin(); run != scan.runs.end();) {
        if (stopping())
            return false;
        if (!needsMend(*run) || m_tried.count(run->capturePath) > 0) {
            ++run;
            continue;
        }
        const MendResult result = mendRun(*run, [&](qint64 done, qint64 total) {
            if (stopping())
                return false;
            if (Clock::now() - posted >= PostInterval) {
                // 5 of 20 GB done gives 25; a total of 0 gives 0 rather than a division by zero.
                run->readPercent = total > 0 ? int(done * 100 / total) : 0;
                post(scan);
                posted = Clock::now();
            }
            return true;
        });
        run->readPercent = -1;
        if (result == MendResult::Cancelled)
            return false;
        unposted = true;
        // Not entered in m_tried, so a later pass tries this run again.
        if (result == MendResult::Live) {
            ++run;
            continue;
        }
        // What could not be saved is kept here; a mend that was saved is read from its sidecar.
        m_tried[run->capturePath] = *run;
        if (result == MendResult::Removed)
            run = scan.runs.erase(run);
        else
            ++run;
        if (Clock::now() - posted >= PostInterval) {
            post(scan);
            posted = Clock::now();
            unposted = false;
        }
    }
    // Results since the last timed post would otherwise stay unseen until the next refresh().
    if (unposted)
        post(scan);
    return true;
}

void RunListing::post(const RunScan& scan)
{
    if (m_listed)
        m_listed(scan);
}
