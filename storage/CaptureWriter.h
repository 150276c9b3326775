// Recording of the raw stream: appends every byte the reader hands over to a capture file, on a
// thread of its own behind a bounded queue, so the reader never waits for the disk.
#pragma once

#include "core/ArrivalIndex.h"
#include "storage/CaptureSummary.h"

#include <QFile>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

// How far writing may fall behind the port before the recording gives up: over an hour at
// 9600 baud, so only a disk that has stopped answering reaches it.
constexpr std::size_t CaptureQueueLimit = std::size_t{4} << 20;
// How long the writer gathers bytes before it writes them: what a crash can cost at most.
constexpr std::chrono::milliseconds CaptureGatherTime{100};
// How often an idle writer looks whether its file is still where it was started.
constexpr std::chrono::milliseconds CapturePlaceCheckTime{250};
// How long written bytes may wait for the disk itself: with the gathering, what a power cut can
// cost at most is a second.
constexpr std::chrono::milliseconds CaptureSyncTime{900};

class CaptureWriter {
public:
    // Called on the writer thread when writing failed, or the file was removed or moved away,
    // and the recording has stopped taking bytes; the text names the file and the reason (and
    // where what was recorded is kept). It must return at once.
    using Failed = std::function<void(const QString& message)>;

    CaptureWriter() = default;
    ~CaptureWriter();  // ends a recording still running
    CaptureWriter(const CaptureWriter&) = delete;
    CaptureWriter& operator=(const CaptureWriter&) = delete;

    // UI thread. Starts taking bytes before the file is there (a recording still running ends
    // first): they wait for the start() that follows, which writes them first, or are dropped
    // by a drop(). For a file that others may see appear before start() opens it, so that
    // what arrives once it is there is in it.
    void hold();
    // UI thread. Drops what a hold() took, when no start() follows it.
    void drop();

    // UI thread. Creates or replaces the file and starts taking bytes; a recording still
    // running ends first. After a hold(), what it took is written first. Throws UserError
    // naming the file and the reason when it cannot be created or is not a regular file (a
    // FIFO, a device: never waited for); what a hold() took is dropped then.
    // With an indexPath, the arrival of every batch taken (its offset in the file, its size,
    // the milliseconds from the hold() or start() to the append()) goes into that file too,
    // written with the bytes; when it cannot be created, nothing is started (UserError).
    // first, when given, is the writer thread's first work, done before it writes anything; a
    // UserError it throws ends the recording as a failed write does, with the error's text.
    void start(const QString& path, Failed failed, const QString& indexPath = {},
               std::function<void()> first = {});
    // UI thread: returns once the running recording's first work is done (at once without).
    void waitUntilReady();

    // UI thread. Stops taking bytes, writes what is queued and closes the file; returns once
    // that is done. Does nothing when not recording.
    void stop();

    // Any thread (the reader's): queues the bytes while recording, without waiting for the disk;
    // they are timed here, as the reader hands them over.
    void append(std::span<const std::uint8_t> bytes);

    // UI thread: between a start() and the stop() that follows it.
    bool recording() const { return m_thread.joinable(); }
    // UI thread: the file of the running or the last recording.
    const QString& path() const { return m_path; }
    // UI thread, after stop(): the frames and speeds of what the last recording wrote, counted
    // as it was written, so that nothing has to read the file back.
    CaptureSummary written() const;
    // Any thread: the frames written so far by the running or the last recording.
    std::uint64_t framesSoFar() const { return m_framesSoFar.load(std::memory_order_relaxed); }

private:
    void writeLoop();
    bool writeBlock(const std::vector<std::uint8_t>& block);
    void writeArrivals(const std::vector<ArrivalRecord>& arrivals);
    // Hands what was written to the disk itself; false (and the recording failed) when it
    // cannot.
    bool sync();
    void fail(const QString& reason);
    void failWith(const QString& message);
    // True, and the failure reported, when the file is no longer at m_path.
    bool placeLost();

    // Written on the UI thread while the writer thread is not running.
    QString m_path;
    Failed m_failed;
    std::function<void()> m_first;
    // Opened on the UI thread in start(); used only by the writer thread until stop() joins it.
    QFile m_file;
    // Likewise the arrival index, when one is kept; closed for good by the writer thread when
    // a write to it fails (what it holds stays valid, the rest is timed at the line's pace).
    QFile m_index;
    // Every block written goes through it; made in start() on the UI thread, then used by the
    // writer thread alone until stop() joins it.
    std::unique_ptr<AdvanceTable> m_countTable;
    std::unique_ptr<CaptureReplay> m_count;
    // Written by the writer thread after each block (reset by start() before it runs); read by
    // any thread.
    std::atomic<std::uint64_t> m_framesSoFar{0};
    // Started and joined on the UI thread.
    std::thread m_thread;
    // Set by hold() or start() and cleared by drop(), stop() or a failure (any thread); read by
    // append().
    std::atomic<bool> m_accepting{false};
    // Between a hold() and the start() or drop() that follows it; UI thread.
    bool m_holding = false;
    std::mutex m_lock;
    std::condition_variable m_wake;
    // Filled by append(), emptied by the writer thread; under m_lock.
    std::vector<std::uint8_t> m_queue;
    // The batches in m_queue as they arrived, and the bytes taken since the hold(); under
    // m_lock.
    std::vector<ArrivalRecord> m_arrivals;
    std::uint64_t m_taken = 0;
    // When hold() started taking bytes; under m_lock.
    std::chrono::steady_clock::time_point m_heldAt;
    // Set under m_lock by stop() (UI thread) and append() on overflow; read by the writer.
    bool m_stopping = false;
    bool m_overflowed = false;
    // Set under m_lock by start() (UI thread), when there is no first work, and by the writer
    // once it is done; waited for on m_readied.
    bool m_ready = true;
    std::condition_variable m_readied;
};
