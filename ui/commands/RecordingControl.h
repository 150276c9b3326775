// File > "Record raw stream..." and "Stop recording": the capture file the raw stream goes to,
// the menu item's check mark, the one key for both and the window title's recording mark, and
// the error box when writing fails.
#pragma once

#include "storage/CaptureWriter.h"
#include "storage/StorageNames.h"
#include "ui/widgets/FileDialog.h"
#include "ui/widgets/SaveDialog.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <span>

class QAction;
class QWidget;

constexpr const char* RecordingMark = " [REC]";
inline constexpr auto CaptureFilterText = filterText("Raw capture", CaptureExtension);
constexpr const char* CaptureFilter = CaptureFilterText.data();  // "Raw capture|*.bin"
// Record while not recording, Stop recording while recording.
constexpr const char* RecordKeys = "Ctrl+R";

class RecordingControl : public QObject {
public:
    // The window gets the title mark and owns the dialog; recordItem shows the check mark and
    // stopItem is enabled while recording. hasStream tells whether a port is open to record
    // from; reportError shows an error box on the UI thread.
    RecordingControl(QWidget* window, QAction* recordItem, QAction* stopItem,
                     std::function<bool()> hasStream,
                     std::function<void(const QString&)> reportError);

    // Reader thread: every byte the reader receives, before framing.
    void append(std::span<const std::uint8_t> bytes) { m_writer.append(bytes); }

    // File > Record raw stream...: asks for the file, forces ".bin" onto its name and records
    // to it from now on; a recording already running ends first. Cancel changes nothing.
    // Throws UserError when no port is open or the file cannot be created.
    void record();

    // Ends the recording, if one runs: Stop recording, New, the port closing, the window closing.
    void stop();

    // Tells whether the port's device has vanished (it is being looked for). While recording
    // this is asked a few times a second, and a vanished device ends the recording with a
    // message: the stream after a replug is another stream, never joined to this one unmarked.
    void setStreamLost(std::function<bool()> lost) { m_streamLost = std::move(lost); }

    bool recording() const { return m_writer.recording(); }
    // The file of the running or the last recording.
    const QString& path() const { return m_writer.path(); }
    SaveDialog& dialog() { return m_dialog; }

private:
    void writingFailed(unsigned recordingId, const QString& message);
    void lookForLostStream();
    void showState();

    QWidget* m_window;
    QAction* m_recordItem;
    QAction* m_stopItem;
    std::function<bool()> m_hasStream;
    std::function<void(const QString&)> m_reportError;
    std::function<bool()> m_streamLost;
    // Runs while recording, on the UI thread.
    QTimer m_lostCheck;
    SaveDialog m_dialog;
    // Counts the recordings started, so a failure reported late ends only its own. UI thread.
    unsigned m_recordingId = 0;
    // The reader thread appends to it; it outlives the reader (the window closes the port
    // before destroying this).
    CaptureWriter m_writer;
};
