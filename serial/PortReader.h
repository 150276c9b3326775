// The reader thread: owns the open serial port and finds sensor frames in what it receives.
// Its body is the system's own: QSerialPort on a terminal device (posix/), or the Win32 serial
// API waiting in ReadFile with read time-outs (win/), which looks at its stop request between
// reads.
#pragma once

#include "core/FrameDecoder.h"
#include "serial/LineSettings.h"
#include "serial/PublishedCounters.h"
#include "serial/RawSink.h"

#include <QString>
#include <QThread>
#ifdef Q_OS_WIN
#include <QSemaphore>
#endif

#include <atomic>
#include <future>

class PortReader final : public QThread {
public:
    // The link counters are published into `counters` after every read; rawSink, when set, gets
    // the bytes of every read before they are framed.
    PortReader(QString devicePath, const DecodeTarget& target, PublishedCounters& counters,
               const RawSink& rawSink);
    ~PortReader() override;  // stops the thread if it still runs

    // Starts the thread and waits until it has opened and configured the port, or failed to.
    // True when the port is open and the reader runs; on false the thread has ended.
    // The wait is one way only: the reader never waits for the caller.
    bool startAndOpen();

    // Tells the reader to stop and returns once the thread has ended and the port is closed.
    void stop();

    // What the port reported after the settings were applied; valid after startAndOpen().
    const LineSettings& appliedSettings() const { return m_applied; }

    // True once the device has vanished (a hang-up, a resource error, failing reads) and the
    // reader only idles.
    bool lost() const { return m_lost.load(); }

protected:
    // Runs the system's reader body, then marks the thread's end for waitForEnd().
    void run() override;

private:
    // The system's reader body (posix/ or win/): open, configure, read until told to stop.
    void readPort();
    // wait(), then the acquire that pairs with run()'s last store. QThread's own hand-over at the
    // end of a thread is made of futexes that ThreadSanitizer cannot see, so without this pair
    // what the reader wrote last (the counters it published into PortUnit) reads as racing with
    // whatever next uses that memory.
    void waitForEnd();

    // Set on the UI thread before the thread starts; read by the reader thread only.
    const QString m_devicePath;
    // Set before the thread starts; the reader thread decodes into it (the process-wide state
    // it names carries its own locks and atomics).
    const DecodeTarget& m_target;
    // Owned by PortUnit; the reader thread publishes into it, the UI thread loads from it.
    PublishedCounters& m_counters;
    // Owned by PortUnit, which changes it only while no reader runs; called by the reader thread.
    const RawSink& m_rawSink;
    // Set by the reader thread when the device vanished; read by the UI thread's watcher.
    std::atomic<bool> m_lost{false};
    // Stored by the reader thread as its very last step; loaded by waitForEnd().
    std::atomic<bool> m_ended{false};
    // Fulfilled once by the reader thread with the open result; awaited by the UI thread.
    std::promise<bool> m_opened;
    // Written by the reader thread before it fulfils m_opened; read by the UI thread after.
    LineSettings m_applied;
#ifdef Q_OS_WIN
    // Set by the UI thread to end the reader; read by the reader between reads.
    std::atomic<bool> m_stopping{false};
    // Released by stop(): what the reader waits on once its device has gone.
    QSemaphore m_stopSignal;
#endif
};
