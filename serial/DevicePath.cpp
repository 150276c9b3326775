/*
 * Maps port names to the paths the system opens, then compares those paths, links resolved where
 * devices are files, to tell whether two names reach one device.
 */
#include "serial/DevicePath.h"

#include <QFileInfo>

QString windowsDevicePath(const QString& name)
{
    // A name given as a device path already ("\\.\COM3") is kept as it is.
    static const QString Prefix = QStringLiteral("\\\\.\\");
    if (name.startsWith(Prefix))
        return name;
    return Prefix + name;
}

QString unixDevicePath(const QString& name)
{
    if (name.startsWith(u'/'))
        return name;
    return QStringLiteral("/dev/") + name;
}

QString devicePath(const QString& name)
{
#ifdef Q_OS_WIN
    return windowsDevicePath(name);
#else
    return unixDevicePath(name);
#endif
}

bool sameDevice(const QString& a, const QString& b)
{
    const QString first = devicePath(a);
    const QString second = devicePath(b);
    // Equal paths match even while the device is unplugged.
    if (first == second)
        return true;
#ifdef Q_OS_WIN
    return false;
#else
    const QString target = QFileInfo(first).canonicalFilePath();
    // canonicalFilePath is empty for a missing file, so without the first test two different
    // absent devices would count as one.
    return !target.isEmpty() && target == QFileInfo(second).canonicalFilePath();
#endif
}

bool probeOpen(const QString& name)
{
    return tryOpen(name).error == OpenError::None;
}
