// The verdict on a run against its reference and the bin coverage it rests on: thin bins are
// left out, the bins out of tolerance named as speed ranges; a run's means as a reference.
#include "core/BinCoverage.h"
#include "core/RunReference.h"
#include "core/StatsReport.h"
#include "core/Verdict.h"

#include <QTest>

namespace {

// Frames frames at advance degrees into bin.
void fill(AdvanceTable& table, int bin, int frames, int advance)
{
    // Equal frames make the bin's mean exactly advance with no spread, so a test can set the
    // coverage by frames and the difference by advance, each on its own.
    for (int i = 0; i < frames; ++i)
        table.FileBin(bin, 300, advance, 120, 14);
}

QString text(const std::string& utf8)
{
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

}  // namespace

// The tests follow a verdict from its parts to its text: coverage by frame count, comparison with
// a tolerance, the mark of one bin, and the naming of failed bins as speed ranges.
class TestVerdict : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void verdict_data();
    void verdict();
    void rowMarks();
    void rpmRanges_data();
    void rpmRanges();
    void coverage();
    void runAsReference();
    void toleranceTexts();
};

void TestVerdict::verdict_data()
{
    QTest::addColumn<bool>("withReference");
    QTest::addColumn<double>("tolerance");
    QTest::addColumn<int>("need");
    QTest::addColumn<QString>("text");
    // Bins 20 to 29 ten frames at 10 degrees, except bins 25 and 26 at 12; bin 40 three frames
    // at 30 (thin with 10 needed). The reference: 10 degrees from bin 20 to bin 40.
    QTest::newRow("all within") << true << 2.0 << 10 << "PASS: 10 of 10 covered bins within ±2.0°";
    // Bins 25 and 26 are 12 - 10 = 2 off, more than 1. They are neighbours, so the text names one
    // range for both.
    QTest::newRow("two out") << true << 1.0 << 10 << "FAIL: 2 bins out of tolerance, 2500–2600 rpm";
    QTest::newRow("a tenth short")
        << true << 1.9 << 10 << "FAIL: 2 bins out of tolerance, 2500–2600 rpm";
    QTest::newRow("exactly at the tolerance")
        << true << 2.0 << 10 << "PASS: 10 of 10 covered bins within ±2.0°";
    // With 3 frames enough, bin 40 is covered and its 30 - 10 = 20 degrees fail; bins 25 and 26
    // pass at exactly 2.0.
    QTest::newRow("thin bin counted")
        << true << 2.0 << 3 << "FAIL: 1 bin out of tolerance, 4000 rpm";
    // No bin has 11 frames. An empty comparison must give no verdict rather than a pass.
    QTest::newRow("nothing covered")
        << true << 1.0 << 11 << "No verdict: no bin with 11 frames where the reference is";
    QTest::newRow("no reference") << false << 1.0 << 10 << "No verdict: no reference";
}

void TestVerdict::verdict()
{
    QFETCH(bool, withReference);
    QFETCH(double, tolerance);
    QFETCH(int, need);
    AdvanceTable table;
    for (int bin = 20; bin <= 29; ++bin)
        fill(table, bin, 10, bin == 25 || bin == 26 ? 12 : 10);
    fill(table, 40, 3, 30);
    ReferenceCurve reference;
    // Two points are enough: the bins between them are compared with the line that joins them,
    // here flat at 10.
    reference.advance[20] = 10;
    reference.advance[40] = 10;
    const Verdict v =
        verdictOf(table.readAll(), withReference ? &reference : nullptr, tolerance, need);
    // The text takes tolerance and need again for its wording, so they must be the values
    // verdictOf was given.
    QTEST(text(verdictText(v, tolerance, need)), "text");
}

void TestVerdict::rowMarks()
{
    AdvanceTable table;
    fill(table, 20, 10, 12);
    fill(table, 21, 10, 10);
    fill(table, 22, 2, 10);
    ReferenceCurve reference;
    reference.advance[20] = 10;
    reference.advance[21] = 10;
    reference.advance[22] = 10;
    const TableReading reading = table.readAll();
    QCOMPARE(binMarkOf(20, reading.stats[20], &reference, 1.0, 10), BinMark::Fail);
    QCOMPARE(binMarkOf(21, reading.stats[21], &reference, 1.0, 10), BinMark::Pass);
    // Bin 22 matches the reference exactly, but 2 frames of the 10 needed make it thin, so too few
    // frames outrank a good mean.
    QCOMPARE(binMarkOf(22, reading.stats[22], &reference, 1.0, 10), BinMark::Thin);
    // An empty bin gets no mark rather than a thin one; without a reference, a well covered bin
    // gets none either.
    QCOMPARE(binMarkOf(23, reading.stats[23], &reference, 1.0, 10), BinMark::None);
    QCOMPARE(binMarkOf(20, reading.stats[20], nullptr, 1.0, 10), BinMark::None);
    QCOMPARE(QString::fromLatin1(binMarkText(BinMark::Fail)), QStringLiteral("FAIL"));
    QCOMPARE(QString::fromLatin1(binMarkText(BinMark::None)), QString());
}

void TestVerdict::rpmRanges_data()
{
    QTest::addColumn<QList<int>>("bins");
    QTest::addColumn<QString>("text");
    QTest::newRow("one") << QList<int>{51} << "5100 rpm";
    QTest::newRow("a range") << QList<int>{51, 52, 53, 54, 55} << "5100–5500 rpm";
    // Neighbouring bins join into one range and lone bins stand alone; the unit comes once, at the
    // end.
    QTest::newRow("apart") << QList<int>{20, 51, 52, 80} << "2000, 5100–5200, 8000 rpm";
}

void TestVerdict::rpmRanges()
{
    QFETCH(QList<int>, bins);
    QTEST(text(rpmRangesText(std::vector<int>(bins.begin(), bins.end()))), "text");
}

void TestVerdict::coverage()
{
    AdvanceTable table;
    fill(table, 20, 10, 10);
    fill(table, 21, 9, 10);
    fill(table, 24, 12, 10);
    const Coverage c = coverageOf(table.readAll(), 10);
    QCOMPARE(c.covered, 2);
    // Bins 10 to 200 count, both ends included: 200 - 10 + 1 = 191.
    QCOMPARE(c.bins, 191);
    // The sweep's holes between its lowest and highest bin: the thin one and the empty ones.
    QCOMPARE(c.wanted, (std::vector<int>{21, 22, 23}));
    QCOMPARE(text(coverageText(c, 10)), QStringLiteral("2 of 191 bins have 10 frames"));
    QCOMPARE(coverageOf(table.readAll(), 1).covered, 3);
    QCOMPARE(text(coverageText(coverageOf(AdvanceTable().readAll(), 1), 1)),
             QStringLiteral("0 of 191 bins have 1 frame"));
    // Without a lowest and a highest measured bin there are no holes to ask for.
    QVERIFY(coverageOf(AdvanceTable().readAll(), 10).wanted.empty());
}

void TestVerdict::runAsReference()
{
    AdvanceTable run;
    run.FileBin(20, 300, 10, 120, 14);
    run.FileBin(20, 300, 13, 120, 14);
    run.FileBin(30, 300, -3, 120, 14);
    run.FileBin(201, 300, 5, 120, 14);  // filed, never shown: no reference point
    const ReferenceCurve reference = referenceOfRun(run.readAll());
    QVERIFY(reference.fromRun);
    QCOMPARE(reference.points(), 2);
    // The reference holds the unrounded mean, (10 + 13) / 2 = 11.5. Both frames lie 1.5 from it,
    // which gives the spread of 1.5; a single frame has a spread of 0.
    QCOMPARE(*reference.advance[20], 11.5);
    QCOMPARE(reference.spread[20], 1.5);
    QCOMPARE(*reference.advance[30], -3.0);
    QCOMPARE(reference.spread[30], 0.0);
    // Another run is compared with the means: Difference = this mean - the other's.
    AdvanceTable other;
    other.FileBin(20, 300, 12, 120, 14);
    const StatsRow row = statsRowOf(20, other.readAll().stats[20], &reference, 1.0);
    QCOMPARE(QString::fromStdString(row.texts[StatsReference]), QStringLiteral("11.5"));
    // 12 - 11.5 is above the reference, and the text then carries an explicit plus sign.
    QCOMPARE(QString::fromStdString(row.texts[StatsDifference]), QStringLiteral("+0.5"));
    QVERIFY(referenceOfRun(AdvanceTable().readAll()).empty());
}

void TestVerdict::toleranceTexts()
{
    // A whole tolerance is written without decimals here, unlike in the verdict text, which says
    // ±2.0°.
    QCOMPARE(QString::fromStdString(toleranceDegreesText(1)), QStringLiteral("1"));
    QCOMPARE(QString::fromStdString(toleranceDegreesText(1.5)), QStringLiteral("1.5"));
    QCOMPARE(QString::fromStdString(toleranceDegreesText(0.1)), QStringLiteral("0.1"));
    QCOMPARE(QString::fromStdString(toleranceDegreesText(10)), QStringLiteral("10"));
    // A difference of exactly the tolerance in tenths is within it.
    AdvanceTable table;
    table.FileBin(20, 300, 11, 120, 14);
    // In floating point 11 - 10.7 comes out slightly above 0.3, so a direct comparison would call
    // it outside. Rounded to tenths it is 3 against 3, and within; against 0.2 it is 3 to 2, and
    // outside.
    QVERIFY(!compare(table.readAll().stats[20], 10.7, 0.3).outside);
    QVERIFY(compare(table.readAll().stats[20], 10.7, 0.2).outside);
}

QTEST_GUILESS_MAIN(TestVerdict)
#include "tst_verdict.moc"
