/*
 * Lays a measurement out as a paged report or as a single chart picture, from the same
 * ReportInput. For the report the table rows are built and shared among pages first, because each
 * footer names the total; then the first page is painted from the top down, and the table pages
 * follow, each after a newPage. PageLayout turns millimetres and fonts into device units, so one
 * layout serves a printer and a PDF alike. The PDF and PNG functions only wrap the painting in a
 * memory buffer.
 */
#include "ui/report/ReportDocument.h"

#include "core/BinCoverage.h"
#include "core/StatsReport.h"
#include "core/Verdict.h"
#include "ui/look/AdvancePlot.h"
#include "ui/look/Fonts.h"
#include "ui/report/ReportPaper.h"
#include "ui/widgets/StatsPage.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
#include <cmath>

namespace {

// Dots per inch, and so the PDF's device unit: PageLayout makes a millimetre of it as 300 / 25.4,
// about 11.8 units.
constexpr int PdfResolution = 300;
constexpr double MarginMm = 15;
constexpr double TitlePoints = 18;
constexpr double TextPoints = 10;
constexpr double TablePoints = 9;
constexpr double FooterPoints = 8;
// How the page's width is shared among the table's columns.
constexpr double ColumnWeights[ReportColumns] = {1.2, 1.1, 0.9, 1.0, 0.9, 0.9,
                                                 0.9, 1.2, 1.0, 1.0, 0.9, 1.3};
// The mark column after them.
constexpr double MarkWeight = 0.9;
constexpr double VerdictPoints = 13;
const QColor HeaderGround(225, 225, 225);
const QColor RuleColour(120, 120, 120);

// Decodes as UTF-8, so signs outside ASCII in notes, names and texts from the core come through
// whole.
QString text(const std::string& utf8)
{
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

// Sized in points, which Qt scales by the resolution of the device painted on; the letters keep
// their size on paper whatever the device unit is.
QFont reportFont(double points, bool bold = false)
{
    QFont font(QString::fromLatin1(DefaultFamily));
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

// One page being laid out: its size in device units and the device's millimetre.
class PageLayout {
public:
    PageLayout(QPagedPaintDevice& device, QPainter& painter) : m_device(device), m_painter(painter)
    {
        // The vertical resolution serves both directions, so widths given through mm() rely on the
        // device having the same resolution across.
        m_mm = device.logicalDpiY() / 25.4;
        // Taken once, before the first page: all pages are laid out for the size the device has at
        // that moment, so size and margins must be set by then.
        m_width = device.width();
        m_height = device.height();
    }

    double mm(double n) const { return n * m_mm; }
    double width() const { return m_width; }
    double height() const { return m_height; }
    QPainter& painter() { return m_painter; }

    // The device is passed to the metrics because without it they would be those of the screen: 10
    // points are about 13 units at 96 dpi but 42 at 300, and lines would overlap.
    double lineHeight(const QFont& font) const { return QFontMetricsF(font, &m_device).height(); }

    // The table's rows that fit on one table page.
    int rowsPerPage() const
    {
        const double row = rowHeight();
        // Must cover what paintTablePage puts around its rows. That page leaves 3 mm under its
        // heading; the 5 mm here keep 2 mm spare above the footer.
        const double room = m_height - footerHeight() - lineHeight(reportFont(TextPoints, true)) -
                            mm(5) - row;  // the page's heading, the header row, a gap
        // Rounded down, as a part of a row has no place: room for 40.7 rows gives 40. At least 1,
        // since paintReport divides by this number.
        return std::max(1, static_cast<int>(std::floor(room / row)));
    }
    double rowHeight() const { return lineHeight(reportFont(TablePoints)) * 1.35; }
    // The text's line and a 2 mm gap above it; footer() itself draws on the bottom line alone.
    double footerHeight() const { return lineHeight(reportFont(FooterPoints)) + mm(2); }

    void footer(int page, int pages)
    {
        // Sets its own font and pen, because the page before it leaves behind whatever it used
        // last, such as the pale grey of the row rules.
        m_painter.setFont(reportFont(FooterPoints));
        m_painter.setPen(Qt::black);
        const QRectF area(0, m_height - lineHeight(reportFont(FooterPoints)), m_width,
                          lineHeight(reportFont(FooterPoints)));
        m_painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter,
                           QString::fromLatin1(ReportTitle));
        m_painter.drawText(area, Qt::AlignRight | Qt::AlignVCenter,
                           QStringLiteral("Page %1 of %2").arg(page).arg(pages));
    }

private:
    QPagedPaintDevice& m_device;
    QPainter& m_painter;
    double m_mm = 1;
    double m_width = 0;
    double m_height = 0;
};

AdvancePlotExtras plotExtras(const ReportInput& input)
{
    // Filled by position, so the order here has to follow the members of AdvancePlotExtras.
    return {input.binFrames, input.curveName, input.referenceName};
}

// The verdict's line, and the coverage it rests on.
QString verdictLine(const ReportInput& input)
{
    // A setting of 0 frames is taken as 1 here and in coverageLine, so the verdict and the
    // coverage under it speak of the same minimum.
    const int need = std::max(1, input.binFrames);
    return text(verdictText(verdictOf(input.reading, input.curve(), input.tolerance, need),
                            input.tolerance, need));
}

QString coverageLine(const ReportInput& input)
{
    const int need = std::max(1, input.binFrames);
    return text(coverageText(coverageOf(input.reading, need), need));
}

// Works down the page with y as the top of the next part. The chart's height is settled only after
// the heading and the verdict are drawn, because it takes what they and the reserved parts below
// leave over.
void paintFirstPage(PageLayout& page, const ReportInput& input)
{
    QPainter& painter = page.painter();
    double y = 0;
    const QFont title = reportFont(TitlePoints, true);
    painter.setFont(title);
    painter.setPen(Qt::black);
    painter.drawText(QRectF(0, y, page.width(), page.lineHeight(title)), Qt::AlignLeft,
                     QString::fromLatin1(ReportTitle));
    y += page.lineHeight(title) + page.mm(3);

    const QFont label = reportFont(TextPoints, true);
    const QFont value = reportFont(TextPoints);
    const double line = page.lineHeight(value) * 1.2;
    const double labelWidth = page.mm(35);
    const LinkCounters* link = input.link ? &*input.link : nullptr;
    for (const auto& [name, content] : reportHeadingLines(input.heading, link)) {
        painter.setFont(label);
        painter.drawText(QRectF(0, y, labelWidth, line), Qt::AlignLeft | Qt::AlignVCenter,
                         text(name));
        painter.setFont(value);
        // A long value (a reference named with its date) goes on over a second line.
        const QRectF room(labelWidth, y, page.width() - labelWidth, line);
        // Measures the wrapped text first: the rectangle that comes back can be taller than the
        // one line offered. With a line of 50 units and a text needing 84 the entry takes 84 and y
        // moves by as much; a short one keeps the full 50.
        const QRectF needed =
            painter.boundingRect(room, Qt::AlignLeft | Qt::TextWordWrap, text(content));
        const double height = std::max(line, needed.height());
        painter.drawText(QRectF(labelWidth, y, room.width(), height),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, text(content));
        y += height;
    }
    y += page.mm(3);

    // The verdict, large, then the coverage it rests on.
    const QFont verdictFont = reportFont(VerdictPoints, true);
    painter.setFont(verdictFont);
    painter.drawText(QRectF(0, y, page.width(), page.lineHeight(verdictFont)),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, verdictLine(input));
    y += page.lineHeight(verdictFont);
    painter.setFont(value);
    painter.drawText(QRectF(0, y, page.width(), line), Qt::AlignLeft | Qt::AlignVCenter,
                     coverageLine(input));
    y += line + page.mm(3);

    // The chart as wide as the page, in the proportions of a landscape picture, leaving room
    // for the difference strip, the legend, the summary and the footer.
    const double strip = input.reference ? page.mm(22) : 0;
    // Of the four lines two are for the summary, which may wrap, and two for the legend. The 6 mm
    // cover the gaps from the chart down, 1 + 2 + 2, with 1 to spare.
    const double room = page.height() - y - page.footerHeight() - 4 * line - page.mm(6) - strip;
    // On a page 180 mm wide the chart is at most 144 mm high. Room for 120 gives 120, but room for
    // 30 gives 40: the lower limit wins, and the parts below move down.
    const double chartHeight = std::max(page.mm(40), std::min(page.width() * 0.8, room));
    const QRectF chart(0, y, page.width(), chartHeight);
    const AdvancePlotLook look = AdvancePlotLook::print();
    // The frame that comes back tells the strip below where the plot lies, so the chart has to be
    // drawn first.
    const AdvancePlotFrame frame =
        drawAdvancePlot(painter, chart, input.reading, input.curve(), input.tolerance, look,
                        std::nullopt, plotExtras(input));
    y += chartHeight + page.mm(1);
    if (input.reference) {
        // The change of mean advance per bin, on the chart's rpm scale.
        drawDifferenceStrip(painter, QRectF(0, y, page.width(), strip - page.mm(2)), frame,
                            input.reading, input.curve(), input.tolerance, look);
        y += strip;
    }
    y += page.mm(2);

    // The legend: a short stroke of each colour and what it stands for.
    painter.setFont(value);
    double x = 0;
    enum class Mark { Line, Tick, Hollow };
    // Draws one entry at x, y and moves x past it: the stroke takes 8 mm, the text starts at 10,
    // and 6 mm separate it from the next entry. A pen as wide as 2.5 mm turns the stroke into a
    // bar, which stands for a band.
    const auto entry = [&](const QColor& colour, double width, const QString& what,
                           Mark mark = Mark::Line) {
        // An entry that would run off the page starts the next line.
        const double textWidth = QFontMetricsF(value, painter.device()).horizontalAdvance(what);
        // At 150 mm of 180 a text of 30 mm would end at 190, so it goes to the next line. The test
        // for x > 0 keeps an entry too long for any line from leaving an empty one above it.
        if (x > 0 && x + page.mm(10) + textWidth > page.width()) {
            x = 0;
            y += line;
        }
        painter.setPen(QPen(colour, width));
        painter.setBrush(Qt::white);
        if (mark == Mark::Hollow)
            painter.drawEllipse(QPointF(x + page.mm(4), y + line / 2), page.mm(1), page.mm(1));
        else if (mark == Mark::Tick)
            painter.drawLine(QPointF(x + page.mm(4), y + line * 0.2),
                             QPointF(x + page.mm(4), y + line * 0.8));
        else
            painter.drawLine(QPointF(x, y + line / 2), QPointF(x + page.mm(8), y + line / 2));
        painter.setPen(Qt::black);
        painter.drawText(QRectF(x + page.mm(10), y, textWidth + page.mm(1), line),
                         Qt::AlignLeft | Qt::AlignVCenter, what);
        x += page.mm(16) + textWidth;
    };
    entry(look.curve, page.mm(0.8), QStringLiteral("measured"));
    // Entries appear only for what the chart can show: without a reference there is no band and
    // nothing outside it, and the spread belongs to a reference that is a run.
    if (input.reference) {
        const bool run = input.reference->fromRun;
        entry(run ? look.referenceRun : look.reference, page.mm(0.5),
              run ? QStringLiteral("reference run") : QStringLiteral("reference"));
        if (run)
            entry(look.spread, page.mm(2.5), QStringLiteral("\u00b1\u03c3"));
        entry(look.band, page.mm(2.5),
              QStringLiteral("tolerance \u00b1%1\u00b0")
                  .arg(text(toleranceDegreesText(input.tolerance))));
        entry(look.outside, page.mm(0.6), QStringLiteral("outside the tolerance"), Mark::Tick);
    }
    if (input.binFrames > 0)
        entry(look.curve, page.mm(0.3), QStringLiteral("fewer than %1 frames").arg(input.binFrames),
              Mark::Hollow);
    // y still stands at the top of the legend's last line, whether or not entries wrapped, so one
    // line is added here.
    y += line + page.mm(2);

    painter.setPen(Qt::black);
    painter.setFont(label);
    painter.drawText(QRectF(0, y, page.width(), 2 * line), Qt::AlignLeft | Qt::TextWordWrap,
                     text(statsSummaryText(input.reading, input.curve(), input.tolerance)));
}

// Paints count rows starting at first; the range must lie within rows. With no rows count is 0,
// and the page holds the heading and the header row only.
void paintTablePage(PageLayout& page, const std::vector<ReportRow>& rows, std::size_t first,
                    std::size_t count, int tablePage, int tablePages)
{
    QPainter& painter = page.painter();
    double y = 0;
    const QFont heading = reportFont(TextPoints, true);
    painter.setPen(Qt::black);
    painter.setFont(heading);
    painter.drawText(QRectF(0, y, page.width(), page.lineHeight(heading)), Qt::AlignLeft,
                     rows.empty()     ? QStringLiteral("Table: no bin measured")
                     : tablePages > 1 ? QStringLiteral("Table, %1 bins measured (%2 of %3)")
                                            .arg(rows.size())
                                            .arg(tablePage)
                                            .arg(tablePages)
                                      : QStringLiteral("Table, %1 bins measured").arg(rows.size()));
    y += page.lineHeight(heading) + page.mm(3);

    // Weights are shares of their sum, not millimetres: they add up to 13.2 with the mark, so on
    // 180 mm the first column gets 180 * 1.2 / 13.2, about 16.4 mm.
    double total = MarkWeight;
    for (const double weight : ColumnWeights)
        total += weight;
    // The columns and, last, the mark.
    double lefts[ReportColumns + 2];
    lefts[0] = 0;
    for (int c = 0; c < ReportColumns; ++c)
        lefts[c + 1] = lefts[c] + page.width() * ColumnWeights[c] / total;
    // The right edge of the mark column is set to the page's width itself, so rounding in the sums
    // cannot leave the last cell short of the edge.
    lefts[ReportColumns + 1] = page.width();
    const double rowHeight = page.rowHeight();
    const double pad = page.mm(1.2);
    // Calls textOf for one index more than there are columns: c == ReportColumns is the mark,
    // which a caller must tell apart before it indexes its column texts.
    const auto cells = [&](double top, const auto& textOf) {
        for (int c = 0; c <= ReportColumns; ++c) {
            const QRectF cell(lefts[c] + pad, top, lefts[c + 1] - lefts[c] - 2 * pad, rowHeight);
            painter.drawText(cell, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
                             textOf(c));
        }
    };

    painter.fillRect(QRectF(0, y, page.width(), rowHeight), HeaderGround);
    painter.setFont(reportFont(TablePoints, true));
    cells(y, [](int c) {
        return QString::fromUtf8(c < ReportColumns ? ReportHeaders[c] : ReportMarkHeader);
    });
    y += rowHeight;
    painter.setPen(QPen(RuleColour, page.mm(0.3)));
    painter.drawLine(QPointF(0, y), QPointF(page.width(), y));

    painter.setFont(reportFont(TablePoints));
    for (std::size_t i = first; i < first + count; ++i) {
        const ReportRow& row = rows[i];
        // The ground goes down before the texts, which it would otherwise cover.
        if (row.outside)
            painter.fillRect(QRectF(0, y, page.width(), rowHeight), QColor::fromRgb(OutsideRowRgb));
        // Set anew for each row, because the rule drawn under the row before left the pen pale
        // grey.
        painter.setPen(row.outside ? QColor::fromRgb(OutsideTextRgb) : QColor(Qt::black));
        cells(y, [&row](int c) {
            return c < ReportColumns ? text(row.texts[std::size_t(c)])
                                     : QString::fromLatin1(binMarkText(row.mark));
        });
        y += rowHeight;
        painter.setPen(QPen(QColor(220, 220, 220), page.mm(0.1)));
        painter.drawLine(QPointF(0, y), QPointF(page.width(), y));
    }
}

}  // namespace

// Counts the table pages before anything is painted, as the first footer already names the total.
int paintReport(QPagedPaintDevice& device, const ReportInput& input)
{
    QPainter painter(&device);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    PageLayout page(device, painter);
    const std::vector<ReportRow> rows =
        reportRows(input.reading, input.curve(), input.tolerance, input.binFrames);
    const auto fits = static_cast<std::size_t>(page.rowsPerPage());
    // Division rounded up: 100 rows at 40 to a page give (100 + 39) / 40 = 3. An empty table still
    // gets one page, which says that no bin was measured.
    const int tablePages = std::max(1, static_cast<int>((rows.size() + fits - 1) / fits));
    // The rows shared out evenly: the pages differ by one row at most, so no last page holds
    // a few rows alone.
    const std::size_t each = rows.size() / std::size_t(tablePages);
    // The first pages take one row more each until the remainder is used up: 100 rows on 3 pages
    // give 33 each and 1 over, so 34, 33 and 33.
    const std::size_t more = rows.size() % std::size_t(tablePages);
    const int pages = 1 + tablePages;

    paintFirstPage(page, input);
    page.footer(1, pages);
    std::size_t first = 0;
    for (int t = 0; t < tablePages; ++t) {
        // Called before each table page and not after the last, so the report ends without a blank
        // sheet.
        device.newPage();
        const std::size_t count = each + (std::size_t(t) < more ? 1 : 0);
        paintTablePage(page, rows, first, count, t + 1, tablePages);
        first += count;
        page.footer(t + 2, pages);
    }
    return pages;
}

QPageSize defaultReportPageSize()
{
    return pageSizeOf(systemReportPaper());
}

QByteArray reportPdf(const ReportInput& input, const QPageSize& pageSize)
{
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        // Resolution, page size and margins all come before paintReport, whose layout measures the
        // writer once at the start.
        writer.setResolution(PdfResolution);
        writer.setPageSize(pageSize);
        writer.setPageMargins(QMarginsF(MarginMm, MarginMm, MarginMm, MarginMm),
                              QPageLayout::Millimeter);
        writer.setTitle(QString::fromLatin1(ReportTitle));
        writer.setCreator(QStringLiteral("Torvidane"));
        paintReport(writer, input);
    }
    return bytes;
}

// Draws the chart without the report's page layout: sizes here are pixels and follow the height of
// the picture, not a paper size.
QImage chartPicture(const ReportInput& input, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    // A new QImage has undefined pixels, so the white ground has to be painted first.
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // The title line: what, and when it was measured (else when it was drawn).
    QFont title(QString::fromLatin1(DefaultFamily));
    // A picture 1000 pixels high gets a title of 1000 / 36 = 27 pixels; below 360 the lower limit
    // of 10 keeps it legible.
    title.setPixelSize(std::max(10, size.height() / 36));
    title.setBold(true);
    painter.setFont(title);
    painter.setPen(Qt::black);
    const double titleHeight = QFontMetricsF(title).height() * 1.5;
    const std::string& when =
        input.heading.measured.empty() ? input.heading.when : input.heading.measured;
    painter.drawText(
        QRectF(titleHeight / 3, 0, size.width(), titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
        QString::fromLatin1(ReportTitle) + QStringLiteral(" \u2014 ") + text(when) +
            (input.heading.source.empty() ? QString()
                                          : QStringLiteral(", ") + text(input.heading.source)));
    AdvancePlotExtras extras = plotExtras(input);
    // A picture leaves the report's legend behind: it carries its own.
    if (extras.curveName.isEmpty())
        extras.curveName = QStringLiteral("measured");
    // A reference that is no run has no legend name, so the heading's text for it stands in.
    // Without a reference the name stays empty.
    if (input.reference && extras.referenceName.isEmpty())
        extras.referenceName = text(input.heading.reference);
    // The plot takes everything under the title line, as no footer, strip or summary follows in a
    // picture.
    drawAdvancePlot(painter, QRectF(QPointF(0, titleHeight), QSizeF(size) - QSizeF(0, titleHeight)),
                    input.reading, input.curve(), input.tolerance, AdvancePlotLook::print(),
                    std::nullopt, extras);
    return image;
}

QByteArray chartPng(const ReportInput& input, QSize size)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    chartPicture(input, size).save(&buffer, "PNG");
    return bytes;
}
