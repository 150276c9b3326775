// The statistics as text: the STATS page's cells and summary with and without a reference,
// the one-decimal rule, and the CSV's bytes.
#include "core/AdvanceTable.h"
#include "core/CellText.h"
#include "core/StatsReport.h"
#include "tests/common/SmallStatsTable.h"

#include <QTest>

#include <string>
#include <vector>

namespace {

// The shared small table, and bin 230 filed too: it is never part of any report.
void fillReportTable(AdvanceTable& table)
{
    fillSmallTable(table);
    table.FileBin(230, 100, 1, 120, 14);
}

// 12 at 2000, 0 at 3000, 15 at 4000 and 7 at 5000 rpm.

ReferenceCurve smallReference()
{
    // Bin 40 gets a reference although the table has no frames there. Its row must show the
    // reference alone, and the summary and the CSV must not count or list it.
    ReferenceCurve reference;
    reference.advance[20] = 12;
    reference.advance[30] = 0;
    reference.advance[40] = 15;
    reference.advance[50] = 7;
    return reference;
}

// Cells are compared by position, so the expected lists must follow the column order of the STATS
// page, which is shorter than the printed report's.
QStringList texts(const StatsRow& row)
{
    QStringList list;
    for (const std::string& text : row.texts)
        list << QString::fromUtf8(text);
    return list;
}

}  // namespace

// Rows, summary and CSV are checked on the same table and reference, so their figures must agree:
// bin 50 differs by -1.5 in its row, by -1.500 in the CSV, and falls out of the summary's count at
// tolerance 1.
class TestStatsReport : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void oneDecimal_data();
    void oneDecimal();
    void rows_data();
    void rows();
    void summary_data();
    void summary();
    void sparseReferenceComparedWhereTheChartDrawsIt_data();
    void sparseReferenceComparedWhereTheChartDrawsIt();
    void csvBytes_data();
    void csvBytes();
};

void TestStatsReport::oneDecimal_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("whole") << 3.0 << "3.0";
    // 12.25 is exact in binary, so it is a true tie and goes to the even digit: 12.2, not 12.3.
    QTest::newRow("exact half to even") << 12.25 << "12.2";
    QTest::newRow("rounds up") << 12.26 << "12.3";
    QTest::newRow("negative") << -0.06 << "-0.1";
    // -0.04 rounds to a zero that keeps its minus sign in floating point; the text must drop the
    // sign.
    QTest::newRow("no negative zero") << -0.04 << "0.0";
    QTest::newRow("large") << 65534.0 << "65534.0";
}

void TestStatsReport::oneDecimal()
{
    QFETCH(double, value);
    QTEST(QString::fromStdString(oneDecimalText(value)), "text");
}

void TestStatsReport::rows_data()
{
    QTest::addColumn<int>("bin");
    QTest::addColumn<bool>("withReference");
    QTest::addColumn<int>("tolerance");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<bool>("outside");
    // QString treats a null string as equal to an empty one, so s can stand for each cell that
    // must be blank.
    const QString s;
    QTest::newRow("no reference") << 20 << false << 1
                                  << QStringList{"2000", "3",   "12.0", "10", "14",
                                                 "1.6",  "301", s,      s}
                                  << false;
    QTest::newRow("on the reference")
        << 20 << true << 1
        << QStringList{"2000", "3", "12.0", "10", "14", "1.6", "301", "12", "0.0"} << false;
    // One frame gives a spread of 0.0. The mean -3.0 is 3 away from the reference 0, so the
    // difference carries the "!" and the row is outside.
    QTest::newRow("one frame, out of tolerance")
        << 30 << true << 1
        << QStringList{"3000", "1", "-3.0", "-3", "-3", "0.0", "500", "0", "-3.0 !"} << true;
    // The difference is mean minus reference, 5.5 - 7 = -1.5, with the sign kept; its size 1.5
    // exceeds the tolerance 1.
    QTest::newRow("1.5 below with tolerance 1")
        << 50 << true << 1 << QStringList{"5000", "2", "5.5", "5", "6", "0.5", "405", "7", "-1.5 !"}
        << true;
    // The same numbers with a tolerance of 2: the difference text stays and just the mark and the
    // flag go.
    QTest::newRow("1.5 below with tolerance 2")
        << 50 << true << 2 << QStringList{"5000", "2", "5.5", "5", "6", "0.5", "405", "7", "-1.5"}
        << false;
    // With no frames there is no mean to compare, so the difference is blank and the row is not
    // outside, although the reference is known.
    QTest::newRow("unmeasured, reference shown")
        << 40 << true << 1 << QStringList{"4000", s, s, s, s, s, s, "15", s} << false;
    QTest::newRow("unmeasured, no reference")
        << 40 << false << 1 << QStringList{"4000", s, s, s, s, s, s, s, s} << false;
}

void TestStatsReport::rows()
{
    QFETCH(int, bin);
    QFETCH(bool, withReference);
    QFETCH(int, tolerance);
    AdvanceTable table;
    fillReportTable(table);
    const ReferenceCurve reference = smallReference();
    // This reads a single bin with readBinStats, while the summary and the CSV work from a reading
    // of the whole table.
    const StatsRow row = statsRowOf(bin, table.readBinStats(bin).stats,
                                    withReference ? &reference : nullptr, tolerance);
    QTEST(texts(row), "texts");
    QTEST(row.outside, "outside");
}

void TestStatsReport::summary_data()
{
    QTest::addColumn<bool>("withReference");
    QTest::addColumn<int>("tolerance");
    QTest::addColumn<QString>("text");
    // 3 + 1 + 2 = 6 frames in bins 20, 30 and 50; the frame filed in bin 230 must not show up in
    // either count.
    QTest::newRow("no reference") << false << 1 << "3 bins measured, 6 frames; no reference";
    // The differences are 0, -3 and -1.5, so tolerance 1 admits one bin and tolerance 2 admits
    // two. The reference at the unmeasured bin 40 does not raise the "of 3".
    QTest::newRow("tolerance 1") << true << 1
                                 << "3 bins measured, 6 frames; 1 of 3 within ±1° of the reference";
    QTest::newRow("tolerance 2") << true << 2
                                 << "3 bins measured, 6 frames; 2 of 3 within ±2° of the reference";
    // A difference of exactly 0 is still within a tolerance of 0.
    QTest::newRow("tolerance 0") << true << 0
                                 << "3 bins measured, 6 frames; 1 of 3 within ±0° of the reference";
}

void TestStatsReport::summary()
{
    QFETCH(bool, withReference);
    QFETCH(int, tolerance);
    AdvanceTable table;
    fillReportTable(table);
    const ReferenceCurve reference = smallReference();
    QTEST(QString::fromUtf8(
              statsSummaryText(table.readAll(), withReference ? &reference : nullptr, tolerance)),
          "text");

    // One frame in bin 10, the lowest bin reported, checks the singular of both "bin" and "frame".
    AdvanceTable one;
    one.FileBin(10, 1, 1, 1, 1);
    QCOMPARE(QString::fromStdString(statsSummaryText(one.readAll(), nullptr, 1)),
             QStringLiteral("1 bin measured, 1 frame; no reference"));
}

void TestStatsReport::sparseReferenceComparedWhereTheChartDrawsIt_data()
{
    QTest::addColumn<int>("bin");
    QTest::addColumn<int>("advance");
    QTest::addColumn<QString>("reference");
    QTest::addColumn<QString>("difference");
    // Points at 2000 rpm (10 deg), 4000 rpm (30 deg) and 4300 rpm (31 deg): the chart joins them.
    QTest::newRow("on a point") << 20 << 10 << "10"
                                << "0.0";
    // The line from 10 at bin 20 to 30 at bin 40 rises 1 degree a bin, so bin 30 is compared with
    // 20.
    QTest::newRow("halfway, on the line") << 30 << 20 << "20"
                                          << "0.0";
    QTest::newRow("between, 2 deg off the line") << 25 << 13 << "15"
                                                 << "-2.0 !";
    // Between bins 40 and 43 the line rises 1 degree over 3 bins: 30 + 1/3 shows as 30.3, and 30 -
    // 30.33 as -0.3, within the tolerance of 1.
    QTest::newRow("between, not whole") << 41 << 30 << "30.3"
                                        << "-0.3";
    // The line is not drawn on past its end points, so a bin before the first or after the last
    // has no reference at all.
    QTest::newRow("before the first point") << 15 << 5 << ""
                                            << "";
    QTest::newRow("after the last point") << 44 << 31 << ""
                                          << "";
}

void TestStatsReport::sparseReferenceComparedWhereTheChartDrawsIt()
{
    QFETCH(int, bin);
    QFETCH(int, advance);
    ReferenceCurve curve;
    curve.advance[20] = 10;
    curve.advance[40] = 30;
    curve.advance[43] = 31;
    AdvanceTable table;
    table.FileBin(bin, 300, static_cast<std::int16_t>(advance), 120, 14);
    const StatsRow row = statsRowOf(bin, table.readBinStats(bin).stats, &curve, 1);
    QTEST(QString::fromStdString(row.texts[StatsReference]), "reference");
    QTEST(QString::fromUtf8(row.texts[StatsDifference]), "difference");
    // The summary counts the bin as compared wherever the row shows a reference.
    const QString summary = QString::fromUtf8(statsSummaryText(table.readAll(), &curve, 1));
    QFETCH(QString, reference);
    QFETCH(QString, difference);
    // The expected count follows from the row's own cells: no reference means nothing compared, a
    // "!" means compared but out, and anything else means compared and within. At bin 25, 13
    // against 15 gives "-2.0 !" and so "0 of 1".
    const QString counted = reference.isEmpty()         ? QStringLiteral("0 of 0")
                            : difference.endsWith(u'!') ? QStringLiteral("0 of 1")
                                                        : QStringLiteral("1 of 1");
    QVERIFY2(summary.contains(counted), qPrintable(summary));
}

void TestStatsReport::csvBytes_data()
{
    QTest::addColumn<bool>("withReference");
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray header =
        "RPM,Frames,Advance mean,Advance min,Advance max,Advance sigma,Delay mean,Delay min,"
        "Delay max,Delay sigma,Reference,Difference\r\n";
    // The CSV has three decimals where the page has one. The delays 300, 301, 303 give a mean of
    // 301.333 and a sigma of sqrt(4.667 / 3) = 1.247. Without a reference the last two fields stay
    // empty but keep their commas, so each line has 12 fields.
    QTest::newRow("no reference") << false
                                  << header +
                                         "2000,3,12.000,10,14,1.633,301.333,300,303,1.247,,\r\n"
                                         "3000,1,-3.000,-3,-3,0.000,500.000,500,500,0.000,,\r\n"
                                         "5000,2,5.500,5,6,0.500,405.000,400,410,5.000,,\r\n";
    // formatStatsCsv takes no tolerance, so -3.000 and -1.500 stand without a "!" and remain plain
    // numbers for a spreadsheet.
    QTest::newRow("with reference")
        << true
        << header +
               "2000,3,12.000,10,14,1.633,301.333,300,303,1.247,12,0.000\r\n"
               "3000,1,-3.000,-3,-3,0.000,500.000,500,500,0.000,0,-3.000\r\n"
               "5000,2,5.500,5,6,0.500,405.000,400,410,5.000,7,-1.500\r\n";
}

void TestStatsReport::csvBytes()
{
    QFETCH(bool, withReference);
    AdvanceTable table;
    fillReportTable(table);
    const ReferenceCurve reference = smallReference();
    const std::string csv = formatStatsCsv(table.readAll(), withReference ? &reference : nullptr);
    // Comparing bytes rather than a QString also checks the "\r\n" line ends exactly as written.
    QTEST(QByteArray::fromStdString(csv), "bytes");

    // A table without frames still gives the header line, so an export is never zero bytes long.
    AdvanceTable empty;
    QCOMPARE(QByteArray::fromStdString(formatStatsCsv(empty.readAll(), nullptr)),
             QByteArray("RPM,Frames,Advance mean,Advance min,Advance max,Advance sigma,"
                        "Delay mean,Delay min,Delay max,Delay sigma,Reference,Difference\r\n"));
}

QTEST_GUILESS_MAIN(TestStatsReport)
#include "tst_statsreport.moc"
