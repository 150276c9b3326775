/*
 * Makes a capture's PDF report in three steps that hand one plan along: settings and paper are
 * resolved into it, the reference and the capture are decoded into its input, and the finished
 * document replaces the output file. They must run in that order, as decoding uses the planned
 * position and painting draws what decoding filled in. A stored setting that does not read costs a
 * warning and falls back, while an unusable output stops the work before anything is decoded.
 */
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

CaptureReportPlan planCaptureReport(const CaptureReportRequest& request, const SettingsStore& store)
{
    CaptureReportPlan plan;
    plan.request = request;
    QStringList& warnings = plan.result.warnings;
    // "out/" would become the hidden "out/.pdf", and a folder cannot take a report's place.
    const QString output = QDir::fromNativeSeparators(request.output);
    // The last test looks at the path as it will be written: "run" may be free while a folder
    // "run.pdf" stands there, which would otherwise show only after all the decoding.
    if (output.endsWith(u'/') || QFileInfo(output).isDir() ||
        QFileInfo(forceExtension(request.output, QString::fromLatin1(ReportExtension))).isDir())
        throw UserError(QString::fromLatin1(CannotCreateFileText)
                            .arg(QDir::toNativeSeparators(readablePath(request.output)),
                                 QStringLiteral("It names a folder, not a file."))
                            .toStdString());
    // A store that cannot be read at all reads as empty: said, so that nobody takes the report
    // for one made at the saved position.
    if (const QString problem = store.problem(); !problem.isEmpty())
        warnings << problem + u' ' + QString::fromLatin1(ReportDefaultSettingsText);
    plan.position = DefaultSensorPos;
    // With a position in the request the stored settings are not read for one, so their problems
    // raise no warning either.
    if (request.sensorPos) {
        plan.position = static_cast<std::uint8_t>(*request.sensorPos);
    } else {
        const StoredSettings stored = store.read();
        plan.position = stored.sensorPos;
        warnings << stored.problems;
    }
    // The default goes in first: when the read throws, the assignment does not happen and the
    // default stands beside the warning. The bin frames below work the same way.
    plan.tolerance = DefaultTolerance;
    try {
        plan.tolerance = readTolerance(store);
    } catch (const UserError& error) {
        warnings << QString::fromStdString(error.what());
    }
    // Empty notes in the request still count as given and keep the stored ones out.
    if (request.notes) {
        plan.notes = *request.notes;
    } else {
        try {
            plan.notes = store.readText(ReportNotesValueName);
        } catch (const UserError& error) {
            warnings << QString::fromStdString(error.what());
        }
    }
    plan.binFrames = DefaultBinFrames;
    try {
        plan.binFrames = readBinFrames(store);
    } catch (const UserError& error) {
        warnings << QString::fromStdString(error.what());
    }
    plan.page = request.paper ? pageSizeOf(*request.paper) : defaultReportPageSize();
    plan.result.written = forceExtension(request.output, QString::fromLatin1(ReportExtension));
    return plan;
}

bool decodeCaptureReport(CaptureReportPlan& plan, const CaptureProgress& progress)
{
    const CaptureReportRequest& request = plan.request;
    ReportInput& input = plan.input;
    QString referenceText;
    if (!request.reference.isEmpty()) {
        // A capture as the reference is decoded at the position this one is.
        const CaptureProgress goOn = [&progress](qint64, qint64) {
            // The caller sees 0, 0 in place of the reference's own figures, but can still cancel;
            // without a callback the decoding goes on.
            return !progress || progress(0, 0);
        };
        const auto loaded = loadReference(request.reference, plan.position, goOn);
        if (!loaded)
            return false;
        input.reference = loaded->curve;
        referenceText = referenceHeading(loaded->origin);
        if (loaded->curve.fromRun)
            input.referenceName = referenceLegend(loaded->origin);
    }
    AdvanceTable table;
    CaptureReplay replay(table, plan.position);
    if (!replayCaptureFile(request.capture, replay, progress))
        return false;
    input.reading = table.readAll();
    input.tolerance = plan.tolerance;
    input.binFrames = plan.binFrames;
    const QString measured = measuredText(measuredTimeOf(request.capture));
    // Both names stay empty unless the reference is a run, so the chart names either two runs or
    // none.
    if (!input.referenceName.isEmpty())
        input.curveName = runLegend(measured, plan.notes);
    input.heading =
        reportHeading(QDateTime::currentDateTime(), readableFileName(request.capture), true,
                      plan.position, plan.notes, referenceText, plan.tolerance, measured);
    input.link = replay.counters();
    return true;
}

QString paintCaptureReport(const CaptureReportPlan& plan)
{
    // The PDF is complete in memory before the replacing starts, so a failure while painting
    // leaves an earlier report untouched.
    replaceFileWith(plan.result.written, reportPdf(plan.input, plan.page));
    return plan.result.written;
}

CaptureReportResult writeCaptureReport(const CaptureReportRequest& request,
                                       const SettingsStore& store)
{
    CaptureReportPlan plan = planCaptureReport(request, store);
    // Without a progress callback nothing can cancel, so the result is not looked at; unreadable
    // files arrive as exceptions.
    decodeCaptureReport(plan);
    paintCaptureReport(plan);
    return plan.result;
}
