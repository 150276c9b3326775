#include "storage/CaptureWriter.h"

#include "core/ProcessState.h"
#include "core/UserError.h"
#include "storage/RecordingPlace.h"
#include "storage/RegularFile.h"
#include "storage/StorageNames.h"
#include "storage/SystemPath.h"

#include <QDir>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

CaptureWriter::~CaptureWriter()
{
    stop();
}

void CaptureWriter::hold()
{
    stop();
    {
        const std::lock_guard hold(m_lock);
        m_queue.clear();
        m_arrivals.clear();
        m_taken = 0;
        m_heldAt = std::chrono::steady_clock::now();
        m_stopping = false;
        m_overflowed = false;
    }
    m_holding = true;
    m_accepting.store(true);
}

void CaptureWriter::drop()
{
    if (!m_holding)
        return;
    m_holding = false;
    m_accepting.store(false);
    const std::lock_guard hold(m_lock);
    m_queue.clear();
    m_arrivals.clear();
}

void CaptureWriter::start(const QString& path, Failed failed, const QString& indexPath,
                          std::function<void()> first)
{
    if (!m_holding)
        hold();
    // Unbuffered: every block the writer takes reaches the system at once, so what was
    // recorded stays readable whatever ends the program, and a full disk shows at that write.
    // Readable too: a file removed while recording is copied back out of it.
    const QString reason = openRegularFile(
        m_file, path, QIODevice::ReadWrite | QIODevice::Truncate | QIODevice::Unbuffered);
    if (!reason.isEmpty()) {
        drop();
        throw UserError(QString::fromLatin1(CannotCreateFileText)
                            .arg(QDir::toNativeSeparators(readablePath(path)), reason)
                            .toStdString());
    }
    if (!indexPath.isEmpty()) {
        const QString indexReason = openRegularFile(
            m_index, indexPath, QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered);
        if (!indexReason.isEmpty()) {
            m_file.close();
            drop();
            throw UserError(QString::fromLatin1(CannotCreateFileText)
                                .arg(QDir::toNativeSeparators(readablePath(indexPath)), indexReason)
                                .toStdString());
        }
    }
    m_holding = false;
    m_path = path;
    m_failed = std::move(failed);
    m_count.reset();  // its decoder writes into its table as it goes
    m_countTable = std::make_unique<AdvanceTable>();
    // The speeds and the frames do not depend on the sensor position.
    m_count = std::make_unique<CaptureReplay>(*m_countTable, DefaultSensorPos);
    m_framesSoFar.store(0, std::memory_order_relaxed);
    m_first = std::move(first);
    {
        const std::lock_guard hold(m_lock);
        m_ready = !m_first;
    }
    // What was held is in the queue already: the writer takes it first.
    m_thread = std::thread([this] { writeLoop(); });
}

void CaptureWriter::waitUntilReady()
{
    std::unique_lock hold(m_lock);
    m_readied.wait(hold, [this] { return m_ready; });
}

void CaptureWriter::stop()
{
    if (!m_thread.joinable())
        return;
    m_accepting.store(false);
    {
        const std::lock_guard hold(m_lock);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_thread.join();
    m_file.close();
    m_index.close();
}

void CaptureWriter::append(std::span<const std::uint8_t> bytes)
{
    if (bytes.empty() || !m_accepting.load())
        return;
    // Timed as the reader hands the batch over, before waiting for the lock.
    const auto now = std::chrono::steady_clock::now();
    bool wake = false;
    {
        const std::lock_guard hold(m_lock);
        if (m_overflowed || m_stopping)
            return;
        const auto since = now - m_heldAt;
        const auto ms = static_cast<std::uint32_t>(std::clamp<std::int64_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(since).count(), 0,
            std::numeric_limits<std::uint32_t>::max()));
        // Only the first bytes of a batch wake the writer; it gathers the rest by itself.
        wake = m_queue.empty();
        if (m_queue.size() + bytes.size() > CaptureQueueLimit) {
            // A gap would make the file a lie about the stream: the recording ends instead.
            m_overflowed = true;
            m_accepting.store(false);
            wake = true;
        } else {
            m_queue.insert(m_queue.end(), bytes.begin(), bytes.end());
            // Reads within one millisecond make one record: the index stays small however
            // the port splits the stream.
            const auto length = static_cast<std::uint32_t>(bytes.size());
            if (!m_arrivals.empty() && m_arrivals.back().ms == ms &&
                m_arrivals.back().length <= std::numeric_limits<std::uint32_t>::max() - length)
                m_arrivals.back().length += length;
            else
                m_arrivals.push_back({m_taken, length, ms});
            m_taken += length;
        }
    }
    if (wake)
        m_wake.notify_one();
}

void CaptureWriter::writeLoop()
{
    if (m_first) {
        QString failure;
        try {
            m_first();
        } catch (const std::exception& error) {
            failure = QString::fromStdString(error.what());
        }
        {
            const std::lock_guard hold(m_lock);
            m_ready = true;
        }
        m_readied.notify_all();
        if (!failure.isEmpty()) {
            failWith(failure);
            return;
        }
    }
    using Clock = std::chrono::steady_clock;
    std::vector<std::uint8_t> block;
    std::vector<ArrivalRecord> arrivals;
    // Bytes written since the last sync wait for it until syncDue.
    bool unsynced = false;
    Clock::time_point syncDue;
    for (;;) {
        bool stopping = false;
        bool overflowed = false;
        {
            std::unique_lock hold(m_lock);
            // Idle, the writer still looks now and then whether its file is there, so that a
            // removed one is reported at once, not when the next bytes come; and it hands what
            // it wrote to the disk when that is due.
            Clock::time_point wakeAt = Clock::now() + CapturePlaceCheckTime;
            if (unsynced)
                wakeAt = std::min(wakeAt, syncDue);
            if (!m_wake.wait_until(hold, wakeAt, [this] {
                    return m_stopping || m_overflowed || !m_queue.empty();
                })) {
                hold.unlock();
                if (unsynced && Clock::now() >= syncDue) {
                    if (!sync())
                        return;
                    unsynced = false;
                }
                if (placeLost())
                    return;
                continue;
            }
            // Bytes gathered for a moment go out in one write: a few writes a second at line
            // rate rather than one per read.
            m_wake.wait_for(hold, CaptureGatherTime, [this] { return m_stopping || m_overflowed; });
            block.swap(m_queue);
            arrivals.swap(m_arrivals);
            stopping = m_stopping;
            overflowed = m_overflowed;
        }
        if (!writeBlock(block))
            return;
        writeArrivals(arrivals);
        arrivals.clear();
        if (!block.empty() && !unsynced) {
            unsynced = true;
            syncDue = Clock::now() + CaptureSyncTime;
        }
        block.clear();
        if (overflowed) {
            fail(QStringLiteral("Writing fell %1 bytes behind the port.").arg(CaptureQueueLimit));
            return;
        }
        if (unsynced && (stopping || Clock::now() >= syncDue)) {
            if (!sync())
                return;
            unsynced = false;
        }
        if (placeLost() || stopping)
            return;
    }
}

bool CaptureWriter::writeBlock(const std::vector<std::uint8_t>& block)
{
    qint64 written = 0;
    const auto size = static_cast<qint64>(block.size());
    while (written < size) {
        const qint64 n =
            m_file.write(reinterpret_cast<const char*>(block.data()) + written, size - written);
        // Counted as far as it reached the file: what a failed write kept is a run too.
        if (n > 0) {
            m_count->feed(std::span(block).subspan(std::size_t(written), std::size_t(n)));
            m_framesSoFar.store(m_count->frames(), std::memory_order_relaxed);
        }
        if (n <= 0) {
            fail(m_file.errorString());
            return false;
        }
        written += n;
    }
    return true;
}

void CaptureWriter::writeArrivals(const std::vector<ArrivalRecord>& arrivals)
{
    if (!m_index.isOpen() || arrivals.empty())
        return;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(arrivals.size() * ArrivalRecordSize);
    for (const ArrivalRecord& record : arrivals)
        appendArrivalRecord(bytes, record);
    // Whole records or none: a short write leaves a cut record, which the reading leaves out.
    if (m_index.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size())) !=
        qint64(bytes.size()))
        m_index.close();
}

CaptureSummary CaptureWriter::written() const
{
    if (!m_count)
        return {};
    return summaryOf(*m_count, *m_countTable);
}

bool CaptureWriter::sync()
{
#ifdef Q_OS_WIN
    // A file Qt opened by name has no C descriptor there, so nothing is handed over: what the
    // system still caches is what a power cut can cost (a kill costs no more than elsewhere).
    if (m_file.handle() < 0)
        return true;
    const bool synced = ::_commit(m_file.handle()) == 0;
#else
    const bool synced = ::fdatasync(m_file.handle()) == 0;
#endif
    if (!synced) {
        fail(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    // The index goes to the disk with the bytes it times; one it cannot hand over is left as
    // far as it got.
#ifdef Q_OS_WIN
    if (m_index.isOpen() && m_index.handle() >= 0 && ::_commit(m_index.handle()) != 0)
        m_index.close();
#else
    if (m_index.isOpen() && ::fdatasync(m_index.handle()) != 0)
        m_index.close();
#endif
    return true;
}

bool CaptureWriter::placeLost()
{
    const QString message = lostRecordingPlace(m_file, m_path);
    if (message.isEmpty())
        return false;
    m_accepting.store(false);
    {
        const std::lock_guard hold(m_lock);
        m_queue.clear();
        m_arrivals.clear();
        m_overflowed = true;
    }
    if (m_failed)
        m_failed(message);
    return true;
}

void CaptureWriter::fail(const QString& reason)
{
    failWith(QString::fromLatin1(CannotWriteFileText)
                 .arg(QDir::toNativeSeparators(readablePath(m_path)), reason));
}

void CaptureWriter::failWith(const QString& message)
{
    m_accepting.store(false);
    {
        const std::lock_guard hold(m_lock);
        m_queue.clear();
        m_arrivals.clear();
        m_overflowed = true;  // later appends are dropped at once
    }
    if (m_failed)
        m_failed(message);
}
