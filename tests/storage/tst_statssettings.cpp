// The reference file name and the tolerance in the per-user settings: stored beside the port
// and the position, read defensively.
#include "core/StatsReport.h"
#include "storage/SettingsStore.h"
#include "storage/StatsSettings.h"
#include "storage/StorageNames.h"
#include "tests/common/UserErrorText.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

// Checks how the reference name and the tolerance reach a settings file and come back, from the
// parsing of the tolerance text to the keys in the INI file. QtTest runs init() before each test
// and each data row, so a test starts in a new, empty folder, where store() names the same
// settings.ini throughout. The results are read back through the program's own functions and, in
// the round trip, also through a plain QSettings.
class TestStatsSettings : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void toleranceText_data();
    void toleranceText();
    void roundTripBesideThePort();
    void readingCreatesNothing();
    void nonTextValueIsAnError();

private:
    // Usable only after init(), which makes the folder. Naming the INI format keeps the settings
    // in a file of that folder on every platform, apart from the user's own.
    SettingsStore store() const
    {
        return SettingsStore(m_dir->filePath("settings.ini"), QSettings::IniFormat);
    }
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestStatsSettings::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// Accepted tolerances start at 0, so -1 can stand for a refusal without clashing with a result.
void TestStatsSettings::toleranceText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("tolerance");  // -1: refused
    QTest::newRow("absent is the default") << "" << 1.0;
    QTest::newRow("0") << "0" << 0.0;
    QTest::newRow("10") << "10" << 10.0;
    QTest::newRow("11 is out of range") << "11" << -1.0;
    QTest::newRow("-1 is out of range") << "-1" << -1.0;
    QTest::newRow("letters") << "two" << -1.0;
    QTest::newRow("trailing space") << "3 " << -1.0;
    QTest::newRow("tenths") << "1.5" << 1.5;
    QTest::newRow("a tenth") << "0.1" << 0.1;
    QTest::newRow("10.0") << "10.0" << 10.0;
    QTest::newRow("10.1 is out of range") << "10.1" << -1.0;
    QTest::newRow("hundredths") << "1.55" << -1.0;
    QTest::newRow("no whole part") << ".5" << -1.0;
    QTest::newRow("no tenth") << "1." << -1.0;
    QTest::newRow("negative tenths") << "-0.5" << -1.0;
    QTest::newRow("comma") << "1,5" << -1.0;
}

void TestStatsSettings::toleranceText()
{
    QFETCH(QString, text);
    QFETCH(double, tolerance);
    if (tolerance >= 0) {
        QCOMPARE(toleranceFromText(text), tolerance);
        return;
    }
    // The message quotes the text as it was stored, so the trailing space of "3 " has to show in
    // it.
    QCOMPARE(errorText([&] { toleranceFromText(text); }),
             "The stored Tolerance '" + text +
                 "' is not a number of degrees from 0 to 10 (in tenths); 1 is used");
}

void TestStatsSettings::roundTripBesideThePort()
{
    const SettingsStore s = store();
    s.write(QStringLiteral("/dev/ttyUSB0"), 15);
    writeStatsSettings(s, QStringLiteral("/data/run 1.txt"), 3);
    QCOMPARE(readReferenceName(s), QStringLiteral("/data/run 1.txt"));
    QCOMPARE(readTolerance(s), 3);
    // The port and the position are read as before.
    const StoredSettings stored = s.read();
    QCOMPARE(stored.port, QStringLiteral("/dev/ttyUSB0"));
    QCOMPARE(int{stored.sensorPos}, 15);
    // A plain QSettings reads the keys by their literal names, so a key renamed in the program
    // fails here even though its own write and read still agree.
    QSettings raw(s.fileName(), QSettings::IniFormat);
    QCOMPARE(raw.value("Reference").toString(), QStringLiteral("/data/run 1.txt"));
    QCOMPARE(raw.value("Tolerance").toString(), QStringLiteral("3"));
    // Tenths are written with their tenth; whole degrees stay whole, as the versions before
    // tenths read them.
    writeStatsSettings(s, QString(), 2.5);
    QCOMPARE(s.readText(ToleranceValueName), QStringLiteral("2.5"));
    QCOMPARE(readTolerance(s), 2.5);
    writeStatsSettings(s, QString(), 4.0);
    QCOMPARE(s.readText(ToleranceValueName), QStringLiteral("4"));
}

void TestStatsSettings::readingCreatesNothing()
{
    const SettingsStore s = store();
    QCOMPARE(readReferenceName(s), QString());
    QCOMPARE(readTolerance(s), DefaultTolerance);
    // Checked last, when both reads have had their chance to create the file.
    QVERIFY(!QFile::exists(s.fileName()));
}

void TestStatsSettings::nonTextValueIsAnError()
{
    const SettingsStore s = store();
    {
        // Leaving the block destroys raw, which writes the list to the file before the store reads
        // it. An unquoted comma in an INI value gives the same kind of list.
        QSettings raw(s.fileName(), QSettings::IniFormat);
        raw.setValue("Tolerance", QStringList{"1", "2"});
    }
    QCOMPARE(errorText([&] { readTolerance(s); }),
             QStringLiteral("Invalid data type for 'Tolerance' in \"%1\"")
                 .arg(QDir::toNativeSeparators(s.fileName())));
}

QTEST_GUILESS_MAIN(TestStatsSettings)
#include "tst_statssettings.moc"
