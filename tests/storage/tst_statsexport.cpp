// The statistics CSV writer: its bytes on disk, and failures that leave an existing file whole.
#include "core/AdvanceTable.h"
#include "core/StatsReport.h"
#include "storage/StatsExport.h"
#include "tests/common/ExportFiles.h"
#include "tests/common/UserErrorText.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Files three frames in each shown bin, with values that make the statistics easy to work out. Bin
// 10 gets 20, 21, 22 and 10, 9, 8: means 21 and 9, and a deviation of sqrt(2/3) = 0.816 for both.
TableReading fullReading()
{
    AdvanceTable table;
    for (int round = 0; round < 3; ++round) {
        for (int bin = FirstShownBin; bin <= LastShownBin; ++bin)
            table.FileBin(bin, 2 * bin + round, bin % 40 - round, 123, 14);
    }
    return table.readAll();
}

}  // namespace

class TestStatsExport : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void writesTheCsv();
    void missingFolderIsAnError();
    void failedWriteKeepsOldFile();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestStatsExport::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestStatsExport::writesTheCsv()
{
    const TableReading reading = fullReading();
    ReferenceCurve reference;
    // Only bin 10 gets a reference value, so its row ends in 12 and 9 - 12 = -3.000, while the
    // last row ends in two empty fields.
    reference.advance[10] = 12;
    const QString path = m_dir->filePath("stats.csv");
    // Shows that an existing file is replaced and not appended to.
    writeBytes(path, "old content");
    writeStatsCsv(path, reading, &reference);
    const QByteArray bytes = fileBytes(path);
    QCOMPARE(bytes, QByteArray::fromStdString(formatStatsCsv(reading, &reference)));
    QVERIFY(!bytes.startsWith("\xef\xbb\xbf"));
    QCOMPARE(bytes.count("\r\n"), 192);
    // The same count as for CR LF, so no line ends in a bare LF.
    QCOMPARE(bytes.count('\n'), 192);
    QVERIFY(bytes.contains("\r\n1000,3,9.000,8,10,0.816,21.000,20,22,0.816,12,-3.000\r\n"));
    QVERIFY(bytes.endsWith("\r\n20000,3,-1.000,-2,0,0.816,401.000,400,402,0.816,,\r\n"));
}

void TestStatsExport::missingFolderIsAnError()
{
    const QString path = m_dir->filePath("absent/stats.csv");
    const QString message = errorText([&] { writeStatsCsv(path, fullReading(), nullptr); });
    // The size check below requires some reason to follow this prefix.
    const QString prefix = "Cannot create file \"" + QDir::toNativeSeparators(path) + "\". ";
    QVERIFY2(message.startsWith(prefix) && message.size() > prefix.size(), qPrintable(message));
    QVERIFY(!QDir(m_dir->filePath("absent")).exists());
}

// The 512-byte limit makes the write fail partway, as the CSV is longer. The old file must survive
// whole.
void TestStatsExport::failedWriteKeepsOldFile()
{
#ifdef Q_OS_UNIX
    const QString path = m_dir->filePath("stats.csv");
    const QByteArray old = "RPM,Frames\r\nthe old statistics\r\n";
    writeBytes(path, old);
    FileSizeLimit limit(512);
    QVERIFY2(limit.isLowered(), "the file size limit cannot be lowered");
    const QString message = errorText([&] { writeStatsCsv(path, fullReading(), nullptr); });
    // Lifted before the checks, so that their own output is not limited.
    limit.lift();
    QVERIFY2(message.startsWith("Cannot write file \"" + QDir::toNativeSeparators(path) + "\". "),
             qPrintable(message));
    QCOMPARE(fileBytes(path), old);
    // Hidden files are listed too, so a leftover temporary file would show up.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{"stats.csv"});
#else
    QSKIP("needs a file size limit");
#endif
}

QTEST_GUILESS_MAIN(TestStatsExport)
#include "tst_statsexport.moc"
