// View > "Bench view": the bench window, made when first opened, fed from the port (or the
// capture shown), the status line and every reading of the table the tick hands round.
#pragma once

#include "core/AdvanceTable.h"

#include <QString>

#include <functional>
#include <memory>

class BenchWindow;
class CaptureView;
class PortUnit;
class QWidget;
class ReferenceCommands;

class BenchViewCommand {
public:
    // status gives the status line as the panel shows it now.
    BenchViewCommand(QWidget* mainWindow, PortUnit& port, const CaptureView& capture,
                     const ReferenceCommands& reference, std::function<QString()> status);
    ~BenchViewCommand();

    // View > Bench view: shows the window, or raises it when it is open.
    void open();
    // One reading of the table, shown when the window is open.
    void show(const TableReading& reading);
    // The main window is closing.
    void close();

    // Null until first opened.
    BenchWindow* window() const { return m_window.get(); }

private:
    QWidget* m_mainWindow;
    PortUnit& m_port;
    const CaptureView& m_capture;
    const ReferenceCommands& m_reference;
    std::function<QString()> m_status;
    std::unique_ptr<BenchWindow> m_window;
};
