// The program's windows started with --port on a fresh pseudo-terminal, shown and connected to it:
// the start of the tests that feed the window through a real port.
#pragma once

#include "tests/common/ProgramWindows.h"
#include "tools/common/PseudoTerminal.h"

#include <QStringList>
#include <QTest>

#include <memory>

inline void openWindowOnPty(std::unique_ptr<PseudoTerminal>& pty,
                            std::unique_ptr<ProgramWindows>& windows, TForm1*& window)
{
    pty = std::make_unique<PseudoTerminal>();
    windows =
        std::make_unique<ProgramWindows>(QStringList(), QString::fromStdString(pty->slavePath()));
    window = windows->window();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QVERIFY(window->port().Connected());
}
