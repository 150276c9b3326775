// Whether the desktop asks for dark windows, found without ever making the window wait: the
// desktop portal's colour-scheme setting over D-Bus (answered later, and followed when it
// changes) on Linux, the "apps use light theme" setting on Windows.
#pragma once

#include <QObject>

#ifdef TORVIDANE_HAS_DBUS
#include <QDBusVariant>
#endif

#include <optional>

class DesktopScheme : public QObject {
    Q_OBJECT
public:
    explicit DesktopScheme(QObject* parent = nullptr);

    // Asks; changed() brings the answer when there is one, and again whenever it changes.
    void ask();
    // The last answer; nothing while none has come (no portal, no setting, no preference).
    std::optional<bool> prefersDark() const { return m_dark; }

Q_SIGNALS:
    void changed(bool dark);

private:
    void answer(std::optional<bool> dark);
#ifdef TORVIDANE_HAS_DBUS
    // The portal's SettingChanged signal.
    Q_SLOT void portalSettingChanged(const QString& group, const QString& key,
                                     const QDBusVariant& value);
#endif

    std::optional<bool> m_dark;
    bool m_asked = false;
};
