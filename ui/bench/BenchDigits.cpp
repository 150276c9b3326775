#include "ui/bench/BenchDigits.h"

#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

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
    const bool same = texts.rpm == m_texts.rpm && texts.advance == m_texts.advance &&
                      texts.delay == m_texts.delay && texts.voltLow == m_texts.voltLow &&
                      texts.voltHigh == m_texts.voltHigh && texts.polarity == m_texts.polarity;
    if (same && lost == m_lost)
        return;
    m_texts = texts;
    m_lost = lost;
    update();
}

void BenchDigits::setLook(const BenchLook& look)
{
    m_look = look;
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
}

void BenchDigits::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_look.background);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    const double w = width();
    const double h = height();
    const double gap = h * 0.03;
    const QColor figure = m_lost ? m_look.dimText : m_look.text;

    const QRectF labels(0, 0, w, h * LabelShare);
    const QRectF big(0, labels.bottom(), w, h * BigShare);
    const QRectF small(0, big.bottom(), w, h * SmallShare);
    const QRectF rpmColumn(gap, 0, w * RpmShare - 2 * gap, h);
    const QRectF advanceColumn(w * RpmShare + gap, 0, w * (1 - RpmShare) - 2 * gap, h);

    painter.setFont(m_label);
    painter.setPen(m_look.dimText);
    painter.drawText(QRectF(rpmColumn.left(), labels.top(), rpmColumn.width(), labels.height()),
                     Qt::AlignRight | Qt::AlignBottom, QStringLiteral("RPM"));
    painter.drawText(
        QRectF(advanceColumn.left(), labels.top(), advanceColumn.width(), labels.height()),
        Qt::AlignRight | Qt::AlignBottom, QStringLiteral("ADVANCE"));

    painter.setFont(m_big);
    painter.setPen(figure);
    painter.drawText(QRectF(rpmColumn.left(), big.top(), rpmColumn.width(), big.height()),
                     Qt::AlignRight | Qt::AlignVCenter, QString::fromStdString(m_texts.rpm));
    painter.drawText(QRectF(advanceColumn.left(), big.top(), advanceColumn.width(), big.height()),
                     Qt::AlignRight | Qt::AlignVCenter, QString::fromStdString(m_texts.advance));

    painter.setFont(m_small);
    const std::string* items[] = {&m_texts.polarity, &m_texts.delay, &m_texts.voltLow,
                                  &m_texts.voltHigh};
    for (int i = 0; i < 4; ++i) {
        const QRectF cell(gap + i * w / 4, small.top(), w / 4 - 2 * gap, small.height());
        painter.setPen(i == 0 && !m_lost ? m_look.marker : figure);
        painter.drawText(cell, Qt::AlignCenter, QString::fromStdString(*items[i]));
    }
}
