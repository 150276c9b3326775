// The settings store and LoadSettings/SaveSettings, on isolated stores in temporary folders.
#include "core/UserError.h"
#include "storage/PortChoice.h"
#include "storage/SettingsStore.h"
#include "tests/common/ExportFiles.h"
#include "tests/common/UserErrorText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSize>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

#include <functional>
#include <memory>

namespace {

// An INI file's bytes as QSettings writes them here: its lines end in CR LF on Windows.
QByteArray iniText(const char* text)
{
    QByteArray bytes(text);
#ifdef Q_OS_WIN
    bytes.replace("\n", "\r\n");
#endif
    return bytes;
}

// The configuration dialog's port list and spinner, as plain data.
class FakePorts : public PortChoice {
public:
    QStringList names;
    // Holds -1 while nothing is selected, the same value findPort() returns for a name that is not
    // listed.
    int selected = -1;
    int spinner = DefaultSensorPos;

    void clearPorts() override
    {
        names.clear();
        selected = -1;
    }
    void addPort(const QString& name) override { names.append(name); }
    int portCount() const override { return int(names.size()); }
    int findPort(const QString& name) const override
    {
        // Compares whole names without regard to case, so "cOm3" finds "COM3" but "COM" does not.
        // With duplicates the lowest index wins.
        for (int i = 0; i < names.size(); ++i)
            if (names[i].compare(name, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    }
    int selectedPort() const override { return selected; }
    void selectPort(int index) override { selected = index; }
    // value() returns an empty string for an index out of range, so asking for the port at -1
    // gives no name instead of failing an assertion.
    QString portAt(int index) const override { return names.value(index); }
    int position() const override { return spinner; }
    void setPosition(int position) override { spinner = position; }
};

// Leaves the spinner at DefaultSensorPos, so a test can tell from it whether a load called
// setPosition().
FakePorts Ports(const QStringList& names, int selected)
{
    FakePorts ports;
    ports.names = names;
    ports.selected = selected;
    return ports;
}

}  // namespace

// Qt Test calls initTestCase() once, then init() before each test and each row of its _data()
// table. A test puts its store into a known state with seed() or a first save, calls LoadSettings
// or SaveSettings, and compares the fake port list, the position and the bytes on disk.
class TestSettingsStore : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void noKeyChangesNothing_data();
    void noKeyChangesNothing();
    void savedPortIsSelected_data();
    void savedPortIsSelected();
    void absentPortStillTakesPosition_data();
    void absentPortStillTakesPosition();
    void missingValuesTakeTheirDefaults_data();
    void missingValuesTakeTheirDefaults();
    void badValuesAreNamedAndTheRestLoaded_data();
    void badValuesAreNamedAndTheRestLoaded();

    void saveWritesTexts();
    void saveWithoutSelectionWritesEmptyPort();
    void firstRunSaveWritesTwelve();
    void firstSaveMakesTheFolder();
    void saveWithEmptyListWritesNothing();
    void saveThenLoadInEitherLayout_data();
    void saveThenLoadInEitherLayout();
    void writeFailureIsReported();
    void failedWriteKeepsEarlierValues();
    void stuckLockFailsTheSave_data();
    void stuckLockFailsTheSave();

    void userStoreFollowsSettingsPath();
    void storeThatIsNoFileIsNeitherReadNorWritten_data();
    void storeThatIsNoFileIsNeitherReadNorWritten();
    void moreValuesAreWrittenWithThePort();

private:
    // Depends on m_dir, so it is usable only once init() has run, and it names a different file
    // for each test row.
    QString storePath() const { return m_dir->filePath(QStringLiteral("Vantorell.conf")); }
    // Builds a new store object on each call, so a save and a later load in the same test meet
    // only through the path. An empty group means the values lie at the file's root.
    SettingsStore store(const QString& group = {}) const
    {
        return SettingsStore(storePath(), QSettings::IniFormat, group);
    }
    // Writes raw values the way a user editing the store, or an older run, would leave them.
    void seed(const QVariantMap& values, const QString& group = {}) const
    {
        QSettings settings(storePath(), QSettings::IniFormat);
        if (!group.isEmpty())
            settings.beginGroup(group);
        // A slash in a key makes a section: "Other/Port" is stored as Port under [Other].
        for (auto it = values.begin(); it != values.end(); ++it)
            settings.setValue(it.key(), it.value());
        // Forces the values out to the file now, so that status() can report a failed write before
        // the test goes on.
        settings.sync();
        QCOMPARE(settings.status(), QSettings::NoError);
    }

    // Lives as long as the test object, because the paths set in initTestCase() point into it for
    // the whole run.
    QTemporaryDir m_userDir;
    // Replaced by init(); destroying the old object deletes its folder with whatever the previous
    // test left there.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Holds 8 bits, so the tests keep to 0 to 255 and cast to int before comparing, which makes a
    // failed check print a number.
    std::atomic<std::uint8_t> m_sensorPos{DefaultSensorPos};
};

void TestSettingsStore::initTestCase()
{
    QVERIFY(m_userDir.isValid());
    // Whatever reaches for the user's own store lands in a temporary folder instead.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_userDir.path());
    // setPath() does not affect QSettings objects that already exist, so these calls have to come
    // before the first test opens a store.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_userDir.path());
    QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, m_userDir.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, m_userDir.path());
}

void TestSettingsStore::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The member outlives a test, so without this reset a row would start from the position the
    // previous one left.
    m_sensorPos = DefaultSensorPos;
}

void TestSettingsStore::noKeyChangesNothing_data()
{
    QTest::addColumn<QString>("group");
    QTest::newRow("file root") << QString();
    QTest::newRow("group") << QStringLiteral("Vantorell");
}

// A store that does not exist leaves the caller's values alone. The position 40 differs from the
// default 12, so a load that filled in defaults would be caught; missingValuesTakeTheirDefaults()
// covers the case where it does reset 40 to 12.
void TestSettingsStore::noKeyChangesNothing()
{
    QFETCH(QString, group);
    // Other settings beside the group do not make it exist.
    if (!group.isEmpty())
        seed({{QStringLiteral("Other/Port"), QStringLiteral("COM3")}});
    const QByteArray before = fileBytes(storePath());

    FakePorts ports = Ports({"COM1", "COM3"}, 0);
    m_sensorPos = 40;
    QVERIFY(!LoadSettings(store(group), ports, m_sensorPos));
    QCOMPARE(int(m_sensorPos), 40);
    QCOMPARE(ports.selected, 0);
    QCOMPARE(ports.spinner, int(DefaultSensorPos));
    // Loading creates nothing.
    QCOMPARE(fileBytes(storePath()), before);
    // Only the group row has a file, the one seed() made; in the root row the load must not have
    // created one.
    QCOMPARE(QFile::exists(storePath()), !group.isEmpty());
}

void TestSettingsStore::savedPortIsSelected_data()
{
    QTest::addColumn<QString>("stored");
    QTest::newRow("same case") << "COM3";
    QTest::newRow("lower case") << "com3";
    QTest::newRow("mixed case") << "cOm3";
}

void TestSettingsStore::savedPortIsSelected()
{
    QFETCH(QString, stored);
    seed({{"Port", stored}, {"SensorPos", "15"}});
    // Index 0 is selected beforehand, so ending at 1 shows that the load moved the selection to
    // COM3.
    FakePorts ports = Ports({"COM1", "COM3"}, 0);

    QVERIFY(LoadSettings(store(), ports, m_sensorPos));
    QCOMPARE(ports.selected, 1);
    QCOMPARE(ports.spinner, 15);
    QCOMPARE(int(m_sensorPos), 15);
}

void TestSettingsStore::absentPortStillTakesPosition_data()
{
    QTest::addColumn<QVariantMap>("values");
    QTest::addColumn<int>("sensorPos");
    QTest::newRow("port not listed") << QVariantMap{{"Port", "COM9"}, {"SensorPos", "15"}} << 15;
    QTest::newRow("port empty") << QVariantMap{{"Port", ""}, {"SensorPos", "15"}} << 15;
    // The stored number is cut to its low 8 bits: 300 - 256 = 44.
    QTest::newRow("port absent") << QVariantMap{{"SensorPos", "300"}} << 44;
    // -1 wraps to 255 in the same way. "COM" begins both listed names but equals neither, so no
    // port is selected.
    QTest::newRow("prefix of a name") << QVariantMap{{"Port", "COM"}, {"SensorPos", "-1"}} << 255;
}

// A false result means that no saved port was selected, not that nothing was read: m_sensorPos
// still takes the stored position, while the selection and the spinner stay as they were.
void TestSettingsStore::absentPortStillTakesPosition()
{
    QFETCH(QVariantMap, values);
    QFETCH(int, sensorPos);
    seed(values);
    FakePorts ports = Ports({"COM1", "COM3"}, 0);

    QVERIFY(!LoadSettings(store(), ports, m_sensorPos));
    QCOMPARE(int(m_sensorPos), sensorPos);
    QCOMPARE(ports.selected, 0);
    QCOMPARE(ports.spinner, int(DefaultSensorPos));
}

void TestSettingsStore::missingValuesTakeTheirDefaults_data()
{
    QTest::addColumn<QVariantMap>("values");
    QTest::addColumn<bool>("loaded");
    // The result depends on the port alone, so a missing or empty position still counts as loaded.
    QTest::newRow("position absent") << QVariantMap{{"Port", "COM3"}} << true;
    QTest::newRow("position empty") << QVariantMap{{"Port", "COM3"}, {"SensorPos", ""}} << true;
    // A file edited by hand to hold only the history's bound, as the README suggests.
    QTest::newRow("only the history's bound") << QVariantMap{{"HistoryRuns", "3"}} << false;
    QTest::newRow("only another value") << QVariantMap{{"Colour", "red"}} << false;
}

void TestSettingsStore::missingValuesTakeTheirDefaults()
{
    QFETCH(QVariantMap, values);
    QFETCH(bool, loaded);
    seed(values);
    FakePorts ports = Ports({"COM1", "COM3"}, -1);
    // Starts away from the default, so the final 12 must come from the load. The store exists
    // here, and a position it lacks is therefore replaced by the default instead of being kept.
    m_sensorPos = 40;
    QStringList problems;

    QCOMPARE(LoadSettings(store(), ports, m_sensorPos, &problems), loaded);
    // An absent or empty value is ordinary and adds no message; only a value that is present but
    // unusable does.
    QCOMPARE(problems, QStringList());
    QCOMPARE(int(m_sensorPos), int(DefaultSensorPos));
    QCOMPARE(ports.selected, loaded ? 1 : -1);
}

// The problem column holds the message without its opening words, with <store> in place of the
// path, because the temporary folder is not known until the test runs.
void TestSettingsStore::badValuesAreNamedAndTheRestLoaded_data()
{
    QTest::addColumn<QVariantMap>("values");
    QTest::addColumn<QString>("problem");
    QTest::addColumn<int>("selected");
    QTest::addColumn<int>("sensorPos");
    const QString position = QStringLiteral(". The sensor position 12 is used.");
    const QString port = QStringLiteral(". No port is taken from the settings.");
    QTest::newRow("letters, empty port")
        << QVariantMap{{"Port", ""}, {"SensorPos", "abc"}}
        << "SensorPos in \"<store>\" cannot be used: 'abc' is not a valid integer value" + position
        << -1 << 12;
    // The trailing space makes the text invalid, so the 12 expected here is the default and not
    // the digits that were read. The message is what tells the two apart.
    QTest::newRow("listed port, trailing space")
        << QVariantMap{{"Port", "COM3"}, {"SensorPos", "12 "}}
        << "SensorPos in \"<store>\" cannot be used: '12 ' is not a valid integer value" + position
        << 1 << 12;
    // QSettings keeps a byte array's type in the INI file, so this comes back as a QByteArray and
    // is refused for its type, although its bytes spell a valid number.
    QTest::newRow("position as bytes")
        << QVariantMap{{"Port", "COM3"}, {"SensorPos", QByteArray("15")}}
        << "SensorPos in \"<store>\" cannot be used: Invalid data type for 'SensorPos'" + position
        << 1 << 12;
    QTest::newRow("position as list")
        << QVariantMap{{"Port", "COM3"}, {"SensorPos", QStringList{"1", "5"}}}
        << "SensorPos in \"<store>\" cannot be used: Invalid data type for 'SensorPos'" + position
        << 1 << 12;
    // The two values are judged separately: the unusable port leaves the selection at -1, while
    // the position 15 is still taken.
    QTest::newRow("port as size")
        << QVariantMap{{"Port", QSize(3, 4)}, {"SensorPos", "15"}}
        << "Port in \"<store>\" cannot be used: Invalid data type for 'Port'" + port << -1 << 15;
}

void TestSettingsStore::badValuesAreNamedAndTheRestLoaded()
{
    QFETCH(QVariantMap, values);
    QFETCH(QString, problem);
    QFETCH(int, selected);
    QFETCH(int, sensorPos);
    seed(values);
    FakePorts ports = Ports({"COM1", "COM3"}, -1);
    // 40 is neither the default 12 nor the stored 15, so each row proves that the load assigned
    // the position.
    m_sensorPos = 40;
    QStringList problems;

    QCOMPARE(LoadSettings(store(), ports, m_sensorPos, &problems), selected >= 0);
    // Comparing the whole list also checks that one bad value gives exactly one message.
    QCOMPARE(problems,
             QStringList{"The setting " + problem.replace(QStringLiteral("<store>"),
                                                          QDir::toNativeSeparators(storePath()))});
    QCOMPARE(int(m_sensorPos), sensorPos);
    QCOMPARE(ports.selected, selected);
    // Reading never throws for a value, so nothing stops the start.
    QCOMPARE(errorText([&] { LoadSettings(store(), ports, m_sensorPos); }), QString());
}

void TestSettingsStore::saveWritesTexts()
{
    FakePorts ports = Ports({"COM1", "COM3"}, 1);
    m_sensorPos = 15;
    SaveSettings(store(), ports, m_sensorPos);

    // QSettings puts keys without a group under [General] and writes them in sorted order, so the
    // whole file can be compared.
    QCOMPARE(fileBytes(storePath()), iniText("[General]\nPort=COM3\nSensorPos=15\n"));
    QSettings settings(storePath(), QSettings::IniFormat);
    // An int would leave the same bytes in the file, so the comparison above cannot show which
    // type was stored; both values must be handed back as strings.
    QCOMPARE(settings.value("SensorPos").typeId(), QMetaType::QString);
    QCOMPARE(settings.value("Port").typeId(), QMetaType::QString);
}

// No selection in a list that has ports still saves, with an empty Port. That differs from an
// empty list, where saveWithEmptyListWritesNothing() expects no write at all.
void TestSettingsStore::saveWithoutSelectionWritesEmptyPort()
{
    FakePorts ports = Ports({"COM1", "COM3"}, -1);
    m_sensorPos = 255;
    SaveSettings(store(), ports, m_sensorPos);
    QCOMPARE(fileBytes(storePath()), iniText("[General]\nPort=\nSensorPos=255\n"));

    // The next start loads that without error and leaves the choice to the workflow.
    FakePorts next = Ports({"COM1", "COM3"}, -1);
    QVERIFY(!LoadSettings(store(), next, m_sensorPos));
    QCOMPARE(int(m_sensorPos), 255);
}

void TestSettingsStore::firstRunSaveWritesTwelve()
{
    FakePorts ports = Ports({"COM1"}, -1);
    // Nothing is stored yet, so the load leaves the 12 set by init(), and the save below writes
    // that value.
    QVERIFY(!LoadSettings(store(), ports, m_sensorPos));
    ports.selectPort(0);  // what the workflow does when the load finds nothing
    SaveSettings(store(), ports, m_sensorPos);
    QCOMPARE(fileBytes(storePath()), iniText("[General]\nPort=COM1\nSensorPos=12\n"));
}

void TestSettingsStore::firstSaveMakesTheFolder()
{
    // A fresh account may have no configuration folder yet; the first save makes it.
    const QString path = m_dir->filePath(QStringLiteral("new/config/Vantorell.conf"));
    FakePorts ports = Ports({"COM2"}, 0);
    // Both new and config are missing, so the save has to create more than one level of folders.
    SaveSettings(SettingsStore(path, QSettings::IniFormat, {}), ports, m_sensorPos);
    QCOMPARE(fileBytes(path), iniText("[General]\nPort=COM2\nSensorPos=12\n"));
}

void TestSettingsStore::saveWithEmptyListWritesNothing()
{
    // A default FakePorts has no names, so portCount() is 0 and the save must neither create a
    // file nor touch an existing one.
    FakePorts none;
    SaveSettings(store(), none, m_sensorPos);
    QVERIFY(!QFile::exists(storePath()));

    seed({{"Port", "COM3"}, {"SensorPos", "15"}});
    const QByteArray before = fileBytes(storePath());
    // Differs from the stored 15, so a save that went through would change the bytes compared
    // below.
    m_sensorPos = 99;
    SaveSettings(store(), none, m_sensorPos);
    QCOMPARE(fileBytes(storePath()), before);
}

void TestSettingsStore::saveThenLoadInEitherLayout_data()
{
    QTest::addColumn<QString>("group");
    QTest::newRow("file root") << QString();
    QTest::newRow("group") << QStringLiteral("Vantorell");
}

void TestSettingsStore::saveThenLoadInEitherLayout()
{
    QFETCH(QString, group);
    FakePorts ports = Ports({"COM1", "COM3", "COM7"}, 2);
    // 0 is a valid position and must not be mistaken for a missing one, which would load as 12.
    m_sensorPos = 0;
    SaveSettings(store(group), ports, m_sensorPos);

    // COM7 was at index 2 when saved and is at index 1 here, so the load has to find it by name
    // and not by a stored index.
    FakePorts next = Ports({"COM3", "COM7"}, -1);
    // Moves the position away from the saved 0, so that the check below can pass only if the load
    // brings it back.
    m_sensorPos = DefaultSensorPos;
    QVERIFY(LoadSettings(store(group), next, m_sensorPos));
    QCOMPARE(next.selected, 1);
    QCOMPARE(next.spinner, 0);
    QCOMPARE(int(m_sensorPos), 0);
}

void TestSettingsStore::writeFailureIsReported()
{
    // A plain file where the store's folder should be: no user, root included, can write there.
    const QString blocker = m_dir->filePath("afile");
    QFile file(blocker);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    const SettingsStore blocked(blocker + "/Vantorell.conf", QSettings::IniFormat);

    FakePorts ports = Ports({"COM1"}, 0);
    QCOMPARE(errorText([&] { SaveSettings(blocked, ports, m_sensorPos); }),
             QStringLiteral("Failed to set data for 'Port' in \"%1\"")
                 .arg(QDir::toNativeSeparators(blocked.fileName())));
    // The blocking file must still be empty: the failed save may not have written into it.
    QCOMPARE(fileBytes(blocker), QByteArray());
}

// Saves COM1 and 15, makes a second save of COM3 and 20 fail, then puts the folder back to see
// which values survive.
void TestSettingsStore::failedWriteKeepsEarlierValues()
{
    const QString folder = m_dir->filePath("store");
    QVERIFY(QDir().mkpath(folder));
    const SettingsStore inFolder(folder + "/Vantorell.conf", QSettings::IniFormat);
    FakePorts ports = Ports({"COM1", "COM3"}, 0);
    m_sensorPos = 15;
    SaveSettings(inFolder, ports, m_sensorPos);

    // Take the folder away and put a plain file in its place, then try to save another choice.
    const QString aside = m_dir->filePath("aside");
    // Renaming keeps the first save intact under another name while the store's own path becomes
    // unusable.
    QVERIFY(QDir().rename(folder, aside));
    QFile blocker(folder);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    ports.selectPort(1);
    m_sensorPos = 20;
    QCOMPARE(errorText([&] { SaveSettings(inFolder, ports, m_sensorPos); }),
             QStringLiteral("Failed to set data for 'Port' in \"%1\"")
                 .arg(QDir::toNativeSeparators(inFolder.fileName())));

    // The plain file has to go first, since the folder cannot take its name back while that name
    // is in use.
    QVERIFY(QFile::remove(folder));
    QVERIFY(QDir().rename(aside, folder));
    // Reads through the same store object that failed to save, so neither the file nor anything
    // kept in memory may give COM3 and 20.
    const StoredSettings stored = inFolder.read();
    QVERIFY(stored.keyExists);
    QCOMPARE(stored.port, QStringLiteral("COM1"));
    QCOMPARE(int(stored.sensorPos), 15);
}

// The ways in which the lock beside the store can be impossible to take; each must end in an error
// and an unchanged file.
enum class StuckLock { Folder, Garbage, HeldByAnotherWriter };
// Lets the enum travel in a QVariant, which addColumn() and QFETCH need for a type of their
// caller's own.
Q_DECLARE_METATYPE(StuckLock)

void TestSettingsStore::stuckLockFailsTheSave_data()
{
    QTest::addColumn<StuckLock>("stuck");
    QTest::newRow("a folder by the lock's name") << StuckLock::Folder;
    QTest::newRow("a garbage lock file") << StuckLock::Garbage;
    QTest::newRow("held by another writer") << StuckLock::HeldByAnotherWriter;
}

void TestSettingsStore::stuckLockFailsTheSave()
{
    QFETCH(StuckLock, stuck);
    FakePorts ports = Ports({"COM1", "COM3"}, 0);
    m_sensorPos = 15;
    // This first save, made while the lock is free, gives the file contents that the failed save
    // must leave alone.
    SaveSettings(store(), ports, m_sensorPos);
    const QByteArray before = fileBytes(storePath());

    // QSettings guards its writes to an INI file with a lock file of this name, so occupying the
    // name blocks the save.
    const QString lockPath = storePath() + ".lock";
    // Creating the object takes no lock; only the tryLock() in the last case does, and it must
    // stay held until the failed save is over.
    QLockFile other(lockPath);
    if (stuck == StuckLock::Folder)
        QVERIFY(QDir().mkdir(lockPath));
    if (stuck == StuckLock::Garbage) {
        QFile garbage(lockPath);
        QVERIFY(garbage.open(QIODevice::WriteOnly));
        garbage.write("\x01\xfe not a lock\n\n\n");
    }
    if (stuck == StuckLock::HeldByAnotherWriter)
        QVERIFY(other.tryLock(0));

    // The save gives up (instead of waiting for the lock for good) and says so.
    ports.selectPort(1);
    // Port and position both differ from the first save, so a write of either one would show in
    // the bytes.
    m_sensorPos = 20;
    QCOMPARE(errorText([&] { SaveSettings(store(), ports, m_sensorPos); }),
             QStringLiteral("Failed to set data for 'Port' in \"%1\"")
                 .arg(QDir::toNativeSeparators(storePath())));
    QCOMPARE(fileBytes(storePath()), before);

    // Once the lock has gone, saving works again.
    if (stuck == StuckLock::Folder)
        QVERIFY(QDir().rmdir(lockPath));
    if (stuck == StuckLock::Garbage)
        QVERIFY(QFile::remove(lockPath));
    // Does nothing in the rows where this object never got the lock; where it did, it also removes
    // the lock file.
    other.unlock();
    QVERIFY(!QFileInfo::exists(lockPath));
    // The selection and position are unchanged since the failed attempt, so this repeats the same
    // save and must now store COM3 and 20.
    SaveSettings(store(), ports, m_sensorPos);
    QCOMPARE(fileBytes(storePath()), iniText("[General]\nPort=COM3\nSensorPos=20\n"));
}

void TestSettingsStore::userStoreFollowsSettingsPath()
{
    const SettingsStore user;
#ifdef Q_OS_WIN
    // Only the name and group are compared on Windows: setPath() does not redirect the registry,
    // so a save here would reach the real user's settings.
    QCOMPARE(user.fileName(), QStringLiteral("HKEY_CURRENT_USER\\Software"));
    QCOMPARE(user.group(), QStringLiteral("Vantorell"));
#else
    const QString expected = QDir(m_userDir.path()).filePath("Vantorell.conf");
    QCOMPARE(user.fileName(), expected);
    QVERIFY(user.group().isEmpty());

    FakePorts ports = Ports({"COM1", "COM3"}, 1);
    m_sensorPos = 15;
    SaveSettings(user, ports, m_sensorPos);
    QCOMPARE(fileBytes(expected), iniText("[General]\nPort=COM3\nSensorPos=15\n"));
    // m_userDir is shared by the whole run, so the file is removed here to keep later tests from
    // finding it in the user's store.
    QVERIFY(QFile::remove(expected));
#endif
}

// What stands at the store's path in place of a small regular file.
enum class StoreKind { Fifo, Folder, Device, Gigabyte };
Q_DECLARE_METATYPE(StoreKind)

void TestSettingsStore::storeThatIsNoFileIsNeitherReadNorWritten_data()
{
    QTest::addColumn<StoreKind>("kind");
    // The sentence that differs between rows; the test puts it into the middle of the full message
    // as %2.
    QTest::addColumn<QString>("reason");
    QTest::newRow("FIFO") << StoreKind::Fifo
                          << QStringLiteral("It is a FIFO (named pipe), not a file.");
    QTest::newRow("folder") << StoreKind::Folder << QStringLiteral("It is a folder, not a file.");
    QTest::newRow("/dev/zero") << StoreKind::Device
                               << QStringLiteral("It is a device, not a file.");
    // 1 << 30 is 1073741824 bytes, far above the limit of 65536 quoted in the message.
    QTest::newRow("a gigabyte")
        << StoreKind::Gigabyte
        << QStringLiteral(
               "It is 1073741824 bytes long, larger than the settings can be (65536 "
               "bytes).");
}

void TestSettingsStore::storeThatIsNoFileIsNeitherReadNorWritten()
{
#ifndef Q_OS_UNIX
    QSKIP("needs FIFOs and /dev/zero");
#else
    QFETCH(StoreKind, kind);
    QFETCH(QString, reason);
    const QString path = storePath();
    switch (kind) {
        case StoreKind::Fifo:
            // Opening a FIFO to read normally waits until some process opens it to write, and here
            // none does, so a load that opened it would hang the test.
            QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
            break;
        case StoreKind::Folder:
            QVERIFY(QDir().mkpath(path));
            break;
        case StoreKind::Device:
            // The path is a link, so the store has to judge what the link leads to. Reading
            // /dev/zero never reaches an end.
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
            break;
        case StoreKind::Gigabyte: {
            // The file starts out as valid settings with a listed port. If its size were ignored,
            // the load below would return true and set the position to 15.
            seed({{"Port", "COM3"}, {"SensorPos", "15"}});
            QFile file(path);
            // ReadWrite keeps the seeded contents, whereas WriteOnly alone would truncate them.
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.resize(qint64{1} << 30));  // sparse: no gigabyte of disk taken
            break;
        }
    }
    // Created only after the path has been prepared, so the store meets the FIFO, folder, link or
    // large file from the start.
    const SettingsStore refused = store();
    QCOMPARE(refused.problem(),
             QStringLiteral("The settings file \"%1\" is not used. %2 The defaults apply, and "
                            "the settings are not saved to it.")
                 .arg(QDir::toNativeSeparators(path), reason));
    // Read as no settings at all, without waiting on a FIFO or parsing a gigabyte.
    FakePorts ports = Ports({"COM1", "COM3"}, -1);
    QVERIFY(!LoadSettings(refused, ports, m_sensorPos));
    QCOMPARE(int(m_sensorPos), int(DefaultSensorPos));
    QCOMPARE(refused.readText("Reference"), QString());
    // Nothing written to it.
    const QFileInfo before(path);
    ports.selectPort(1);
    // Saving to a refused store is skipped without an error, unlike a failed write, which
    // writeFailureIsReported() expects to be reported.
    SaveSettings(refused, ports, m_sensorPos, {{"Reference", "/data/run.txt"}});
    refused.writeText("Tolerance", "3");
    const QFileInfo after(path);
    QCOMPARE(after.size(), before.size());
    QCOMPARE(after.lastModified(), before.lastModified());
    // The problem still stands after the loads and saves, so it can be shown at any point.
    QCOMPARE(refused.problem().isEmpty(), false);
#endif
}

void TestSettingsStore::moreValuesAreWrittenWithThePort()
{
    FakePorts ports = Ports({"COM1", "COM3"}, 1);
    m_sensorPos = 15;
    // The extra values go to the same place as the port. Sorting puts Reference between Port and
    // SensorPos, and its space and slashes are stored without quotes.
    SaveSettings(store(), ports, m_sensorPos,
                 {{"Reference", "/data/run 1.txt"}, {"Tolerance", "3"}});
    QCOMPARE(fileBytes(storePath()),
             iniText("[General]\nPort=COM3\nReference=/data/run 1.txt\nSensorPos=15\n"
                     "Tolerance=3\n"));
    // With no port list, the more values are not written either.
    QVERIFY(QFile::remove(storePath()));
    // The empty list holds back the whole save, so Tolerance alone does not create a file.
    SaveSettings(store(), Ports({}, -1), m_sensorPos, {{"Tolerance", "3"}});
    QVERIFY(!QFile::exists(storePath()));
}

// Runs the tests under a QCoreApplication, so no display is needed. The include after it brings in
// the meta-object code that Q_OBJECT requires for a class defined in a .cpp file.
QTEST_GUILESS_MAIN(TestSettingsStore)
#include "tst_settingsstore.moc"
