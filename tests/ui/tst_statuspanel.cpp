// The status panel paints what a plain label with the same settings paints, under the program's
// style, also when a caption replaces another one in place.
#include "ui/forms/Startup.h"
#include "ui/look/Fonts.h"
#include "ui/widgets/StatusPanel.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QScreen>
#include <QTest>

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
        QTRY_COMPARE(panel.shown(), plain.shown());
        QVERIFY(panel.shown() != PanelWindow(new QLabel(QStringLiteral("other"))).shown());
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
