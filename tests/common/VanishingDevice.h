// A serial device that can disappear for good and come back under the same path: a symbolic
// link in a temporary folder to a pseudo-terminal. A pseudo-terminal's own path cannot stand
// in for a vanished device: the kernel hands its number to the next pseudo-terminal at once,
// in this process or any other, so the "vanished" path may be live again.
#pragma once

#include "tools/common/PseudoTerminal.h"

#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <memory>

class VanishingDevice {
public:
    VanishingDevice() { comeBack(); }

    // The path a program opens, e.g. /tmp/xyz/ttyUSB0; it exists while the device is present.
    QString path() const { return m_dir.filePath(QStringLiteral("ttyUSB0")); }
    bool present() const { return m_pty != nullptr; }
    // The far end; only while present.
    PseudoTerminal& pty() { return *m_pty; }

    // The device goes: the path is removed first, then the far end is closed, so a program
    // holding it open sees its line end and nobody can open the path again.
    void vanish()
    {
        QFile::remove(path());
        m_pty.reset();
    }

    // A new device behind the same path (a fresh pseudo-terminal), as an adapter plugged in
    // again.
    void comeBack()
    {
        vanish();
        m_pty = std::make_unique<PseudoTerminal>();
        QFile::link(QString::fromStdString(m_pty->slavePath()), path());
    }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<PseudoTerminal> m_pty;
};
