#include "ui/look/DotPictures.h"

#include <QHash>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>

#include <cmath>

namespace {

// Quarters of a pixel a dot's centre is placed to.
constexpr int Steps = 4;
// What the pictures may take before they are let go and drawn again as needed.
constexpr qsizetype Budget = 2 * 1024 * 1024;

struct DotKey {
    qint64 radius = 0;  // in 1/64 pixel
    qint64 penWidth = 0;
    QRgb pen = 0;
    QRgb brush = 0;
    int penStyle = 0;
    int brushStyle = 0;
    bool smooth = false;
    int dx = 0;  // the centre's quarter pixel
    int dy = 0;
    bool operator==(const DotKey&) const = default;
};

size_t qHash(const DotKey& key, size_t seed) noexcept
{
    return qHashMulti(seed, key.radius, key.penWidth, key.pen, key.brush, key.penStyle,
                      key.brushStyle, key.smooth, key.dx, key.dy);
}

struct Kept {
    QHash<DotKey, QImage> pictures;
    qsizetype bytes = 0;
};

qint64 sixtyFourths(double value)
{
    return std::llround(value * 64);
}

}  // namespace

void drawDot(QPainter& painter, const QPointF& centre, double radius, bool kept)
{
    const QPaintDevice* device = painter.device();
    const QTransform moved = painter.deviceTransform();
    const QPen& pen = painter.pen();
    const QBrush& brush = painter.brush();
    const bool plain = (pen.style() == Qt::NoPen || pen.style() == Qt::SolidLine) &&
                       (brush.style() == Qt::NoBrush || brush.style() == Qt::SolidPattern);
    if (!kept || !plain || !device || device->devType() != QInternal::Image ||
        device->devicePixelRatio() != 1 || moved.type() > QTransform::TxTranslate ||
        moved.dx() != std::floor(moved.dx()) || moved.dy() != std::floor(moved.dy())) {
        painter.drawEllipse(centre, radius, radius);
        return;
    }
    // One set per thread: a picture is drawn on the thread that draws the plot.
    thread_local Kept keptDots;
    const QPointF at = moved.map(centre);
    const qint64 qx = std::llround(at.x() * Steps);
    const qint64 qy = std::llround(at.y() * Steps);
    const qint64 wholeX = qx >= 0 ? qx / Steps : -((-qx + Steps - 1) / Steps);
    const qint64 wholeY = qy >= 0 ? qy / Steps : -((-qy + Steps - 1) / Steps);
    const bool stroked = pen.style() != Qt::NoPen;
    const DotKey key{sixtyFourths(radius),
                     stroked ? sixtyFourths(pen.widthF()) : 0,
                     stroked ? pen.color().rgba() : 0,
                     brush.style() != Qt::NoBrush ? brush.color().rgba() : 0,
                     int(pen.style()),
                     int(brush.style()),
                     painter.testRenderHint(QPainter::Antialiasing),
                     int(qx - wholeX * Steps),
                     int(qy - wholeY * Steps)};
    // The picture's middle pixel holds the centre's whole pixel.
    const int reach = int(std::ceil(radius + (stroked ? pen.widthF() : 0))) + 2;
    auto found = keptDots.pictures.constFind(key);
    if (found == keptDots.pictures.constEnd()) {
        QImage picture(2 * reach + 1, 2 * reach + 1, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
        {
            QPainter dot(&picture);
            dot.setRenderHint(QPainter::Antialiasing, key.smooth);
            dot.setPen(pen);
            dot.setBrush(brush);
            dot.drawEllipse(QPointF(reach + double(key.dx) / Steps, reach + double(key.dy) / Steps),
                            radius, radius);
        }
        if (keptDots.bytes + picture.sizeInBytes() > Budget) {
            keptDots.pictures.clear();
            keptDots.bytes = 0;
        }
        keptDots.bytes += picture.sizeInBytes();
        found = keptDots.pictures.insert(key, picture);
    }
    // Placed in the device's own pixels; the clip set before stays where it was.
    painter.save();
    painter.setWorldTransform(QTransform());
    painter.drawImage(QPoint(int(wholeX - reach), int(wholeY - reach)), *found);
    painter.restore();
}
