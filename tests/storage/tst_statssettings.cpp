// The reference file name and the tolerance in the per-user settings: stored beside the port
// and the position, read defensively.
#include "core/StatsReport.h"
#include "storage/SettingsStore.h"
#include "storage/StatsSettings.h"
#include "tests/common/UserErrorText.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

// Checks that the reference name and the tolerance live in one INI file with the port and the
// position and disturb neither. init() gives each test and data row a fresh folder with no
// settings file, and store() names the same file in it on each call. The tolerance text is
// converted without a store; the other tests go through one and look at the file itself where its
// content matters.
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

void TestStatsSettings::toleranceText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("tolerance");  // -1: refused
    // Empty text stands for a value never stored and gives 1, the number the refusal message names
    // too.
    QTest::newRow("absent is the default") << "" << 1;
    QTest::newRow("0") << "0" << 0;
    QTest::newRow("10") << "10" << 10;
    QTest::newRow("11 is out of range") << "11" << -1;
    QTest::newRow("-1 is out of range") << "-1" << -1;
    QTest::newRow("letters") << "two" << -1;
    QTest::newRow("trailing space") << "3 " << -1;
    QTest::newRow("fraction") << "1.5" << -1;
}

void TestStatsSettings::toleranceText()
{
    QFETCH(QString, text);
    QFETCH(int, tolerance);
    if (tolerance >= 0) {
        QCOMPARE(toleranceFromText(text), tolerance);
        return;
    }
    QCOMPARE(errorText([&] { toleranceFromText(text); }),
             "The stored Tolerance '" + text +
                 "' is not a whole number of degrees from 0 to 10; 1 is used");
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
    // A plain QSettings pins the key names; a round trip alone would still pass if writer and
    // reader changed a key together.
    QSettings raw(s.fileName(), QSettings::IniFormat);
    QCOMPARE(raw.value("Reference").toString(), QStringLiteral("/data/run 1.txt"));
    QCOMPARE(raw.value("Tolerance").toString(), QStringLiteral("3"));
}

void TestStatsSettings::readingCreatesNothing()
{
    const SettingsStore s = store();
    QCOMPARE(readReferenceName(s), QString());
    QCOMPARE(readTolerance(s), DefaultTolerance);
    // Checked last, since either read above could have created the file.
    QVERIFY(!QFile::exists(s.fileName()));
}

void TestStatsSettings::nonTextValueIsAnError()
{
    const SettingsStore s = store();
    {
        // The block ends before the read because the destructor writes pending changes to the
        // file.
        QSettings raw(s.fileName(), QSettings::IniFormat);
        // Two entries are needed: the INI format gives a list of one back as a plain string.
        raw.setValue("Tolerance", QStringList{"1", "2"});
    }
    QCOMPARE(errorText([&] { readTolerance(s); }),
             QStringLiteral("Invalid data type for 'Tolerance'"));
}

QTEST_GUILESS_MAIN(TestStatsSettings)
#include "tst_statssettings.moc"
