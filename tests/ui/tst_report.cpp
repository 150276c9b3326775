// The report as a PDF, read back with poppler's tools: its text holds the heading and every
// figure of the table, row by row, on A4 and on Letter, a long table runs over pages with every
// row once; page 1 shows the curve in its colour, and the chart picture too.
#include "core/ReportContent.h"
#include "tests/common/ExportFiles.h"
#include "tests/common/PdfText.h"
#include "tests/common/SmallStatsTable.h"
#include "ui/look/AdvancePlot.h"
#include "ui/report/ReportDocument.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

namespace {

// Every figure the tests look for comes from here. The reference's file name in the heading and
// its curve are set by the same flag, so the two must change together. The table has three
// measured bins with 3, 1 and 2 frames.
ReportInput smallInput(bool withReference)
{
    AdvanceTable table;
    fillSmallTable(table);
    ReportInput input;
    input.heading = {"2026-12-20 15:20",
                     "/dev/ttyUSB0",
                     false,
                     14,
                     "KTM 125 SX, J. Doe",
                     withReference ? "maker.txt" : "",
                     1,
                     ""};
    input.reading = table.readAll();
    if (withReference) {
        // Only bins 20 and 30 get a reference value. Bin 50 is measured but has none, so the 5000
        // rpm row must stay without a comparison.
        ReferenceCurve reference;
        reference.advance[20] = 12;
        reference.advance[30] = 0;
        input.reference = reference;
    }
    // With a tolerance of 1, the mean of 12.0 at bin 20 matches its reference of 12, while -3.0 at
    // bin 30 is 3 degrees away from 0 and fails.
    input.tolerance = 1;
    return input;
}

// Pixels of page 1 close to colour.
int pixelsOf(const QImage& image, const QColor& colour)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Each channel may differ by up to 39, so a channel of 200 matches 161 to 239.
            // Smoothed edges of a thin curve blend with the paper, and an exact match would miss
            // them.
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) < 40 &&
                std::abs(c.green() - colour.green()) < 40 &&
                std::abs(c.blue() - colour.blue()) < 40)
                ++n;
        }
    }
    return n;
}

QImage firstPage(const QString& pdf, const QTemporaryDir& dir)
{
    return pdfFirstPage(pdf, dir.filePath(QStringLiteral("page")));
}

}  // namespace

// The class has no fields: each test builds its own input and output, so the tests can run alone
// or in any order.
class TestReport : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void textHoldsTheHeadingAndTheTable_data();
    void textHoldsTheHeadingAndTheTable();
    void longTableRunsOverPages();
    void firstPageShowsTheCurve();
    void chartPictureShowsTheCurve();
};

// Both papers are crossed with both kinds of report, because the reference adds columns and the
// page size changes the layout.
void TestReport::textHoldsTheHeadingAndTheTable_data()
{
    QTest::addColumn<bool>("letter");
    QTest::addColumn<bool>("withReference");
    QTest::addColumn<QString>("paper");
    QTest::addColumn<QStringList>("rows");
    const QStringList plain{"2000 3 14 12.0 10 14 1.6 301 12 14",
                            "3000 1 -3 -3.0 -3 -3 0.0 500 12 14", "5000 2 6 5.5 5 6 0.5 405 12 14"};
    // The added cells are the reference, the mean minus the reference, and the verdict: 12.0 - 12
    // gives 0.0 and a pass, -3.0 - 0 gives -3.0 and a fail. The last row ends as it does in the
    // plain table, since its bin has no reference.
    const QStringList compared{"2000 3 14 12.0 10 14 1.6 301 12 14 12 0.0 pass",
                               "3000 1 -3 -3.0 -3 -3 0.0 500 12 14 0 -3.0 ! FAIL",
                               "5000 2 6 5.5 5 6 0.5 405 12 14"};
    QTest::newRow("A4") << false << false << "595 x 842 pts (A4)" << plain;
    QTest::newRow("Letter") << true << false << "612 x 792 pts (letter)" << plain;
    QTest::newRow("A4, reference") << false << true << "595 x 842 pts (A4)" << compared;
    QTest::newRow("Letter, reference") << true << true << "612 x 792 pts (letter)" << compared;
}

void TestReport::textHoldsTheHeadingAndTheTable()
{
    QFETCH(bool, letter);
    QFETCH(bool, withReference);
    QFETCH(QString, paper);
    QFETCH(QStringList, rows);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("report.pdf"));
    writeBytes(pdf, reportPdf(smallInput(withReference),
                              QPageSize(letter ? QPageSize::Letter : QPageSize::A4)));
    // Three rows fit on a single page, so the table takes page 2 and nothing runs over to a third.
    QCOMPARE(pdfPages(pdf), 2);
    const QString info = popplerOutput("pdfinfo", {pdf});
    // The paper's text holds parentheses, which must be escaped to match as themselves. The gap
    // after the colon is padding of no fixed width.
    QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Page size:\\s+") +
                                              QRegularExpression::escape(paper))),
             qPrintable(info));

    const QStringList lines = pdfLines(pdf);
    // A line must match whole, not in part, so an extra or missing cell in a row is a failure too.
    const auto has = [&lines](const QString& line) { return lines.contains(line); };
    QVERIFY2(has(QStringLiteral("Torvidane advance report")), qPrintable(lines.join(u'\n')));
    QVERIFY(has(QStringLiteral("Printed 2026-12-20 15:20")));
    QVERIFY2(has(withReference ? QStringLiteral("FAIL: 1 bin out of tolerance, 3000 rpm")
                               : QStringLiteral("No verdict: no reference")),
             qPrintable(lines.join(u'\n')));
    QVERIFY(has(QStringLiteral("Port /dev/ttyUSB0")));
    QVERIFY(has(QStringLiteral("Sensor position 14°")));
    QVERIFY(has(QStringLiteral("Notes KTM 125 SX, J. Doe")));
    QVERIFY(has(withReference ? QStringLiteral("Reference maker.txt, tolerance ±1°")
                              : QStringLiteral("Reference none")));
    // The frames are 3 + 1 + 2 = 6. The bins compared are 2, not 3, as the bin without a reference
    // is left out of that count.
    QVERIFY(has(withReference ? QStringLiteral(
                                    "3 bins measured, 6 frames; 1 of 2 within ±1° of the reference")
                              : QStringLiteral("3 bins measured, 6 frames; no reference")));
    QVERIFY2(
        has(QStringLiteral("RPM Frames Last Mean Min Max σ Delay uS Volt L Volt H Ref Diff Pass")),
        qPrintable(lines.join(u'\n')));
    // The rows in order, on the table's page.
    qsizetype at = lines.indexOf(QStringLiteral("Table, 3 bins measured"));
    // A missing title gives -1. The row search must start from the title, or text on page 1 could
    // stand in for the table.
    QVERIFY(at > 0);
    for (const QString& row : rows) {
        // Each search goes on from the row found before it, so rows in the wrong order give -1 and
        // fail.
        const qsizetype found = lines.indexOf(row, at);
        QVERIFY2(found > at, qPrintable(row + QStringLiteral("\n---\n") + lines.join(u'\n')));
        at = found;
    }
    QVERIFY(has(QStringLiteral("Torvidane advance report Page 2 of 2")));
}

void TestReport::longTableRunsOverPages()
{
    AdvanceTable table;
    // One frame a bin makes last, mean, min and max equal and the deviation 0.0. Bin 45 gets delay
    // 145 and advance 15, so its row reads "4500 1 15 15.0 15 15 0.0 145 12 14".
    for (int bin = FirstShownBin; bin <= LastShownBin; ++bin)
        table.FileBin(bin, 100 + bin, bin % 30, 120, 14);
    ReportInput input = smallInput(false);
    input.reading = table.readAll();
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("long.pdf"));
    writeBytes(pdf, reportPdf(input, QPageSize(QPageSize::A4)));
    const QStringList lines = pdfLines(pdf);
    const int count = pdfPages(pdf);
    QVERIFY2(count >= 4, qPrintable(QString::number(count)));
    for (int page = 1; page <= count; ++page)
        QVERIFY(lines.contains(
            QStringLiteral("Torvidane advance report Page %1 of %2").arg(page).arg(count)));
    // Every bin's row once, in order, its figures whole.
    qsizetype at = 0;
    for (int bin = FirstShownBin; bin <= LastShownBin; ++bin) {
        // One arg() call replaces every %2, so the advance fills four cells at once.
        const QString row = QStringLiteral("%1 1 %2 %2.0 %2 %2 0.0 %3 12 14")
                                .arg(bin * 100)
                                .arg(bin % 30)
                                .arg(100 + bin);
        // A row repeated at a page break would count 2, one lost there would count 0.
        QCOMPARE(lines.count(row), 1);
        const qsizetype found = lines.indexOf(row, at);
        QVERIFY2(found >= at, qPrintable(row));
        at = found;
    }
    // The rows shared out evenly on A4 and Letter alike: no last page holding a few.
    for (const auto size : {QPageSize::A4, QPageSize::Letter}) {
        writeBytes(pdf, reportPdf(input, QPageSize(size)));
        const QStringList paged = pdfLines(pdf);
        QList<int> perPage;
        for (const QString& line : paged) {
            // The table's title is repeated on each of its pages, so it starts a new count. The
            // rows after it are known by a speed ending in 00 and their single frame.
            if (line.startsWith(QStringLiteral("Table, ")))
                perPage << 0;
            else if (!perPage.isEmpty() &&
                     line.contains(QRegularExpression(QStringLiteral("^\\d+00 1 "))))
                ++perPage.back();
        }
        // This check must come first: the largest and smallest of an empty list cannot be read,
        // and a single page would pass the evenness check without showing anything.
        QVERIFY(perPage.size() >= 3);
        const int most = *std::max_element(perPage.begin(), perPage.end());
        const int least = *std::min_element(perPage.begin(), perPage.end());
        // Pages of 30, 30 and 29 rows pass; 40, 40 and 9 do not.
        QVERIFY2(most - least <= 1,
                 qPrintable(QString::number(most) + u' ' + QString::number(least)));
    }
}

void TestReport::firstPageShowsTheCurve()
{
    QTemporaryDir dir;
    const QColor curve = AdvancePlotLook::print().curve;
    const QString pdf = dir.filePath(QStringLiteral("report.pdf"));
    writeBytes(pdf, reportPdf(smallInput(true), QPageSize(QPageSize::A4)));
    const QImage page = firstPage(pdf, dir);
    QVERIFY(!page.isNull());
    // This count includes the legend's stroke, so by itself it does not show that the curve was
    // drawn.
    const int measured = pixelsOf(page, curve);
    QVERIFY(pixelsOf(page, AdvancePlotLook::print().reference) > 20);

    // Nothing measured: the legend's stroke alone has the curve's colour.
    ReportInput empty = smallInput(false);
    empty.reading = AdvanceTable().readAll();
    writeBytes(pdf, reportPdf(empty, QPageSize(QPageSize::A4)));
    // The same paths are used again, which is fine because the first page's pixels are already
    // counted.
    const int legendOnly = pixelsOf(firstPage(pdf, dir), curve);
    QVERIFY2(measured > legendOnly + 20,
             qPrintable(QStringLiteral("%1 against %2").arg(measured).arg(legendOnly)));
}

void TestReport::chartPictureShowsTheCurve()
{
    QImage picture;
    QVERIFY(picture.loadFromData(chartPng(smallInput(true), QSize(800, 500)), "PNG"));
    QCOMPARE(picture.size(), QSize(800, 500));
    QVERIFY(pixelsOf(picture, AdvancePlotLook::print().curve) > 50);
    // The corner lies outside the plot, so it shows that the background is painted white and not
    // left transparent or black.
    QCOMPARE(picture.pixelColor(0, 0), QColor(Qt::white));
}

QTEST_MAIN(TestReport)
#include "tst_report.moc"
