// Opening a port the POSIX way, through QSerialPort, which also takes the device's lock file.
#include "serial/DevicePath.h"
#include "serial/LineSettings.h"
#include "serial/posix/ModemLines.h"
#include "serial/posix/SerialPortError.h"

#include <QSerialPort>

OpenError openErrorOf(QSerialPort::SerialPortError error)
{
    switch (error) {
        case QSerialPort::NoError:
            return OpenError::None;
        case QSerialPort::DeviceNotFoundError:
            return OpenError::NotFound;
        case QSerialPort::PermissionError:
            return OpenError::Refused;
        default:
            return OpenError::Other;
    }
}

OpenAttempt tryOpen(const QString& name)
{
    // QSerialPort also holds the device's lock file while open, so a port held by another
    // Torvidane or any other QSerialPort user shows as busy here too, even to root.
    QSerialPort port;
    port.setPortName(devicePath(name));
    if (port.open(QIODevice::ReadWrite)) {
        // The open raised DTR and RTS: a box on this port sees them as briefly as the
        // reader's own open makes it. The settings found are put back at close, as this port
        // may be anyone's.
        setModemLines(port, SensorLineSettings);
        return {};
    }
    OpenAttempt attempt{openErrorOf(port.error()), port.errorString()};
    // An open that fails without a reason it names still failed.
    if (attempt.error == OpenError::None)
        attempt.error = OpenError::Other;
    return attempt;
}
