// The per-user store of the chosen port and the sensor position.
#include "storage/SettingsStore.h"

#include "core/UserError.h"
#include "storage/DataFolders.h"
#include "storage/IntegerText.h"
#include "storage/PortChoice.h"
#include "storage/RegularFile.h"
#include "storage/StorageNames.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QVariant>

#include <algorithm>
#include <cstring>

namespace {

QString defaultFileName()
{
    QString portable = dataFolders().settingsFile;
    if (!portable.isEmpty())
        return portable;
#ifdef Q_OS_WIN
    // An organisation-only QSettings on Windows would use the subkey OrganizationDefaults of
    // Software\Vantorell; the key itself is reached as a group of Software instead.
    return QString::fromLatin1(WindowsSettingsParent);
#else
    // QSettings reads its file as it is made, and a FIFO by our name would hold the start in
    // that open. So the file name comes from a QSettings of an organisation that has no file:
    // the same folder (the user's, or the one QSettings::setPath gave), nothing read.
    const QFileInfo unused(QSettings(QSettings::NativeFormat, QSettings::UserScope,
                                     QString::fromLatin1(SettingsOrganisation) +
                                         QStringLiteral(" (no such organisation)"))
                               .fileName());
    return unused.dir().filePath(QString::fromLatin1(SettingsOrganisation) + u'.' +
                                 unused.suffix());
#endif
}

// A portable program's INI file, else the system's own store.
QSettings::Format defaultFormat()
{
    return dataFolders().settingsFile.isEmpty() ? QSettings::NativeFormat : QSettings::IniFormat;
}

QString defaultGroup()
{
#ifdef Q_OS_WIN
    if (!dataFolders().settingsFile.isEmpty())
        return {};
    return QString::fromLatin1(SettingsOrganisation);
#else
    return {};
#endif
}

// Registry key names ignore letter case; INI section names do not.
#ifdef Q_OS_WIN
constexpr Qt::CaseSensitivity GroupCase = Qt::CaseInsensitive;
#else
constexpr Qt::CaseSensitivity GroupCase = Qt::CaseSensitive;
#endif

// A value's text. One that is no text or too long throws, naming the value and, when given,
// the file it is in.
QString readValue(const QSettings& settings, const char* name, const QString& fileName = {})
{
    const auto refuse = [&](const QString& what) {
        return UserError(
            (fileName.isEmpty()
                 ? what
                 : what + QStringLiteral(" in \"%1\"").arg(QDir::toNativeSeparators(fileName)))
                .toStdString());
    };
    const QVariant value = settings.value(QString::fromLatin1(name));
    if (!value.isValid())
        return {};
    if (value.typeId() != QMetaType::QString)
        throw refuse(QString::fromLatin1(InvalidDataTypeText).arg(QString::fromLatin1(name)));
    QString text = value.toString();
    if (text.size() > MaxSettingsValueChars)
        throw refuse(QString::fromLatin1(ValueTooLongText)
                         .arg(QString::fromLatin1(name))
                         .arg(MaxSettingsValueChars));
    // A registry string may carry data past a NUL; the text ends at the first one.
    const qsizetype nul = text.indexOf(QChar(0));
    if (nul >= 0)
        text.truncate(nul);
    return text;
}

// How long a save waits for another writer's lock on the settings file.
constexpr int SettingsLockWaitMs = 300;

// QSettings waits for its lock file without any bound: a folder or a garbage file left under
// the lock's name would freeze the window for good (a garbage file is only taken for stale
// after 30 s). So the lock is taken here first, with a bound, and released for QSettings to
// take at once. A lock left by a process that has ended is cleared by QLockFile itself.
bool lockIsFree(const QString& fileName, QSettings::Format format)
{
#ifdef Q_OS_WIN
    if (format == QSettings::NativeFormat)
        return true;  // the registry takes no lock file
#else
    Q_UNUSED(format);
#endif
    // The lock lives beside the file: on a first save its folder may not exist yet (QSettings
    // would make it), and no lock can be taken in a missing folder.
    const QFileInfo file(fileName);
    QDir().mkpath(file.absolutePath());
    const QString lockName = file.absoluteFilePath() + QStringLiteral(".lock");
    // QLockFile reads a lock that is there to see whether it is stale: a FIFO by its name would
    // hold the window in that read.
    if (notRegularReason(lockName).contains(QLatin1String("FIFO")))
        return false;
    QLockFile lock(lockName);
    if (!lock.tryLock(SettingsLockWaitMs))
        return false;
    lock.unlock();
    return true;
}

// A write that failed, by the value's name and the store's file.
UserError failedToSet(const char* name, const QString& fileName)
{
    return UserError((QString::fromLatin1(FailedToSetDataText).arg(QString::fromLatin1(name)) +
                      QStringLiteral(" in \"%1\"").arg(QDir::toNativeSeparators(fileName)))
                         .toStdString());
}

// The values go to the file in one sync, so the file is written once (QSettings replaces it
// whole); a failure is reported under the first value's name. They are set in the order of
// their names: a new INI file then reads the same on every system, as QSettings sorts the
// keys on Linux but keeps them in the order set on Windows.
void writeValues(QSettings& settings, const MoreSettings& values, const QString& fileName)
{
    MoreSettings byName = values;
    std::sort(byName.begin(), byName.end(),
              [](const auto& a, const auto& b) { return std::strcmp(a.first, b.first) < 0; });
    for (const auto& [name, text] : byName)
        settings.setValue(QString::fromLatin1(name), text);
    settings.sync();
    if (settings.status() != QSettings::NoError)
        throw failedToSet(values.front().first, fileName);
}

}  // namespace

SettingsStore::SettingsStore() : SettingsStore(defaultFileName(), defaultFormat(), defaultGroup())
{
}

SettingsStore::SettingsStore(const QString& fileName, QSettings::Format format,
                             const QString& group)
    : m_fileName(fileName), m_format(format), m_group(group)
{
}

// A fresh QSettings per operation: its status, once an error, never returns to NoError, so a
// long-lived one would go on reporting an old failure after the cause has gone.
std::unique_ptr<QSettings> SettingsStore::open() const
{
    auto settings = std::make_unique<QSettings>(m_fileName, m_format);
    // Only the user's own store counts, never a system-wide default behind it.
    settings->setFallbacksEnabled(false);
    return settings;
}

QString SettingsStore::problem() const
{
#ifdef Q_OS_WIN
    if (m_format == QSettings::NativeFormat)
        return {};  // the registry
#endif
    QString reason = notRegularReason(m_fileName);
    if (reason.isEmpty()) {
        const QFileInfo file(m_fileName);
        if (file.exists() && file.size() > MaxSettingsBytes)
            reason = QStringLiteral(
                         "It is %1 bytes long, larger than the settings can be (%2 "
                         "bytes).")
                         .arg(file.size())
                         .arg(MaxSettingsBytes);
    }
    if (reason.isEmpty())
        return {};
    return QString::fromLatin1(SettingsFileRefusedText)
        .arg(QDir::toNativeSeparators(m_fileName), reason);
}

StoredSettings SettingsStore::read() const
{
    if (!problem().isEmpty())
        return {};
    const auto settings = open();
    if (settings->status() != QSettings::NoError)
        return {};
    // Testing for the group before entering it keeps a read from creating the registry key.
    const bool exists = m_group.isEmpty() ? !settings->childKeys().isEmpty()
                                          : settings->childGroups().contains(m_group, GroupCase);
    if (!exists)
        return {};
    if (!m_group.isEmpty())
        settings->beginGroup(m_group);

    StoredSettings stored;
    stored.keyExists = true;
    // A file edited by hand may hold any of the values or none: each is read on its own, and
    // one that cannot be used leaves the others as they are.
    const auto unusable = [&](const char* name, const UserError& error, const QString& used) {
        stored.problems << QString::fromLatin1(UnusableSettingText)
                               .arg(QString::fromLatin1(name), QDir::toNativeSeparators(m_fileName),
                                    QString::fromStdString(error.what()), used);
    };
    try {
        stored.port = readValue(*settings, PortValueName);
    } catch (const UserError& error) {
        unusable(PortValueName, error, QStringLiteral("No port is taken from the settings."));
    }
    try {
        const QString position = readValue(*settings, SensorPosValueName);
        if (!position.isEmpty())
            stored.sensorPos = sensorPosFromText(position);
    } catch (const UserError& error) {
        unusable(SensorPosValueName, error,
                 QStringLiteral("The sensor position %1 is used.").arg(DefaultSensorPos));
    }
    return stored;
}

void SettingsStore::write(const QString& port, std::uint8_t sensorPos,
                          const MoreSettings& more) const
{
    if (!problem().isEmpty())
        return;
    const auto settings = open();
    if (settings->status() != QSettings::NoError)
        return;
    // Before any value is set: with nothing to write, QSettings takes no lock on its way out.
    if (!lockIsFree(m_fileName, m_format))
        throw failedToSet(PortValueName, m_fileName);
    if (!m_group.isEmpty())
        settings->beginGroup(m_group);
    MoreSettings values{{PortValueName, port}, {SensorPosValueName, QString::number(sensorPos)}};
    values.insert(values.end(), more.begin(), more.end());
    writeValues(*settings, values, m_fileName);
}

QString SettingsStore::readText(const char* name) const
{
    if (!problem().isEmpty())
        return {};
    const auto settings = open();
    if (settings->status() != QSettings::NoError)
        return {};
    if (!m_group.isEmpty()) {
        if (!settings->childGroups().contains(m_group, GroupCase))
            return {};
        settings->beginGroup(m_group);
    }
    return readValue(*settings, name, m_fileName);
}

void SettingsStore::writeMore(const MoreSettings& more) const
{
    if (!problem().isEmpty())
        return;
    const auto settings = open();
    if (settings->status() != QSettings::NoError)
        return;
    if (!lockIsFree(m_fileName, m_format))
        throw failedToSet(more.front().first, m_fileName);
    if (!m_group.isEmpty())
        settings->beginGroup(m_group);
    writeValues(*settings, more, m_fileName);
}

void SettingsStore::writeText(const char* name, const QString& text) const
{
    if (!problem().isEmpty())
        return;
    const auto settings = open();
    if (settings->status() != QSettings::NoError)
        return;
    if (!m_group.isEmpty())
        settings->beginGroup(m_group);
    writeValues(*settings, {{name, text}}, m_fileName);
}

bool LoadSettings(const SettingsStore& store, PortChoice& ports,
                  std::atomic<std::uint8_t>& sensorPos, QStringList* problems)
{
    const StoredSettings stored = store.read();
    if (!stored.keyExists)
        return false;
    if (problems)
        *problems << stored.problems;
    // The position applies even when the port is not found.
    sensorPos.store(stored.sensorPos);
    if (stored.port.isEmpty())
        return false;
    const int index = ports.findPort(stored.port);
    if (index < 0)
        return false;
    ports.selectPort(index);
    ports.setPosition(sensorPos.load());
    return true;
}

void SaveSettings(const SettingsStore& store, const PortChoice& ports,
                  const std::atomic<std::uint8_t>& sensorPos, const MoreSettings& more)
{
    if (ports.portCount() == 0) {
        // Nothing to choose a port from (a capture opened with no port about): the stored port
        // and position stay, and the more values join them where there are stored settings,
        // never alone in a store of their own.
        if (!more.empty() && store.read().keyExists)
            store.writeMore(more);
        return;
    }
    const int selected = ports.selectedPort();
    const QString port = selected >= 0 ? ports.portAt(selected) : QString();
    store.write(port, sensorPos.load(), more);
}
