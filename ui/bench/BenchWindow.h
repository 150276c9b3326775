// View > "Bench view": a window of its own that a mechanic reads from a couple of metres: the
// speed and the advance in digits that fill it, the link lamp, where the engine is on the
// advance curve, and the last 30 seconds; buttons for a new run and a recording. It scales with
// its size, goes full screen (F11, Esc back), and has a light and a dark look that follows the
// desktop until toggled (Ctrl+D).
#pragma once

#include "core/AdvanceTable.h"
#include "core/BenchModel.h"
#include "core/ReferenceCurve.h"
#include "ui/bench/BenchActions.h"
#include "ui/bench/BenchLook.h"

#include <QElapsedTimer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

class BenchButtons;
class BenchCurve;
class BenchDigits;
class BenchLampBar;
class BenchStrip;
class DesktopScheme;
class QTimer;

constexpr const char* BenchViewCaption = "Torvidane bench view";
constexpr int BenchRefreshMs = 100;
// The strip moves on at most this often: a pixel or two of its 30 seconds per refresh is not
// worth redrawing both its antialiased series ten times a second.
constexpr double BenchStripRefreshSeconds = 0.5;

class CaptureTrace;

// Where the view takes what it shows from, on each refresh.
struct BenchFeed {
    std::function<LinkInput()> link;
    // The figures the window shows now: the newest live frame's, or the capture's last.
    std::function<std::optional<FrameFigures>()> figures;
    // Seconds on a steady clock; the view's own, from when it was made, when not given.
    std::function<double()> clock;
    // The live history measured so far, on that clock: taken each time the view is shown.
    std::function<std::deque<HistoryPoint>()> history;
    // The capture shown, if any (null otherwise): its frames go on the strip.
    std::function<const CaptureTrace*()> capture;
};

class BenchWindow : public QWidget {
    Q_OBJECT
public:
    explicit BenchWindow(BenchFeed feed, QWidget* parent = nullptr);
    ~BenchWindow() override;

    // The tick's table reading, with the reference (null when none) and the tolerance. A
    // reading of a table cleared since the last one starts the figures and the strip afresh.
    void showReading(const TableReading& reading, const ReferenceCurve* reference,
                     double tolerance);
    // Forgets the figures and the history: a new measurement, a capture opened.
    void clear();
    // Carries the main window's actions: their keys work here, and the run and recording
    // buttons trigger them. One taken from here leaves the view in front once it has run,
    // whatever dialog it showed over the main window meanwhile.
    void setActions(const BenchActions& actions);

    // Shows the view whole on the screen of near (or the primary one) and raises it.
    void open(const QWidget* near);
    void toggleFullScreen();
    void setDark(bool dark);
    bool dark() const { return m_look.isDark; }

    // One look at the feed; the view's timer does this every BenchRefreshMs while it is shown.
    // The strip is given the history on the first refresh it is shown for, after a clear, and
    // then once BenchStripRefreshSeconds have passed since it was last given it.
    void refresh();

    BenchModel& model() { return m_model; }
    BenchDigits* digits() const { return m_digits; }
    BenchLampBar* lampBar() const { return m_lampBar; }
    BenchButtons* buttons() const { return m_buttons; }
    BenchCurve* curve() const { return m_curve; }
    BenchStrip* strip() const { return m_strip; }

protected:
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyLook();
    double now() const;

    BenchFeed m_feed;
    BenchModel m_model;
    BenchLook m_look = BenchLook::light();
    // Set once the user toggles the look: the desktop's scheme is no longer followed.
    bool m_lookChosen = false;
    // Set while an action taken from this view runs: it is brought to the front again after.
    bool m_frontAfter = false;
    std::shared_ptr<const TableReading> m_reading;
    std::optional<std::uint64_t> m_clears;  // of the last reading shown
    QElapsedTimer m_clock;
    // The clock's seconds when the strip was last given the history; none since it was hidden
    // or the history cleared.
    std::optional<double> m_stripAt;
    QTimer* m_timer;
    DesktopScheme* m_scheme;
    BenchLampBar* m_lampBar;
    BenchDigits* m_digits;
    BenchCurve* m_curve;
    BenchStrip* m_strip;
    BenchButtons* m_buttons;
};
