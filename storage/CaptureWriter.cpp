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
}

void CaptureWriter::start(const QString& path, Failed failed)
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
    m_holding = false;
    m_path = path;
    m_failed = std::move(failed);
    m_count.reset();  // its decoder writes into its table as it goes
    m_countTable = std::make_unique<AdvanceTable>();
    // The speeds and the frames do not depend on the sensor position.
    m_count = std::make_unique<CaptureReplay>(*m_countTable, DefaultSensorPos);
    m_framesSoFar.store(0, std::memory_order_relaxed);
    // What was held is in the queue already: the writer takes it first.
    m_thread = std::thread([this] { writeLoop(); });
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
}

void CaptureWriter::append(std::span<const std::uint8_t> bytes)
{
    if (bytes.empty() || !m_accepting.load())
        return;
    bool wake = false;
    {
        const std::lock_guard hold(m_lock);
        if (m_overflowed || m_stopping)
            return;
        // Only the first bytes of a batch wake the writer; it gathers the rest by itself.
        wake = m_queue.empty();
        if (m_queue.size() + bytes.size() > CaptureQueueLimit) {
            // A gap would make the file a lie about the stream: the recording ends instead.
            m_overflowed = true;
            m_accepting.store(false);
            wake = true;
        } else {
            m_queue.insert(m_queue.end(), bytes.begin(), bytes.end());
        }
    }
    if (wake)
        m_wake.notify_one();
}

void CaptureWriter::writeLoop()
{
    using Clock = std::chrono::steady_clock;
    std::vector<std::uint8_t> block;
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
            stopping = m_stopping;
            overflowed = m_overflowed;
        }
        if (!writeBlock(block))
            return;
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
    if (!synced)
        fail(QString::fromLocal8Bit(std::strerror(errno)));
    return synced;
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
        m_overflowed = true;
    }
    if (m_failed)
        m_failed(message);
    return true;
}

void CaptureWriter::fail(const QString& reason)
{
    m_accepting.store(false);
    {
        const std::lock_guard hold(m_lock);
        m_queue.clear();
        m_overflowed = true;  // later appends are dropped at once
    }
    if (m_failed)
        m_failed(QString::fromLatin1(CannotWriteFileText)
                     .arg(QDir::toNativeSeparators(readablePath(m_path)), reason));
}
