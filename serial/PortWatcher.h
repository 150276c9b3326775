// Finds a port again after its device vanished (a loose plug, an adapter that reset): about once
// a second it looks for the same port name and, when the device is back and free, has it opened
// again. Where the system reports the adapter's serial number, only the same adapter is taken,
// so another one that got the same name is not read as if it were the sensor box; the same
// adapter back under another name (ttyUSB1, while something still held the old ttyUSB0) is
// followed there, by its serial number or by the /dev/serial/by-id link the system made for it.
// A port that was not there when it was wanted (the adapter plugged in after the start) is
// awaited the same way and opened when it comes. A pseudo-terminal opened by its own path
// (/dev/pts/3) is never opened again: it cannot come back, and the system hands its number to
// the next program that asks for a terminal.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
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
    // The serial ports the system has now, by name or path.
    using PortList = std::function<QStringList()>;

    static constexpr int LookIntervalMs = 1000;
    // A port awaited is looked for more often, so that it opens within a second of appearing.
    static constexpr int AwaitIntervalMs = 500;
    static constexpr int AdapterDelayMs = 250;

    // Everything runs on the thread that creates the watcher (the UI thread), on its timer.
    PortWatcher(Lost lost, Reopen reopen);

    // A port has just been opened: from now on it is watched, and its adapter is remembered.
    // Asking the system for the adapter walks every serial device it knows and, the first
    // time, loads its device library (perf/README.md has the cost), which would hold up the
    // window that opened the port, so it is asked a moment later (AdapterDelayMs), or at once by
    // whatever needs the adapter sooner. A device gone before then is taken back by its name.
    void watch(const QString& name);
    // A port that could not be opened (absent, held, refused) is looked for until it opens;
    // reopen is then asked to open it, as after a loss.
    void await(const QString& name);
    // The port was closed on purpose: nothing is watched or looked for any more.
    void forget();

    // True while the device is gone and being looked for.
    bool searching() const { return m_searching; }
    // True while a port that never opened is looked for.
    bool awaiting() const { return m_awaiting; }
    const QString& name() const { return m_name; }
    const QString& adapterSerial();

    // Tests name the adapters themselves; by default the system is asked.
    void setAdapterSerialLookup(AdapterSerial lookup) { m_adapterSerial = std::move(lookup); }
    void setPortListLookup(PortList lookup) { m_portList = std::move(lookup); }
    // Where the system keeps its links by adapter (/dev/serial/by-id).
    void setByIdFolder(const QString& folder) { m_byIdFolder = folder; }
    // The adapter's serial number as udev tells it through Qt, else as the kernel's device
    // tree has it (under sysRoot, /sys by default); empty where neither tells one.
    static QString systemAdapterSerial(const QString& name);
    static QString sysfsAdapterSerial(const QString& name,
                                      const QString& sysRoot = QStringLiteral("/sys"));
    static QStringList systemPortList();
    // A pseudo-terminal named by its own device path, not through a link.
    static bool isPseudoTerminalPath(const QString& path);

    // One look, as the timer takes it.
    void look();

private:
    bool deviceIsThere(const QString& name) const;
    void learnAdapter();
    // Where the adapter is now: its own name, its by-id link's target, or another name with its
    // serial number; empty while it is not back.
    QString findAdapter() const;

    Lost m_lost;
    Reopen m_reopen;
    AdapterSerial m_adapterSerial;
    PortList m_portList;
    QString m_byIdFolder = QStringLiteral("/dev/serial/by-id");
    QTimer m_timer;
    QString m_name;
    QString m_serial;
    QString m_byIdLink;          // the system's link to the adapter, when it made one
    bool m_adapterKnown = true;  // false from watch() until the adapter has been asked for
    bool m_searching = false;
    bool m_awaiting = false;
    // The port is a pseudo-terminal's own path rather than a link to one: once lost, gone.
    bool m_pseudoTerminalPath = false;
};
