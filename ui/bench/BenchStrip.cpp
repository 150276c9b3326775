#include "ui/bench/BenchStrip.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

struct Span {
    double low = 0;
    double high = 1;
};

// The values' span on whole steps, at least one step wide.
template <typename Value>
Span spanOf(const std::deque<HistoryPoint>& history, Value value, double step)
{
    if (history.empty())
        return {0, step};
    double low = value(history.front());
    double high = low;
    for (const HistoryPoint& p : history) {
        low = std::min(low, double(value(p)));
        high = std::max(high, double(value(p)));
    }
    Span span{std::floor(low / step) * step, std::ceil(high / step) * step};
    if (span.high - span.low < step)
        span.high = span.low + step;
    return span;
}

}  // namespace

BenchStrip::BenchStrip(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(200, 60);
}

void BenchStrip::setHistory(const std::deque<HistoryPoint>& history, double now)
{
    m_history = history;
    m_now = now;
    update();
}

void BenchStrip::setLook(const BenchLook& look)
{
    m_look = look;
    update();
}

void BenchStrip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_look.background);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const double h = height();
    QFont font = m_look.plot.font;
    font.setPixelSize(std::max(10, static_cast<int>(h * 0.12)));
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    const double labelWidth = metrics.horizontalAdvance(QStringLiteral("25000")) + metrics.height();
    const QRectF plot = QRectF(rect()).adjusted(labelWidth, metrics.height() * 0.8,
                                                -labelWidth * 0.8, -metrics.height() * 1.4);
    if (plot.width() < 10 || plot.height() < 10)
        return;

    const Span rpm = spanOf(
        m_history, [](const HistoryPoint& p) { return p.rpm; }, 1000);
    const Span advance = spanOf(
        m_history, [](const HistoryPoint& p) { return p.advance; }, 5);
    const auto xOf = [&](double seconds) {
        return plot.right() - (m_now - seconds) * plot.width() / HistorySeconds;
    };
    const auto yOf = [&](double value, const Span& span) {
        return plot.bottom() - (value - span.low) * plot.height() / (span.high - span.low);
    };

    // Time grid every 10 s, with the ends labelled on both scales.
    painter.setPen(QPen(m_look.plot.grid, 1));
    for (int s = 0; s <= int(HistorySeconds); s += 10) {
        const double x = plot.right() - s * plot.width() / HistorySeconds;
        painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
    }
    painter.setPen(QPen(m_look.plot.frame, 1));
    painter.drawRect(plot);
    for (int s = 0; s <= int(HistorySeconds); s += 10) {
        const double x = plot.right() - s * plot.width() / HistorySeconds;
        const QString label = s == 0 ? QStringLiteral("now") : QStringLiteral("-%1 s").arg(s);
        painter.setPen(m_look.plot.text);
        painter.drawText(
            QRectF(x - labelWidth, plot.bottom(), 2 * labelWidth, metrics.height() * 1.4),
            Qt::AlignCenter, label);
    }
    const auto label = [&](double y, const QString& text, const QColor& colour, bool left) {
        painter.setPen(colour);
        const QRectF box = left ? QRectF(0, y - metrics.height() / 2,
                                         plot.left() - metrics.height() * 0.3, metrics.height())
                                : QRectF(plot.right() + metrics.height() * 0.3,
                                         y - metrics.height() / 2, labelWidth, metrics.height());
        painter.drawText(box, (left ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter, text);
    };
    label(plot.top(), QString::number(rpm.high), m_look.stripRpm, true);
    label(plot.bottom(), QString::number(rpm.low), m_look.stripRpm, true);
    label(plot.center().y(), QStringLiteral("rpm"), m_look.stripRpm, true);
    label(plot.top(), QStringLiteral("%1\u00b0").arg(advance.high), m_look.stripAdvance, false);
    label(plot.bottom(), QStringLiteral("%1\u00b0").arg(advance.low), m_look.stripAdvance, false);
    label(plot.center().y(), QStringLiteral("adv"), m_look.stripAdvance, false);

    painter.setClipRect(plot);
    const auto drawSeries = [&](auto value, const Span& span, const QColor& colour) {
        QPainterPath path;
        const HistoryPoint* previous = nullptr;
        for (const HistoryPoint& p : m_history) {
            const QPointF at(xOf(p.seconds), yOf(value(p), span));
            if (!previous || p.seconds - previous->seconds > BenchModel::GapSeconds)
                path.moveTo(at);
            else
                path.lineTo(at);
            previous = &p;
        }
        painter.setPen(
            QPen(colour, std::max(2.0, h * 0.018), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
    };
    drawSeries([](const HistoryPoint& p) { return double(p.rpm); }, rpm, m_look.stripRpm);
    drawSeries([](const HistoryPoint& p) { return double(p.advance); }, advance,
               m_look.stripAdvance);
}
