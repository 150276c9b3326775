#include "ui/report/CaptureReport.h"

#include "core/CaptureReplay.h"
#include "core/ProcessState.h"
#include "core/StatsReport.h"
#include "core/UserError.h"
#include "storage/CaptureFile.h"
#include "storage/FileName.h"
#include "storage/ReferenceFile.h"
#include "storage/ReplaceFile.h"
#include "storage/SettingsStore.h"
#include "storage/StatsSettings.h"
#include "storage/StorageNames.h"
#include "storage/SystemPath.h"
#include "ui/report/ReportDocument.h"
#include "ui/report/ReportText.h"

#include <QDateTime>
#include <QFileInfo>

CaptureReportResult writeCaptureReport(const CaptureReportRequest& request,
                                       const SettingsStore& store)
{
    CaptureReportResult result;
    std::uint8_t position = DefaultSensorPos;
    if (request.sensorPos) {
        position = static_cast<std::uint8_t>(*request.sensorPos);
    } else {
        try {
            position = store.read().sensorPos;
        } catch (const UserError& error) {
            result.warnings << QString::fromStdString(error.what());
        }
    }
    int tolerance = DefaultTolerance;
    try {
        tolerance = readTolerance(store);
    } catch (const UserError& error) {
        result.warnings << QString::fromStdString(error.what());
    }
    QString notes;
    try {
        notes = store.readText(ReportNotesValueName);
    } catch (const UserError& error) {
        result.warnings << QString::fromStdString(error.what());
    }

    ReportInput input;
    if (!request.reference.isEmpty())
        input.reference = readReferenceFile(request.reference);
    AdvanceTable table;
    CaptureReplay replay(table, position);
    replayCaptureFile(request.capture, replay);
    input.reading = table.readAll();
    input.tolerance = tolerance;
    input.heading = reportHeading(QDateTime::currentDateTime(), readableFileName(request.capture),
                                  true, position, notes, request.reference, tolerance);
    result.written = forceExtension(request.output, QString::fromLatin1(ReportExtension));
    replaceFileWith(result.written, reportPdf(input, request.paper ? pageSizeOf(*request.paper)
                                                                   : defaultReportPageSize()));
    return result;
}
