#include "ui/report/CaptureReport.h"

#include "core/CaptureReplay.h"
#include "core/ProcessState.h"
#include "core/StatsReport.h"
#include "core/UserError.h"
#include "storage/CaptureFile.h"
#include "storage/FileName.h"
#include "storage/ReferenceSource.h"
#include "storage/ReplaceFile.h"
#include "storage/SettingsStore.h"
#include "storage/StatsSettings.h"
#include "storage/StorageNames.h"
#include "storage/SystemPath.h"
#include "ui/report/ReportDocument.h"
#include "ui/report/ReportText.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

CaptureReportResult writeCaptureReport(const CaptureReportRequest& request,
                                       const SettingsStore& store)
{
    CaptureReportResult result;
    // "out/" would become the hidden "out/.pdf", and a folder cannot take a report's place.
    const QString output = QDir::fromNativeSeparators(request.output);
    if (output.endsWith(u'/') || QFileInfo(output).isDir() ||
        QFileInfo(forceExtension(request.output, QString::fromLatin1(ReportExtension))).isDir())
        throw UserError(QString::fromLatin1(CannotCreateFileText)
                            .arg(QDir::toNativeSeparators(readablePath(request.output)),
                                 QStringLiteral("It names a folder, not a file."))
                            .toStdString());
    // A store that cannot be read at all reads as empty: said, so that nobody takes the report
    // for one made at the saved position.
    if (const QString problem = store.problem(); !problem.isEmpty())
        result.warnings << problem + u' ' + QString::fromLatin1(ReportDefaultSettingsText);
    std::uint8_t position = DefaultSensorPos;
    if (request.sensorPos) {
        position = static_cast<std::uint8_t>(*request.sensorPos);
    } else {
        const StoredSettings stored = store.read();
        position = stored.sensorPos;
        result.warnings << stored.problems;
    }
    double tolerance = DefaultTolerance;
    try {
        tolerance = readTolerance(store);
    } catch (const UserError& error) {
        result.warnings << QString::fromStdString(error.what());
    }
    QString notes;
    if (request.notes) {
        notes = *request.notes;
    } else {
        try {
            notes = store.readText(ReportNotesValueName);
        } catch (const UserError& error) {
            result.warnings << QString::fromStdString(error.what());
        }
    }

    int binFrames = DefaultBinFrames;
    try {
        binFrames = readBinFrames(store);
    } catch (const UserError& error) {
        result.warnings << QString::fromStdString(error.what());
    }
    ReportInput input;
    QString referenceText;
    if (!request.reference.isEmpty()) {
        // A capture as the reference is decoded at the position this one is.
        const auto loaded = loadReference(request.reference, position);
        if (loaded) {
            input.reference = loaded->curve;
            referenceText = referenceHeading(loaded->origin);
            if (loaded->curve.fromRun)
                input.referenceName = referenceLegend(loaded->origin);
        }
    }
    AdvanceTable table;
    CaptureReplay replay(table, position);
    replayCaptureFile(request.capture, replay);
    input.reading = table.readAll();
    input.tolerance = tolerance;
    input.binFrames = binFrames;
    const QString measured = measuredText(measuredTimeOf(request.capture));
    if (!input.referenceName.isEmpty())
        input.curveName = runLegend(measured, notes);
    input.heading = reportHeading(QDateTime::currentDateTime(), readableFileName(request.capture),
                                  true, position, notes, referenceText, tolerance, measured);
    input.link = replay.counters();
    result.written = forceExtension(request.output, QString::fromLatin1(ReportExtension));
    replaceFileWith(result.written, reportPdf(input, request.paper ? pageSizeOf(*request.paper)
                                                                   : defaultReportPageSize()));
    return result;
}
