/*
 * Finds out whether the desktop prefers dark windows and reports it as a signal. ask works once:
 * it reads the Windows registry directly, or subscribes to the D-Bus portal's changes and asks for
 * the present value without waiting. Each source ends in answer, which drops empty and repeated
 * results, so changed is emitted only for a new preference. On Windows that can happen inside ask
 * itself, so a receiver has to be connected beforehand.
 */
#include "ui/bench/DesktopScheme.h"

#include <QSettings>
#include <QVariant>

#ifdef TORVIDANE_HAS_DBUS
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QFileInfo>
#include <QtGlobal>
#endif

namespace {

#ifdef TORVIDANE_HAS_DBUS
constexpr const char* PortalService = "org.freedesktop.portal.Desktop";
constexpr const char* PortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* PortalSettings = "org.freedesktop.portal.Settings";
constexpr const char* AppearanceGroup = "org.freedesktop.appearance";
constexpr const char* SchemeKey = "color-scheme";

// The portal's values: 0 no preference, 1 prefer dark, 2 prefer light. The answer to Read comes
// wrapped in one variant more than the signal's.
std::optional<bool> schemeOf(QVariant value)
{
    // Unwraps as many layers as there are, so the reply and the signal can share this function.
    while (value.canConvert<QDBusVariant>() &&
           value.metaType() == QMetaType::fromType<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    bool ok = false;
    const uint scheme = value.toUInt(&ok);
    // A value that is no number, or one such as 3, counts as no preference; 2 gives false and 1
    // gives true.
    if (!ok || scheme == 0 || scheme > 2)
        return std::nullopt;
    return scheme == 1;
}

// Only a bus that is there: with none, the D-Bus library could try to start one, and wait.
bool sessionBusAnnounced()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    // Without the variable, a socket in the user's runtime directory also shows that a bus is
    // there.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
}
#endif

}  // namespace

DesktopScheme::DesktopScheme(QObject* parent) : QObject(parent) {}

void DesktopScheme::ask()
{
    if (m_asked)
        return;
    // Set before the attempt, so one that finds no bus is not repeated either.
    m_asked = true;
#ifdef Q_OS_WIN
    const QSettings personalize(
        QStringLiteral(
            "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize"),
        QSettings::NativeFormat);
    const QVariant light = personalize.value(QStringLiteral("AppsUseLightTheme"));
    // A missing value gives no answer; read as a number it would be 0, which means dark.
    if (light.isValid())
        answer(light.toInt() == 0);
#endif
#ifdef TORVIDANE_HAS_DBUS
    if (!sessionBusAnnounced())
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // Subscribed before the value is read, so a change in between is not missed. The slot is
    // matched by its text, which has to follow the declaration's parameter types.
    bus.connect(QString::fromLatin1(PortalService), QString::fromLatin1(PortalPath),
                QString::fromLatin1(PortalSettings), QStringLiteral("SettingChanged"), this,
                SLOT(portalSettingChanged(QString, QString, QDBusVariant)));
    QDBusMessage read = QDBusMessage::createMethodCall(
        QString::fromLatin1(PortalService), QString::fromLatin1(PortalPath),
        QString::fromLatin1(PortalSettings), QStringLiteral("Read"));
    read << QString::fromLatin1(AppearanceGroup) << QString::fromLatin1(SchemeKey);
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(read), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* call) {
                const QDBusPendingReply<QVariant> reply = *call;
                if (!reply.isError())
                    answer(schemeOf(reply.value()));
                call->deleteLater();
            });
#endif
}

#ifdef TORVIDANE_HAS_DBUS
void DesktopScheme::portalSettingChanged(const QString& group, const QString& key,
                                         const QDBusVariant& value)
{
    // The signal reports other settings too, so both the group and the key are checked.
    if (group == QLatin1String(AppearanceGroup) && key == QLatin1String(SchemeKey))
        answer(schemeOf(value.variant()));
}
#endif

void DesktopScheme::answer(std::optional<bool> dark)
{
    // m_dark starts empty, so a first answer of light is emitted as well. A later "no preference"
    // leaves the last answer standing.
    if (!dark || dark == m_dark)
        return;
    m_dark = dark;
    Q_EMIT changed(*dark);
}
