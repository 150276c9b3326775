// View > "Bench view": the bench window, made when first opened, fed from the port (or the
// capture shown), the figures of every frame the panel shows, and every reading of the table
// the tick hands round. It keeps the last seconds of the live figures while the window is
// closed, so that the window opens on them.
#pragma once

#include "core/AdvanceTable.h"
#include "core/BenchModel.h"
#include "core/FrameFigures.h"
#include "ui/bench/BenchActions.h"

#include <QElapsedTimer>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

class BenchWindow;
class CaptureView;
class PortUnit;
class QWidget;
class ReferenceCommands;

class BenchViewCommand {
public:
    // table is the one the reader files into, missedTicks the tick's watchdog count.
    BenchViewCommand(QWidget* mainWindow, PortUnit& port, const CaptureView& capture,
                     const ReferenceCommands& reference, const AdvanceTable& table,
                     const std::atomic<std::int32_t>& missedTicks);
    ~BenchViewCommand();

    // The main window's actions the bench window carries too, keys included.
    void shareActions(const BenchActions& actions) { m_actions = actions; }

    // View > Bench view: shows the window, or raises it when it is open.
    void open();
    // One reading of the table, shown when the window is open.
    void show(const TableReading& reading);
    // The figures of the live frame whose status line the panel shows now.
    void showFrame(const FrameFigures& figures);
    // A new measurement (File > New, a capture opened, a port opened): the figures and the
    // history of the last one go.
    void clear();
    // The main window is closing.
    void close();

    // Null until first opened.
    BenchWindow* window() const { return m_window.get(); }

private:
    double seconds() const { return double(m_clock.elapsed()) / 1000.0; }

    QWidget* m_mainWindow;
    PortUnit& m_port;
    const CaptureView& m_capture;
    const ReferenceCommands& m_reference;
    const AdvanceTable& m_table;
    const std::atomic<std::int32_t>& m_missedTicks;
    BenchActions m_actions;
    QElapsedTimer m_clock;
    std::optional<FrameFigures> m_figures;
    FigureHistory m_history;
    std::unique_ptr<BenchWindow> m_window;
};
