// The run history's folder: each run's capture holds the bytes given to it and its sidecar what
// the run was; a run that received nothing is not kept; the bound removes the oldest runs by
// count and by size and never the one being recorded nor one in use; a run cut off without its end
// is listed from its capture; a disk that fills stops the run with one message; bad settings fall
// back.
#include "storage/RunFolder.h"
#include "storage/RunHistory.h"
#include "storage/RunHistorySettings.h"
#include "storage/RunListing.h"
#include "storage/SettingsStore.h"
#include "tests/common/ExportFiles.h"
#include "tests/common/FailureLog.h"
#include "tests/common/FrameBytes.h"
#include "tests/common/RunFiles.h"
#include "tests/common/UserErrorText.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace {

std::vector<std::uint8_t> frames(int at4300, int at2100)
{
    return runFrames(at4300, at2100);
}

QByteArray toBytes(const std::vector<std::uint8_t>& bytes)
{
    return runBytes(bytes);
}

QJsonObject sidecarOf(const QString& capture)
{
    // Text that is not JSON gives an empty object, so a damaged sidecar shows up as missing values
    // and not as a crash.
    return QJsonDocument::fromJson(fileBytes(sidecarPathOf(capture))).object();
}

}  // namespace

class TestRunHistory : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void runHoldsItsBytesAndSidecar();
    void bytesOnceTheCaptureIsThereAreKept();
    void eachStartBeginsTheNextRun();
    void runWithoutBytesIsNotKept();
    void boundRemovesTheOldest_data();
    void boundRemovesTheOldest();
    void runCutOffIsListedFromItsCapture();
    void unreadableSidecarIsListedFromTheName();
    void fullDiskStopsTheRunWithOneMessage();
    void missingFolderIsMadeAndAnUnmakeableOneRefused();
    void settingsReadDefensively_data();
    void settingsReadDefensively();
    void menuTextSaysWhenHowLongAndWhat();
    void boundSkipsKeptAndCountsNoShortRuns_data();
    void boundSkipsKeptAndCountsNoShortRuns();
    void runsInUseStayUntilTheyAreNot_data();
    void runsInUseStayUntilTheyAreNot();
    void notesAndKeepMarkRoundTrip_data();
    void notesAndKeepMarkRoundTrip();
    void hostileNotesAreRefused_data();
    void hostileNotesAreRefused();
    void anotherInstancesRunIsLeftAlone_data();
    void anotherInstancesRunIsLeftAlone();
    void runWithoutFramesIsRemoved_data();
    void runWithoutFramesIsRemoved();
    void listingReadsSidecarsThenMendsOnce();
    void keptRunsStayWhateverTheBound();
};

void TestRunHistory::runHoldsItsBytesAndSidecar()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("runs"));
    RunHistory history(folder);
    const QDateTime before = QDateTime::currentDateTime().addMSecs(-1);
    history.start(QStringLiteral("/dev/ttyUSB0"), 17, {});
    QVERIFY(history.recording());
    const QString capture = history.currentPath();
    QVERIFY(capture.startsWith(QDir(folder).absolutePath()));
    // The sidecar is there from the start, without an end, written by the run's writer before
    // anything else.
    history.waitUntilMade();
    QCOMPARE(sidecarOf(capture).value(QStringLiteral("port")).toString(),
             QStringLiteral("/dev/ttyUSB0"));
    QVERIFY(!sidecarOf(capture).contains(QStringLiteral("end")));

    const auto bytes = frames(30, 12);
    // Given as the reader reads: split anywhere.
    history.append(std::span(bytes).first(7));
    history.append(std::span(bytes).subspan(7));
    history.finish();
    QVERIFY(!history.recording());
    QCOMPARE(fileBytes(capture), toBytes(bytes));

    const std::vector<RunInfo> runs = listRuns(folder);
    QCOMPARE(runs.size(), std::size_t(1));
    const RunInfo& run = runs.front();
    QCOMPARE(run.capturePath, capture);
    QCOMPARE(run.port, QStringLiteral("/dev/ttyUSB0"));
    QCOMPARE(run.sensorPos, 17);
    QCOMPARE(run.frames, std::uint64_t(42));
    QCOMPARE(run.minRpm, 2100);
    QCOMPARE(run.maxRpm, 4300);
    QCOMPARE(run.bytes, qint64(bytes.size()));
    QVERIFY(run.start >= before);
    QVERIFY(run.ended());
    QVERIFY(run.end >= run.start);
    QVERIFY(run.end <= QDateTime::currentDateTime().addSecs(1));
}

void TestRunHistory::bytesOnceTheCaptureIsThereAreKept()
{
    // As the reader hands them over, from its own thread, the moment the capture appears:
    // start() is still making the run then.
    QTemporaryDir dir;
    RunHistory history(dir.path());
    const auto bytes = frames(10, 12);
    std::atomic<bool> started{false};
    std::atomic<bool> appended{false};
    std::thread reader([&] {
        const QDir folder(dir.path());
        for (;;) {
            const bool last = started.load();
            // No name filter: with MinGW a thread that matched a regular expression (a name
            // filter is one) reads freed memory as it ends (see RunListing.h).
            const QStringList names = folder.entryList(QDir::Files);
            if (std::any_of(names.begin(), names.end(),
                            [](const QString& name) { return name.endsWith(u".bin"); })) {
                history.append(bytes);
                appended.store(true);
                return;
            }
            if (last)
                return;
            std::this_thread::yield();
        }
    });
    history.start(QStringLiteral("/dev/ttyS0"), 12, {});
    started.store(true);
    reader.join();
    QVERIFY(appended.load());
    const QString capture = history.currentPath();
    history.finish();
    QCOMPARE(fileBytes(capture), toBytes(bytes));
    QCOMPARE(listRuns(dir.path()).front().frames, std::uint64_t(22));
}

void TestRunHistory::eachStartBeginsTheNextRun()
{
    QTemporaryDir dir;
    RunHistory history(dir.path());
    QStringList captures;
    for (int i = 1; i <= 3; ++i) {
        history.start(QStringLiteral("/dev/pts/%1").arg(i), 12, {});
        captures << history.currentPath();
        // A second of frames each, or the next start would remove it.
        history.append(frames(int(FramesOfASecond) + i, 0));
    }
    history.finish();
    QCOMPARE(captures.removeDuplicates(), 0);
    const std::vector<RunInfo> runs = listRuns(dir.path());
    QCOMPARE(runs.size(), std::size_t(3));
    // Newest first, each with its own bytes.
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(runs[std::size_t(i)].capturePath, captures[2 - i]);
        QCOMPARE(runs[std::size_t(i)].port, QStringLiteral("/dev/pts/%1").arg(3 - i));
        QCOMPARE(fileBytes(captures[i]), toBytes(frames(int(FramesOfASecond) + i + 1, 0)));
    }
}

// The capture and its sidecar exist from start on, so a run that received nothing has to be
// cleared away by finish, both files together.
void TestRunHistory::runWithoutBytesIsNotKept()
{
    QTemporaryDir dir;
    RunHistory history(dir.path());
    history.start(QStringLiteral("/dev/ttyS0"), 12, {});
    const QString capture = history.currentPath();
    QVERIFY(QFile::exists(capture));
    history.finish();
    QVERIFY(!QFile::exists(capture));
    QVERIFY(!QFile::exists(sidecarPathOf(capture)));
    QVERIFY(listRuns(dir.path()).empty());
}

void TestRunHistory::boundRemovesTheOldest_data()
{
    QTest::addColumn<int>("runs");
    // The bound in bytes, as so many old runs' worth (a capture and its sidecar); 0: 2 GiB.
    QTest::addColumn<double>("runsOfBytes");
    QTest::addColumn<int>("kept");  // of the 6 old runs, besides the new one
    // The count includes the new run: a bound of 4 leaves room for 3 old ones.
    QTest::newRow("by count") << 4 << 0.0 << 3;
    // The new run's sidecar fits in the 0.9 left over, a third old run does not.
    QTest::newRow("by size") << 200 << 2.9 << 2;
    // A count of 3 leaves 2 old runs although the size would hold 4; the tighter bound decides.
    // The next row turns it round: the size holds 1 old run, the count would allow 4.
    QTest::newRow("by both, count first") << 3 << 4.9 << 2;
    QTest::newRow("by both, size first") << 5 << 1.9 << 1;
    QTest::newRow("within both") << 200 << 0.0 << 6;
    // The run being recorded stays even when it uses up the whole bound.
    QTest::newRow("only the new run") << 1 << 0.0 << 0;
}

void TestRunHistory::boundRemovesTheOldest()
{
    QFETCH(int, runs);
    QFETCH(double, runsOfBytes);
    QFETCH(int, kept);
    QTemporaryDir dir;
    const QDateTime first = QDateTime::currentDateTime().addDays(-10);
    QStringList old;
    for (int i = 0; i < 6; ++i)
        old << makeRun(dir.path(), first.addSecs(3600 * i), int(FramesOfASecond));
    const qint64 oneRun = QFileInfo(old[0]).size() + QFileInfo(sidecarPathOf(old[0])).size();
    RunBound bound{runs, RunBound().bytes};
    if (runsOfBytes > 0)
        bound.bytes = qint64(runsOfBytes * double(oneRun));
    RunHistory history(dir.path(), bound);
    history.start(QStringLiteral("/dev/ttyS0"), 12, {});
    history.waitUntilMade();
    const QString current = history.currentPath();
    for (int i = 0; i < 6; ++i)
        QCOMPARE(QFile::exists(old[i]), i >= 6 - kept);
    for (int i = 0; i < 6 - kept; ++i)
        QVERIFY(!QFile::exists(sidecarPathOf(old[i])));
    QVERIFY(QFile::exists(current));
    const std::vector<RunInfo> listed = listRuns(dir.path(), current);
    QCOMPARE(listed.size(), std::size_t(kept + 1));
    QCOMPARE(listed.front().capturePath, current);
    QVERIFY(!listed.front().ended());
}

void TestRunHistory::runCutOffIsListedFromItsCapture()
{
    QTemporaryDir dir;
    // As a kill leaves it: the sidecar of the start, the capture as far as it got.
    RunInfo run;
    run.start = QDateTime::currentDateTime().addSecs(-120);
    run.capturePath = newRunPath(dir.path(), run.start);
    run.port = QStringLiteral("/dev/ttyUSB1");
    run.sensorPos = 20;
    // Written while end, frames and speeds are still unset, so the 8 frames and the range expected
    // below can come only from decoding the capture.
    writeSidecar(run);
    writeBytes(run.capturePath, toBytes(frames(5, 3)));
    const std::vector<RunInfo> runs = listRuns(dir.path());
    QCOMPARE(runs.size(), std::size_t(1));
    QCOMPARE(runs.front().frames, std::uint64_t(8));
    QCOMPARE(runs.front().minRpm, 2100);
    QCOMPARE(runs.front().maxRpm, 4300);
    QCOMPARE(runs.front().port, QStringLiteral("/dev/ttyUSB1"));
    QVERIFY(runs.front().ended());
    // When the run really ended is not recorded; the capture's last modification stands in for it.
    QCOMPARE(runs.front().end, QFileInfo(run.capturePath).lastModified());
    // The sidecar is mended, so the capture is not decoded again next time.
    QCOMPARE(sidecarOf(run.capturePath).value(QStringLiteral("frames")).toInt(), 8);
    QVERIFY(sidecarOf(run.capturePath).contains(QStringLiteral("end")));
}

void TestRunHistory::unreadableSidecarIsListedFromTheName()
{
    QTemporaryDir dir;
    // A fixed time with milliseconds in UTC: the listing must give back the same moment to the
    // millisecond from the file name, shown in local time.
    const QDateTime start =
        QDateTime::fromString(QStringLiteral("2026-03-04T05:06:07.089Z"), Qt::ISODateWithMs);
    const QString capture = makeRun(dir.path(), start, 4);
    writeBytes(sidecarPathOf(capture), QByteArray("{ not json"));
    const std::vector<RunInfo> runs = listRuns(dir.path());
    QCOMPARE(runs.size(), std::size_t(1));
    QCOMPARE(runs.front().start, start.toLocalTime());
    // The frames and speeds are recovered from the capture, which is still whole.
    QCOMPARE(runs.front().frames, std::uint64_t(4));
    QCOMPARE(runs.front().minRpm, 4300);
    QVERIFY(runs.front().port.isEmpty());
    // Neither the name nor the capture tells the port or the sensor position, so they are reported
    // as unknown: an empty text and -1.
    QCOMPARE(runs.front().sensorPos, -1);
    // Nothing unknown is written over a file the program did not make whole.
    QCOMPARE(fileBytes(sidecarPathOf(capture)), QByteArray("{ not json"));
}

void TestRunHistory::fullDiskStopsTheRunWithOneMessage()
{
#ifndef Q_OS_UNIX
    QSKIP("needs a file size limit");
#else
    QTemporaryDir dir;
    Failures failures;
    RunHistory history(dir.path());
    constexpr rlim_t Limit = 2048;
    // The limit holds for the whole process, so it is raised again with lift() before the messages
    // are examined.
    FileSizeLimit limit(Limit);
    QVERIFY(limit.isLowered());
    history.start(QStringLiteral("/dev/ttyS0"), 12, failures.sink());
    const QString capture = history.currentPath();
    const auto bytes = frames(400, 0);
    // Goes in pieces with short waits between them, as a port would deliver, so the limit is met
    // in the middle of the run and further pieces arrive after it. The last piece may be shorter,
    // hence the min.
    for (std::size_t at = 0; at < bytes.size(); at += 110) {
        history.append(std::span(bytes).subspan(at, std::min<std::size_t>(110, bytes.size() - at)));
        QTest::qWait(2);
    }
    // Polls for up to ten seconds while events are handled, because the failure need not be
    // reported by the time append returns.
    QTRY_COMPARE_WITH_TIMEOUT(failures.taken().size(), 1, 10000);
    // Bytes after the failure must neither bring a second message nor reach the file. Once the
    // limit is lifted such a write could succeed, and the wait that follows gives it time to show.
    history.append(bytes);
    limit.lift();
    QTest::qWait(300);
    QCOMPARE(failures.taken().size(), 1);
    QVERIFY2(
        failures.taken().front().startsWith(
            QStringLiteral("Cannot write file \"%1\". ").arg(QDir::toNativeSeparators(capture))),
        qPrintable(failures.taken().front()));
    history.finish();
    // What fitted before the failure stays: exactly the first 2048 bytes, without a gap or a later
    // piece behind them.
    QCOMPARE(fileBytes(capture), toBytes(bytes).left(qsizetype(Limit)));
#endif
}

void TestRunHistory::missingFolderIsMadeAndAnUnmakeableOneRefused()
{
    QTemporaryDir dir;
    const QString deep = dir.filePath(QStringLiteral("a/b/runs"));
    {
        // The inner scope destroys this history, whose run was never finished, before the second
        // case begins.
        RunHistory history(deep);
        history.start(QStringLiteral("/dev/ttyS0"), 12, {});
        QVERIFY(QFileInfo(deep).isDir());
    }
    // A plain file where the parent folder would have to be makes creation fail whatever the
    // user's permissions.
    writeBytes(dir.filePath(QStringLiteral("file")), "x");
    RunHistory blocked(dir.filePath(QStringLiteral("file/runs")));
    const QString error = errorText([&] { blocked.start(QStringLiteral("/dev/ttyS0"), 12, {}); });
    QVERIFY2(error.startsWith(QStringLiteral("Cannot create file \"%1\"")
                                  .arg(QDir::toNativeSeparators(blocked.folder()))),
             qPrintable(error));
    // A start that throws must leave the history idle, not half begun.
    QVERIFY(!blocked.recording());
}

void TestRunHistory::settingsReadDefensively_data()
{
    QTest::addColumn<QString>("history");
    QTest::addColumn<QString>("runs");
    QTest::addColumn<QString>("megabytes");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("boundRuns");
    QTest::addColumn<qint64>("boundBytes");
    QTest::addColumn<QStringList>("named");
    // 64 bits wide because 2048 * 2^20 is 2^31, one more than the largest 32-bit int.
    const qint64 MiB = qint64{1} << 20;
    QTest::newRow("nothing stored") << ""
                                    << ""
                                    << "" << true << 200 << 2048 * MiB << QStringList();
    // A stored 0 turns the history off, and its bounds are read all the same: 100 megabytes are
    // 104857600 bytes.
    QTest::newRow("off, smaller") << "0"
                                  << "20"
                                  << "100" << false << 20 << 100 * MiB << QStringList();
    // Each bad value falls back to its own default and is named in a problem of its own, in the
    // order listed here.
    QTest::newRow("bad values") << "yes"
                                << "-3"
                                << "lots" << true << 200 << 2048 * MiB
                                << QStringList{"History", "HistoryRuns", "HistoryMegabytes"};
}

void TestRunHistory::settingsReadDefensively()
{
    QFETCH(QString, history);
    QFETCH(QString, runs);
    QFETCH(QString, megabytes);
    QTemporaryDir dir;
    const SettingsStore store(dir.filePath(QStringLiteral("s.ini")), QSettings::IniFormat);
    // An empty column means that the key is not written at all, which differs from storing an
    // empty text.
    if (!history.isEmpty())
        store.writeText("History", history);
    if (!runs.isEmpty())
        store.writeText("HistoryRuns", runs);
    if (!megabytes.isEmpty())
        store.writeText("HistoryMegabytes", megabytes);
    const RunHistorySettingsRead read = readRunHistorySettings(store);
    QTEST(read.settings.enabled, "enabled");
    QTEST(read.settings.bound.runs, "boundRuns");
    QTEST(read.settings.bound.bytes, "boundBytes");
    QFETCH(QStringList, named);
    QCOMPARE(read.problems.size(), named.size());
    for (int i = 0; i < named.size(); ++i)
        QVERIFY2(read.problems[i].startsWith(QStringLiteral("The stored %1 '").arg(named[i])),
                 qPrintable(read.problems[i]));
    // In the last row the store still holds the unusable "yes"; the stored form of off and on must
    // replace it and read back as the same choice.
    store.write(QStringLiteral("/dev/ttyS0"), 12, runHistoryStored(false));
    QVERIFY(!readRunHistorySettings(store).settings.enabled);
    store.write(QStringLiteral("/dev/ttyS0"), 12, runHistoryStored(true));
    QVERIFY(readRunHistorySettings(store).settings.enabled);
}

void TestRunHistory::menuTextSaysWhenHowLongAndWhat()
{
    RunInfo run;
    run.start = QDateTime(QDate(2026, 12, 20), QTime(15, 20, 1));
    run.end = run.start.addSecs(754);
    run.frames = 3421;
    run.minRpm = 1000;
    run.maxRpm = 8500;
    QCOMPARE(run.menuText(),
             QStringLiteral("2026-12-20 15:20:01, 12:34, 3421 frames, 1000-8500 rpm"));
    run.end = run.start.addSecs(3 * 3600 + 5);
    run.frames = 1;
    run.maxRpm = 1000;
    QCOMPARE(run.menuText(),
             QStringLiteral("2026-12-20 15:20:01, 3:00:05, 1 frame, 1000-1000 rpm"));
    run.end = QDateTime();
    run.frames = 0;
    run.minRpm = 0;
    run.maxRpm = 0;
    QCOMPARE(run.menuText(), QStringLiteral("2026-12-20 15:20:01, now, 0 frames"));
    // The port, and the notes' first line cut short.
    run.end = run.start.addSecs(61);
    run.port = QStringLiteral("/dev/ttyUSB0");
    run.notes =
        QStringLiteral("  Jawa 350, pickup gap 0.4 mm after the new stator plate\ncustomer");
    QCOMPARE(run.menuText(), QStringLiteral("2026-12-20 15:20:01, 1:01, /dev/ttyUSB0, 0 frames, "
                                            "Jawa 350, pickup gap 0.4 mm after the ne..."));
}

void TestRunHistory::boundSkipsKeptAndCountsNoShortRuns_data()
{
    // Six old runs, oldest first: "k" kept, "s" shorter than a second of frames, "r" real.
    QTest::addColumn<QString>("old");
    QTest::addColumn<int>("runs");
    QTest::addColumn<QString>("left");  // which of the six are still there, "1" or "0" each
    QTest::newRow("short runs go, whatever the bound") << "srsrsr" << 200 << "010101";
    QTest::newRow("short runs do not count") << "rrssss" << 3 << "110000";
    QTest::newRow("kept runs stay and do not count") << "kkrrrr" << 2 << "110001";
    QTest::newRow("a kept short run stays") << "ksrrkr" << 1 << "100010";
    QTest::newRow("all kept") << "kkkkkk" << 1 << "111111";
}

void TestRunHistory::boundSkipsKeptAndCountsNoShortRuns()
{
    QFETCH(QString, old);
    QFETCH(int, runs);
    QFETCH(QString, left);
    QTemporaryDir dir;
    const QDateTime first = QDateTime::currentDateTime().addDays(-10);
    QStringList paths;
    for (int i = 0; i < old.size(); ++i) {
        const bool shortRun = old[i] == u's';
        paths << makeRun(dir.path(), first.addSecs(3600 * i),
                         shortRun ? int(FramesOfASecond) - 1 : int(FramesOfASecond));
        if (old[i] == u'k')
            annotateRun(paths.back(), QString(), true);
    }
    // The new run counts itself: "runs" leaves runs - 1 of the old ones.
    RunHistory history(dir.path(), RunBound{runs, RunBound().bytes});
    history.start(QStringLiteral("/dev/ttyS0"), 12, {});
    history.waitUntilMade();
    QString found;
    for (const QString& path : paths)
        found += QFile::exists(path) ? u'1' : u'0';
    QCOMPARE(found, left);
    QVERIFY(QFile::exists(history.currentPath()));
    history.finish();
}

void TestRunHistory::runsInUseStayUntilTheyAreNot_data()
{
    // Old runs, oldest first: "s" shorter than a second of frames, "r" real; which are in use
    // at the first start; what is left after it and after a second start with none in use.
    QTest::addColumn<QString>("old");
    QTest::addColumn<QString>("inUse");
    QTest::addColumn<int>("runs");
    QTest::addColumn<QString>("left");
    QTest::addColumn<QString>("leftLater");
    QTest::newRow("none in use") << "sss"
                                 << "000" << 200 << "000"
                                 << "000";
    QTest::newRow("a short run in use") << "sss"
                                        << "010" << 200 << "010"
                                        << "000";
    QTest::newRow("two in use") << "srs"
                                << "101" << 200 << "111"
                                << "010";
    QTest::newRow("the oldest in use, over the bound") << "rrr"
                                                       << "100" << 1 << "100"
                                                       << "000";
}

void TestRunHistory::runsInUseStayUntilTheyAreNot()
{
    QFETCH(QString, old);
    QFETCH(QString, inUse);
    QFETCH(int, runs);
    QFETCH(QString, left);
    QFETCH(QString, leftLater);
    QTemporaryDir dir;
    const QDateTime first = QDateTime::currentDateTime().addDays(-10);
    QStringList paths;
    QStringList used;
    for (int i = 0; i < old.size(); ++i) {
        paths << makeRun(dir.path(), first.addSecs(3600 * i),
                         old[i] == u's' ? int(FramesOfASecond) - 1 : int(FramesOfASecond));
        if (inUse[i] == u'1')
            used << paths.back();
    }
    const auto found = [&paths] {
        QString there;
        for (const QString& path : paths)
            there += QFile::exists(path) && QFile::exists(sidecarPathOf(path)) ? u'1' : u'0';
        return there;
    };
    RunHistory history(dir.path(), RunBound{runs, RunBound().bytes});
    history.setInUse([&used] { return used; });
    history.start(QStringLiteral("/dev/ttyS0"), 12, {});
    history.waitUntilMade();
    QCOMPARE(found(), left);
    used.clear();
    history.start(QStringLiteral("/dev/ttyS0"), 12, {});
    history.waitUntilMade();
    QCOMPARE(found(), leftLater);
    QVERIFY(QFile::exists(history.currentPath()));
    history.finish();
}

void TestRunHistory::notesAndKeepMarkRoundTrip_data()
{
    QTest::addColumn<QString>("notes");
    QTest::addColumn<bool>("kept");
    QTest::newRow("none") << QString() << false;
    QTest::newRow("several lines")
        << QStringLiteral("Jawa 350/634\nCustomer: Novák, \"quoted\"\nstator plate 2° on") << true;
    QTest::newRow("as long as they may be") << QString(RunNotesLimit, u'x') << false;
}

void TestRunHistory::notesAndKeepMarkRoundTrip()
{
    QFETCH(QString, notes);
    QFETCH(bool, kept);
    QTemporaryDir dir;
    const QString capture = makeRun(dir.path(), QDateTime::currentDateTime().addSecs(-60), 5);
    annotateRun(capture, notes, kept);
    RunInfo run;
    QVERIFY(readRunSidecar(capture, run));
    QCOMPARE(run.notes, notes);
    QCOMPARE(run.keep, kept);
    // The rest of the sidecar as it was.
    QCOMPARE(run.frames, std::uint64_t(5));
    const std::vector<RunInfo> listed = listRuns(dir.path());
    QCOMPARE(listed.size(), std::size_t(1));
    QCOMPARE(listed.front().state, RunState::Sound);
    QCOMPARE(listed.front().notes, notes);
    QCOMPARE(listed.front().keep, kept);
}

void TestRunHistory::hostileNotesAreRefused_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<QString>("reason");
    const QString notText =
        QStringLiteral("Its notes are not a text of at most %1 characters.").arg(RunNotesLimit);
    QTest::newRow("notes a number") << "notes" << QJsonValue(42) << notText;
    QTest::newRow("notes an object") << "notes" << QJsonValue(QJsonObject{{"a", 1}}) << notText;
    QTest::newRow("notes too long")
        << "notes" << QJsonValue(QString(RunNotesLimit + 1, u'x')) << notText;
    QTest::newRow("keep mark a text") << "keep" << QJsonValue(QStringLiteral("yes"))
                                      << "Its keep mark is neither true nor false.";
}

void TestRunHistory::hostileNotesAreRefused()
{
    QFETCH(QString, key);
    QFETCH(QJsonValue, value);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString capture = makeRun(dir.path(), QDateTime::currentDateTime().addSecs(-60), 5);
    QJsonObject sidecar = sidecarOf(capture);
    sidecar.insert(key, value);
    writeBytes(sidecarPathOf(capture), QJsonDocument(sidecar).toJson());
    // Listed as damaged, with why; the sidecar left as it was, and no change written over it.
    const RunScan scan = scanRuns(dir.path());
    QCOMPARE(scan.runs.size(), std::size_t(1));
    QCOMPARE(scan.runs.front().state, RunState::Damaged);
    QVERIFY2(scan.runs.front().damage.endsWith(reason), qPrintable(scan.runs.front().damage));
    QVERIFY(scan.runs.front().notes.isEmpty());
    const QByteArray before = fileBytes(sidecarPathOf(capture));
    QVERIFY(
        errorText([&] { annotateRun(capture, QStringLiteral("new"), false); }).endsWith(reason));
    QCOMPARE(fileBytes(sidecarPathOf(capture)), before);
    // Notes too long to keep are refused before anything is read.
    const QString good = makeRun(dir.path(), QDateTime::currentDateTime().addSecs(-30), 5);
    QVERIFY(
        errorText([&] {
            annotateRun(good, QString(RunNotesLimit + 1, u'y'), false);
        }).endsWith(QStringLiteral("The notes are longer than %1 characters.").arg(RunNotesLimit)));
    RunInfo run;
    QVERIFY(readRunSidecar(good, run));
    QVERIFY(run.notes.isEmpty());
}

namespace {

enum class Holder { SecondHistory, ChildProcess };

}  // namespace

Q_DECLARE_METATYPE(Holder)

void TestRunHistory::anotherInstancesRunIsLeftAlone_data()
{
    QTest::addColumn<Holder>("holder");
    QTest::newRow("a second history on the folder") << Holder::SecondHistory;
    QTest::newRow("another process holding the lock") << Holder::ChildProcess;
}

void TestRunHistory::anotherInstancesRunIsLeftAlone()
{
    QFETCH(Holder, holder);
    QTemporaryDir dir;
    // A's run, live: as A left it at its start (no end, no frames yet), with bytes since.
    RunHistory a(dir.path());
    QProcess child;
    QString live;
    if (holder == Holder::SecondHistory) {
        a.start(QStringLiteral("/dev/ttyA"), 12, {});
        live = a.currentPath();
        a.append(frames(30, 0));
        QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(live).size(), qint64(30 * FrameSize), 10000);
    } else {
#ifndef Q_OS_UNIX
        QSKIP("needs flock(1)");
#endif
        if (QStandardPaths::findExecutable(QStringLiteral("flock")).isEmpty())
            QSKIP("needs flock(1)");
        RunInfo run;
        run.start = QDateTime::currentDateTime().addSecs(-60);
        run.capturePath = newRunPath(dir.path(), run.start);
        run.port = QStringLiteral("/dev/ttyA");
        writeSidecar(run);
        writeBytes(run.capturePath, toBytes(frames(30, 0)));
        live = run.capturePath;
        // flock(1) takes the lock as the writer does, in a process of its own, and holds it
        // until its cat has read all of its input.
        child.start(QStringLiteral("flock"),
                    {QStringLiteral("--exclusive"), QStringLiteral("--close"), live,
                     QStringLiteral("cat")});
        QVERIFY(child.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(runLocked(live), 10000);
    }
    const QByteArray sidecarBefore = fileBytes(sidecarPathOf(live));

    // B lists the folder: A's run is live, neither mended nor removed.
    const std::vector<RunInfo> listed = listRuns(dir.path());
    QCOMPARE(listed.size(), std::size_t(1));
    QCOMPARE(listed.front().state, RunState::Live);
    QVERIFY(!listed.front().ended());
    QCOMPARE(fileBytes(sidecarPathOf(live)), sidecarBefore);

    // B keeps one run only, and starts three: A's run stays whatever the bound.
    RunHistory b(dir.path(), RunBound{1, RunBound().bytes});
    for (int i = 0; i < 3; ++i) {
        b.start(QStringLiteral("/dev/ttyB"), 12, {});
        b.append(frames(2, 0));
    }
    b.finish();
    QVERIFY(QFile::exists(live));
    QCOMPARE(fileBytes(sidecarPathOf(live)), sidecarBefore);
    QCOMPARE(fileBytes(live), toBytes(frames(30, 0)));

    // Once A lets go, its run is its own again: ended, or mended by whoever lists it next.
    if (holder == Holder::SecondHistory) {
        a.finish();
        QCOMPARE(sidecarOf(live).value(QStringLiteral("frames")).toInt(), 30);
    } else {
        child.closeWriteChannel();
        QVERIFY(child.waitForFinished(10000));
        QTRY_VERIFY_WITH_TIMEOUT(!runLocked(live), 10000);
    }
    const std::vector<RunInfo> after = listRuns(dir.path());
    const auto run = std::find_if(after.begin(), after.end(),
                                  [&](const RunInfo& r) { return r.capturePath == live; });
    QVERIFY(run != after.end());
    QCOMPARE(run->state, RunState::Sound);
    QCOMPARE(run->frames, std::uint64_t(30));
    QVERIFY(sidecarOf(live).contains(QStringLiteral("end")));
}

void TestRunHistory::runWithoutFramesIsRemoved_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("killed");  // left without its end, else finished
    const QByteArray noise("\x07\r\r*\xff\r", 6);
    QTest::newRow("killed at once: nothing") << QByteArray() << true;
    QTest::newRow("killed: noise only") << noise << true;
    QTest::newRow("finished: noise only") << noise << false;
}

void TestRunHistory::runWithoutFramesIsRemoved()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, killed);
    QTemporaryDir dir;
    const QString kept =
        makeRun(dir.path(), QDateTime::currentDateTime().addDays(-1), int(FramesOfASecond));
    QString capture;
    if (killed) {
        RunInfo run;
        run.start = QDateTime::currentDateTime().addSecs(-5);
        run.capturePath = newRunPath(dir.path(), run.start);
        writeSidecar(run);
        writeBytes(run.capturePath, bytes);
        capture = run.capturePath;
        // At the next start, the listing finds it.
        QCOMPARE(listRuns(dir.path()).size(), std::size_t(1));
    } else {
        RunHistory history(dir.path());
        history.start(QStringLiteral("/dev/ttyS0"), 12, {});
        capture = history.currentPath();
        history.append(std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                 std::size_t(bytes.size())));
        QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(capture).size(), qint64(bytes.size()), 10000);
        history.finish();
    }
    QVERIFY(!QFile::exists(capture));
    QVERIFY(!QFile::exists(sidecarPathOf(capture)));
    QVERIFY(QFile::exists(kept));
}

void TestRunHistory::listingReadsSidecarsThenMendsOnce()
{
    QTemporaryDir dir;
    const QDateTime start = QDateTime::currentDateTime().addSecs(-600);
    const QString sound = makeRun(dir.path(), start, 4);
    // Killed: the sidecar of its start, the capture as far as it got.
    RunInfo killed;
    killed.start = start.addSecs(60);
    killed.capturePath = newRunPath(dir.path(), killed.start);
    writeSidecar(killed);
    writeBytes(killed.capturePath, toBytes(frames(7, 0)));
    // Damaged: its sidecar garbled, its capture sound.
    const QString damaged = makeRun(dir.path(), start.addSecs(120), 5);
    writeBytes(sidecarPathOf(damaged), QByteArray("{\"start\": 3"));

    QMutex lock;
    std::vector<RunScan> scans;
    RunListing listing(dir.path(), [&](const RunScan& scan) {
        const QMutexLocker hold(&lock);
        scans.push_back(scan);
    });
    const auto taken = [&] {
        const QMutexLocker hold(&lock);
        return scans;
    };
    const auto runOf = [](const RunScan& scan, const QString& path) {
        return *std::find_if(scan.runs.begin(), scan.runs.end(),
                             [&](const RunInfo& run) { return run.capturePath == path; });
    };
    listing.refresh();
    QTRY_VERIFY_WITH_TIMEOUT(taken().size() >= 2, 10000);
    // First what the sidecars say, newest first; the killed run still to be read.
    const RunScan first = taken().front();
    QCOMPARE(first.runs.size(), std::size_t(3));
    QCOMPARE(first.runs[0].capturePath, damaged);
    QCOMPARE(first.runs[0].state, RunState::Damaged);
    QVERIFY2(first.runs[0].damage.contains(QDir::toNativeSeparators(sidecarPathOf(damaged))),
             qPrintable(first.runs[0].damage));
    QCOMPARE(runOf(first, killed.capturePath).state, RunState::Unmended);
    QCOMPARE(runOf(first, sound).state, RunState::Sound);
    // Then mended: the killed run from its capture, saved; the damaged one shown from its
    // capture, its sidecar left as it was.
    const RunScan mended = taken().back();
    QCOMPARE(runOf(mended, killed.capturePath).state, RunState::Sound);
    QCOMPARE(runOf(mended, killed.capturePath).frames, std::uint64_t(7));
    QCOMPARE(runOf(mended, damaged).state, RunState::Damaged);
    QCOMPARE(runOf(mended, damaged).frames, std::uint64_t(5));
    QCOMPARE(sidecarOf(killed.capturePath).value(QStringLiteral("frames")).toInt(), 7);
    QCOMPARE(fileBytes(sidecarPathOf(damaged)), QByteArray("{\"start\": 3"));

    // Listed again, nothing is read twice: the mended sidecar, the damaged run as it was.
    const QDateTime mendedAt = QFileInfo(sidecarPathOf(killed.capturePath)).lastModified();
    const std::size_t before = taken().size();
    listing.refresh();
    QTRY_VERIFY_WITH_TIMEOUT(taken().size() > before, 10000);
    const RunScan again = taken().back();
    QCOMPARE(runOf(again, killed.capturePath).frames, std::uint64_t(7));
    QCOMPARE(runOf(again, damaged).frames, std::uint64_t(5));
    QCOMPARE(QFileInfo(sidecarPathOf(killed.capturePath)).lastModified(), mendedAt);
}

void TestRunHistory::keptRunsStayWhateverTheBound()
{
    QTemporaryDir dir;
    const QDateTime first = QDateTime::currentDateTime().addDays(-3);
    QStringList old;
    // A second of frames each: shorter ones would not count at all.
    for (int i = 0; i < 4; ++i)
        old << makeRun(dir.path(), first.addSecs(3600 * i), int(FramesOfASecond));
    annotateRun(old[0], QStringLiteral("CDI box B\nstator +2 mm"), true);
    // Kept runs do not count: of the others, the newest old one and the new run stay.
    RunHistory history(dir.path(), RunBound{2, RunBound().bytes});
    history.start(QStringLiteral("/dev/ttyS0"), 12, {});
    history.waitUntilMade();
    QVERIFY(QFile::exists(old[0]));
    QVERIFY(!QFile::exists(old[1]));
    QVERIFY(!QFile::exists(old[2]));
    QVERIFY(QFile::exists(old[3]));
    // The notes of the run being recorded go with it to its end.
    history.annotate(history.currentPath(), QStringLiteral("after the change"), false);
    const QString current = history.currentPath();
    history.append(frames(2, 0));
    history.finish();
    const std::vector<RunInfo> runs = listRuns(dir.path());
    QCOMPARE(runs.size(), std::size_t(3));
    QCOMPARE(runs.front().capturePath, current);
    QCOMPARE(runs.front().notes, QStringLiteral("after the change"));
    QCOMPARE(runs.back().capturePath, old[0]);
    QVERIFY(runs.back().keep);
    QCOMPARE(runs.back().notes, QStringLiteral("CDI box B\nstator +2 mm"));
    QCOMPARE(runs.back().frames, FramesOfASecond);
    // Unkept, it is one more old run: the next start removes it.
    annotateRun(old[0], QString(), false);
    history.start(QStringLiteral("/dev/ttyS0"), 12, {});
    history.waitUntilMade();
    QVERIFY(!QFile::exists(old[0]));
}

QTEST_GUILESS_MAIN(TestRunHistory)
#include "tst_runhistory.moc"
