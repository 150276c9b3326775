// File names that are not UTF-8, as the system gives them: their bytes survive the trip through
// a QString, a name Qt decoded lossily is found again on disk, and every kind of file the
// program reads or writes is opened or saved by its bytes, in such a folder and under such a
// name, with the messages showing the name readably. POSIX only: Windows names are UTF-16.
#include "core/AdvanceTable.h"
#include "core/CaptureReplay.h"
#include "core/TextTable.h"
#include "storage/CaptureFile.h"
#include "storage/CaptureWriter.h"
#include "storage/ReferenceFile.h"
#include "storage/RegularFile.h"
#include "storage/SettingsStore.h"
#include "storage/StatsExport.h"
#include "storage/StatsSettings.h"
#include "storage/SystemPath.h"
#include "storage/TextExport.h"
#include "storage/XmlExport.h"
#include "tests/common/FailureLog.h"
#include "tests/common/FrameBytes.h"
#include "tests/common/RawNames.h"
#include "tests/common/UserErrorText.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

namespace {

// The entries of a folder as the system lists them.
QList<QByteArray> rawEntries(const QByteArray& folder)
{
    QList<QByteArray> names;
    if (DIR* dir = ::opendir(folder.constData())) {
        while (const dirent* entry = ::readdir(dir)) {
            const QByteArray name(entry->d_name);
            if (name != "." && name != "..")
                names << name;
        }
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Removes the folder and all in it by their bytes: Qt's own removal passes over names it cannot
// decode and leaves the folder behind.
void removeRawTree(const QByteArray& folder)
{
    ::nftw(
        folder.constData(),
        [](const char* name, const struct stat*, int, FTW*) { return ::remove(name); }, 16,
        FTW_DEPTH | FTW_PHYS);
}

QByteArray captureBytes()
{
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < 3; ++i)
        appendFrame(bytes, frameBytes(1, 1, 200, 10000, 125, 14));
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

const std::vector<TextRow> Rows{{"2000", "300", "12", "12", "14"},
                                {"3000", "300", "20", "12", "14"}};

}  // namespace

class TestSystemPath : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void bytesSurvive_data();
    void bytesSurvive();
    void referenceKeptInTheSettings();
    void lossyNameFoundOnDisk_data();
    void lossyNameFoundOnDisk();
    void twoNamesShowingAlikeAreRefused();
    void kindOfFile_data();
    void kindOfFile();
    void messageShowsTheNameReadably();
    void leftoversRemovedUnderSuchNames_data();
    void leftoversRemovedUnderSuchNames();
    void recordingLostInSuchAFolder_data();
    void recordingLostInSuchAFolder();

private:
    // The test folder's bytes, and a path in it as kept in a QString.
    QByteArray here() const { return QFile::encodeName(m_dir->path()); }
    QString kept(const QByteArray& relative) const
    {
        return pathFromBytes(here() + '/' + relative);
    }
    // What Qt itself makes of the bytes: what a file dialog returns.
    QString lossy(const QByteArray& relative) const
    {
        return QFile::decodeName(here() + '/' + relative);
    }

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestSystemPath::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QCOMPARE(::mkdir((here() + '/' + RawFolder).constData(), 0755), 0);
    QCOMPARE(::mkdir((here() + "/plain").constData(), 0755), 0);
}

void TestSystemPath::cleanup()
{
    removeRawTree(here());
    m_dir.reset();
}

void TestSystemPath::bytesSurvive_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("raw");          // holds bytes Qt cannot decode
    QTest::addColumn<QString>("readable");  // as messages show it
    QTest::newRow("ASCII") << QByteArray("/tmp/run.bin") << false << "/tmp/run.bin";
    QTest::newRow("UTF-8") << QByteArray("/tmp/caf\xc3\xa9") << false
                           << QString::fromUtf8("/tmp/caf\xc3\xa9");
    QTest::newRow("four-byte UTF-8")
        << QByteArray("\xf0\x9f\x8f\x8d.bin") << false << QString::fromUtf8("\xf0\x9f\x8f\x8d.bin");
    QTest::newRow("Latin-1") << QByteArray("/tmp/caf\xe9") << true << "/tmp/caf\\xE9";
    QTest::newRow("lone continuation") << QByteArray("a\x80z") << true << "a\\x80z";
    QTest::newRow("overlong slash") << QByteArray("a\xc0\xafz") << true << "a\\xC0\\xAFz";
    QTest::newRow("encoded surrogate") << QByteArray("\xed\xa0\x80") << true << "\\xED\\xA0\\x80";
    QTest::newRow("cut short") << QByteArray("x\xe2\x82") << true << "x\\xE2\\x82";
    QTest::newRow("above U+10FFFF")
        << QByteArray("\xf4\x90\x80\x80") << true << "\\xF4\\x90\\x80\\x80";
    QTest::newRow("mixed") << QByteArray("\xc3\xa9\xe9\xc3\xa9") << true
                           << QString::fromUtf8("\xc3\xa9\\xE9\xc3\xa9");
}

void TestSystemPath::bytesSurvive()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, raw);
    QFETCH(QString, readable);
    const QString path = pathFromBytes(bytes);
    QCOMPARE(pathBytes(path), bytes);
    QCOMPARE(holdsRawBytes(path), raw);
    QCOMPARE(readablePath(path), readable);
    QCOMPARE(lossyPath(path), QFile::decodeName(bytes));
    if (!raw)
        QCOMPARE(path, QFile::decodeName(bytes));
    QCOMPARE(pathFromArgument(bytes.constData(), QString()), path);
    // Kept in the settings as it is, or where the settings file cannot hold it as a URL.
    const QString stored = storedPathText(path);
    QCOMPARE(stored == path, !raw);
    QCOMPARE(pathFromStoredText(stored), path);
}

void TestSystemPath::referenceKeptInTheSettings()
{
    const SettingsStore store(m_dir->filePath(QStringLiteral("settings.ini")),
                              QSettings::IniFormat);
    const QString reference = kept(RawFolder + "/ref.txt");
    store.write(QStringLiteral("COM3"), 12, statsSettings(reference, 3));
    // Read by a fresh store, as the next run reads it.
    QCOMPARE(readReferenceName(SettingsStore(store.fileName(), QSettings::IniFormat)), reference);
    QCOMPARE(readTolerance(store), 3);
    QFile file(store.fileName());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY2(file.readAll().contains("Reference=file://"), "a URL the settings file can hold");
}

void TestSystemPath::lossyNameFoundOnDisk_data()
{
    QTest::addColumn<QByteArray>("onDisk");  // made before, under the test folder
    QTest::addColumn<QByteArray>("asked");   // the path Qt decoded lossily, under it
    QTest::addColumn<QByteArray>("found");   // the bytes it resolves to, under it
    QTest::newRow("folder") << QByteArray(RawFolder + "/run.bin") << RawFolder + "/run.bin"
                            << RawFolder + "/run.bin";
    QTest::newRow("file") << "plain/" + RawFile << "plain/" + RawFile << "plain/" + RawFile;
    QTest::newRow("folder and file")
        << RawFolder + '/' + RawFile << RawFolder + '/' + RawFile << RawFolder + '/' + RawFile;
    QTest::newRow("new file in such a folder")
        << QByteArray() << RawFolder + "/new.txt" << RawFolder + "/new.txt";
    QTest::newRow("UTF-8 names untouched")
        << QByteArray("plain.bin") << QByteArray("plain.bin") << QByteArray("plain.bin");
    // Nothing to find: the name stays as Qt gave it, and its open reports it missing.
    QTest::newRow("no such file") << QByteArray() << QByteArray("gone\xe9.bin")
                                  << QByteArray("gone\xef\xbf\xbd.bin");
}

void TestSystemPath::lossyNameFoundOnDisk()
{
    QFETCH(QByteArray, onDisk);
    QFETCH(QByteArray, asked);
    QFETCH(QByteArray, found);
    if (!onDisk.isEmpty())
        QVERIFY(writeRaw(here() + '/' + onDisk, "x"));
    const QString resolved = resolveLossyPath(lossy(asked));
    QCOMPARE(pathBytes(resolved), here() + '/' + found);
    // A relative path is looked up from the current folder.
    const QString current = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_dir->path()));
    const QString relative = resolveLossyPath(QFile::decodeName(asked));
    QDir::setCurrent(current);
    QCOMPARE(pathBytes(relative), found);
}

void TestSystemPath::twoNamesShowingAlikeAreRefused()
{
    QVERIFY(writeRaw(here() + "/x\xe9.bin", "1"));
    QVERIFY(writeRaw(here() + "/x\xe8.bin", "2"));
    const QString asked = lossy("x\xe9.bin");
    QCOMPARE(errorText([&] { resolveLossyPath(asked); }),
             QStringLiteral("\"%1\" cannot be opened: the folder \"%2\" holds 2 names that show "
                            "as \"x\uFFFD.bin\" (their bytes are not UTF-8), and nothing tells "
                            "them apart. Rename them.")
                 .arg(asked, m_dir->path()));
}

void TestSystemPath::kindOfFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("name");  // under the test folder
    for (const char* kind :
         {"capture", "reference", "text export", "XML export", "statistics", "recording"}) {
        QTest::addRow("%s in such a folder", kind) << kind << RawFolder + "/file.bin";
        QTest::addRow("%s under such a name", kind) << kind << "plain/" + RawFile;
        QTest::addRow("%s under such a name in such a folder", kind)
            << kind << RawFolder + '/' + RawFile;
    }
}

void TestSystemPath::kindOfFile()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, name);
    const QByteArray bytesPath = here() + '/' + name;
    const QByteArray folder = bytesPath.left(bytesPath.lastIndexOf('/'));
    // The file is there already (a capture to open, an export to replace), so a dialog can name
    // it, lossily; the command line gives it whole. Both must reach it.
    const QByteArray reference = QByteArray::fromStdString(formatTextTable(Rows));
    QVERIFY(writeRaw(bytesPath, kind == QLatin1String("capture")     ? captureBytes()
                                : kind == QLatin1String("reference") ? reference
                                                                     : "an older file"));
    const QString path = resolveLossyPath(lossy(name));
    QCOMPARE(path, kept(name));

    if (kind == QLatin1String("capture")) {
        AdvanceTable table;
        CaptureReplay replay(table, 12);
        QVERIFY(replayCaptureFile(path, replay, {}));
        QCOMPARE(replay.frames(), qint64(3));
    } else if (kind == QLatin1String("reference")) {
        QCOMPARE(readReferenceFile(path).points(), 2);
    } else if (kind == QLatin1String("recording")) {
        CaptureWriter writer;
        writer.start(path, [](const QString& message) { qWarning("%s", qPrintable(message)); });
        const QByteArray bytes = captureBytes();
        writer.append(std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                std::size_t(bytes.size())));
        // Longer than the writer's look at its place: a file it could not find by its bytes
        // would be reported as moved away.
        QTest::qWait(400);
        QVERIFY(writer.recording());
        writer.stop();
        QCOMPARE(readRaw(bytesPath), bytes);
    } else {
        // Written twice: the second replaces the first whole.
        for (int round = 0; round < 2; ++round) {
            if (kind == QLatin1String("text export"))
                writeTextExport(path, round ? Rows : std::vector<TextRow>{});
            else if (kind == QLatin1String("XML export"))
                writeXmlExport(path, xmlRecords(round ? Rows : std::vector<TextRow>{}));
            else
                writeStatsCsv(path, TableReading{}, nullptr);
        }
        const QByteArray written = readRaw(bytesPath);
        QVERIFY(!written.isEmpty());
        if (kind == QLatin1String("text export"))
            QCOMPARE(written, QByteArray::fromStdString(formatTextTable(Rows)));
        if (kind == QLatin1String("XML export"))
            QVERIFY(written.contains("<rpm>3000</rpm>"));
    }
    // Nothing beside it: no temporary file left, no file under a name Qt made up.
    QCOMPARE(rawEntries(folder), QList<QByteArray>{bytesPath.mid(folder.size() + 1)});
}

void TestSystemPath::messageShowsTheNameReadably()
{
    const QString missing = kept(RawFolder + "/gone.bin");
    AdvanceTable table;
    CaptureReplay replay(table, 12);
    const QString text = errorText([&] { replayCaptureFile(missing, replay, {}); });
    QVERIFY2(text.contains(m_dir->path() + QStringLiteral("/caf\\xE9/gone.bin")), qPrintable(text));
    const QString unwritable = kept(RawFolder + "/no/such/folder.txt");
    const QString written = errorText([&] { writeTextExport(unwritable, Rows); });
    QVERIFY2(
        written.startsWith(QStringLiteral("Cannot create file \"%1/caf\\xE9/no/such/folder.txt\"")
                               .arg(m_dir->path())),
        qPrintable(written));
}

void TestSystemPath::leftoversRemovedUnderSuchNames_data()
{
    QTest::addColumn<QByteArray>("name");  // under the test folder
    QTest::newRow("in such a folder") << RawFolder + "/run.txt";
    QTest::newRow("under such a name") << QByteArray("plain/s\xe9rie.txt");
    QTest::newRow("under such a name in such a folder") << RawFolder + "/s\xe9rie.txt";
}

void TestSystemPath::leftoversRemovedUnderSuchNames()
{
    QFETCH(QByteArray, name);
    const QByteArray target = here() + '/' + name;
    const QByteArray oldExport = "RPM,Delay,Deg,Volt L,Volt H\r\n4300;281;5;12.5;14\r\n";
    // Left by a write killed before its commit; beside it names of the same shape not ours.
    QVERIFY(writeRaw(target + ".Ab3dE9", oldExport));
    QVERIFY(writeRaw(target + ".Zz9Zz9", "my own notes\n"));
    QVERIFY(writeRaw(target + ".Ab3dE9x", oldExport));
    writeTextExport(pathFromBytes(target), Rows);
    const QByteArray folder = target.left(target.lastIndexOf('/'));
    const QByteArray file = target.mid(folder.size() + 1);
    QCOMPARE(rawEntries(folder), (QList<QByteArray>{file, file + ".Ab3dE9x", file + ".Zz9Zz9"}));
    QCOMPARE(readRaw(target), QByteArray::fromStdString(formatTextTable(Rows)));
}

void TestSystemPath::recordingLostInSuchAFolder_data()
{
    QTest::addColumn<bool>("removed");  // else the folder is renamed
    QTest::newRow("file removed: kept by its bytes") << true;
    QTest::newRow("folder renamed: named where it went") << false;
}

void TestSystemPath::recordingLostInSuchAFolder()
{
    QFETCH(bool, removed);
    const QByteArray name = RawFolder + '/' + RawFile;
    const QByteArray bytesPath = here() + '/' + name;
    Failures failures;
    CaptureWriter writer;
    writer.start(kept(name), failures.sink());
    const QByteArray sent = captureBytes();
    writer.append(std::span(reinterpret_cast<const std::uint8_t*>(sent.constData()),
                            std::size_t(sent.size())));
    QTRY_COMPARE_WITH_TIMEOUT(readRaw(bytesPath), sent, 10000);
    const QByteArray renamed = here() + "/caf\xe8";
    if (removed)
        QCOMPARE(::unlink(bytesPath.constData()), 0);
    else
        QCOMPARE(::rename((here() + '/' + RawFolder).constData(), renamed.constData()), 0);
    QTRY_COMPARE_WITH_TIMEOUT(failures.taken().size(), 1, 10000);
    writer.stop();
    const QString message = failures.taken().front();
    const QString shown = m_dir->path() + QStringLiteral("/caf\\xE9/s\\xE9rie.bin");
    if (removed) {
        QVERIFY2(message.contains(QStringLiteral("kept in \"%1\"").arg(shown)),
                 qPrintable(message));
        QCOMPARE(readRaw(bytesPath), sent);
    } else {
        QVERIFY2(message.contains(
                     QStringLiteral("is in \"%1/caf\\xE8/s\\xE9rie.bin\"").arg(m_dir->path())),
                 qPrintable(message));
        QCOMPARE(readRaw(renamed + '/' + RawFile), sent);
    }
}

QTEST_GUILESS_MAIN(TestSystemPath)
#include "tst_systempath.moc"
