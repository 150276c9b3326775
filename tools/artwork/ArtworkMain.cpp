// Draws the program's artwork with QPainter: the icon in four sizes and the LOGO picture.
//   torvidane-artwork OUTPUT_DIR           writes icon16.png, icon32.png, icon48.png,
//                                          icon256.png and logo.png, and each icon's pixels
//                                          as the program holds them (icon<SIZE>.argb)
//   torvidane-artwork OUTPUT_DIR SIZE...   writes only the icon in those sizes (icon<SIZE>.png),
//                                          e.g. for the desktop's icon theme
#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QList>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRadialGradient>

#include <cmath>
#include <cstdio>
#include <initializer_list>

namespace {

const QColor Red(214, 22, 28);
const QColor DarkRed(140, 10, 16);
const QColor Suit(28, 70, 190);
const QColor SuitDark(16, 38, 112);
const QColor Helmet(30, 30, 38);
const QColor Tyre(24, 24, 26);
const QColor Metal(170, 174, 182);

QPolygonF polygon(std::initializer_list<QPointF> points)
{
    return QPolygonF(points);
}

void fill(QPainter& p, const QPolygonF& shape, const QColor& colour)
{
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPolygon(shape);
}

// The icon on a 256-pixel canvas: the bike comes at the viewer from the front left, the rider
// tucked in behind the screen, the headlamp flaring.
void drawIcon(QPainter& p)
{
    // Rear tyre, seen past the flank on the right.
    p.setPen(Qt::NoPen);
    p.setBrush(Tyre);
    p.drawEllipse(QRectF(176, 150, 50, 84));
    // Tail and flank: the body runs back to the right, darker away from the light.
    fill(p, polygon({{120, 112}, {236, 86}, {244, 104}, {214, 168}, {140, 188}}), DarkRed);
    // Rider: the leg along the flank, the back over the tank, the arm down to the bar.
    fill(p, polygon({{150, 118}, {214, 112}, {226, 150}, {200, 172}, {186, 140}, {156, 146}}),
         Suit);
    fill(p, polygon({{100, 84}, {150, 64}, {222, 80}, {214, 112}, {140, 124}}), Suit);
    fill(p, polygon({{150, 64}, {222, 80}, {214, 92}, {156, 78}}), QColor(70, 120, 230));
    fill(p, polygon({{96, 96}, {122, 90}, {110, 136}, {84, 140}}), SuitDark);
    p.setBrush(Helmet);
    p.drawEllipse(QRectF(80, 34, 66, 60));
    fill(p, polygon({{84, 60}, {134, 54}, {134, 72}, {88, 78}}), QColor(110, 120, 150));
    // Front tyre, narrow as seen nearly head on, and the fork legs.
    p.setBrush(Tyre);
    p.drawEllipse(QRectF(72, 154, 44, 96));
    p.setBrush(Metal);
    p.drawRect(QRectF(68, 150, 8, 52));
    p.drawRect(QRectF(112, 150, 8, 52));
    // Fairing: the red nose with its mudguard, the screen above it.
    fill(p,
         polygon({{44, 124}, {80, 98}, {130, 100}, {150, 124}, {140, 176}, {94, 190}, {54, 170}}),
         Red);
    fill(p, polygon({{130, 100}, {150, 124}, {140, 176}, {120, 182}}), QColor(176, 16, 22));
    fill(p, polygon({{76, 190}, {112, 186}, {106, 200}, {80, 202}}), Red);
    fill(p, polygon({{58, 118}, {84, 82}, {126, 84}, {130, 100}, {80, 104}}),
         QColor(160, 200, 230, 220));
    // Headlamp with its flash.
    const QPointF lamp(84, 140);
    QRadialGradient glow(lamp, 72);
    glow.setColorAt(0, QColor(255, 255, 235, 255));
    glow.setColorAt(0.3, QColor(255, 236, 110, 200));
    glow.setColorAt(1, QColor(255, 220, 80, 0));
    p.setBrush(glow);
    p.drawEllipse(lamp, 72, 72);
    QPainterPath rays;
    for (int i = 0; i < 8; ++i) {
        const double a = i * M_PI / 4 + M_PI / 8;
        const double r = i % 2 ? 38 : 64;
        rays.moveTo(lamp + QPointF(std::cos(a + 0.14) * 8, std::sin(a + 0.14) * 8));
        rays.lineTo(lamp + QPointF(std::cos(a) * r, std::sin(a) * r));
        rays.lineTo(lamp + QPointF(std::cos(a - 0.14) * 8, std::sin(a - 0.14) * 8));
    }
    p.setBrush(QColor(255, 252, 215));
    p.drawPath(rays);
    p.setBrush(Qt::white);
    p.drawEllipse(lamp, 14, 10);
}

void drawWheel(QPainter& p, QPointF centre)
{
    p.setPen(Qt::NoPen);
    p.setBrush(Tyre);
    p.drawEllipse(centre, 62, 62);
    p.setBrush(QColor(60, 60, 66));
    p.drawEllipse(centre, 47, 47);
    p.setPen(QPen(QColor(225, 30, 36), 6, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 5; ++i) {
        const double a = i * 2 * M_PI / 5 + 0.3;
        p.drawLine(centre, centre + QPointF(std::cos(a) * 44, std::sin(a) * 44));
    }
    p.setPen(QPen(Metal, 4));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(centre, 30, 30);
    p.setPen(Qt::NoPen);
    p.setBrush(Metal);
    p.drawEllipse(centre, 8, 8);
}

// The LOGO picture: the bike from its right side, nose to the right, on white.
void drawLogo(QPainter& p)
{
    p.fillRect(QRect(0, 0, 576, 324), Qt::white);
    const QPointF rear(150, 240);
    const QPointF front(436, 240);
    // Shadow on the ground.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(225, 225, 228));
    p.drawEllipse(QRectF(80, 290, 430, 18));
    // Swingarm, fork and exhaust behind the body.
    p.setPen(QPen(QColor(90, 92, 98), 14, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(rear, QPointF(268, 206));
    p.setPen(QPen(QColor(200, 160, 40), 12, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(front, QPointF(398, 118));
    p.setPen(QPen(Metal, 16, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(250, 226), QPointF(318, 236));
    drawWheel(p, rear);
    drawWheel(p, front);
    // Engine block and frame.
    fill(p, polygon({{262, 160}, {352, 158}, {366, 226}, {300, 240}, {262, 214}}),
         QColor(70, 72, 80));
    p.setPen(QPen(QColor(120, 124, 132), 10, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(268, 150), QPointF(392, 122));
    // Tail, seat and tank.
    fill(p, polygon({{120, 106}, {150, 100}, {262, 124}, {268, 154}, {196, 150}}), Qt::white);
    fill(p, polygon({{128, 108}, {152, 104}, {254, 128}, {252, 136}}), Red);
    p.setPen(QPen(QColor(60, 60, 64), 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawPolygon(polygon({{120, 106}, {150, 100}, {262, 124}, {268, 154}, {196, 150}}));
    fill(p, polygon({{196, 112}, {262, 118}, {268, 128}, {204, 124}}), QColor(28, 28, 30));
    fill(p, polygon({{262, 118}, {300, 92}, {360, 92}, {382, 124}, {330, 150}, {268, 150}}), Red);
    fill(p, polygon({{300, 92}, {360, 92}, {366, 100}, {306, 102}}), QColor(250, 90, 90));
    // Front fairing: white with a red flash, the screen above, the lamp at the nose.
    const QPolygonF fairing =
        polygon({{340, 150}, {390, 96}, {440, 98}, {496, 140}, {486, 160}, {430, 212}, {360, 222}});
    fill(p, fairing, Qt::white);
    fill(p, polygon({{360, 200}, {430, 150}, {490, 146}, {486, 160}, {430, 212}, {364, 220}}), Red);
    fill(p, polygon({{392, 150}, {440, 124}, {470, 128}, {430, 150}}), DarkRed);
    p.setPen(QPen(QColor(60, 60, 64), 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawPolygon(fairing);
    fill(p, polygon({{390, 96}, {416, 62}, {446, 70}, {440, 98}}), QColor(150, 190, 220, 200));
    fill(p, polygon({{474, 124}, {496, 140}, {488, 148}, {468, 134}}), QColor(255, 246, 190));
    // Front mudguard.
    fill(p, polygon({{400, 176}, {450, 168}, {476, 186}, {440, 184}}), Red);
    // A racing number plate on the tail.
    p.setPen(Qt::NoPen);
    p.setBrush(Red);
    p.drawEllipse(QRectF(150, 118, 34, 22));
}

bool save(const QImage& image, const QString& path)
{
    if (image.save(path, "PNG"))
        return true;
    std::fprintf(stderr, "torvidane-artwork: cannot write %s\n", qPrintable(path));
    return false;
}

// The icon's pixels as the window system is given them: the PNG read back, premultiplied as a
// pixmap made from it holds it and unpremultiplied again as the window's icon is sent, in the
// machine's own byte order, row after row without padding. The program maps them from its
// resources at start instead of decoding the PNG and converting each size twice.
bool saveHeldPixels(const QString& png, const QString& path)
{
    const QImage held = QImage(png)
                            .convertToFormat(QImage::Format_ARGB32_Premultiplied)
                            .convertToFormat(QImage::Format_ARGB32);
    QFile file(path);
    const auto bytes = static_cast<qint64>(held.sizeInBytes());
    if (!held.isNull() && held.bytesPerLine() == held.width() * 4 &&
        file.open(QIODevice::WriteOnly) &&
        file.write(reinterpret_cast<const char*>(held.constBits()), bytes) == bytes)
        return true;
    std::fprintf(stderr, "torvidane-artwork: cannot write %s\n", qPrintable(path));
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    // QPainter on images needs no display, but the GUI machinery must exist.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: torvidane-artwork OUTPUT_DIR [SIZE...]\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!QDir().mkpath(out.path()))
        return 1;

    QList<int> sizes{16, 32, 48, 256};
    if (argc > 2)
        sizes.clear();
    for (int i = 2; i < argc; ++i) {
        bool number = false;
        const int size = QByteArray(argv[i]).toInt(&number);
        if (!number || size < 8 || size > 1024) {
            std::fprintf(stderr, "torvidane-artwork: bad icon size '%s' (8 to 1024)\n", argv[i]);
            return 2;
        }
        sizes << size;
    }

    bool ok = true;
    for (const int size : sizes) {
        QImage icon(size, size, QImage::Format_ARGB32_Premultiplied);
        icon.fill(Qt::transparent);
        QPainter p(&icon);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(size / 256.0, size / 256.0);
        drawIcon(p);
        p.end();
        const QString png = out.filePath(QStringLiteral("icon%1.png").arg(size));
        ok = save(icon, png) && ok;
        if (argc == 2)
            ok = saveHeldPixels(png, out.filePath(QStringLiteral("icon%1.argb").arg(size))) && ok;
    }
    if (argc > 2)
        return ok ? 0 : 1;

    QImage logo(576, 324, QImage::Format_RGB32);
    QPainter p(&logo);
    p.setRenderHint(QPainter::Antialiasing);
    drawLogo(p);
    p.end();
    ok = save(logo, out.filePath(QStringLiteral("logo.png"))) && ok;
    return ok ? 0 : 1;
}
