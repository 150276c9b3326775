// The report of a capture written without a window: torvidane --open-capture FILE --report
// OUT.pdf, for scripts and for batch reports of many runs.
#pragma once

#include "ui/report/ReportPaper.h"

#include <QString>
#include <QStringList>

#include <optional>

class SettingsStore;

struct CaptureReportRequest {
    QString capture;
    QString output;                    // ".pdf" is forced onto it
    std::optional<int> sensorPos;      // the stored position when not given
    QString reference;                 // none when empty
    std::optional<ReportPaper> paper;  // the user's own when not given
    std::optional<QString> notes;      // the notes typed last when not given (a run's own)
};

struct CaptureReportResult {
    QString written;       // the PDF's path
    QStringList warnings;  // stored settings that did not read, and what was used instead
};

// Decodes the capture at the sensor position into a table of its own and writes its report,
// whole or not at all, with the stored tolerance and notes. Throws UserError naming the file
// and the reason when the capture, the reference or the output cannot be read or written.
CaptureReportResult writeCaptureReport(const CaptureReportRequest& request,
                                       const SettingsStore& store);
