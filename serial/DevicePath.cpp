#include "serial/DevicePath.h"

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

bool probeOpen(const QString& name)
{
    return tryOpen(name).error == OpenError::None;
}
