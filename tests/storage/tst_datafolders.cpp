// Where the settings and the runs are kept: the system's places, or beside a portable program;
// and the runs of an earlier version moved once from the roaming folder to the local one.
#include "storage/DataFolders.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The QtTest checks return from the function they stand in, so this helper has to be void; a
// failure is recorded and the calling test runs on. The file is flushed and closed as the helper
// returns, before a caller hands the folder to moveRuns.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// A file that cannot be opened reads as empty bytes, so comparing with a text that is not empty
// also proves that the file is there.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

class TestDataFolders : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void rule_data();
    void rule();
    void thisProgramIsNotPortable();
    void runsAreMoved();
    void aTakenNameStays();
    void nothingToMove();
};

void TestDataFolders::initTestCase()
{
    // The name becomes part of AppLocalDataLocation, so it is set before a test asks for that
    // path. Both settings here hold for the whole process and are made once.
    QCoreApplication::setApplicationName(QStringLiteral("Torvidane"));
    // Test mode points the writable locations away from the user's real folders.
    QStandardPaths::setTestModeEnabled(true);
}

void TestDataFolders::rule_data()
{
    QTest::addColumn<bool>("portable");
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QString>("runs");
    // An empty settings name stands for the system's own store; the runs go below the local data
    // folder.
    QTest::newRow("installed") << false << QString() << "C:/Users/Ann/AppData/Local/Torvidane/runs";
    QTest::newRow("portable") << true << "D:/Tools/Torvidane/Torvidane.ini"
                              << "D:/Tools/Torvidane/runs";
}

void TestDataFolders::rule()
{
    QFETCH(bool, portable);
    QFETCH(QString, settings);
    QFETCH(QString, runs);
    // The program's folder and the local data folder are both passed in, so the two rows differ
    // only in the flag that picks between them.
    const DataFolders folders =
        dataFoldersFor(QStringLiteral("D:/Tools/Torvidane"), portable,
                       QStringLiteral("C:/Users/Ann/AppData/Local/Torvidane"));
    QCOMPARE(folders.settingsFile, settings);
    QCOMPARE(folders.runsFolder, runs);
}

void TestDataFolders::thisProgramIsNotPortable()
{
    // No "portable" beside the test: the system's store and the local data folder.
    const DataFolders folders = dataFolders();
    QCOMPARE(folders.settingsFile, QString());
    // The expected path comes from the same Qt call under test mode, so the check is not tied to
    // one system's folder layout.
    QCOMPARE(folders.runsFolder,
             QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation))
                 .filePath(QStringLiteral("runs")));
}

void TestDataFolders::runsAreMoved()
{
    QTemporaryDir dir;
    const QString roaming = dir.filePath(QStringLiteral("Roaming/Torvidane/runs"));
    const QString local = dir.filePath(QStringLiteral("Local/Torvidane/runs"));
    // Only the source is made; the local folder does not exist yet and has to come into being
    // during the move.
    QVERIFY(QDir().mkpath(roaming));
    writeFile(roaming + QStringLiteral("/run-1.bin"), "frames");
    writeFile(roaming + QStringLiteral("/run-1.json"), "{}");
    QCOMPARE(moveRuns(roaming, local), QStringList());
    QCOMPARE(readFile(local + QStringLiteral("/run-1.bin")), QByteArray("frames"));
    QCOMPARE(readFile(local + QStringLiteral("/run-1.json")), QByteArray("{}"));
    QVERIFY2(!QFileInfo::exists(dir.filePath(QStringLiteral("Roaming/Torvidane"))),
             "the empty roaming folders are gone, so the move is made once");
    // With the source gone, a second call has nothing to report, and moving again at a later start
    // does no harm.
    QCOMPARE(moveRuns(roaming, local), QStringList());
}

void TestDataFolders::aTakenNameStays()
{
    QTemporaryDir dir;
    const QString roaming = dir.filePath(QStringLiteral("Roaming/runs"));
    const QString local = dir.filePath(QStringLiteral("Local/runs"));
    QVERIFY(QDir().mkpath(roaming));
    QVERIFY(QDir().mkpath(local));
    writeFile(roaming + QStringLiteral("/run-1.bin"), "old");
    writeFile(roaming + QStringLiteral("/run-2.bin"), "two");
    // The same name with other contents on both sides shows afterwards which copy survived.
    writeFile(local + QStringLiteral("/run-1.bin"), "new");
    const QStringList failed = moveRuns(roaming, local);
    // One entry for two files: the clash on run-1.bin is reported, while run-2.bin is moved all
    // the same.
    QCOMPARE(failed.size(), 1);
    QVERIFY2(failed.front().contains(QStringLiteral("exists already")), qPrintable(failed.front()));
    QCOMPARE(readFile(local + QStringLiteral("/run-1.bin")), QByteArray("new"));
    QCOMPARE(readFile(roaming + QStringLiteral("/run-1.bin")), QByteArray("old"));
    QCOMPARE(readFile(local + QStringLiteral("/run-2.bin")), QByteArray("two"));
}

void TestDataFolders::nothingToMove()
{
    QTemporaryDir dir;
    QCOMPARE(moveRuns(dir.filePath(QStringLiteral("none")), dir.filePath(QStringLiteral("local"))),
             QStringList());
    // A missing source is no failure, and it must not leave an empty target folder behind.
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("local"))));
}

QTEST_GUILESS_MAIN(TestDataFolders)
#include "tst_datafolders.moc"
