// The reference curve in use and the tolerance it is judged with: File > Open reference... (an
// export, or a capture or kept run compared by its means), Clear reference and Tolerance...
// (with the frames a bin needs), and how they are saved and loaded again at the next start.
#pragma once

#include "core/BinCoverage.h"
#include "core/ReferenceCurve.h"
#include "storage/ReferenceSource.h"
#include "storage/SettingsStore.h"
#include "storage/StorageNames.h"
#include "ui/look/AdvancePlot.h"
#include "ui/widgets/FileDialog.h"
#include "ui/widgets/OpenDialog.h"

#include <QImage>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

inline constexpr auto ReferenceFilterText =
    filterText("Exports and captures", TextExportExtension, XmlExportExtension, CaptureExtension);
// "Exports and captures|*.txt *.vantorell *.bin"
constexpr const char* ReferenceFilter = ReferenceFilterText.data();
constexpr const char* ToleranceCaption = "Tolerance";
constexpr const char* ToleranceLabel = "Tolerance in degrees (0 to 10):";
constexpr const char* BinFramesLabel = "Frames a bin needs:";

class ReferenceCommands {
public:
    explicit ReferenceCommands(QWidget* owner);

    // Null when no reference is loaded.
    const ReferenceCurve* curve() const { return m_curve ? &*m_curve : nullptr; }
    // The file the reference in use came from; empty when none.
    const QString& fileName() const { return m_fileName; }
    // What the reference in use is and when it was measured; null when none is loaded.
    const ReferenceOrigin* origin() const { return m_curve ? &m_origin : nullptr; }
    // The report's words for it: "run-1.bin, run of 2026-11-02 14:03:22 (12:34)"; empty when
    // none is loaded.
    QString headingText() const;
    // The legend's name of a run as the reference ("run 2026-11-02 14:03:22, notes"); empty
    // for an export or none, which the plot names in its own legend.
    QString legendName() const;
    // The capture of what the window measures now (the capture shown, or the live run the
    // history keeps; empty when none), to name this run beside a run as the reference.
    void setCurrentRun(std::function<QString()> capturePath)
    {
        m_currentRun = std::move(capturePath);
    }
    // "this run 2026-11-02 14:03:22" while a run is the reference; empty otherwise.
    QString curveLegend() const;
    // What a plot compares with: the frames a bin needs and, with a run as the reference, the
    // names of both curves.
    AdvancePlotExtras plotExtras() const;
    double tolerance() const { return m_tolerance; }
    // Bins with fewer frames are drawn hollow and left out of the verdict.
    int binFrames() const { return m_binFrames; }

    // blank with the reference drawn on it, the picture the chart's layer starts from while a
    // reference is loaded; drawn once per reference, not on every tick.
    QImage layerOver(const QImage& blank);

    // Reads path and makes it the reference in use: an export, or a capture decoded at the
    // current sensor position, with a progress box when that takes more than a moment. False
    // when the user cancelled it. Throws UserError naming the file and the line or element at
    // fault; the reference in use then stays as it was.
    bool load(const QString& path);
    // File > Open reference...: false when the user cancelled; throws as load.
    bool open();
    // File > Clear reference.
    void clear();
    // File > Tolerance...: a small dialog with the tolerance from 0 to 10 degrees in tenths and
    // the frames a bin needs; false when cancelled.
    bool askTolerance();
    void setTolerance(double tolerance);
    void setBinFrames(int frames);

    // At the first show: the stored tolerance, and the reference given on the command line or
    // else the stored one. Whatever does not read is reported in one UserError after the rest
    // has been applied: a bad tolerance leaves the default, a reference that no longer reads
    // is forgotten.
    void loadAtStart(const SettingsStore& store, const QString& commandLinePath);
    // The reference's file name and the tolerance, as saved beside the port and the position.
    MoreSettings stored() const;

    // File > Open reference...'s dialog.
    OpenDialog& dialog() { return m_dialog; }

private:
    QWidget* m_owner;
    OpenDialog m_dialog;
    std::optional<ReferenceCurve> m_curve;
    QString m_fileName;
    ReferenceOrigin m_origin;
    double m_tolerance;
    int m_binFrames = DefaultBinFrames;
    QImage m_layer;           // the last layerOver, until the reference changes
    qint64 m_layerBlank = 0;  // the cacheKey of the blank it was drawn over
    QString m_layerLegend;    // the curve's name in its legend
    std::function<QString()> m_currentRun;
    // The last current run's capture and its legend name, so a tick reads no sidecar.
    mutable QString m_legendPath;
    mutable QString m_legendName;
};
