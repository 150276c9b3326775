// File > "Open capture...": a raw capture decoded aside into a table of its own, with progress
// shown when that takes more than a moment, and what the window needs to know while it shows
// one (which file, at which sensor position, the panel's text).
#pragma once

#include "core/AdvanceTable.h"
#include "core/CaptureTrace.h"
#include "core/LinkCounters.h"
#include "storage/CaptureFile.h"
#include "ui/widgets/OpenDialog.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

constexpr const char* CapturePanelText = "CAPTURE %1: %2 frames";

struct DecodedCapture {
    std::unique_ptr<AdvanceTable> table;
    std::uint64_t frames = 0;
    LinkCounters counters;  // the framer's, over the whole file
    CaptureTrace trace;     // its last frame and its frames, for the bench view
};

// Runs work (a capture read block by block) with a progress box over owner, shown once it takes
// more than a moment; the progress it is handed says false once the user cancels or the program
// is asked to end. Returns what work returned.
bool withCaptureProgress(QWidget* owner, const QString& path,
                         const std::function<bool(const CaptureProgress&)>& work);

class CaptureView {
public:
    explicit CaptureView(QWidget* owner);

    // Runs the capture at path through the framing and the decoder at sensorPos into a fresh
    // table. Nothing when the user cancelled the progress box. Throws UserError when the file
    // cannot be read or holds no frame. Changes nothing of what is shown.
    std::optional<DecodedCapture> decode(const QString& path, std::uint8_t sensorPos);

    // The window now shows this capture, decoded at sensorPos.
    void show(const QString& path, const DecodedCapture& decoded, std::uint8_t sensorPos);
    // The window shows no capture any more (New, a port opened).
    void leave() { m_shown = false; }

    bool shown() const { return m_shown; }
    const QString& path() const { return m_path; }
    std::uint8_t sensorPos() const { return m_sensorPos; }
    std::uint64_t frames() const { return m_counters.framesDecoded; }
    const LinkCounters& counters() const { return m_counters; }
    // The capture shown (or last shown): its last frame's figures and its frames.
    const CaptureTrace& trace() const { return m_trace; }
    // "CAPTURE run.bin: 3421 frames".
    QString panelText() const;

    OpenDialog& dialog() { return m_dialog; }

private:
    QWidget* m_owner;
    OpenDialog m_dialog;
    bool m_shown = false;
    QString m_path;
    LinkCounters m_counters;
    CaptureTrace m_trace;
    std::uint8_t m_sensorPos = 0;
};
