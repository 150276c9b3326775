// The arrival index beside a run's capture: the frames CSV times each frame by the batch that
// held its CR when an index is there, at the line's pace without one, and uses what is valid of
// a cut or garbled index (the rest at the pace from there); the capture writer writes one
// record per batch, covering the file's bytes in order, and removing the run removes it.
#include "core/ArrivalIndex.h"
#include "core/FramesCsv.h"
#include "storage/ArrivalFile.h"
#include "storage/CaptureWriter.h"
#include "storage/RunExports.h"
#include "storage/RunFolder.h"
#include "tests/common/FrameBytes.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

#include <span>
#include <vector>

namespace {

constexpr int Frames = 4;

std::vector<std::uint8_t> capture()
{
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < Frames; ++i)
        appendFrame(bytes, frameBytes(1, 1, 200, 10000, 125, 14));
    return bytes;
}

QByteArray toBytes(const std::vector<std::uint8_t>& bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

QByteArray records(const std::vector<ArrivalRecord>& list)
{
    std::vector<std::uint8_t> bytes;
    for (const ArrivalRecord& r : list)
        appendArrivalRecord(bytes, r);
    return toBytes(bytes);
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// The first field of every row after the header.
QStringList timesOf(const QString& csvPath)
{
    QFile file(csvPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList times;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i)
        if (!lines[i].isEmpty())
            times << QString::fromLatin1(lines[i].split(',').first());
    return times;
}

}  // namespace

class TestArrivalIndex : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void framesCsvTimes_data()
    {
        QTest::addColumn<bool>("withIndex");
        QTest::addColumn<QByteArray>("index");
        QTest::addColumn<QStringList>("times");

        const QStringList pace{"0.000", "0.011", "0.023", "0.034"};
        QTest::newRow("no index: the line's pace") << false << QByteArray() << pace;
        QTest::newRow("empty index: the line's pace") << true << QByteArray() << pace;
        // Frame 1's CR (byte 10) in the first batch, frames 2 and 3 in the second, 4 in the third.
        const QByteArray three = records({{0, 15, 40}, {15, 20, 250}, {35, 9, 1250}});
        QTest::newRow("index: the batch holding each CR")
            << true << three << QStringList{"0.040", "0.250", "0.250", "1.250"};
        QTest::newRow("one record per frame")
            << true << records({{0, 11, 0}, {11, 11, 5}, {22, 11, 7}, {33, 11, 9}})
            << QStringList{"0.000", "0.005", "0.007", "0.009"};
        // Cut inside its third record: the first two are used, the rest goes at the pace from
        // the second's time (frame 4's CR is the 9th byte past what they cover: 9.38 ms).
        QTest::newRow("truncated index")
            << true << three.left(40) << QStringList{"0.040", "0.250", "0.250", "0.259"};
        QByteArray garbled = three;
        // The second record's offset no longer follows the first: the first alone is used,
        // the CRs 7, 18 and 29 bytes past it at the pace.
        garbled[16] = char(0x7f);
        QTest::newRow("garbled index")
            << true << garbled << QStringList{"0.040", "0.047", "0.059", "0.070"};
        QTest::newRow("earlier time than the record before")
            << true << records({{0, 15, 40}, {15, 20, 30}, {35, 9, 50}})
            << QStringList{"0.040", "0.047", "0.059", "0.070"};
        QTest::newRow("past the capture's end") << true << records({{0, 11, 3}, {11, 1000, 9}})
                                                << QStringList{"0.003", "0.014", "0.026", "0.037"};
        QTest::newRow("foreign bytes") << true << QByteArray(100, char(0xff)) << pace;
    }
    void framesCsvTimes()
    {
        QFETCH(bool, withIndex);
        QFETCH(QByteArray, index);
        QFETCH(QStringList, times);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString run = dir.filePath(QStringLiteral("run-20270104-120000-000.bin"));
        writeFile(run, toBytes(capture()));
        if (withIndex)
            writeFile(arrivalIndexPathOf(run), index);
        const QString csv = dir.filePath(QStringLiteral("frames.csv"));
        writeCaptureFramesCsv(run, 0, csv);
        QCOMPARE(timesOf(csv), times);
    }

    // A FIFO in the index's place is not waited for: the frames go at the line's pace.
    void indexNotARegularFile()
    {
#ifdef Q_OS_UNIX
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString run = dir.filePath(QStringLiteral("run.bin"));
        writeFile(run, toBytes(capture()));
        QVERIFY(QFile::exists(run));
        QCOMPARE(::mkfifo(QFile::encodeName(arrivalIndexPathOf(run)).constData(), 0600), 0);
        QVERIFY(readArrivalIndex(run).empty());
#else
        QSKIP("FIFOs are Unix only");
#endif
    }

    // The writer's index covers the file's bytes, batch after batch, in order, with times that
    // never go back; removing the run removes it.
    void writerKeepsIndex()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString run = dir.filePath(QStringLiteral("run.bin"));
        CaptureWriter writer;
        writer.start(run, {}, arrivalIndexPathOf(run));
        const std::vector<std::uint8_t> bytes = capture();
        std::size_t sent = 0;
        for (const std::size_t n : {5, 17, 1, 21}) {
            writer.append(std::span(bytes).subspan(sent, n));
            sent += n;
        }
        QCOMPARE(sent, bytes.size());
        writer.stop();
        const ArrivalIndex index = readArrivalIndex(run);
        QVERIFY(!index.empty());
        QVERIFY(index.size() <= 4);
        QCOMPARE(index.covered(), std::uint64_t(bytes.size()));
        QFile file(arrivalIndexPathOf(run));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.size(), qint64(index.size() * ArrivalRecordSize));
        file.close();
        removeRun(run);
        QVERIFY(!QFile::exists(run));
        QVERIFY(!QFile::exists(arrivalIndexPathOf(run)));
    }

    // Without an index path the writer writes the capture alone, as File > Record does.
    void writerWithoutIndex()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("record.bin"));
        CaptureWriter writer;
        writer.start(path, {});
        const std::vector<std::uint8_t> bytes = capture();
        writer.append(bytes);
        writer.stop();
        QCOMPARE(QFileInfo(path).size(), qint64(bytes.size()));
        QVERIFY(!QFile::exists(arrivalIndexPathOf(path)));
    }
};

QTEST_GUILESS_MAIN(TestArrivalIndex)
#include "tst_arrivalindex.moc"
