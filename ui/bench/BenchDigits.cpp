#include "ui/bench/BenchDigits.h"

#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Shares of the height: the labels, the big digits, the small figures below them.
constexpr double LabelShare = 0.11;
constexpr double BigShare = 0.61;
constexpr double SmallShare = 0.28;
// Shares of the width: the speed's column, the rest is the advance's.
constexpr double RpmShare = 0.56;
// The widest texts each place must hold, so the size never changes with the figures.
constexpr const char* WidestRpm = "25000";
constexpr const char* WidestAdvance = "-10\xc2\xb0";
const char* const WidestSmall[] = {"NEGATIVE", "9999 \xc2\xb5s", "L 25.5 V", "H 255 V"};

double digitHeightOf(const QFont& font)
{
    return QFontMetricsF(font).tightBoundingRect(QStringLiteral("0")).height();
}

// The largest pixel size whose digits are at most height tall and whose widest text is at most
// width wide.
QFont fitted(QFont font, double height, double width, const QString& widest)
{
    constexpr int Probe = 100;
    font.setPixelSize(Probe);
    const double digit = digitHeightOf(font);
    const double textWidth = QFontMetricsF(font).horizontalAdvance(widest);
    const double byHeight = digit > 0 ? Probe * height / digit : Probe;
    const double byWidth = textWidth > 0 ? Probe * width / textWidth : Probe;
    font.setPixelSize(std::max(1, static_cast<int>(std::floor(std::min(byHeight, byWidth)))));
    return font;
}

}  // namespace

BenchDigits::BenchDigits(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(200, 80);
    fitFonts();
}

void BenchDigits::setFigures(const FigureTexts& texts, bool lost)
{
    const FigureTexts before = std::exchange(m_texts, texts);
    if (lost != m_lost) {
        m_lost = lost;
        update();
        return;
    }
    // Only the figures that changed are drawn again: the big digits are outlines, filled anew
    // on every paint, and every repainted pixel goes to the display.
    const std::array<const std::string*, Figures> was = textsOf(before);
    const std::array<const std::string*, Figures> now = textsOf(m_texts);
    const std::array<QRectF, Figures> cells = figureCells();
    for (int i = 0; i < Figures; ++i) {
        if (*was[i] != *now[i])
            update(inkOf(cells[i]));
    }
}

std::array<const std::string*, BenchDigits::Figures> BenchDigits::textsOf(const FigureTexts& texts)
{
    return {&texts.rpm,   &texts.advance, &texts.polarity,
            &texts.delay, &texts.voltLow, &texts.voltHigh};
}

std::array<QRectF, BenchDigits::Figures> BenchDigits::figureCells() const
{
    const double w = width();
    const double h = height();
    const double gap = h * 0.03;
    const QRectF big(0, h * LabelShare, w, h * BigShare);
    const QRectF small(0, big.bottom(), w, h * SmallShare);
    std::array<QRectF, Figures> cells;
    cells[0] = QRectF(gap, big.top(), w * RpmShare - 2 * gap, big.height());
    cells[1] = QRectF(w * RpmShare + gap, big.top(), w * (1 - RpmShare) - 2 * gap, big.height());
    for (int i = 0; i < 4; ++i)
        cells[2 + i] = QRectF(gap + i * w / 4, small.top(), w / 4 - 2 * gap, small.height());
    return cells;
}

QRect BenchDigits::inkOf(const QRectF& cell) const
{
    // Half the gap between two cells each way, and a pixel for the smoothing.
    const double margin = height() * 0.015 + 1;
    return cell.adjusted(-margin, -margin, margin, margin).toAlignedRect() & rect();
}

void BenchDigits::setLook(const BenchLook& look)
{
    m_look = look;
    m_sprites.clear();
    update();
}

int BenchDigits::rpmDigitHeight() const
{
    return static_cast<int>(std::lround(digitHeightOf(m_big)));
}

int BenchDigits::advanceDigitHeight() const
{
    // One font for both: the advance is read as easily as the speed.
    return rpmDigitHeight();
}

int BenchDigits::smallDigitHeight() const
{
    return static_cast<int>(std::lround(digitHeightOf(m_small)));
}

void BenchDigits::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitFonts();
}

void BenchDigits::fitFonts()
{
    const double w = width();
    const double h = height();
    const double gap = h * 0.03;
    const QFont base = benchFont(10, true);
    const QFont byRpm =
        fitted(base, h * BigShare * 0.86, w * RpmShare - 3 * gap, QString::fromUtf8(WidestRpm));
    const QFont byAdvance = fitted(base, h * BigShare * 0.86, w * (1 - RpmShare) - 3 * gap,
                                   QString::fromUtf8(WidestAdvance));
    m_big = byRpm.pixelSize() < byAdvance.pixelSize() ? byRpm : byAdvance;
    QFont small = fitted(base, h * SmallShare * 0.5, w / 4 - 2 * gap, QString::fromUtf8("0"));
    for (const char* widest : WidestSmall) {
        const QFont f =
            fitted(base, h * SmallShare * 0.5, w / 4 - 2 * gap, QString::fromUtf8(widest));
        if (f.pixelSize() < small.pixelSize())
            small = f;
    }
    m_small = small;
    m_label = benchFont(std::max(8, static_cast<int>(h * LabelShare * 0.7)), true);
    m_sprites.clear();
}

void BenchDigits::paintEvent(QPaintEvent* event)
{
    const QRegion& region = event->region();
    const qreal ratio = devicePixelRatioF();
    const QColor figure = m_lost ? m_look.dimText : m_look.text;
    const std::array<QRectF, Figures> cells = figureCells();
    const std::array<const std::string*, Figures> texts = textsOf(m_texts);
    // The labels stand over the speed's and the advance's columns.
    const QRectF labels(0, 0, width(), height() * LabelShare);
    QPainter painter(this);
    // Each part repainted is blended into a picture of its own, copied at once: one picture
    // of the parts' bounds would be most of the widget whenever two figures far apart change.
    for (const QRect& part : region) {
        const QRect box = part & rect();
        if (box.isEmpty())
            continue;
        QList<GlyphSprites::Placed> glyphs;
        if (box.intersects(inkOf(labels))) {
            const auto label = [&](const QRectF& column, const QString& text) {
                glyphs += m_sprites.place(
                    QRectF(column.left(), labels.top(), column.width(), labels.height()),
                    Qt::AlignRight | Qt::AlignBottom, text, m_label, m_look.dimText, ratio);
            };
            label(cells[0], QStringLiteral("RPM"));
            label(cells[1], QStringLiteral("ADVANCE"));
        }
        // A figure whose ink lies outside the part is not drawn at all.
        for (int i = 0; i < Figures; ++i) {
            if (!box.intersects(inkOf(cells[i])))
                continue;
            const bool big = i < 2;
            glyphs +=
                m_sprites.place(cells[i], big ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignCenter,
                                QString::fromStdString(*texts[i]), big ? m_big : m_small,
                                i == 2 && !m_lost ? m_look.marker : figure, ratio);
        }
        const QRect pixels =
            QRectF(QPointF(box.topLeft()) * ratio, QSizeF(box.size()) * ratio).toAlignedRect();
        QImage canvas(pixels.size(), QImage::Format_RGB32);
        canvas.fill(m_look.background);
        GlyphSprites::draw(canvas, pixels.topLeft(), glyphs);
        canvas.setDevicePixelRatio(ratio);
        // Clipped to the part alone: under a clip of several rectangles the raster engine
        // copies span by span, split among the pool's threads and waited for.
        painter.setClipRect(box);
        painter.drawImage(QPointF(pixels.topLeft()) / ratio, canvas);
    }
}
