/*
 * Keeps one optional reference curve together with the path it came from, a cached picture of it
 * and the tolerance. load and clear change curve, path and picture together, which makes layerOver
 * draw afresh at its next call. loadAtStart fills the same state from the command line and the
 * settings store, and stored hands path and tolerance back for saving.
 */
#include "ui/commands/ReferenceCommands.h"

#include "core/StatsReport.h"
#include "core/UserError.h"
#include "storage/ReferenceFile.h"
#include "storage/StatsSettings.h"
#include "ui/look/ReferenceOverlay.h"

#include <QInputDialog>
#include <QStringList>

#include <algorithm>

ReferenceCommands::ReferenceCommands(QWidget* owner)
    : m_owner(owner),
      m_dialog(owner, QString::fromLatin1(ReferenceFilter), QStringLiteral("Open reference")),
      m_tolerance(DefaultTolerance)
{
}

void ReferenceCommands::load(const QString& path)
{
    // The read comes first: if it throws, nothing below has run, and the old curve, name and
    // picture still belong together.
    m_curve = readReferenceFile(path);
    m_fileName = path;
    m_layer = QImage();
}

bool ReferenceCommands::open()
{
    if (!m_dialog.Execute())
        return false;
    load(m_dialog.FileName());
    return true;
}

void ReferenceCommands::clear()
{
    m_curve.reset();
    m_fileName.clear();
    m_layer = QImage();
}

QImage ReferenceCommands::layerOver(const QImage& blank)
{
    if (!m_curve)
        return blank;
    // A null picture means the reference changed; another cacheKey means the blank itself was
    // replaced or painted on since.
    if (m_layer.isNull() || m_layerBlank != blank.cacheKey()) {
        m_layer = blank;
        // QImage copies share pixels until one is painted on, so the caller's blank stays without
        // the curve.
        drawReference(m_layer, *m_curve);
        m_layerBlank = blank.cacheKey();
    }
    return m_layer;
}

bool ReferenceCommands::askTolerance()
{
    bool ok = false;
    const int chosen = QInputDialog::getInt(m_owner, QString::fromLatin1(ToleranceCaption),
                                            QString::fromLatin1(ToleranceLabel), m_tolerance,
                                            MinTolerance, MaxTolerance, 1, &ok);
    if (ok)
        setTolerance(chosen);
    return ok;
}

void ReferenceCommands::setTolerance(int tolerance)
{
    m_tolerance = std::clamp(tolerance, MinTolerance, MaxTolerance);
}

void ReferenceCommands::loadAtStart(const SettingsStore& store, const QString& commandLinePath)
{
    QStringList problems;
    // A store that is no file of ours (a FIFO, a gigabyte) is said once; nothing is read from it.
    const QString storeProblem = store.problem();
    if (!storeProblem.isEmpty())
        problems << storeProblem;
    // Each read has its own try, so that one bad value does not keep the others from being
    // applied.
    try {
        m_tolerance = readTolerance(store);
    } catch (const UserError& error) {
        m_tolerance = DefaultTolerance;
        problems << QString::fromStdString(error.what());
    }
    QString path = commandLinePath;
    // A path on the command line wins, and the stored name is then not even read.
    if (path.isEmpty()) {
        try {
            path = readReferenceName(store);
        } catch (const UserError& error) {
            problems << QString::fromStdString(error.what());
        }
    }
    if (!path.isEmpty()) {
        try {
            load(path);
        } catch (const UserError& error) {
            problems << QString::fromStdString(error.what());
        }
    }
    // Thrown last, when all that reads is in place. A bad tolerance and an unreadable reference
    // give one error of two lines.
    if (!problems.isEmpty())
        throw UserError(problems.join(u'\n').toStdString());
}

MoreSettings ReferenceCommands::stored() const
{
    return statsSettings(m_fileName, m_tolerance);
}
