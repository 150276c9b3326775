// The text and XML export writers: exact bytes, the element tree, and failures that leave an
// existing file whole; a file replaced piece by piece, whole once committed, as it was if not.
#include "core/AdvanceTable.h"
#include "core/UserError.h"
#include "storage/FileName.h"
#include "storage/ReplaceFile.h"
#include "storage/StorageNames.h"
#include "storage/SystemPath.h"
#include "storage/TextExport.h"
#include "storage/XmlExport.h"
#include "tests/common/ExportFiles.h"
#include "tests/common/UserErrorText.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <functional>

namespace {

// Every shown bin filled: delay = bin, advance = bin - 100, volts 10.5 and 14.
std::vector<TextRow> fullRows()
{
    std::vector<TextRow> rows;
    for (int bin = FirstShownBin; bin <= LastShownBin; ++bin)
        rows.push_back({std::to_string(bin * 100), std::to_string(bin), std::to_string(bin - 100),
                        "10.5", "14"});
    return rows;
}

// The records as the reader gives them back, to compare with what was written.
QList<ExportRecord> asRead(const std::vector<XmlRecord>& records)
{
    QList<ExportRecord> read;
    for (const XmlRecord& record : records)
        read << ExportRecord{QString::fromStdString(record.rpm),
                             QString::fromStdString(record.angle),
                             QString::fromStdString(record.rpm1)};
    return read;
}

}  // namespace

class TestExports : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();

    void textEmptyTableIsHeaderOnly();
    void textSampleLineIsExact();
    void textFullTable();
    void textReplacesExistingFile();
    void linkIsReplacedNotWrittenThrough();
    void leftoversOfACutWriteAreRemoved();
    void pieceByPieceReplacesWhole_data();
    void pieceByPieceReplacesWhole();

    void xmlRecordsTakeGridColumns();
    void xmlEmptyTableIsBareRoot();
    void xmlParsesBackToSameRecords();
    void xmlHasNoDeclarationOrWhitespace();

    void failureKeepsOldFile_data();
    void failureKeepsOldFile();
    void writeFailureKeepsOldFile_data();
    void writeFailureKeepsOldFile();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestExports::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestExports::textEmptyTableIsHeaderOnly()
{
    const QString path = m_dir->filePath("run.txt");
    writeTextExport(path, {});
    const QByteArray bytes = fileBytes(path);
    QCOMPARE(bytes, QByteArray("RPM,Delay,Deg,Volt L,Volt H\r\n"));
    QCOMPARE(bytes.size(), 29);
}

void TestExports::textSampleLineIsExact()
{
    const QString path = m_dir->filePath("run.txt");
    writeTextExport(path, {{"4300", "281", "5", "12.3", "14"}, {"4400", "", "", "", ""}});
    QCOMPARE(fileBytes(path),
             QByteArray("RPM,Delay,Deg,Volt L,Volt H\r\n4300;281;5;12.3;14\r\n4400;;;;\r\n"));
}

void TestExports::textFullTable()
{
    const QString path = m_dir->filePath("run.txt");
    writeTextExport(path, fullRows());
    const QByteArray bytes = fileBytes(path);
    // No byte-order mark, no bare LF, every line ended by CR LF.
    QVERIFY(bytes.startsWith("RPM,"));
    QVERIFY(bytes.endsWith("\r\n"));
    QCOMPARE(bytes.count("\r\n"), bytes.count('\n'));
    const QList<QByteArray> lines = bytes.chopped(2).split('\n');
    QCOMPARE(lines.size(), 192);
    QCOMPARE(lines[1], QByteArray("1000;10;-90;10.5;14\r"));
    QCOMPARE(lines.last(), QByteArray("20000;200;100;10.5;14"));
}

void TestExports::textReplacesExistingFile()
{
    const QString path = m_dir->filePath("run.txt");
    writeBytes(path, QByteArray(4096, 'x'));
    writeTextExport(path, {});
    QCOMPARE(fileBytes(path), QByteArray("RPM,Delay,Deg,Volt L,Volt H\r\n"));
    // Nothing but the target is left in the folder.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{"run.txt"});
}

void TestExports::linkIsReplacedNotWrittenThrough()
{
#ifndef Q_OS_UNIX
    QSKIP("links are a POSIX habit");
#else
    const QString elsewhere = m_dir->filePath("elsewhere.txt");
    writeBytes(elsewhere, "someone else's");
    const QString path = m_dir->filePath("run.txt");
    QVERIFY(QFile::link(elsewhere, path));
    writeTextExport(path, {});
    QVERIFY(!QFileInfo(path).isSymLink());
    QCOMPARE(fileBytes(path), QByteArray("RPM,Delay,Deg,Volt L,Volt H\r\n"));
    QCOMPARE(fileBytes(elsewhere), QByteArray("someone else's"));
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden),
             (QStringList{"elsewhere.txt", "run.txt"}));
#endif
}

void TestExports::pieceByPieceReplacesWhole_data()
{
    // The target as given (plain), a link (replaced itself) or a name Qt cannot spell; whether
    // the pieces are committed or the replacement dropped half way.
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("commit");
    for (const char* target : {"plain", "link", "raw name"}) {
        QTest::addRow("%s, committed", target) << target << true;
        QTest::addRow("%s, dropped", target) << target << false;
    }
}

void TestExports::pieceByPieceReplacesWhole()
{
    QFETCH(QString, target);
    QFETCH(bool, commit);
#ifndef Q_OS_UNIX
    if (target != QStringLiteral("plain"))
        QSKIP("links and names of raw bytes are POSIX habits");
#endif
    const QByteArray old = "old export\r\n";
    QString path = m_dir->filePath("run.csv");
    if (target == QStringLiteral("raw name"))
        path = pathFromBytes(QFile::encodeName(m_dir->path()) + "/run-\xe9.csv");
    const bool raw = target == QStringLiteral("raw name");
    const QString elsewhere = m_dir->filePath("elsewhere.csv");
    if (target == QStringLiteral("link")) {
        writeBytes(elsewhere, old);
        QVERIFY(QFile::link(elsewhere, path));
    } else if (raw) {
        // Qt cannot open it by name: the system's own calls do.
        FILE* out = std::fopen(pathBytes(path).constData(), "wb");
        QVERIFY(out);
        QCOMPARE(std::fwrite(old.constData(), 1, size_t(old.size()), out), size_t(old.size()));
        std::fclose(out);
    } else {
        writeBytes(path, old);
    }
    const QStringList before = QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden);
    QByteArray whole;
    {
        FileReplacement file(path);
        for (int i = 0; i < 300; ++i) {
            const QByteArray piece = QByteArray::number(i).repeated(1000 + i) + "\r\n";
            file.write(piece);
            whole += piece;
        }
        if (commit)
            file.commit();
    }
    const auto contents = [&path, raw] {
        if (!raw)
            return fileBytes(path);
        QByteArray read;
        FILE* in = std::fopen(pathBytes(path).constData(), "rb");
        if (!in)
            return read;
        char block[4096];
        for (std::size_t n; (n = std::fread(block, 1, sizeof block, in)) > 0;)
            read.append(block, qsizetype(n));
        std::fclose(in);
        return read;
    };
    QCOMPARE(contents(), commit ? whole : old);
    // Nothing half written beside it, and what a link led to as it was.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), before);
    if (target == QStringLiteral("link")) {
        QCOMPARE(fileBytes(elsewhere), old);
        QCOMPARE(QFileInfo(path).isSymLink(), !commit);
    }
}

void TestExports::leftoversOfACutWriteAreRemoved()
{
    const QString path = m_dir->filePath("run.txt");
    const QByteArray oldExport = "RPM,Delay,Deg,Volt L,Volt H\r\n4300;281;5;12.5;14\r\n";
    // Left by a write killed before its commit: complete, under the save file's name.
    writeBytes(path + ".Ab3dE9", oldExport);
    // Not ours: a name of the same shape holding something else, and other names.
    writeBytes(path + ".backup", "my own notes\n");
    writeBytes(path + ".Zz9Zz9", "my own notes\n");
    writeBytes(path + ".Ab3dE9x", oldExport);
    writeBytes(m_dir->filePath("other.txt.Ab3dE9"), oldExport);
    writeTextExport(path, {{"2000", "300", "12", "12", "14"}});
    QVERIFY(!QFile::exists(path + ".Ab3dE9"));
    for (const QString& kept : {path + ".backup", path + ".Zz9Zz9", path + ".Ab3dE9x",
                                m_dir->filePath("other.txt.Ab3dE9")})
        QVERIFY2(QFile::exists(kept), qPrintable(kept));
    QCOMPARE(fileBytes(path), QByteArray("RPM,Delay,Deg,Volt L,Volt H\r\n2000;300;12;12;14\r\n"));
}

void TestExports::xmlRecordsTakeGridColumns()
{
    const std::vector<XmlRecord> records = xmlRecords({{"4300", "281", "5", "12.5", "14"}});
    QCOMPARE(records.size(), std::size_t(1));
    QCOMPARE(QString::fromStdString(records[0].rpm), QStringLiteral("4300"));
    QCOMPARE(QString::fromStdString(records[0].angle), QStringLiteral("5"));
    QCOMPARE(QString::fromStdString(records[0].rpm1), QStringLiteral("281"));
}

void TestExports::xmlEmptyTableIsBareRoot()
{
    const QString path = m_dir->filePath("run.vantorell");
    writeXmlExport(path, {});
    const QByteArray bytes = fileBytes(path);
    QVERIFY2(bytes == "<NewDataSet/>" || bytes == "<NewDataSet></NewDataSet>", bytes.constData());
    const ParsedXml read = parseXmlExport(bytes);
    QCOMPARE(read.problems, QStringList());
    QVERIFY(read.records.isEmpty());
}

void TestExports::xmlParsesBackToSameRecords()
{
    std::vector<XmlRecord> records = xmlRecords(fullRows());
    // A bin filled after the grid's last refresh: speed only, empty advance and delay.
    records.push_back({"20100", "", ""});
    // Texts that need escaping survive too.
    records.push_back({"<&>", "\"'", "a&b"});
    const QString path = m_dir->filePath("run.vantorell");
    writeXmlExport(path, records);

    const QByteArray bytes = fileBytes(path);
    const ParsedXml read = parseXmlExport(bytes);
    QCOMPARE(read.problems, QStringList());
    QCOMPARE(read.records.size(), 193);
    QCOMPARE(read.records, asRead(records));
    // Fields in the order rpm, angle, rpm1.
    QCOMPARE(read.records.front().at(0), QStringLiteral("1000"));
    QCOMPARE(read.records[190].at(0), QStringLiteral("20000"));
    // The voltages stay out.
    QVERIFY(!bytes.contains("10.5"));
    QVERIFY(bytes.startsWith(
        "<NewDataSet><Table1><rpm>1000</rpm><angle>-90</angle><rpm1>10</rpm1></Table1>"));
}

void TestExports::xmlHasNoDeclarationOrWhitespace()
{
    const QString path = m_dir->filePath("run.vantorell");
    writeXmlExport(path, {{"4300", "5", "281"}, {"4400", "6", "290"}});
    QCOMPARE(fileBytes(path),
             QByteArray("<NewDataSet><Table1><rpm>4300</rpm><angle>5</angle><rpm1>281</rpm1>"
                        "</Table1><Table1><rpm>4400</rpm><angle>6</angle><rpm1>290</rpm1>"
                        "</Table1></NewDataSet>"));
}

void TestExports::failureKeepsOldFile_data()
{
    QTest::addColumn<bool>("xml");
    QTest::addColumn<QString>("folder");
    QTest::newRow("text, missing folder") << false << "missing";
    QTest::newRow("text, folder is a file") << false << "afile";
    QTest::newRow("xml, missing folder") << true << "missing";
    QTest::newRow("xml, folder is a file") << true << "afile";
}

void TestExports::failureKeepsOldFile()
{
    QFETCH(bool, xml);
    QFETCH(QString, folder);
    // An older export beside the failing target, and a plain file standing where a folder
    // would have to be (no permission bits involved, so root fails as well).
    const QByteArray old = "old export\r\n";
    const QString keep = m_dir->filePath(xml ? "run.vantorell" : "run.txt");
    writeBytes(keep, old);
    writeBytes(m_dir->filePath("afile"), old);

    const QString path = m_dir->filePath(folder + (xml ? "/run.vantorell" : "/run.txt"));
    const QString message = errorText([&] {
        if (xml)
            writeXmlExport(path, xmlRecords(fullRows()));
        else
            writeTextExport(path, fullRows());
    });
    const QString prefix = "Cannot create file \"" + QDir::toNativeSeparators(path) + "\". ";
    QVERIFY2(message.startsWith(prefix), qPrintable(message));
    QVERIFY2(message.size() > prefix.size(), "the system's reason is missing");

    QCOMPARE(fileBytes(keep), old);
    QCOMPARE(fileBytes(m_dir->filePath("afile")), old);
    QVERIFY(!QFile::exists(m_dir->filePath("missing")));
}

void TestExports::writeFailureKeepsOldFile_data()
{
    QTest::addColumn<bool>("xml");
    QTest::newRow("text") << false;
    QTest::newRow("xml") << true;
}

void TestExports::writeFailureKeepsOldFile()
{
#ifndef Q_OS_UNIX
    QSKIP("needs a file size limit to make writing fail");
#else
    QFETCH(bool, xml);
    const QString path = m_dir->filePath(xml ? "run.vantorell" : "run.txt");
    const QByteArray old = "old export\r\n";
    writeBytes(path, old);

    // A file size limit makes the write fail the way a full disk does, also for root.
    FileSizeLimit limit(512);
    QVERIFY2(limit.isLowered(), "the file size limit cannot be lowered");
    const QString message = errorText([&] {
        if (xml)
            writeXmlExport(path, xmlRecords(fullRows()));
        else
            writeTextExport(path, fullRows());
    });
    // Lifted before anything else is written, the test log included.
    limit.lift();

    const QString prefix = "Cannot write file \"" + QDir::toNativeSeparators(path) + "\". ";
    QVERIFY2(message.startsWith(prefix), qPrintable(message));
    QVERIFY2(message.size() > prefix.size(), "the system's reason is missing");
    QCOMPARE(fileBytes(path), old);
    // The half-written temporary file is gone.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{path.section('/', -1)});
#endif
}

QTEST_GUILESS_MAIN(TestExports)
#include "tst_exports.moc"
