#include "storage/RunFolder.h"

#include "core/CaptureReplay.h"
#include "core/UserError.h"
#include "storage/CaptureFile.h"
#include "storage/DataFolders.h"
#include "storage/ReplaceFile.h"
#include "storage/StorageNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace {

constexpr const char* RunPrefix = "run-";
constexpr const char* SidecarExtension = ".json";
constexpr const char* NameTimeFormat = "yyyyMMdd-HHmmss-zzz";

// The sidecar's keys.
constexpr const char* StartKey = "start";
constexpr const char* EndKey = "end";
constexpr const char* PortKey = "port";
constexpr const char* SensorPosKey = "sensorPos";
constexpr const char* FramesKey = "frames";
constexpr const char* MinRpmKey = "minRpm";
constexpr const char* MaxRpmKey = "maxRpm";

QString key(const char* name)
{
    return QString::fromLatin1(name);
}

QString timeText(const QDateTime& time)
{
    return time.toUTC().toString(Qt::ISODateWithMs);
}

QDateTime timeOf(const QJsonValue& value)
{
    QDateTime time = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
    return time.isValid() ? time.toLocalTime() : QDateTime();
}

// The start a capture's name tells, invalid for a name not made by newRunPath.
QDateTime startOfName(const QString& capturePath)
{
    QString stem = QFileInfo(capturePath).completeBaseName();
    if (!stem.startsWith(key(RunPrefix)))
        return {};
    stem = stem.mid(qsizetype(std::char_traits<char>::length(RunPrefix)),
                    qsizetype(std::char_traits<char>::length(NameTimeFormat)));
    QDateTime time = QDateTime::fromString(stem, key(NameTimeFormat));
    time.setTimeSpec(Qt::UTC);
    return time.isValid() ? time.toLocalTime() : QDateTime();
}

// The captures of the runs in folder, oldest first (their names sort as they began).
QFileInfoList runCaptures(const QString& folder)
{
    QDir dir(folder);
    return dir.entryInfoList(
        {key(RunPrefix) + QStringLiteral("*") + QString::fromLatin1(CaptureExtension)}, QDir::Files,
        QDir::Name);
}

// What the sidecar holds; false when it does not read as one.
bool readSidecar(const QString& capturePath, RunInfo& run)
{
    QFile file(sidecarPathOf(capturePath));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(file.read(1 << 16), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    const QJsonObject o = document.object();
    run.start = timeOf(o.value(key(StartKey)));
    if (!run.start.isValid())
        return false;
    run.end = timeOf(o.value(key(EndKey)));
    run.port = o.value(key(PortKey)).toString();
    run.sensorPos = o.value(key(SensorPosKey)).toInt(-1);
    run.frames = static_cast<std::uint64_t>(std::max(0.0, o.value(key(FramesKey)).toDouble()));
    run.minRpm = o.value(key(MinRpmKey)).toInt();
    run.maxRpm = o.value(key(MaxRpmKey)).toInt();
    return true;
}

// A run that never ended gets the capture's figures and its last change as its end.
void mend(RunInfo& run, const QFileInfo& capture)
{
    try {
        const CaptureSummary summary = summarizeCapture(run.capturePath);
        run.frames = summary.frames;
        run.minRpm = summary.minRpm;
        run.maxRpm = summary.maxRpm;
    } catch (const UserError&) {
        // Unreadable now: listed with what is known.
    }
    run.end = capture.lastModified();
    if (!run.start.isValid() || run.end < run.start)
        run.start = run.end;
}

QString durationText(qint64 seconds)
{
    const qint64 h = seconds / 3600;
    const qint64 m = seconds / 60 % 60;
    const qint64 s = seconds % 60;
    const auto two = [](qint64 n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    return h > 0 ? QStringLiteral("%1:%2:%3").arg(h).arg(two(m), two(s))
                 : QStringLiteral("%1:%2").arg(m).arg(two(s));
}

}  // namespace

QString RunInfo::menuText() const
{
    QString text = start.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    text += QStringLiteral(", ") + (ended() ? durationText(std::max<qint64>(0, start.secsTo(end)))
                                            : QStringLiteral("now"));
    text += QStringLiteral(", %1 %2").arg(frames).arg(frames == 1 ? "frame" : "frames");
    if (frames > 0)
        text += QStringLiteral(", %1-%2 rpm").arg(minRpm).arg(maxRpm);
    return text;
}

QString defaultRunsFolder()
{
    return dataFolders().runsFolder;
}

QString sidecarPathOf(const QString& capturePath)
{
    const QFileInfo info(capturePath);
    return info.dir().filePath(info.completeBaseName() + QString::fromLatin1(SidecarExtension));
}

QString newRunPath(const QString& folder, const QDateTime& start)
{
    const QString stem = key(RunPrefix) + start.toUTC().toString(key(NameTimeFormat));
    const QDir dir(folder);
    const QString ext = QString::fromLatin1(CaptureExtension);
    QString path = dir.filePath(stem + ext);
    for (int n = 2; QFile::exists(path) || QFile::exists(sidecarPathOf(path)); ++n)
        path = dir.filePath(stem + QStringLiteral("-%1").arg(n) + ext);
    return path;
}

void writeSidecar(const RunInfo& run)
{
    QJsonObject o;
    o.insert(key(StartKey), timeText(run.start));
    if (run.ended())
        o.insert(key(EndKey), timeText(run.end));
    o.insert(key(PortKey), run.port);
    o.insert(key(SensorPosKey), run.sensorPos);
    o.insert(key(FramesKey), static_cast<double>(run.frames));
    o.insert(key(MinRpmKey), run.minRpm);
    o.insert(key(MaxRpmKey), run.maxRpm);
    replaceFileWith(sidecarPathOf(run.capturePath), QJsonDocument(o).toJson());
}

CaptureSummary summarizeCapture(const QString& path)
{
    AdvanceTable table;
    CaptureReplay replay(table, 12);  // speeds and counts do not depend on it
    try {
        replayCaptureFile(path, replay);
    } catch (const UserError&) {
        if (replay.frames() > 0 || !QFileInfo(path).isReadable())
            throw;
        return {};  // read whole, and no frame in it
    }
    CaptureSummary summary;
    summary.frames = replay.frames();
    const TableReading reading = table.readAll();
    for (int bin = FirstFiledBin; bin <= LastFiledBin; ++bin) {
        if (!reading.stats[bin].measured())
            continue;
        if (summary.minRpm == 0)
            summary.minRpm = bin * 100;
        summary.maxRpm = bin * 100;
    }
    return summary;
}

std::vector<RunInfo> listRuns(const QString& folder, const QString& current)
{
    std::vector<RunInfo> runs;
    const QString currentPath =
        current.isEmpty() ? QString() : QFileInfo(current).absoluteFilePath();
    for (const QFileInfo& capture : runCaptures(folder)) {
        RunInfo run;
        run.capturePath = capture.absoluteFilePath();
        run.bytes = capture.size();
        const bool read = readSidecar(run.capturePath, run);
        if (run.capturePath == currentPath) {
            if (!read)
                run.start = startOfName(run.capturePath);
            run.end = QDateTime();
        } else if (!read || !run.ended()) {
            if (!read)
                run.start = startOfName(run.capturePath);
            mend(run, capture);
            if (read) {
                try {
                    writeSidecar(run);
                } catch (const UserError&) {
                    // Listed all the same; mended again next time.
                }
            }
        }
        runs.push_back(std::move(run));
    }
    std::stable_sort(runs.begin(), runs.end(),
                     [](const RunInfo& a, const RunInfo& b) { return a.start > b.start; });
    return runs;
}

int pruneRuns(const QString& folder, const RunBound& bound, const QString& keep)
{
    const QFileInfoList captures = runCaptures(folder);
    const QString kept = keep.isEmpty() ? QString() : QFileInfo(keep).absoluteFilePath();
    qint64 bytes = 0;
    for (const QFileInfo& capture : captures)
        bytes += capture.size() + QFileInfo(sidecarPathOf(capture.absoluteFilePath())).size();
    qsizetype count = captures.size();
    int removed = 0;
    for (const QFileInfo& capture : captures) {
        if (count <= bound.runs && bytes <= bound.bytes)
            break;
        const QString path = capture.absoluteFilePath();
        if (path == kept)
            continue;
        bytes -= capture.size() + QFileInfo(sidecarPathOf(path)).size();
        removeRun(path);
        --count;
        ++removed;
    }
    return removed;
}

void removeRun(const QString& capturePath)
{
    QFile::remove(capturePath);
    QFile::remove(sidecarPathOf(capturePath));
}
