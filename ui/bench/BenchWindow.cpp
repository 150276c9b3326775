#include "ui/bench/BenchWindow.h"

#include "core/CaptureTrace.h"
#include "ui/bench/BenchButtons.h"
#include "ui/bench/BenchCurve.h"
#include "ui/bench/BenchDigits.h"
#include "ui/bench/BenchLampBar.h"
#include "ui/bench/BenchStrip.h"
#include "ui/bench/DesktopScheme.h"
#include "ui/widgets/ScreenFit.h"

#include <QAction>
#include <QKeyEvent>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Shares of the height: the lamp bar, the figures, the curve, the strip; the buttons below
// take what they need.
constexpr int LampStretch = 10;
constexpr int DigitsStretch = 36;
constexpr int CurveStretch = 37;
constexpr int StripStretch = 17;
// The size the view opens at, where the screen has room for it.
constexpr QSize OpeningSize{1280, 800};
constexpr QSize SmallestSize{480, 320};
// The buttons' row: this share of the height, never less than its buttons need.
constexpr int ButtonsPercent = 7;

}  // namespace

BenchWindow::BenchWindow(BenchFeed feed, QWidget* parent)
    : QWidget(parent, Qt::Window),
      m_feed(std::move(feed)),
      m_reading(std::make_shared<TableReading>()),
      m_timer(new QTimer(this)),
      m_scheme(new DesktopScheme(this)),
      m_lampBar(new BenchLampBar(this)),
      m_digits(new BenchDigits(this)),
      m_curve(new BenchCurve(this)),
      m_strip(new BenchStrip(this)),
      m_buttons(new BenchButtons(this))
{
    setObjectName(QStringLiteral("BenchView"));
    setWindowTitle(QString::fromLatin1(BenchViewCaption));
    setMinimumSize(SmallestSize);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_lampBar, LampStretch);
    layout->addWidget(m_digits, DigitsStretch);
    layout->addWidget(m_curve, CurveStretch);
    layout->addWidget(m_strip, StripStretch);
    layout->addWidget(m_buttons);

    m_clock.start();
    m_curve->setPaced(true);
    m_timer->setInterval(BenchRefreshMs);
    connect(m_timer, &QTimer::timeout, this, &BenchWindow::refresh);
    connect(m_buttons->lookButton(), &QToolButton::clicked, this, [this] {
        m_lookChosen = true;
        setDark(!dark());
    });
    connect(m_buttons->fullScreenButton(), &QToolButton::clicked, this,
            &BenchWindow::toggleFullScreen);
    auto* lookKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_D), this);
    connect(lookKey, &QShortcut::activated, this, [this] {
        m_lookChosen = true;
        setDark(!dark());
    });
    connect(m_scheme, &DesktopScheme::changed, this, [this](bool darkScheme) {
        if (!m_lookChosen)
            setDark(darkScheme);
    });
    applyLook();
}

BenchWindow::~BenchWindow() = default;

void BenchWindow::showReading(const TableReading& reading, const ReferenceCurve* reference,
                              double tolerance)
{
    // A table cleared since (File > New, a capture opened) is a new measurement: the figures
    // and the strip of the last one go.
    const bool cleared = m_clears && *m_clears != reading.clears;
    if (cleared) {
        m_model.clear();
        m_stripAt.reset();
    }
    m_clears = reading.clears;
    m_reading = std::make_shared<const TableReading>(reading);
    m_curve->setReading(m_reading, reference, tolerance);
    // What replaced the measurement (a capture, a new run) shows without waiting for a refresh.
    if (cleared && isVisible())
        refresh();
}

void BenchWindow::clear()
{
    m_model.clear();
    m_stripAt.reset();
    m_reading = std::make_shared<const TableReading>();
    m_curve->setReading(m_reading, nullptr, 0);
    // Shows the emptied figures now rather than at the next tick, which does not come while the
    // window is hidden.
    refresh();
}

void BenchWindow::setActions(const BenchActions& actions)
{
    addActions(actions.all());
    m_buttons->setActions(actions);
    for (QAction* action : actions.all()) {
        action->installEventFilter(this);
        // Connected after the main window's handler, so this runs once the action has run:
        // a dialog it opened was the main window's, which it left in front.
        connect(action, &QAction::triggered, this, [this] {
            if (!std::exchange(m_frontAfter, false) || !isVisible())
                return;
            raise();
            activateWindow();
        });
    }
    for (QToolButton* button : {m_buttons->newRunButton(), m_buttons->recordButton()})
        connect(button, &QToolButton::pressed, this, [this] { m_frontAfter = true; });
}

bool BenchWindow::eventFilter(QObject* watched, QEvent* event)
{
    // A key of the view's: the shortcut reaches the action while the view is the active window.
    if (event->type() == QEvent::Shortcut && isActiveWindow())
        m_frontAfter = true;
    return QWidget::eventFilter(watched, event);
}

double BenchWindow::now() const
{
    return m_feed.clock ? m_feed.clock() : double(m_clock.elapsed()) / 1000.0;
}

void BenchWindow::refresh()
{
    const double now = this->now();
    LinkInput link = m_feed.link ? m_feed.link() : LinkInput{};
    link.seconds = now;
    m_model.sampleLink(link);
    m_model.offerFigures(m_feed.figures ? m_feed.figures() : std::nullopt, now);
    const LampView lamp = m_model.lamp();
    const bool lost = lamp.state == LampState::Lost;
    m_lampBar->setLamp(lamp);
    m_digits->setFigures(m_model.texts(), lost);
    m_curve->setMarker(lost ? std::nullopt : m_model.marker(),
                       lost ? std::vector<HistoryPoint>{} : m_model.trail());
    m_curve->flushUpdates();
    if (isVisible() && (!m_stripAt || now - *m_stripAt >= BenchStripRefreshSeconds)) {
        const CaptureTrace* capture =
            link.captureShown && m_feed.capture ? m_feed.capture() : nullptr;
        if (capture)
            m_strip->setFrames(capture->points(), capture->frames());
        else
            m_strip->setHistory(m_model.history(), now);
        m_stripAt = now;
    }
}

void BenchWindow::open(const QWidget* near)
{
    // Only a hidden window is sized and placed; one already open keeps the place the user gave it
    // and is just raised.
    if (!isVisible()) {
        if (near && near->screen())
            setScreen(near->screen());
        const QRect available = availableAreaOf(near ? *near : *this);
        if (!available.isEmpty()) {
            // On an available area of 1024 x 768, nine tenths is 922 x 691, which caps the opening
            // size; on 1920 x 1040 the full 1280 x 800 stands.
            const QSize size = fittedClientSize(
                OpeningSize.boundedTo(available.size() * 9 / 10).expandedTo(SmallestSize),
                AssumedFrame, available);
            resize(size);
            move(centredIn(size.grownBy(AssumedFrame), available));
        }
        // Fills the figures before the window appears. The strip is passed over here, as the
        // window is not visible yet, and gets its history at the first timer tick.
        refresh();
    }
    show();
    raise();
    activateWindow();
}

void BenchWindow::toggleFullScreen()
{
    if (isFullScreen())
        showNormal();
    else
        showFullScreen();
}

void BenchWindow::setDark(bool darkLook)
{
    if (darkLook == m_look.isDark)
        return;
    m_look = BenchLook::of(darkLook);
    applyLook();
}

void BenchWindow::applyLook()
{
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, m_look.background);
    palette.setColor(QPalette::WindowText, m_look.text);
    setPalette(palette);
    setAutoFillBackground(true);
    m_lampBar->setLook(m_look);
    m_digits->setLook(m_look);
    m_curve->setLook(m_look);
    m_strip->setLook(m_look);
    m_buttons->setLook(m_look);
}

void BenchWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F11 && event->modifiers() == Qt::NoModifier) {
        toggleFullScreen();
        return;
    }
    // Outside full screen, Esc goes on to the base class.
    if (event->key() == Qt::Key_Escape && isFullScreen()) {
        showNormal();
        return;
    }
    QWidget::keyPressEvent(event);
}

void BenchWindow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange)
        m_buttons->setFullScreen(isFullScreen());
}

void BenchWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The strip opens on the last seconds already measured, the trail with it.
    if (m_feed.history)
        m_model.seedHistory(m_feed.history());
    m_scheme->ask();
    // Never more often than the screen shows pictures.
    const double hertz = screen() ? screen()->refreshRate() : 0;
    m_timer->start(hertz > 0 ? std::max(BenchRefreshMs, int(std::ceil(1000 / hertz)))
                             : BenchRefreshMs);
    keepOnScreen(*this);
}

void BenchWindow::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_timer->stop();
    m_stripAt.reset();
}

void BenchWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_buttons->setFixedHeight(
        std::max(m_buttons->minimumSizeHint().height(), height() * ButtonsPercent / 100));
}
