// Every kind of reference compares alike: a text export, an XML export, a bare capture and a
// kept run of the same measurement give the same Reference and Difference for the same bins.
#include "core/CaptureReplay.h"
#include "core/StatsReport.h"
#include "core/TextTable.h"
#include "core/UserError.h"
#include "storage/ReferenceSource.h"
#include "storage/RunFolder.h"
#include "storage/TextExport.h"
#include "storage/XmlExport.h"
#include "tests/common/FrameBytes.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {

constexpr std::uint8_t ReferencePos = 12;

// Five frames at each of a handful of speeds, the same frame within a speed, so that each bin's
// last advance (what an export keeps) is its mean (what a run gives).
QByteArray captureBytes()
{
    std::vector<std::uint8_t> stream;
    for (const std::uint16_t period : {20000, 15000, 12000, 9000, 7000, 5000}) {
        for (int i = 0; i < 5; ++i)
            appendFrame(stream,
                        frameBytes(100, 100, static_cast<std::uint16_t>(period / 20), period));
    }
    return QByteArray(reinterpret_cast<const char*>(stream.data()), qsizetype(stream.size()));
}

TableReading decoded(const QByteArray& bytes, std::uint8_t sensorPos, AdvanceTable& table)
{
    CaptureReplay replay(table, sensorPos);
    replay.feed(std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                          std::size_t(bytes.size())));
    return table.readAll();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

}  // namespace

class TestReferenceKinds : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void sameComparison_data();
    void sameComparison();
    void keptRunNamesItsStart();
    void captureWithoutFramesIsRefused();

private:
    QTemporaryDir m_dir;
    QString m_expectedCsv;
};

void TestReferenceKinds::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const QByteArray bytes = captureBytes();
    AdvanceTable table;
    decoded(bytes, ReferencePos, table);
    writeTextExport(m_dir.filePath("ref.txt"), tableRows(table));
    writeXmlExport(m_dir.filePath("ref.vantorell"), xmlRecords(tableRows(table)));
    writeFile(m_dir.filePath("ref.bin"), bytes);
    const QString kept = m_dir.filePath("run-20261102-140322-000.bin");
    writeFile(kept, bytes);
    RunInfo run;
    run.capturePath = kept;
    run.start = QDateTime(QDate(2026, 11, 2), QTime(14, 3, 22));
    run.end = run.start.addSecs(754);
    run.port = QStringLiteral("/dev/ttyUSB0");
    run.sensorPos = ReferencePos;
    writeSidecar(run);

    // The measured run: the same engine with the sensor 2 degrees on, so every bin is 2
    // degrees further advanced than the reference.
    AdvanceTable measured;
    const TableReading reading = decoded(bytes, ReferencePos + 2, measured);
    const auto loaded = loadReference(m_dir.filePath("ref.txt"), ReferencePos);
    QVERIFY(loaded);
    m_expectedCsv = QString::fromStdString(formatStatsCsv(reading, &loaded->curve));
    // Six bins, each compared: 2 degrees more than the reference.
    QCOMPARE(m_expectedCsv.count(QStringLiteral(",2.000\r\n")), 6);
}

void TestReferenceKinds::sameComparison_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("run");
    QTest::newRow("text export") << "ref.txt" << false;
    QTest::newRow("XML export") << "ref.vantorell" << false;
    QTest::newRow("capture") << "ref.bin" << true;
    QTest::newRow("kept run") << "run-20261102-140322-000.bin" << true;
}

void TestReferenceKinds::sameComparison()
{
    QFETCH(QString, file);
    const auto loaded = loadReference(m_dir.filePath(file), ReferencePos);
    QVERIFY(loaded);
    QTEST(loaded->curve.fromRun, "run");
    QTEST(loaded->origin.run, "run");
    AdvanceTable measured;
    const TableReading reading = decoded(captureBytes(), ReferencePos + 2, measured);
    QCOMPARE(QString::fromStdString(formatStatsCsv(reading, &loaded->curve)), m_expectedCsv);
    int compared = 0;
    for (int bin = FirstShownBin; bin <= LastShownBin; ++bin) {
        if (!reading.stats[bin].measured())
            continue;
        const StatsRow row = statsRowOf(bin, reading.stats[bin], &loaded->curve, 1.0);
        QCOMPARE(QString::fromStdString(row.texts[StatsDifference]), QStringLiteral("+2.0 !"));
        ++compared;
    }
    QCOMPARE(compared, 6);
}

void TestReferenceKinds::keptRunNamesItsStart()
{
    const auto kept = loadReference(m_dir.filePath("run-20261102-140322-000.bin"), ReferencePos);
    QVERIFY(kept);
    QCOMPARE(referenceLegend(kept->origin), QStringLiteral("run 2026-11-02 14:03:22"));
    QCOMPARE(referenceHeading(kept->origin),
             QStringLiteral("run-20261102-140322-000.bin, run of 2026-11-02 14:03:22 (12:34)"));
    // A bare capture is dated by its file.
    const auto bare = loadReference(m_dir.filePath("ref.bin"), ReferencePos);
    QVERIFY(bare);
    QCOMPARE(bare->origin.measured, QFileInfo(m_dir.filePath("ref.bin")).lastModified());
    QCOMPARE(bare->origin.seconds, qint64(-1));
}

void TestReferenceKinds::captureWithoutFramesIsRefused()
{
    writeFile(m_dir.filePath("noise.bin"), QByteArray(200, 'x'));
    try {
        loadReference(m_dir.filePath("noise.bin"), ReferencePos);
        QFAIL("a capture without frames was taken as a reference");
    } catch (const UserError& error) {
        QVERIFY(QString::fromUtf8(error.what()).contains(QStringLiteral("noise.bin")));
    }
}

QTEST_GUILESS_MAIN(TestReferenceKinds)
#include "tst_referencekinds.moc"
