// The report of a capture written without a window: torvidane --open-capture FILE --report
// OUT.pdf, for scripts and for batch reports of many runs; and in three steps for the run
// browser, whose decoding goes on off the UI thread.
#pragma once

#include "storage/CaptureFile.h"
#include "ui/report/ReportDocument.h"
#include "ui/report/ReportPaper.h"

#include <QPageSize>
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

// A report on its way: what the settings gave, then what the decoding gave.
struct CaptureReportPlan {
    CaptureReportRequest request;
    std::uint8_t position = 0;
    double tolerance = 1;
    int binFrames = 0;
    QString notes;
    QPageSize page;
    CaptureReportResult result;
    ReportInput input;  // filled by decodeCaptureReport
};

// The three steps of writeCaptureReport. UI thread: the request checked and the store read
// (throws UserError when the output names a folder).
CaptureReportPlan planCaptureReport(const CaptureReportRequest& request,
                                    const SettingsStore& store);
// Any thread: the reference and the capture decoded into plan.input; false when progress
// cancelled it. Throws UserError when either cannot be read.
bool decodeCaptureReport(CaptureReportPlan& plan, const CaptureProgress& progress = {});
// UI thread (the painting): the report painted and written, whole or not at all; its path.
QString paintCaptureReport(const CaptureReportPlan& plan);
