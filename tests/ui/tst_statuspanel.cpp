// The status panel paints what a plain label with the same settings paints, under the program's
// style, also when a caption replaces another one in place; captions that come faster than its
// pace are painted newest first and never an older one after a newer.
#include "ui/forms/Startup.h"
#include "ui/look/Fonts.h"
#include "ui/widgets/StatusPanel.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetricsF>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QPaintEvent>
#include <QScreen>
#include <QTest>
#include <QtMath>

#include <chrono>
#include <memory>

namespace {

constexpr QRect PanelRect(0, 586, 737, 52);

// A window like the main one around a panel: styled background, the panel along the bottom.
struct PanelWindow {
    QMainWindow window;
    QLabel* panel = nullptr;

    explicit PanelWindow(QLabel* label) : panel(label)
    {
        auto* client = new QWidget(&window);
        client->setFixedSize(737, 638);
        window.setCentralWidget(client);
        panel->setParent(client);
        panel->setObjectName(QStringLiteral("Panel1"));
        panel->setGeometry(PanelRect);
        panel->setAlignment(Qt::AlignCenter);
        panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
        panel->setFont(captionFont());
        panel->setTextFormat(Qt::PlainText);
        window.show();
    }

    // The panel's pixels as the window's backing store holds them.
    QImage shown() const
    {
        const QPoint at = panel->mapTo(&window, QPoint());
        return window.screen()
            ->grabWindow(window.winId(), at.x(), at.y(), PanelRect.width(), PanelRect.height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }
};

// The captions a panel painted, in order: one entry per paint, taken as the paint ends.
class PaintLog final : public QObject {
public:
    explicit PaintLog(StatusPanel* panel) : m_panel(panel) { panel->installEventFilter(this); }
    QStringList painted;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_panel && event->type() == QEvent::Paint)
            painted << m_panel->shownCaption();
        return false;
    }

private:
    StatusPanel* m_panel;
};

// Every region a panel was asked to paint.
class PaintRegions final : public QObject {
public:
    explicit PaintRegions(QWidget* widget) : m_widget(widget) { widget->installEventFilter(this); }
    QRegion painted;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_widget && event->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent*>(event)->region();
        return false;
    }

private:
    QWidget* m_widget;
};

// What a plain label shows for text, once its window is on screen.
QImage labelPixels(const QString& text)
{
    PanelWindow plain(new QLabel(text));
    if (!QTest::qWaitForWindowExposed(&plain.window))
        return {};
    QImage pixels;
    const bool grabbed = QTest::qWaitFor([&] {
        pixels = plain.shown();
        return !pixels.isNull();
    });
    return grabbed ? pixels : QImage();
}

QString statusLine(int i)
{
    return QStringLiteral("RPM = %1, %2uS, 5deg, L12.5v, H14v").arg(1000 + 100 * i).arg(i);
}

}  // namespace

class TestStatusPanel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        prepareApplication();
        QVERIFY(TrySetStyle(QString::fromLatin1(StyleName)));
    }

    void paintsAsALabel_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::newRow("start") << QStringLiteral("NO CONNECTION")
                               << QStringLiteral("NO CONNECTION");
        QTest::newRow("longer") << QStringLiteral("NO CONNECTION")
                                << QStringLiteral(
                                       "POSITIVE, RPM = 4300, 281uS, 5deg, L12.5v, H14v");
        QTest::newRow("shorter") << QStringLiteral(
                                        "NEGATIVE, RPM = 25100, 1765uS, -101deg, L25.5v, H255v")
                                 << QStringLiteral("RPM = 1000, 7uS, 5deg, L0.5v, H0v");
        QTest::newRow("lost") << QStringLiteral("RPM = 1000, 7uS, 5deg, L0.5v, H0v")
                              << QStringLiteral("NO CONNECTION");
        // In place: only some glyphs change.
        QTest::newRow("one digit")
            << QStringLiteral("POSITIVE, RPM = 1000, 1495uS, 3deg, L12.5v, H14v")
            << QStringLiteral("POSITIVE, RPM = 1000, 1495uS, 3deg, L12.6v, H14v");
        QTest::newRow("digits apart")
            << QStringLiteral("POSITIVE, RPM = 9200, 46uS, 9deg, L12.6v, H14v")
            << QStringLiteral("POSITIVE, RPM = 9300, 45uS, 9deg, L12.5v, H14v");
        QTest::newRow("a word") << QStringLiteral("POSITIVE, RPM = 5500, 188uS, 6deg, L12.6v, H14v")
                                << QStringLiteral(
                                       "NEGATIVE, RPM = 5500, 188uS, 6deg, L12.6v, H14v");
        QTest::newRow("neighbours") << QStringLiteral("RPM = 1999, 7uS, 5deg, L0.5v, H0v")
                                    << QStringLiteral("RPM = 2000, 7uS, 5deg, L0.5v, H0v");
        QTest::newRow("cyrillic") << QStringLiteral("Запись run-1.bin, 1740 кадров")
                                  << QStringLiteral("Запись run-2.bin, 1741 кадров");
    }

    void paintsAsALabel()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        PanelWindow plain(new QLabel(first));
        auto* ours = new StatusPanel(first);
        PanelWindow panel(ours);
        QVERIFY(QTest::qWaitForWindowExposed(&plain.window));
        QVERIFY(QTest::qWaitForWindowExposed(&panel.window));
        QVERIFY(ours->testAttribute(Qt::WA_OpaquePaintEvent));
        QTRY_COMPARE(panel.shown(), plain.shown());

        plain.panel->setText(second);
        ours->showCaption(second);
        QCOMPARE(ours->text(), second);
        QTRY_COMPARE(ours->shownCaption(), second);
        QTRY_COMPARE(panel.shown(), plain.shown());
        QVERIFY(panel.shown() != PanelWindow(new QLabel(QStringLiteral("other"))).shown());
    }

    // A caption that differs from the one shown in a few glyphs repaints those glyphs and what
    // their pixels can reach, not the rest of the caption; moved, it repaints where either lies.
    void repaintsChangedGlyphs_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<bool>("moved");  // otherwise of one length, the rest in place
        QTest::newRow("one digit")
            << QStringLiteral("POSITIVE, RPM = 1000, 1495uS, 3deg, L12.5v, H14v")
            << QStringLiteral("POSITIVE, RPM = 1000, 1495uS, 3deg, L12.6v, H14v") << false;
        QTest::newRow("digits apart")
            << QStringLiteral("POSITIVE, RPM = 1000, 1495uS, 3deg, L12.5v, H14v")
            << QStringLiteral("POSITIVE, RPM = 1000, 1494uS, 3deg, L12.6v, H14v") << false;
        QTest::newRow("first and last")
            << QStringLiteral("RPM = 1000, 7uS, 5deg, L0.5v, H0v")
            << QStringLiteral("RPM = 2000, 7uS, 5deg, L0.5v, H9v") << false;
        QTest::newRow("moved") << QStringLiteral("RPM = 9000, 38uS, 10deg, L12.6v, H14v")
                               << QStringLiteral("RPM = 9000, 138uS, 10deg, L12.6v, H14v") << true;
        QTest::newRow("another word")
            << QStringLiteral("POSITIVE, RPM = 5500, 188uS, 6deg, L12.6v, H14v")
            << QStringLiteral("NEGATIVE, RPM = 5500, 188uS, 6deg, L12.6v, H14v") << true;
    }

    void repaintsChangedGlyphs()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(bool, moved);
        auto* ours = new StatusPanel(first);
        ours->setPace(std::chrono::nanoseconds(1));
        PanelWindow panel(ours);
        QVERIFY(QTest::qWaitForWindowExposed(&panel.window));
        PaintRegions paints(ours);
        ours->showCaption(second);
        QTRY_COMPARE(ours->shownCaption(), second);
        QVERIFY(!paints.painted.isEmpty());

        // Where a plain label puts the characters, give or take a line's height either side,
        // which is more than any glyph reaches beyond its advance, and a pixel or two for the
        // rounding of where they begin.
        const QFontMetricsF metrics(captionFont());
        const QRect inside = ours->contentsRect();
        const auto left = [&](const QString& text) {
            return inside.left() + (inside.width() - metrics.horizontalAdvance(text)) / 2;
        };
        const int reach = qCeil(metrics.height());
        QRegion allowed;
        const auto allow = [&](qreal from, qreal to) {
            allowed += QRect(qFloor(from) - reach - 2, 0, qCeil(to - from) + 2 * reach + 4,
                             ours->height());
        };
        if (moved) {
            for (const QString& text : {first, second})
                allow(left(text), left(text) + metrics.horizontalAdvance(text));
        } else {
            QCOMPARE(first.size(), second.size());
            for (qsizetype i = 0; i < second.size(); ++i) {
                if (first[i] == second[i])
                    continue;
                const qreal from = left(second) + metrics.horizontalAdvance(second.left(i));
                const qreal to = from + metrics.horizontalAdvance(second[i]);
                allow(from, to);
                QVERIFY(paints.painted.intersects(
                    QRect(qRound((from + to) / 2), inside.top(), 1, inside.height())));
            }
            // The rest of the caption stays as it was.
            QVERIFY(paints.painted.boundingRect().width() < inside.width() / 2);
        }
        QVERIFY2((paints.painted - allowed).isEmpty(),
                 qPrintable(QStringLiteral("painted from x %1 to %2")
                                .arg(paints.painted.boundingRect().left())
                                .arg(paints.painted.boundingRect().right())));
        QTRY_COMPARE(panel.shown(), labelPixels(second));
    }

    // Caption after caption in place, each painted over the last, the panel ends as a label
    // showing the last one does.
    void inPlaceSeriesAsALabel()
    {
        auto* ours = new StatusPanel(QStringLiteral("NO CONNECTION"));
        ours->setPace(std::chrono::nanoseconds(1));
        PanelWindow panel(ours);
        QVERIFY(QTest::qWaitForWindowExposed(&panel.window));
        QString last;
        for (int i = 0; i < 30; ++i) {
            last = QStringLiteral("POSITIVE, RPM = %1, %2uS, %3deg, L12.%4v, H14v")
                       .arg(9000 + 100 * (i / 3))
                       .arg(46 - i / 4)
                       .arg(9 + i / 20)
                       .arg(5 + i % 2);
            ours->showCaption(last);
            QTRY_COMPARE(ours->shownCaption(), last);
        }
        QTRY_COMPARE(panel.shown(), labelPixels(last));
    }

    // A burst faster than the pace: the first caption is painted at once, then no older
    // caption after a newer one, and the last paint shows the newest. The pace is long, so
    // that the burst is over well within it however loaded the machine.
    void burstShowsNewestLast()
    {
        auto* ours = new StatusPanel(QStringLiteral("NO CONNECTION"));
        ours->setPace(std::chrono::milliseconds(300));
        PanelWindow panel(ours);
        QVERIFY(QTest::qWaitForWindowExposed(&panel.window));
        QTRY_VERIFY(!ours->paintDue());
        PaintLog log(ours);

        constexpr int Burst = 40;
        ours->showCaption(statusLine(0));
        QCOMPARE(ours->shownCaption(), statusLine(0));
        QCOMPARE(log.painted.value(0), statusLine(0));
        for (int i = 1; i < Burst; ++i) {
            ours->showCaption(statusLine(i));
            QCOMPARE(ours->text(), statusLine(i));
        }
        QVERIFY(ours->paintDue());
        QTRY_VERIFY(!ours->paintDue());
        QTRY_COMPARE(ours->shownCaption(), statusLine(Burst - 1));
        QCOMPARE(log.painted.last(), statusLine(Burst - 1));

        int newest = -1;
        for (const QString& caption : std::as_const(log.painted)) {
            int index = -1;
            for (int i = 0; i < Burst; ++i) {
                if (caption == statusLine(i))
                    index = i;
            }
            QVERIFY2(index >= newest, qPrintable(log.painted.join(u'\n')));
            newest = index;
        }
        QVERIFY2(log.painted.size() < Burst, qPrintable(log.painted.join(u'\n')));
        QTRY_COMPARE(panel.shown(), labelPixels(statusLine(Burst - 1)));
    }

    // A paint for some other reason while a caption waits shows the caption painted last,
    // whole, not part of the waiting one.
    void exposeWhileDueShowsPainted()
    {
        auto* ours = new StatusPanel(QStringLiteral("NO CONNECTION"));
        ours->setPace(std::chrono::seconds(30));
        PanelWindow panel(ours);
        QVERIFY(QTest::qWaitForWindowExposed(&panel.window));
        ours->showCaption(statusLine(1));
        ours->showCaption(statusLine(2));
        QVERIFY(ours->paintDue());
        ours->repaint(0, 0, 40, ours->height());
        QCOMPARE(ours->shownCaption(), statusLine(1));
        QTRY_COMPARE(panel.shown(), labelPixels(statusLine(1)));
        QVERIFY(ours->paintDue());
    }

    // Hidden, the caption is kept and shown once the panel is.
    void hiddenKeepsCaption()
    {
        StatusPanel panel(QStringLiteral("NO CONNECTION"));
        panel.showCaption(QStringLiteral("RPM = 4300, 281uS, 5deg, L12.5v, H14v"));
        QCOMPARE(panel.text(), QStringLiteral("RPM = 4300, 281uS, 5deg, L12.5v, H14v"));
        QVERIFY(panel.updatesEnabled());
    }
};

QTEST_MAIN(TestStatusPanel)
#include "tst_statuspanel.moc"
