// The program's one open serial port and its reader thread.
#pragma once

#include "core/FrameDecoder.h"
#include "core/LinkCounters.h"
#include "serial/LineSettings.h"
#include "serial/PublishedCounters.h"
#include "serial/RawSink.h"

#include <QString>

#include <functional>
#include <memory>

class PortReader;
class PortWatcher;

class PortUnit {
public:
    // The reader decodes into this target; its status sink is called on the reader thread.
    explicit PortUnit(DecodeTarget target);
    ~PortUnit();  // closes the port
    PortUnit(const PortUnit&) = delete;
    PortUnit& operator=(const PortUnit&) = delete;

    // Opens the port with the sensor box's line settings and starts the reader; false when the
    // port is absent, busy or refused. Called on the UI thread while not Connected.
    bool OpenPort(const QString& name);

    // Stops the reader and closes the port; returns once the reader thread has ended.
    void ClosePort();

    // True from a successful OpenPort until ClosePort begins.
    bool Connected() const { return m_connected; }
    // The name the open port was opened by; empty while not Connected.
    const QString& portName() const { return m_name; }

    // The line settings the open port reports after they were applied (modem lines as the
    // port reads them back); default values when no port is open.
    LineSettings appliedSettings() const;

    // How the link has done since the last OpenPort: bytes, frames, lost and found steps. Read
    // on the UI thread while the reader runs, without holding it up; zero before any open.
    LinkCounters linkCounters() const { return m_counters.load(); }

    // Every byte the reader receives goes to sink as well. Set on the UI thread while no port
    // is open; it stays for every later open.
    void setRawSink(RawSink sink) { m_rawSink = std::move(sink); }

    // When on, a port whose device vanishes is looked for about once a second and opened again
    // with the same settings when it is back and free; Connected stays true meanwhile, and
    // ClosePort ends the search. UI thread; the program turns it on, bare port tests do not.
    void setReconnecting(bool on);
    // True while the open port's device is gone and being looked for.
    bool searching() const;
    // A port that did not open (absent, held, refused) is looked for from now on as a lost one
    // is, and opened when it can be; opened is then called. Connected stays false until then;
    // OpenPort and ClosePort end the wait. Needs reconnecting on.
    void awaitPort(const QString& name);
    bool awaiting() const;
    // The port awaited, or else the one open; empty when neither.
    QString wantedName() const;
    void setOpenedLater(std::function<void()> opened) { m_openedLater = std::move(opened); }
    PortWatcher* watcher() const { return m_watcher.get(); }

private:
    // Opens the same port again after its device came back, keeping Connected.
    bool reopen(const QString& name);
    bool deviceLost() const;

    // Set at construction; the reader thread decodes into it (its parts lock themselves).
    DecodeTarget m_target;
    // The reader thread publishes into it; the UI thread zeroes it at OpenPort and loads it.
    // Declared before the reader, so it outlives it.
    PublishedCounters m_counters;
    // Set on the UI thread while no reader runs; each reader thread calls it.
    RawSink m_rawSink;
    // Created and used on the UI thread; it drives reopen() from its timer.
    std::unique_ptr<PortWatcher> m_watcher;
    // Created, stopped and destroyed on the UI thread; the reader runs inside it.
    std::unique_ptr<PortReader> m_reader;
    // UI thread: called when an awaited port has opened.
    std::function<void()> m_openedLater;
    // Written and read on the UI thread only.
    bool m_connected = false;
    QString m_name;
};
