// The status panel: a QLabel that draws its own styled background and caption, and repaints on
// its own at the screen's pace.
#include "ui/widgets/StatusPanel.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QStyleOption>
#include <QTextLine>
#include <QTextOption>
#include <QtMath>

namespace {

constexpr double FallbackRefreshRate = 60.0;
// What QPainter::drawText() gives a line it does not wrap.
constexpr qreal UnboundedLineWidth = 0x01000000;

}  // namespace

StatusPanel::StatusPanel(const QString& text, QWidget* parent) : QLabel(text, parent), m_shown(text)
{
    m_paceTimer.setSingleShot(true);
    m_paceTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_paceTimer, &QTimer::timeout, this, &StatusPanel::paintCaption);
    updateOpacity();
}

std::chrono::nanoseconds StatusPanel::pace() const
{
    if (m_pace.count() > 0)
        return m_pace;
    const QScreen* shownOn = screen();
    const double rate =
        shownOn && shownOn->refreshRate() >= 1.0 ? shownOn->refreshRate() : FallbackRefreshRate;
    return std::chrono::nanoseconds(static_cast<std::int64_t>(1e9 / rate));
}

void StatusPanel::setPace(std::chrono::nanoseconds pace)
{
    m_pace = pace;
}

void StatusPanel::showCaption(const QString& text)
{
    if (text == this->text())
        return;
    // The attribute keeps setText() from posting an update of its own (setUpdatesEnabled()
    // would post one when re-enabled): the caption is painted below, or by the pace timer.
    setAttribute(Qt::WA_UpdatesDisabled, true);
    setText(text);
    setAttribute(Qt::WA_UpdatesDisabled, false);
    if (!isVisible() || !updatesEnabled()) {
        m_shown = text;
        return;
    }
    if (m_paceTimer.isActive())
        return;
    // A screen shows at most one picture per refresh: a caption painted sooner after the last
    // one would be overwritten before anyone could see it.
    const auto since = m_sincePaint.isValid()
                           ? std::chrono::nanoseconds(m_sincePaint.nsecsElapsed())
                           : std::chrono::nanoseconds::max();
    const auto wait = pace() - since;
    if (wait.count() <= 0) {
        paintCaption();
        return;
    }
    m_paceTimer.start(std::chrono::ceil<std::chrono::milliseconds>(wait));
}

void StatusPanel::paintCaption()
{
    if (m_shown == text())
        return;
    if (!isVisible() || !updatesEnabled()) {
        m_shown = text();
        m_laidOut = false;
        return;
    }
    // Only where the old caption was and the new one goes: the frame and the empty ends of
    // the panel stay as the backing store holds them. Painted now, in the event that brought
    // the caption, rather than by an update request for a later pass of the event loop.
    layOutShown();
    QRect area = m_shownArea;
    m_shown = text();
    m_laidOut = false;
    layOutShown();
    area |= m_shownArea;
    m_sincePaint.start();
    repaint(area);
}

void StatusPanel::layOutShown()
{
    if (m_laidOut)
        return;
    m_laidOut = true;
    // The layout QPainter::drawText() makes for one line aligned in a rectangle, kept with its
    // glyphs: every paint of the caption draws it as that call would, without shaping the
    // text again.
    const Qt::LayoutDirection direction =
        m_shown.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
    QTextOption option;
    option.setTextDirection(direction);
    option.setFlags(QTextOption::IncludeTrailingSpaces);
    m_shownText.setCacheEnabled(true);
    m_shownText.setFont(font());
    m_shownText.setTextOption(option);
    m_shownText.setText(m_shown);
    m_shownText.beginLayout();
    QTextLine line = m_shownText.createLine();
    if (line.isValid())
        line.setLineWidth(UnboundedLineWidth);
    m_shownText.endLayout();
    const qreal advance = line.isValid() ? line.horizontalAdvance() : 0;
    const qreal height = line.isValid() ? line.height() : 0;

    const int inset = margin();
    const QRect inside = contentsRect().adjusted(inset, inset, -inset, -inset);
    const Qt::Alignment align = QStyle::visualAlignment(direction, alignment());
    qreal x = inside.x();
    if (align & Qt::AlignRight)
        x = inside.x() + inside.width() - advance;
    else if (align & Qt::AlignHCenter)
        x = inside.x() + (inside.width() - advance) / 2;
    qreal y = inside.y();
    if (align & Qt::AlignBottom)
        y = inside.y() + inside.height() - height;
    else if (align & Qt::AlignVCenter)
        y = inside.y() + (inside.height() - height) / 2;
    m_shownAt = QPointF(x, y);
    // Glyphs reach past their advances (italic overhang, side bearings): a line's height
    // either side is far more than any of them does.
    const int reach = qCeil(QFontMetricsF(font()).height());
    m_shownArea =
        QRect(qFloor(x) - reach, inside.top(), qCeil(advance) + 2 * reach + 1, inside.height()) &
        inside;
}

bool StatusPanel::event(QEvent* event)
{
    const bool handled = QLabel::event(event);
    switch (event->type()) {
        case QEvent::Polish:
        case QEvent::StyleChange:
            updateOpacity();
            m_laidOut = false;
            break;
        case QEvent::FontChange:
        case QEvent::Resize:
        case QEvent::ContentsRectChange:
        case QEvent::LayoutDirectionChange:
            m_laidOut = false;
            break;
        default:
            break;
    }
    return handled;
}

void StatusPanel::updateOpacity()
{
    setAttribute(Qt::WA_OpaquePaintEvent,
                 testAttribute(Qt::WA_StyledBackground) && !autoFillBackground());
}

void StatusPanel::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    if (testAttribute(Qt::WA_OpaquePaintEvent)) {
        // What the widget machinery paints for a styled background when the widget is not
        // opaque, drawn here instead.
        painter.setClipRegion(event->region());
        QStyleOption option;
        option.initFrom(this);
        style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    }
    // What QLabel paints for a plain-text caption, with the caption shown rather than text():
    // a paint for some other reason (an expose, a tooltip going away) never shows part of a
    // caption whose turn has not come. The caption is shaped once, not on every paint.
    drawFrame(&painter);
    layOutShown();
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    m_shownText.draw(&painter, m_shownAt);
}
