/*
 * Creates the bench window on first opening and feeds it through callbacks that choose between the
 * port and the capture each time they are called. Live figures and their history collect here even
 * with no window, while table readings are passed on only to a visible one. History and feed share
 * the clock started in the constructor.
 */
#include "ui/commands/BenchViewCommand.h"

#include "serial/PortUnit.h"
#include "storage/SystemPath.h"
#include "ui/bench/BenchCurve.h"
#include "ui/bench/BenchWindow.h"
#include "ui/commands/CaptureView.h"
#include "ui/commands/ReferenceCommands.h"

BenchViewCommand::BenchViewCommand(QWidget* mainWindow, PortUnit& port, const CaptureView& capture,
                                   const ReferenceCommands& reference, const AdvanceTable& table,
                                   const std::atomic<std::int32_t>& missedTicks)
    : m_mainWindow(mainWindow),
      m_port(port),
      m_capture(capture),
      m_reference(reference),
      m_table(table),
      m_missedTicks(missedTicks)
{
    m_clock.start();
}

// Defaulted here, where BenchWindow is complete: the header only declares it, and unique_ptr needs
// the whole type to delete it.
BenchViewCommand::~BenchViewCommand() = default;

void BenchViewCommand::open()
{
    if (!m_window) {
        BenchFeed feed;
        feed.link = [this] {
            LinkInput input;
            input.missedTicks = m_missedTicks.load();
            input.captureShown = m_capture.shown();
            if (input.captureShown) {
                input.counters = m_capture.counters();
                input.source = readableFileName(m_capture.path()).toStdString();
            } else {
                input.counters = m_port.linkCounters();
                if (m_port.Connected())
                    input.source = m_port.portName().toStdString();
            }
            return input;
        };
        feed.figures = [this] { return m_capture.shown() ? m_capture.trace().last() : m_figures; };
        feed.clock = [this] { return seconds(); };
        feed.history = [this] { return m_history.points(seconds()); };
        feed.capture = [this] { return m_capture.shown() ? &m_capture.trace() : nullptr; };
        m_window = std::make_unique<BenchWindow>(std::move(feed));
        m_window->setActions(m_actions);
    }
    // show() skips a hidden window, so its reading, curve extras and tolerance may be old; they
    // are renewed before it appears. A visible one already gets each reading passed to show().
    if (!m_window->isVisible()) {
        m_window->curve()->setExtras(m_reference.plotExtras());
        m_window->showReading(m_table.readAll(), m_reference.curve(), m_reference.tolerance());
    }
    m_window->open(m_mainWindow);
}

void BenchViewCommand::show(const TableReading& reading)
{
    if (m_window && m_window->isVisible()) {
        m_window->curve()->setExtras(m_reference.plotExtras());
        m_window->showReading(reading, m_reference.curve(), m_reference.tolerance());
    }
}

void BenchViewCommand::showFrame(const FrameFigures& figures)
{
    m_figures = figures;
    m_history.add(seconds(), figures);
}

void BenchViewCommand::clear()
{
    // Only what is kept here goes; an open window starts afresh when a reading of the cleared
    // table reaches it.
    m_figures.reset();
    m_history.clear();
}

void BenchViewCommand::close()
{
    if (m_window)
        m_window->close();
}
