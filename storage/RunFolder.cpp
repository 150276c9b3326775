#include "storage/RunFolder.h"

#include "core/CaptureReplay.h"
#include "core/ProcessState.h"
#include "core/SensorFrame.h"
#include "core/UserError.h"
#include "storage/ArrivalFile.h"
#include "storage/CaptureFile.h"
#include "storage/DataFolders.h"
#include "storage/RegularFile.h"
#include "storage/ReplaceFile.h"
#include "storage/RunLock.h"
#include "storage/StorageNames.h"
#include "storage/SystemPath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace {

constexpr const char* RunPrefix = "run-";
constexpr const char* SidecarExtension = ".json";
// Fixed in width with the largest unit first, so names sort by time. The format is 19 characters
// long, as is the text it makes, and startOfName relies on that.
constexpr const char* NameTimeFormat = "yyyyMMdd-HHmmss-zzz";

// The sidecar's keys.
constexpr const char* StartKey = "start";
constexpr const char* EndKey = "end";
constexpr const char* PortKey = "port";
constexpr const char* SensorPosKey = "sensorPos";
constexpr const char* FramesKey = "frames";
constexpr const char* MinRpmKey = "minRpm";
constexpr const char* MaxRpmKey = "maxRpm";
constexpr const char* NotesKey = "notes";
constexpr const char* KeepKey = "keep";

// Ours are a few hundred bytes; anything far larger is not one.
constexpr qint64 SidecarLimit = qint64{1} << 16;

QString key(const char* name)
{
    return QString::fromLatin1(name);
}

QString timeText(const QDateTime& time)
{
    // Stored in UTC, so a later change of time zone does not shift the run; timeOf turns it back
    // into local time.
    return time.toUTC().toString(Qt::ISODateWithMs);
}

// Times are kept in UTC here, shown in local time by the UI thread: the listing runs on a thread
// of its own, and the system's local-time conversion is not safe beside the UI thread's on
// every platform (MinGW's C runtime). A time without its zone is not one of ours.
QDateTime timeOf(const QJsonValue& value)
{
    const QDateTime time = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
    return time.isValid() && time.timeSpec() != Qt::LocalTime ? time : QDateTime();
}

// When the file at path was last written, in UTC; invalid when that cannot be told.
QDateTime modifiedAt(const QString& path)
{
#ifdef _WIN32
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(reinterpret_cast<const wchar_t*>(path.utf16()),
                                GetFileExInfoStandard, &data))
        return {};
    // 100 ns steps since 1601.
    const qint64 ticks = (qint64(data.ftLastWriteTime.dwHighDateTime) << 32) |
                         qint64(data.ftLastWriteTime.dwLowDateTime);
    constexpr qint64 EpochTicks = 116444736000000000;
    return QDateTime::fromMSecsSinceEpoch((ticks - EpochTicks) / 10000, Qt::UTC);
#else
    struct stat status {};
    if (::stat(pathBytes(path).constData(), &status) != 0)
        return {};
    return QDateTime::fromMSecsSinceEpoch(
        qint64(status.st_mtim.tv_sec) * 1000 + status.st_mtim.tv_nsec / 1000000, Qt::UTC);
#endif
}

// The start a capture's name tells, invalid for a name not made by newRunPath.
QDateTime startOfName(const QString& capturePath)
{
    QString stem = QFileInfo(capturePath).completeBaseName();
    if (!stem.startsWith(key(RunPrefix)))
        return {};
    stem = stem.mid(qsizetype(std::char_traits<char>::length(RunPrefix)),
                    qsizetype(std::char_traits<char>::length(NameTimeFormat)));
    // Read as parts, so that no local time is ever worked out here.
    const QDate date = QDate::fromString(stem.left(8), QStringLiteral("yyyyMMdd"));
    const QTime time = QTime::fromString(stem.mid(9), QStringLiteral("HHmmss-zzz"));
    return date.isValid() && time.isValid() ? QDateTime(date, time, Qt::UTC) : QDateTime();
}

// The captures of the runs in folder, oldest first (their names sort as they began). Whatever
// bears a capture's name is listed, a FIFO, a device or a folder included, so that it is named
// as damaged rather than passed over. The names are matched here, not by a name filter: that
// is a regular expression, and the listing thread must match none (see RunListing.h).
QFileInfoList runCaptures(const QString& folder)
{
    const QString prefix = key(RunPrefix);
    const QString extension = QString::fromLatin1(CaptureExtension);
    QFileInfoList captures = QDir(folder).entryInfoList(
        QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    captures.removeIf([&](const QFileInfo& entry) {
        const QString name = entry.fileName();
        return name.size() < prefix.size() + extension.size() ||
               !name.startsWith(prefix, Qt::CaseInsensitive) ||
               !name.endsWith(extension, Qt::CaseInsensitive);
    });
    return captures;
}

QString damageText(const QString& path, const QString& reason)
{
    return QString::fromLatin1(RunUnreadableText)
        .arg(QDir::toNativeSeparators(readablePath(path)), reason);
}

// A whole number within [low, high] in value; false for anything else (text, a fraction, a
// number too large to be one of ours).
bool wholeWithin(const QJsonValue& value, double low, double high, double& number)
{
    if (!value.isDouble())
        return false;
    number = value.toDouble();
    return number >= low && number <= high && std::floor(number) == number;
}

// Whether a file of that name is there at all, a link that leads nowhere included.
bool present(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// What the sidecar holds, each figure checked against what it can be; empty when it reads,
// else why not.
QString readSidecar(RunInfo& run)
{
    const QString path = sidecarPathOf(run.capturePath);
    QFile file;
    QString reason = openRegularFile(file, path, QIODevice::ReadOnly);
    if (!reason.isEmpty())
        return reason;
    if (file.size() > SidecarLimit)
        return QStringLiteral("It is larger than %1 bytes.").arg(SidecarLimit);
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(file.read(SidecarLimit), &error);
    if (error.error != QJsonParseError::NoError)
        return QStringLiteral("It is not JSON: %1 at byte %2.")
            .arg(error.errorString())
            .arg(error.offset);
    if (!document.isObject())
        return QStringLiteral("It is not a JSON object.");
    const QJsonObject o = document.object();
    run.start = timeOf(o.value(key(StartKey)));
    if (!run.start.isValid())
        return QStringLiteral("Its start is missing or not a time.");
    if (o.contains(key(EndKey))) {
        run.end = timeOf(o.value(key(EndKey)));
        if (!run.end.isValid())
            return QStringLiteral("Its end is not a time.");
        if (run.end < run.start)
            return QStringLiteral("It ends before it starts.");
    }
    run.port = o.value(key(PortKey)).toString();
    double number = 0;
    const QJsonValue position = o.value(key(SensorPosKey));
    if (!position.isUndefined()) {
        if (!wholeWithin(position, -1, 255, number))
            return QStringLiteral("Its sensor position is not a whole number from 0 to 255.");
        run.sensorPos = int(number);
    }
    // Every frame takes at least a frame's bytes of the capture.
    const double most = double(run.bytes) / double(FrameSize);
    if (!wholeWithin(o.value(key(FramesKey)), 0, most, number))
        return QStringLiteral("Its frames (%1) are not a count its capture of %2 bytes can hold.")
            .arg(o.value(key(FramesKey)).toVariant().toString())
            .arg(run.bytes);
    run.frames = static_cast<std::uint64_t>(number);
    double low = 0;
    double high = 0;
    const bool speeds = wholeWithin(o.value(key(MinRpmKey)), 0, LastFiledBin * 100, low) &&
                        wholeWithin(o.value(key(MaxRpmKey)), 0, LastFiledBin * 100, high);
    const bool none = speeds && low == 0 && high == 0;
    if (!speeds || (!none && (low < FirstFiledBin * 100 || low > high)))
        return QStringLiteral("Its speeds (%1-%2 rpm) are not a range from %3 to %4 rpm.")
            .arg(o.value(key(MinRpmKey)).toVariant().toString(),
                 o.value(key(MaxRpmKey)).toVariant().toString())
            .arg(FirstFiledBin * 100)
            .arg(LastFiledBin * 100);
    run.minRpm = int(low);
    run.maxRpm = int(high);
    const QJsonValue notes = o.value(key(NotesKey));
    if (!notes.isUndefined() && (!notes.isString() || notes.toString().size() > RunNotesLimit))
        return QStringLiteral("Its notes are not a text of at most %1 characters.")
            .arg(RunNotesLimit);
    run.notes = notes.toString();
    const QJsonValue keep = o.value(key(KeepKey));
    if (!keep.isUndefined() && !keep.isBool())
        return QStringLiteral("Its keep mark is neither true nor false.");
    run.keep = keep.toBool();
    return {};
}

// What the bound makes of a run: the user keeps it, it is too short to count, or it counts.
enum class BoundPart { Kept, Short, Counted };

BoundPart boundPartOf(const QFileInfo& capture)
{
    RunInfo run;
    run.capturePath = capture.absoluteFilePath();
    run.bytes = capture.size();
    if (!present(sidecarPathOf(run.capturePath)) || !readSidecar(run).isEmpty())
        return BoundPart::Counted;
    return run.keep ? BoundPart::Kept : run.counted() ? BoundPart::Counted : BoundPart::Short;
}

// The run a capture's entry stands for, from its sidecar alone.
RunInfo scanRun(const QFileInfo& capture)
{
    RunInfo run;
    run.capturePath = capture.absoluteFilePath();
    QString notRegular = notRegularReason(run.capturePath);
    if (notRegular.isEmpty() && !capture.exists()) {
        // A link that leads nowhere, or round in a circle: the system says which.
        QFile file;
        notRegular = openRegularFile(file, run.capturePath, QIODevice::ReadOnly);
        if (notRegular.isEmpty())
            notRegular = QStringLiteral("It cannot be found.");
    }
    if (!notRegular.isEmpty()) {
        run.start = startOfName(run.capturePath);
        run.state = RunState::Damaged;
        run.damage = damageText(run.capturePath, notRegular);
        return run;
    }
    run.bytes = capture.size();
    const QString sidecar = sidecarPathOf(run.capturePath);
    const QString reason = present(sidecar) ? readSidecar(run) : QString();
    if (!reason.isEmpty()) {
        // Nothing of it is shown: what did read may be as wrong as what did not.
        RunInfo damaged;
        damaged.capturePath = run.capturePath;
        damaged.bytes = run.bytes;
        damaged.state = RunState::Damaged;
        damaged.damage = damageText(sidecar, reason);
        run = damaged;
    } else if (!present(sidecar) || !run.ended() || run.frames == 0) {
        // Without a sidecar, cut off before its end, or with nothing counted in it.
        run.state = RunState::Unmended;
    }
    if (run.state == RunState::Unmended && runLocked(run.capturePath))
        run.state = RunState::Live;
    if (!run.start.isValid())
        run.start = startOfName(run.capturePath);
    if (!run.start.isValid())
        run.start = modifiedAt(run.capturePath);
    return run;
}

void sortNewestFirst(std::vector<RunInfo>& runs)
{
    std::stable_sort(runs.begin(), runs.end(),
                     [](const RunInfo& a, const RunInfo& b) { return a.start > b.start; });
}

QString clockText(qint64 seconds)
{
    const qint64 h = seconds / 3600;
    const qint64 m = seconds / 60 % 60;
    const qint64 s = seconds % 60;
    const auto two = [](qint64 n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    return h > 0 ? QStringLiteral("%1:%2:%3").arg(h).arg(two(m), two(s))
                 : QStringLiteral("%1:%2").arg(m).arg(two(s));
}

// What a run takes on the disk: its capture, its sidecar and its arrival index.
qint64 runBytes(const QFileInfo& capture)
{
    const QString path = capture.absoluteFilePath();
    return capture.size() + QFileInfo(sidecarPathOf(path)).size() +
           QFileInfo(arrivalIndexPathOf(path)).size();
}

}  // namespace

QString RunInfo::durationText() const
{
    return ended() ? clockText(std::max<qint64>(0, start.secsTo(end))) : QStringLiteral("now");
}

QString RunInfo::menuText() const
{
    QString text = start.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    text += QStringLiteral(", ") + durationText();
    if (!port.isEmpty())
        text += QStringLiteral(", ") + port;
    text += QStringLiteral(", %1 %2").arg(frames).arg(frames == 1 ? "frame" : "frames");
    if (maxRpm > 0)
        text += QStringLiteral(", %1-%2 rpm").arg(minRpm).arg(maxRpm);
    if (const QString line = notesLine(); !line.isEmpty())
        text += QStringLiteral(", ") + line;
    return text;
}

QString RunInfo::notesLine(int length) const
{
    const QString line = notes.section(u'\n', 0, 0).trimmed();
    return line.size() > length ? line.left(length).trimmed() + QStringLiteral("...") : line;
}

bool readRunSidecar(const QString& capturePath, RunInfo& run)
{
    run.capturePath = capturePath;
    run.bytes = QFileInfo(capturePath).size();
    return readSidecar(run).isEmpty();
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
    // Runs that start in the same millisecond get "-2", "-3" and so on. A sidecar left without its
    // capture blocks the name too, so a new run does not pick up old figures.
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
    // Only when set: a sidecar without them reads as it always did.
    if (!run.notes.isEmpty())
        o.insert(key(NotesKey), run.notes);
    if (run.keep)
        o.insert(key(KeepKey), true);
    replaceFileWith(sidecarPathOf(run.capturePath), QJsonDocument(o).toJson());
}

CaptureSummary summarizeCapture(const QString& path, const CaptureProgress& progress)
{
    AdvanceTable table;
    CaptureReplay replay(table, DefaultSensorPos);  // speeds and counts do not depend on it
    try {
        replayCaptureFile(path, replay, progress);
    } catch (const UserError&) {
        if (replay.frames() > 0 || !QFileInfo(path).isReadable())
            throw;
        return {};  // read whole, and no frame in it
    }
    return summaryOf(replay, table);
}

RunScan scanRuns(const QString& folder, const std::function<bool()>& stop)
{
    RunScan scan;
    const QFileInfo place(folder);
    if (present(folder) && !place.isDir()) {
        const QString reason = notRegularReason(folder);
        scan.problem =
            QString::fromLatin1(RunsFolderUnusableText)
                .arg(QDir::toNativeSeparators(readablePath(folder)),
                     reason.isEmpty() ? QStringLiteral("It is a file, not a folder.") : reason);
        return scan;
    }
    const QFileInfoList captures = runCaptures(folder);
    scan.runs.reserve(std::size_t(captures.size()));
    for (const QFileInfo& capture : captures) {
        if (stop && stop())
            break;
        scan.runs.push_back(scanRun(capture));
    }
    sortNewestFirst(scan.runs);
    return scan;
}

MendResult mendRun(RunInfo& run, const CaptureProgress& progress)
{
    RunLock lock;
    if (!lock.take(run.capturePath)) {
        // Removed since the scan: by the bound, or by the user.
        if (!present(run.capturePath))
            return MendResult::Removed;
        if (lock.reason().isEmpty()) {
            run.state = RunState::Live;
            return MendResult::Live;
        }
        run.state = RunState::Damaged;
        if (run.damage.isEmpty())
            run.damage = damageText(run.capturePath, lock.reason());
        return MendResult::Mended;
    }
    const bool sidecarDamaged = run.state == RunState::Damaged;
    bool cancelled = false;
    CaptureSummary summary;
    try {
        summary = summarizeCapture(run.capturePath, [&](qint64 done, qint64 total) {
            cancelled = progress && !progress(done, total);
            return !cancelled;
        });
    } catch (const UserError& error) {
        if (!present(run.capturePath))
            return MendResult::Removed;
        run.state = RunState::Damaged;
        if (run.damage.isEmpty())
            run.damage = QString::fromStdString(error.what());
        return MendResult::Mended;
    }
    if (cancelled)
        return MendResult::Cancelled;
    const QFileInfo capture(run.capturePath);
    run.frames = summary.frames;
    run.minRpm = summary.minRpm;
    run.maxRpm = summary.maxRpm;
    run.bytes = capture.size();
    if (!run.ended() || run.end < run.start)
        run.end = modifiedAt(run.capturePath);
    if (!run.start.isValid() || run.end < run.start)
        run.start = run.end;
    if (sidecarDamaged)
        return MendResult::Mended;
    if (run.frames == 0) {
        removeRun(run.capturePath);
        return MendResult::Removed;
    }
    run.state = RunState::Sound;
    try {
        writeSidecar(run);
    } catch (const UserError& error) {
        // Listed all the same, from what was read; mended again at the next start.
        run.state = RunState::Damaged;
        run.damage = QString::fromStdString(error.what());
    }
    return MendResult::Mended;
}

std::vector<RunInfo> listRuns(const QString& folder, const QString& current)
{
    const QString currentPath =
        current.isEmpty() ? QString() : QFileInfo(current).absoluteFilePath();
    std::vector<RunInfo> runs;
    for (RunInfo& run : scanRuns(folder).runs) {
        if (run.capturePath == currentPath) {
            run.state = RunState::Live;
            run.end = QDateTime();
        } else if (run.state == RunState::Unmended ||
                   (run.state == RunState::Damaged && run.bytes > 0)) {
            if (mendRun(run) == MendResult::Removed)
                continue;
        }
        runs.push_back(std::move(run));
    }
    sortNewestFirst(runs);
    return runs;
}

int pruneRuns(const QString& folder, const RunBound& bound, const QStringList& keep)
{
    const QFileInfoList captures = runCaptures(folder);
    QStringList kept;
    for (const QString& path : keep) {
        if (!path.isEmpty())
            kept << QFileInfo(path).absoluteFilePath();
    }
    // Another instance's run is its own until it ends; a FIFO or a folder by a run's name is
    // the user's to remove.
    const auto removable = [&kept](const QString& path) {
        return !kept.contains(path) && notRegularReason(path).isEmpty() && !runLocked(path);
    };
    qint64 bytes = 0;
    qsizetype count = 0;
    int removed = 0;
    QFileInfoList candidates;
    for (const QFileInfo& capture : captures) {
        const BoundPart part = boundPartOf(capture);
        if (part == BoundPart::Kept)
            continue;
        if (part == BoundPart::Short && removable(capture.absoluteFilePath())) {
            removeRun(capture.absoluteFilePath());
            ++removed;
            continue;
        }
        bytes += runBytes(capture);
        ++count;
        candidates << capture;
    }
    for (const QFileInfo& capture : candidates) {
        if (count <= bound.runs && bytes <= bound.bytes)
            break;
        const QString path = capture.absoluteFilePath();
        if (!removable(path))
            continue;
        bytes -= runBytes(capture);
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
    QFile::remove(arrivalIndexPathOf(capturePath));
}

void annotateRun(const QString& capturePath, const QString& notes, bool keep)
{
    const QString sidecar = sidecarPathOf(capturePath);
    const auto refuse = [&sidecar](const QString& reason) {
        throw UserError(QString::fromLatin1(CannotWriteFileText)
                            .arg(QDir::toNativeSeparators(readablePath(sidecar)), reason)
                            .toStdString());
    };
    if (runLocked(capturePath))
        refuse(QStringLiteral("Its run is being recorded by another Torvidane."));
    RunInfo run;
    run.capturePath = capturePath;
    run.bytes = QFileInfo(capturePath).size();
    if (const QString reason = readSidecar(run); !reason.isEmpty())
        refuse(reason);
    if (notes.size() > RunNotesLimit)
        refuse(QStringLiteral("The notes are longer than %1 characters.").arg(RunNotesLimit));
    run.notes = notes;
    run.keep = keep;
    writeSidecar(run);
}
