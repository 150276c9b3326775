// The reader thread's body: open, configure, and decode every frame the framer finds until told
// to stop.
#include "serial/PortReader.h"

#include "core/FrameSync.h"
#include "serial/posix/ModemLines.h"
#include "serial/posix/WakeThreshold.h"

#include <QSerialPort>
#include <QSocketNotifier>

#include <array>
#include <memory>
#include <span>
#include <utility>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#endif

namespace {

QSerialPort::Parity toQt(Parity parity)
{
    switch (parity) {
        case Parity::Even:
            return QSerialPort::EvenParity;
        case Parity::Odd:
            return QSerialPort::OddParity;
        case Parity::Space:
            return QSerialPort::SpaceParity;
        case Parity::Mark:
            return QSerialPort::MarkParity;
        case Parity::None:
            break;
    }
    return QSerialPort::NoParity;
}

Parity fromQt(QSerialPort::Parity parity)
{
    switch (parity) {
        case QSerialPort::EvenParity:
            return Parity::Even;
        case QSerialPort::OddParity:
            return Parity::Odd;
        case QSerialPort::SpaceParity:
            return Parity::Space;
        case QSerialPort::MarkParity:
            return Parity::Mark;
        default:
            return Parity::None;
    }
}

QSerialPort::StopBits toQt(StopBits stopBits)
{
    switch (stopBits) {
        case StopBits::OneAndHalf:
            return QSerialPort::OneAndHalfStop;
        case StopBits::Two:
            return QSerialPort::TwoStop;
        case StopBits::One:
            break;
    }
    return QSerialPort::OneStop;
}

StopBits fromQt(QSerialPort::StopBits stopBits)
{
    switch (stopBits) {
        case QSerialPort::OneAndHalfStop:
            return StopBits::OneAndHalf;
        case QSerialPort::TwoStop:
            return StopBits::Two;
        default:
            return StopBits::One;
    }
}

QSerialPort::FlowControl toQt(FlowControl flow)
{
    switch (flow) {
        case FlowControl::Hardware:
            return QSerialPort::HardwareControl;
        case FlowControl::Software:
            return QSerialPort::SoftwareControl;
        case FlowControl::None:
            break;
    }
    return QSerialPort::NoFlowControl;
}

FlowControl fromQt(QSerialPort::FlowControl flow)
{
    switch (flow) {
        case QSerialPort::HardwareControl:
            return FlowControl::Hardware;
        case QSerialPort::SoftwareControl:
            return FlowControl::Software;
        default:
            return FlowControl::None;
    }
}

void applyLineSettings(QSerialPort& port)
{
    // Set before open, so the port is configured in the same step that opens it.
    port.setBaudRate(SensorLineSettings.baudRate);
    port.setDataBits(static_cast<QSerialPort::DataBits>(SensorLineSettings.dataBits));
    port.setParity(toQt(SensorLineSettings.parity));
    port.setStopBits(toQt(SensorLineSettings.stopBits));
    port.setFlowControl(toQt(SensorLineSettings.flowControl));
}

LineSettings readBack(QSerialPort& port)
{
    LineSettings applied;
    applied.baudRate = port.baudRate();
    applied.dataBits = port.dataBits();
    applied.parity = fromQt(port.parity());
    applied.stopBits = fromQt(port.stopBits());
    applied.flowControl = fromQt(port.flowControl());
    applied.dataTerminalReady = port.isDataTerminalReady();
    applied.requestToSend = port.isRequestToSend();
    port.clearError();
    return applied;
}

#ifdef Q_OS_UNIX
// A terminal whose far side is gone (pseudo-terminal master closed, adapter unplugged) polls
// as hung up for ever; QSerialPort then reads nothing and says nothing, but its notifier keeps
// firing, so the reader must notice by itself.
bool farSideGone(int fd)
{
    pollfd watch{fd, POLLIN, 0};
    return ::poll(&watch, 1, 0) > 0 && (watch.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}
#endif

}  // namespace

void PortReader::stop()
{
    quit();
    waitForEnd();
}

void PortReader::readPort()
{
    // Created here, so the port and its notifiers belong to this thread.
    QSerialPort port;
    port.setPortName(m_devicePath);
    applyLineSettings(port);
    if (!port.open(QIODevice::ReadWrite)) {
        m_opened.set_value(false);
        return;
    }
    // The kernel raised DTR and RTS in the open; down again before anything else.
    setModemLines(port, SensorLineSettings);
    m_applied = readBack(port);

    // One framer per open: it starts empty, so no frame is ever made of bytes from both sides
    // of a reconnect.
    FrameSync framer;
    WakeThreshold wakeAfter(static_cast<int>(port.handle()));
    bool watching = true;
#ifdef Q_OS_UNIX
    // A second descriptor of the same device, watched for the hang-up: one notifier per
    // descriptor, so QSerialPort's own stays as it is.
    int hangUpFd = ::fcntl(static_cast<int>(port.handle()), F_DUPFD_CLOEXEC, 0);
    std::unique_ptr<QSocketNotifier> hangUp;
    if (hangUpFd >= 0)
        hangUp = std::make_unique<QSocketNotifier>(hangUpFd, QSocketNotifier::Read);
#endif

    // A dead device is closed and left alone: no more reads, no busy loop, no frames. The
    // reader then idles in its event loop until it is told to stop.
    const auto stopWatching = [&] {
        if (!watching)
            return;
        watching = false;
#ifdef Q_OS_UNIX
        // Disabled, not deleted: this may run inside the notifier's own signal. A disabled
        // notifier no longer watches its descriptor, so the descriptor can go now.
        if (hangUp)
            hangUp->setEnabled(false);
        if (hangUpFd >= 0)
            ::close(hangUpFd);
        hangUpFd = -1;
#endif
        // Left as the sensor box needs it, waking on the first byte as it was opened.
        wakeAfter.set(1);
        closeWithoutRestoring(port);
    };
    const auto deviceGone = [&] {
        stopWatching();
        m_lost.store(true);
    };

    // Set by every read, cleared by the hang-up watch: a wake-up that brought data is no
    // hang-up, so the watch asks the device only when nothing came (a hung-up device stays
    // readable, so the watch fires again at once and then asks).
    bool dataSeen = false;
    // Read into one buffer for the thread's life: a read allocates nothing.
    std::array<char, 4096> buffer;
    QObject::connect(&port, &QSerialPort::readyRead, &port, [&] {
        dataSeen = true;
        qint64 n = 0;
        while ((n = port.read(buffer.data(), static_cast<qint64>(buffer.size()))) > 0) {
            const std::span<const std::uint8_t> received(
                reinterpret_cast<const std::uint8_t*>(buffer.data()), static_cast<std::size_t>(n));
            if (m_rawSink)
                m_rawSink(received);
            framer.feed(received, [this](std::span<const std::uint8_t, FrameSize> frame) {
                DecodeFrame(m_target, frame);
            });
        }
        m_counters.publish(framer.counters());
        if (watching)
            wakeAfter.set(framer.bytesBeforeFrameEnd());
    });
    QObject::connect(&port, &QSerialPort::errorOccurred, &port,
                     [&](QSerialPort::SerialPortError error) {
                         if (error == QSerialPort::ResourceError)
                             deviceGone();
                     });
#ifdef Q_OS_UNIX
    if (hangUp) {
        QObject::connect(hangUp.get(), &QSocketNotifier::activated, &port, [&] {
            if (std::exchange(dataSeen, false))
                return;
            if (farSideGone(hangUpFd))
                deviceGone();
        });
    }
#endif

    m_opened.set_value(true);
    exec();
    stopWatching();
}
