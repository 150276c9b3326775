// The report's text: a row per measured bin with the last and the spread of the advance, the
// delay, the voltages and the reference; the heading's lines.
#include "core/ReportContent.h"
#include "tests/common/SmallStatsTable.h"

#include <QTest>

namespace {

// Turning the cells into one list lets a single QCOMPARE check their number, order and text, and
// Qt then names the first index that differs. The index is the column, so a cell added or moved in
// the report shifts the expected lists too.
QStringList texts(const ReportRow& row)
{
    QStringList list;
    for (const std::string& text : row.texts)
        list << QString::fromStdString(text);
    return list;
}

}  // namespace

// Qt Test runs a slot once for each row that its _data partner adds. The row tests go through
// reportRows, the heading tests through reportHeadingLines, and no test shares a table with
// another.
class TestReportContent : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void rowsOfTheMeasuredBins_data();
    void rowsOfTheMeasuredBins();
    void binsOutsideTheShownRangeAreLeftOut();
    void headingNamesTheSource_data();
    void headingNamesTheSource();
};

void TestReportContent::rowsOfTheMeasuredBins_data()
{
    // False hands reportRows a null reference, which must leave the last two cells empty and mark
    // no row.
    QTest::addColumn<bool>("withReference");
    // Cells by position: rpm, frames, last, mean, lowest, highest and sigma of the advance, mean
    // delay, lowest and highest voltage, reference, difference. Sigma divides by the number of
    // frames: for 10, 12, 14 it is sqrt((4 + 0 + 4) / 3) = 1.63, shown as 1.6. The delay mean 904
    // / 3 = 301.3 is shown whole.
    QTest::addColumn<QList<QStringList>>("rows");
    QTest::addColumn<QList<bool>>("outside");
    // Bin 20: 10, 12, 14 degrees (mean 12), delays 300, 301, 303; bin 30: one frame at -3;
    // bin 50: 5 and 6. Reference: bin 20 at 12, bin 30 at 0, bin 50 none.
    QTest::newRow("no reference") << false
                                  << QList<QStringList>{{"2000", "3", "14", "12.0", "10", "14",
                                                         "1.6", "301", "12", "14", "", ""},
                                                        {"3000", "1", "-3", "-3.0", "-3", "-3",
                                                         "0.0", "500", "12", "14", "", ""},
                                                        {"5000", "2", "6", "5.5", "5", "6", "0.5",
                                                         "405", "12", "14", "", ""}}
                                  << QList<bool>{false, false, false};
    // With tolerance 1, bin 30 is 3 below its reference of 0, so its difference gets the "!" and
    // the row counts as outside. Bin 50 lies past the last reference point, at bin 40, so it has
    // nothing to differ from.
    QTest::newRow("reference") << true
                               << QList<QStringList>{{"2000", "3", "14", "12.0", "10", "14", "1.6",
                                                      "301", "12", "14", "12", "0.0"},
                                                     {"3000", "1", "-3", "-3.0", "-3", "-3", "0.0",
                                                      "500", "12", "14", "0", "-3.0 !"},
                                                     {"5000", "2", "6", "5.5", "5", "6", "0.5",
                                                      "405", "12", "14", "", ""}}
                               << QList<bool>{false, true, false};
}

void TestReportContent::rowsOfTheMeasuredBins()
{
    QFETCH(bool, withReference);
    QFETCH(QList<QStringList>, rows);
    QFETCH(QList<bool>, outside);
    AdvanceTable table;
    fillSmallTable(table);
    ReferenceCurve reference;
    reference.advance[20] = 12;
    reference.advance[30] = 0;
    reference.advance[40] = 7;  // unmeasured: no row
    const std::vector<ReportRow> got =
        reportRows(table.readAll(), withReference ? &reference : nullptr, 1);
    // The sizes must agree before the loop indexes got: a failed QCOMPARE returns from the test,
    // so no missing row is read.
    QCOMPARE(got.size(), std::size_t(rows.size()));
    for (qsizetype i = 0; i < rows.size(); ++i) {
        QCOMPARE(texts(got[std::size_t(i)]), rows[i]);
        QCOMPARE(got[std::size_t(i)].outside, outside[i]);
    }
    QCOMPARE(got.front().bin, 20);
    // The header is UTF-8, where σ takes two bytes; reading it as Latin-1 would give two wrong
    // characters.
    QCOMPARE(QString::fromUtf8(ReportHeaders[ReportSigma]), QStringLiteral("σ"));
}

void TestReportContent::binsOutsideTheShownRangeAreLeftOut()
{
    AdvanceTable table;
    // Bins 9 and 201 lie just outside the shown range and 200 is its last bin, so one row of the
    // three filed bins must remain: 200 * 100 = 20000 rpm.
    table.FileBin(9, 100, 3, 120, 14);
    table.FileBin(201, 100, 3, 120, 14);
    // The lower voltage is filed in tenths and the upper in whole volts: 125 becomes "12.5" and 13
    // stays "13".
    table.FileBin(200, 100, 3, 125, 13);
    const std::vector<ReportRow> rows = reportRows(table.readAll(), nullptr, 1);
    QCOMPARE(rows.size(), std::size_t(1));
    QCOMPARE(rows.front().texts[ReportRpm], std::string("20000"));
    QCOMPARE(rows.front().texts[ReportVoltLow], std::string("12.5"));
    QCOMPARE(rows.front().texts[ReportVoltHigh], std::string("13"));
}

void TestReportContent::headingNamesTheSource_data()
{
    QTest::addColumn<bool>("fromCapture");
    QTest::addColumn<QString>("notes");
    QTest::addColumn<QString>("reference");
    QTest::addColumn<QString>("measured");
    // Chooses whether the link's counters or a null pointer go to reportHeadingLines; with null
    // there is no "Frames" line.
    QTest::addColumn<bool>("linkKnown");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("port, no notes")
        << false << ""
        << ""
        << "" << false
        << QStringList{"Printed: 2026-12-20 15:20", "Port: /dev/ttyUSB0", "Sensor position: 12°",
                       "Reference: none"};
    QTest::newRow("capture, notes, reference")
        << true << "KTM 125, J. Doe"
        << "maker.txt"
        << "" << false
        << QStringList{"Printed: 2026-12-20 15:20", "Capture: /dev/ttyUSB0", "Sensor position: 12°",
                       "Notes: KTM 125, J. Doe", "Reference: maker.txt, tolerance ±2°"};
    // The empty line and the final line break in the notes give no heading line. The second note
    // line has an empty label, so joining label and value with ": " leaves ": new stator plate".
    QTest::newRow("measured, notes on lines")
        << true << "KTM 125\n\nnew stator plate\n"
        << "run-1.bin, run of 2026-11-02 14:03:22"
        << "2026-11-02 15:00:01 (12:34)" << false
        << QStringList{"Measured: 2026-11-02 15:00:01 (12:34)",
                       "Printed: 2026-12-20 15:20",
                       "Capture: /dev/ttyUSB0",
                       "Sensor position: 12°",
                       "Notes: KTM 125",
                       ": new stator plate",
                       "Reference: run-1.bin, run of 2026-11-02 14:03:22, tolerance ±2°"};
    // A capture's report says what the framer made of it.
    QTest::newRow("capture, its link known")
        << true << ""
        << ""
        << "" << true
        << QStringList{"Printed: 2026-12-20 15:20", "Capture: /dev/ttyUSB0",
                       "Frames: 26 decoded, 3 refused, 199971328 bytes skipped",
                       "Sensor position: 12°", "Reference: none"};
}

void TestReportContent::headingNamesTheSource()
{
    QFETCH(bool, fromCapture);
    QFETCH(QString, notes);
    QFETCH(QString, reference);
    QFETCH(QString, measured);
    QFETCH(bool, linkKnown);
    QFETCH(QStringList, lines);
    // The heading is filled by position: 12 is the sensor position and 2 the tolerance. Empty
    // notes or an empty measured text drop their line, while an empty reference still prints
    // "none" and no tolerance.
    ReportHeading heading{
        "2026-12-20 15:20",  "/dev/ttyUSB0",          fromCapture, 12,
        notes.toStdString(), reference.toStdString(), 2,           measured.toStdString()};
    LinkCounters link;
    link.framesDecoded = 26;
    link.framesRefused = 3;
    // A decoded frame takes 11 bytes, so 26 of them account for 286. The heading's skipped count
    // is what remains of the bytes received, 199971614 - 286 = 199971328, and not the 20000
    // counted in bytesSkipped.
    link.bytesReceived = 26 * 11 + 199971328;
    link.bytesSkipped = 20000;  // the rest dropped beyond the framer's bound, or refused
    QStringList got;
    for (const auto& [label, value] : reportHeadingLines(heading, linkKnown ? &link : nullptr))
        got << QString::fromStdString(label + ": " + value);
    QCOMPARE(got, lines);
}

QTEST_GUILESS_MAIN(TestReportContent)
#include "tst_reportcontent.moc"
