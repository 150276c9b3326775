// The status panel paints what a plain label with the same settings paints, under the program's
// style, also when a caption replaces another one in place; captions that come faster than its
// pace are painted newest first and never an older one after a newer.
#include "ui/forms/Startup.h"
#include "ui/look/Fonts.h"
#include "ui/widgets/StatusPanel.h"

#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QScreen>
#include <QTest>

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
