/*
 * Keeps the reference curve in use with the tolerance and bin frames it is judged by, and makes
 * from them the names and the picture the plots show. Loading replaces curve, origin and file name
 * together once a read has succeeded, clearing drops them together, and the text and drawing
 * methods test m_curve to know whether there is a reference. Work too slow for a tick is cached
 * beside the inputs it was made from. At start the stored values are put back one by one, and
 * their problems are thrown together at the end.
 */
#include "ui/commands/ReferenceCommands.h"

#include "core/ProcessState.h"
#include "core/StatsReport.h"
#include "core/UserError.h"
#include "storage/StatsSettings.h"
#include "ui/commands/CaptureView.h"
#include "ui/look/ReferenceOverlay.h"
#include "ui/report/ReportText.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QSpinBox>
#include <QStringList>

#include <algorithm>
#include <cmath>

ReferenceCommands::ReferenceCommands(QWidget* owner)
    : m_owner(owner),
      m_dialog(owner, QString::fromLatin1(ReferenceFilter), QStringLiteral("Open reference")),
      m_tolerance(DefaultTolerance)
{
}

bool ReferenceCommands::load(const QString& path)
{
    std::optional<LoadedReference> loaded;
    const auto read = [&](const CaptureProgress& progress) {
        // Empty when the user cancelled, while a file that does not read leaves by exception.
        // Either way the members below are not touched yet, so the old reference stays whole.
        loaded = loadReference(path, SensorPos.load(), progress);
        return loaded.has_value();
    };
    // An export is read at once; a capture may take a while and shows its progress.
    if (!(isCapturePath(path) ? withCaptureProgress(m_owner, path, read) : read({})))
        return false;
    m_curve = loaded->curve;
    m_origin = std::move(loaded->origin);
    m_fileName = path;
    // Neither the blank nor the legend need change with the curve, so without this layerOver()
    // could go on showing the old reference.
    m_layer = QImage();
    return true;
}

bool ReferenceCommands::open()
{
    if (!m_dialog.Execute())
        return false;
    return load(m_dialog.FileName());
}

void ReferenceCommands::clear()
{
    // The cached name of this run may stay, as it does not depend on the reference.
    m_curve.reset();
    m_fileName.clear();
    m_origin = {};
    m_layer = QImage();
}

QString ReferenceCommands::headingText() const
{
    return m_curve ? referenceHeading(m_origin) : QString();
}

QString ReferenceCommands::legendName() const
{
    return m_curve && m_curve->fromRun ? referenceLegend(m_origin) : QString();
}

QString ReferenceCommands::curveLegend() const
{
    if (!m_curve || !m_curve->fromRun)
        return {};
    const QString path = m_currentRun ? m_currentRun() : QString();
    // At first both paths can be empty and so compare equal; the test for an empty name makes the
    // text get built then too.
    if (path != m_legendPath || m_legendName.isEmpty()) {
        m_legendPath = path;
        m_legendName =
            runLegend(path.isEmpty() ? QString() : measuredText(measuredTimeOf(path)), QString());
    }
    return m_legendName;
}

AdvancePlotExtras ReferenceCommands::plotExtras() const
{
    return {m_binFrames, curveLegend(), legendName()};
}

QImage ReferenceCommands::layerOver(const QImage& blank)
{
    if (!m_curve)
        return blank;
    const QString legend = curveLegend();
    // Drawn again after a load, for another blank (a changed image has a new cacheKey) or when
    // this run's name changes; otherwise the last picture is returned.
    if (m_layer.isNull() || m_layerBlank != blank.cacheKey() || legend != m_layerLegend) {
        // The copy shares its pixels with blank until something is drawn on it, so blank itself
        // stays unmarked.
        m_layer = blank;
        drawReference(m_layer, *m_curve);
        if (m_curve->fromRun)
            drawRunLegend(m_layer, legend, legendName());
        // The key is blank's, not the layer's: drawing gives the layer a key of its own, which
        // would never match at the next call.
        m_layerBlank = blank.cacheKey();
        m_layerLegend = legend;
    }
    return m_layer;
}

bool ReferenceCommands::askTolerance()
{
    QDialog dialog(m_owner);
    dialog.setWindowTitle(QString::fromLatin1(ToleranceCaption));
    auto* tolerance = new QDoubleSpinBox(&dialog);
    tolerance->setObjectName(QStringLiteral("tolerance"));
    // Decimals come before range and value, since the box rounds both to the decimals it has at
    // that moment.
    tolerance->setDecimals(ToleranceDecimals);
    tolerance->setRange(MinTolerance, MaxTolerance);
    tolerance->setSingleStep(0.1);
    tolerance->setValue(m_tolerance);
    auto* frames = new QSpinBox(&dialog);
    frames->setObjectName(QStringLiteral("binFrames"));
    // The range comes first: a new spin box ends at 99 and would cut a larger value.
    frames->setRange(MinBinFrames, MaxBinFrames);
    frames->setValue(m_binFrames);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* form = new QFormLayout(&dialog);
    form->addRow(QString::fromLatin1(ToleranceLabel), tolerance);
    form->addRow(QString::fromLatin1(BinFramesLabel), frames);
    form->addRow(buttons);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    setTolerance(tolerance->value());
    setBinFrames(frames->value());
    return true;
}

// Clamped first, then rounded: 2.34 becomes 23.4, then 23, and is held as 2.3.
void ReferenceCommands::setTolerance(double tolerance)
{
    // Held in tenths, as the dialog and the store give it.
    m_tolerance = std::round(std::clamp<double>(tolerance, MinTolerance, MaxTolerance) * 10) / 10;
}

void ReferenceCommands::setBinFrames(int frames)
{
    m_binFrames = std::clamp(frames, MinBinFrames, MaxBinFrames);
}

void ReferenceCommands::loadAtStart(const SettingsStore& store, const QString& commandLinePath)
{
    QStringList problems;
    // A store that is no file of ours (a FIFO, a gigabyte) is said once; nothing is read from it.
    const QString storeProblem = store.problem();
    if (!storeProblem.isEmpty())
        problems << storeProblem;
    // Each value has its own try, so one that does not read leaves the others to be applied.
    try {
        m_tolerance = readTolerance(store);
    } catch (const UserError& error) {
        m_tolerance = DefaultTolerance;
        problems << QString::fromStdString(error.what());
    }
    try {
        m_binFrames = readBinFrames(store);
    } catch (const UserError& error) {
        m_binFrames = DefaultBinFrames;
        problems << QString::fromStdString(error.what());
    }
    // A path from the command line wins, and the stored name is then not even read, so it cannot
    // add a problem.
    QString path = commandLinePath;
    if (path.isEmpty()) {
        try {
            path = readReferenceName(store);
        } catch (const UserError& error) {
            problems << QString::fromStdString(error.what());
        }
    }
    if (!path.isEmpty()) {
        try {
            // A cancelled load is no problem to report; it just leaves no reference in use.
            load(path);
        } catch (const UserError& error) {
            problems << QString::fromStdString(error.what());
        }
    }
    // Thrown last, when everything usable is already in place, so the caller can show the message
    // and carry on.
    if (!problems.isEmpty())
        throw UserError(problems.join(u'\n').toStdString());
}

MoreSettings ReferenceCommands::stored() const
{
    return statsSettings(m_fileName, m_tolerance, m_binFrames);
}
