// Finds a port again after its device vanished (a loose plug, an adapter that reset): about once
// a second it looks for the same port name and, when the device is back and free, has it opened
// again. Where the system reports the adapter's serial number, only the same adapter is taken,
// so another one that got the same name is not read as if it were the sensor box. A
// pseudo-terminal opened by its own path (/dev/pts/3) is never opened again: it cannot come
// back, and the system hands its number to the next program that asks for a terminal.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

class PortWatcher : public QObject {
public:
    // Whether the open port's device has vanished.
    using Lost = std::function<bool()>;
    // Opens the named port again with its settings; true when it is open. A port that another
    // program holds fails to open, so it is never taken from that program.
    using Reopen = std::function<bool(const QString& name)>;
    // The serial number the system reports for the adapter behind a port name; empty when it
    // reports none.
    using AdapterSerial = std::function<QString(const QString& name)>;

    static constexpr int LookIntervalMs = 1000;
    static constexpr int AdapterDelayMs = 250;

    // Everything runs on the thread that creates the watcher (the UI thread), on its timer.
    PortWatcher(Lost lost, Reopen reopen);

    // A port has just been opened: from now on it is watched, and its adapter is remembered.
    // Asking the system for the adapter walks every serial device it knows and, the first
    // time, loads its device library (bench/README.md has the cost), which would hold up the
    // window that opened the port, so it is asked a moment later (AdapterDelayMs), or at once by
    // whatever needs the adapter sooner. A device gone before then is taken back by its name.
    void watch(const QString& name);
    // The port was closed on purpose: nothing is watched or looked for any more.
    void forget();

    // True while the device is gone and being looked for.
    bool searching() const { return m_searching; }
    const QString& name() const { return m_name; }
    const QString& adapterSerial();

    // Tests name the adapters themselves; by default the system is asked.
    void setAdapterSerialLookup(AdapterSerial lookup) { m_adapterSerial = std::move(lookup); }
    static QString systemAdapterSerial(const QString& name);
    // A pseudo-terminal named by its own device path, not through a link.
    static bool isPseudoTerminalPath(const QString& path);

    // One look, as the timer takes it.
    void look();

private:
    bool deviceIsThere() const;
    void learnAdapter();

    Lost m_lost;
    Reopen m_reopen;
    AdapterSerial m_adapterSerial;
    QTimer m_timer;
    QString m_name;
    QString m_serial;
    bool m_adapterKnown = true;  // false from watch() until the adapter has been asked for
    bool m_searching = false;
    // The port is a pseudo-terminal's own path rather than a link to one: once lost, gone.
    bool m_pseudoTerminalPath = false;
};
