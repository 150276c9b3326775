// The status panel: a QLabel that draws its own styled background and caption, and repaints on
// its own at the screen's pace.
#include "ui/widgets/StatusPanel.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QStyleOption>
#include <QTextLine>
#include <QTextOption>
#include <QtMath>

#include <algorithm>

namespace {

constexpr double FallbackRefreshRate = 60.0;
// What QPainter::drawText() gives a line it does not wrap.
constexpr qreal UnboundedLineWidth = 0x01000000;
// Pixels beyond a glyph's outline that its drawing may touch.
constexpr int GlyphSpill = 2;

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
    // Only where the glyphs of the old caption and the new one differ: a status line mostly
    // changes a digit or two in place, and the frame, the empty ends of the panel and the
    // glyphs the two share stay as the backing store holds them. Every pixel left alone is one
    // that only unchanged glyphs can reach, so it is what a paint of the whole panel would
    // give. Painted now, in the event that brought the caption, rather than by an update
    // request for a later pass of the event loop.
    layOutShown();
    std::swap(m_laid, m_earlier);
    m_shown = text();
    m_laidOut = false;
    layOutShown();
    // A caption put elsewhere (longer or shorter, centred) moves every glyph: no glyph is
    // compared then.
    QRegion area;
    if (m_laid->at == m_earlier->at) {
        findGlyphs(*m_earlier);
        findGlyphs(*m_laid);
        area = changedGlyphs();
    }
    // Texts that differ in no glyph (a character that draws nothing) still get their paint,
    // which is when the caption counts as shown.
    if (area.isEmpty())
        area = m_earlier->area | m_laid->area;
    m_sincePaint.start();
    repaint(area);
}

QRegion StatusPanel::changedGlyphs()
{
    m_changed.clear();
    const std::vector<Glyph>& earlier = m_earlier->glyphs;
    const std::vector<Glyph>& shown = m_laid->glyphs;
    const std::size_t count = std::max(earlier.size(), shown.size());
    for (std::size_t i = 0; i < count; ++i) {
        const Glyph* before = i < earlier.size() ? &earlier[i] : nullptr;
        const Glyph* after = i < shown.size() ? &shown[i] : nullptr;
        if (before && after && before->index == after->index && before->at == after->at &&
            m_earlier->faces[before->face] == m_laid->faces[after->face])
            continue;
        if (before)
            m_changed.push_back(before->reach & rect());
        if (after)
            m_changed.push_back(after->reach & rect());
    }
    // As spans of one band, left to right, as high as every changed glyph together; spans
    // closer than a line's height are one, which costs fewer pixels than a pass of its own.
    std::erase_if(m_changed, [](const QRect& part) { return part.isEmpty(); });
    if (m_changed.empty())
        return {};
    std::sort(m_changed.begin(), m_changed.end(),
              [](const QRect& a, const QRect& b) { return a.left() < b.left(); });
    int top = m_changed.front().top();
    int bottom = m_changed.front().bottom();
    for (const QRect& part : m_changed) {
        top = std::min(top, part.top());
        bottom = std::max(bottom, part.bottom());
    }
    const int gap = qCeil(QFontMetricsF(font()).height());
    std::size_t spans = 0;
    for (const QRect& part : m_changed) {
        if (spans > 0 && part.left() <= m_changed[spans - 1].right() + 1 + gap) {
            m_changed[spans - 1].setRight(std::max(m_changed[spans - 1].right(), part.right()));
            continue;
        }
        m_changed[spans++] = QRect(QPoint(part.left(), top), QPoint(part.right(), bottom));
    }
    m_changed.resize(spans);
    QRegion changed;
    changed.setRects(m_changed.data(), static_cast<int>(spans));
    return changed;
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
    QTextLayout& text = m_laid->text;
    text.setCacheEnabled(true);
    text.setFont(font());
    text.setTextOption(option);
    text.setText(m_shown);
    text.beginLayout();
    QTextLine line = text.createLine();
    if (line.isValid())
        line.setLineWidth(UnboundedLineWidth);
    text.endLayout();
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
    m_laid->at = QPointF(x, y);
    // Glyphs reach past their advances (italic overhang, side bearings): a line's height
    // either side is far more than any of them does.
    const int reach = qCeil(QFontMetricsF(font()).height());
    m_laid->area =
        QRect(qFloor(x) - reach, inside.top(), qCeil(advance) + 2 * reach + 1, inside.height()) &
        inside;
    m_laid->glyphsKnown = false;
}

void StatusPanel::findGlyphs(LaidCaption& caption)
{
    if (caption.glyphsKnown)
        return;
    caption.glyphsKnown = true;
    caption.faces.clear();
    caption.glyphs.clear();
    const QList<QGlyphRun> runs = caption.text.glyphRuns();
    for (const QGlyphRun& run : runs) {
        const QRawFont face = run.rawFont();
        const auto known = std::find(caption.faces.begin(), caption.faces.end(), face);
        const int faceIndex = static_cast<int>(known - caption.faces.begin());
        if (known == caption.faces.end())
            caption.faces.push_back(face);
        const QList<quint32> indexes = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        for (qsizetype i = 0; i < indexes.size() && i < positions.size(); ++i) {
            const QPointF at = caption.at + positions[i];
            // The glyph's outline, and around it what antialiasing and the rounding of its
            // place can add.
            const QRect covers = face.boundingRect(indexes[i])
                                     .translated(at)
                                     .toAlignedRect()
                                     .adjusted(-GlyphSpill, -GlyphSpill, GlyphSpill, GlyphSpill);
            caption.glyphs.push_back({faceIndex, indexes[i], at, covers});
        }
    }
}

bool StatusPanel::event(QEvent* event)
{
    const bool handled = QLabel::event(event);
    switch (event->type()) {
        case QEvent::Polish:
        case QEvent::StyleChange:
            updateOpacity();
            m_laidOut = false;
            // A new style sheet may paint the same options differently.
            m_background = QImage();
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
    layOutShown();
    const QColor pen =
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole());
    // What QLabel paints for a plain-text caption, with the caption shown rather than text():
    // a paint for some other reason (an expose, a tooltip going away) never shows part of a
    // caption whose turn has not come. The caption is shaped once, not on every paint.
    if (!keepBackground()) {
        if (testAttribute(Qt::WA_OpaquePaintEvent)) {
            // What the widget machinery paints for a styled background when the widget is
            // not opaque, drawn here instead.
            painter.setClipRegion(event->region());
            QStyleOption option;
            option.initFrom(this);
            style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
        }
        drawFrame(&painter);
        painter.setPen(pen);
        m_laid->text.draw(&painter, m_laid->at);
        return;
    }
    // A rectangle at a time: within a plain rectangle a glyph's pixels outside it are passed
    // over at once, where a region of several would send every line of it through the
    // clipping; and only the glyphs that reach the rectangle are drawn. A glyph across two
    // rectangles is drawn in each, each of its pixels once.
    painter.setPen(pen);
    for (const QRect& part : event->region()) {
        painter.setClipRect(part);
        painter.drawImage(part.topLeft(), m_background, part);
        if (m_laid->glyphsKnown)
            drawGlyphsIn(painter, part);
        else
            m_laid->text.draw(&painter, m_laid->at);
    }
}

bool StatusPanel::keepBackground()
{
    // Kept only where the widget machinery paints nothing beneath the panel and an image
    // pixel is a screen pixel.
    if (!testAttribute(Qt::WA_OpaquePaintEvent) || devicePixelRatio() != 1.0) {
        m_background = QImage();
        return false;
    }
    QStyleOption option;
    option.initFrom(this);
    const BackgroundLook look{option.state, option.direction, option.palette.cacheKey(),
                              style(),      size(),           frameStyle(),
                              lineWidth(),  midLineWidth()};
    if (!m_background.isNull() && look == m_backgroundLook)
        return true;
    m_backgroundLook = look;
    // The style's background covers every pixel.
    m_background = QImage(size(), QImage::Format_ARGB32_Premultiplied);
    m_background.fill(Qt::transparent);
    QPainter painter(&m_background);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    drawFrame(&painter);
    return true;
}

void StatusPanel::drawGlyphsIn(QPainter& painter, const QRect& part)
{
    // The glyphs of one face in a row go out as one run, at the places the caption's layout
    // gave them.
    QList<quint32> indexes;
    QList<QPointF> places;
    int face = -1;
    const auto drawRun = [&] {
        if (indexes.isEmpty())
            return;
        QGlyphRun run;
        run.setRawFont(m_laid->faces[face]);
        run.setGlyphIndexes(indexes);
        run.setPositions(places);
        painter.drawGlyphRun(QPointF(), run);
        indexes.clear();
        places.clear();
    };
    for (const Glyph& glyph : m_laid->glyphs) {
        if (!glyph.reach.intersects(part))
            continue;
        if (glyph.face != face) {
            drawRun();
            face = glyph.face;
        }
        indexes.append(glyph.index);
        places.append(glyph.at);
    }
    drawRun();
}
