// The capture writer: bytes from another thread land in the file unchanged and in order, a file
// that cannot be created is refused with its name, and a disk that fills ends the recording
// with an error naming the file while the bytes written so far stay readable; a file removed or
// moved away while recording is reported at once and what was recorded is kept. The writer's
// first work (a run's sidecar) comes before any byte, and when it fails nothing is written.
#include "storage/CaptureWriter.h"

#include "core/UserError.h"
#include "tests/common/ExportFiles.h"
#include "tests/common/FailureLog.h"
#include "tests/common/UserErrorText.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Distinct bytes: a block of n bytes counting from start, so order and gaps both show.
std::vector<std::uint8_t> block(std::size_t start, std::size_t n)
{
    std::vector<std::uint8_t> bytes(n);
    // A byte depends only on its place in the stream, so block(0, 20) followed by block(20, 30)
    // equals block(0, 50), which the tests use to name an expected file in one call. The division
    // keeps the pattern from repeating every 256 bytes: place 0 gives 0, while place 256 gives
    // 1792 + 1, which is 1 in a byte.
    for (std::size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<std::uint8_t>((start + i) * 7 + (start + i) / 251);
    return bytes;
}

QByteArray toBytes(const std::vector<std::uint8_t>& bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

}  // namespace

// Each test starts a CaptureWriter on a file in its own temporary folder, hands it numbered blocks
// and compares the file with the places expected in it. The writer works on a thread of its own,
// so file contents are compared after stop(), and failures that arrive while recording are waited
// for.
class TestCaptureWriter : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void bytesFromAnotherThreadLandInOrder_data();
    void bytesFromAnotherThreadLandInOrder();
    void bytesBeforeStartAndAfterStopAreNotRecorded();
    void heldBytesAreWrittenFirstOrDropped();
    void firstWorkComesBeforeAnyByte();
    void firstWorkThatFailsEndsTheRecording();
    void startReplacesTheFileAndEndsTheLastRecording();
    void missingFolderIsRefusedWithItsName();
    void fullDiskEndsTheRecordingAndKeepsTheBytes();
    void removedFileIsReportedAndItsBytesKept_data();
    void removedFileIsReportedAndItsBytesKept();
    void movedFolderIsReportedAndTheFileStaysWhereItWent();
    void fifoIsRefusedWithoutWaiting();
};

void TestCaptureWriter::bytesFromAnotherThreadLandInOrder_data()
{
    QTest::addColumn<int>("blockSize");
    QTest::addColumn<int>("blocks");
    // 22000 bytes in blocks of 11; the rows below send 5000 bytes one at a time and 819200 in
    // large pieces.
    QTest::newRow("frames") << 11 << 2000;
    QTest::newRow("single bytes") << 1 << 5000;
    QTest::newRow("large reads") << 4096 << 200;
}

void TestCaptureWriter::bytesFromAnotherThreadLandInOrder()
{
    QFETCH(int, blockSize);
    QFETCH(int, blocks);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("run.bin"));
    Failures failures;
    CaptureWriter writer;
    writer.start(path, failures.sink());
    QVERIFY(writer.recording());
    std::vector<std::uint8_t> sent;
    std::thread reader([&] {
        for (int i = 0; i < blocks; ++i) {
            // The bytes sent so far give the next block's start, so the whole stream counts on
            // without a gap.
            const auto bytes = block(sent.size(), std::size_t(blockSize));
            sent.insert(sent.end(), bytes.begin(), bytes.end());
            writer.append(bytes);
        }
    });
    // After the join no append is under way, so stop() comes after the last block, and this thread
    // may read what the other one collected.
    reader.join();
    writer.stop();
    QVERIFY(!writer.recording());
    QCOMPARE(failures.taken(), QStringList());
    QCOMPARE(fileBytes(path), toBytes(sent));
}

void TestCaptureWriter::bytesBeforeStartAndAfterStopAreNotRecorded()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("run.bin"));
    CaptureWriter writer;
    // Neither held nor recording, so these 50 bytes are dropped; the file must hold places 50 to
    // 149 only.
    writer.append(block(0, 50));
    writer.start(path, {});
    const auto recorded = block(50, 100);
    writer.append(recorded);
    writer.stop();
    writer.append(block(150, 50));
    QCOMPARE(fileBytes(path), toBytes(recorded));
}

void TestCaptureWriter::heldBytesAreWrittenFirstOrDropped()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("run.bin"));
    CaptureWriter writer;
    writer.append(block(0, 20));
    // From here bytes are kept in memory although recording() is still false. The 20 before it are
    // lost, the 30 after it open the file, and 40 more follow the start: places 20 to 89.
    writer.hold();
    QVERIFY(!writer.recording());
    writer.append(block(20, 30));
    writer.start(path, {});
    writer.append(block(50, 40));
    writer.stop();
    QCOMPARE(fileBytes(path), toBytes(block(20, 70)));

    // Dropped, or refused with the file: the next recording starts empty.
    writer.hold();
    writer.append(block(90, 10));
    // Ends the holding as well as emptying it: the block at 100 comes after it and is not kept
    // either.
    writer.drop();
    writer.append(block(100, 10));
    writer.hold();
    writer.append(block(110, 10));
    // A refused start throws away what was held and ends the holding. The block at 110 is lost
    // with it, and so is the one at 120, which arrives before the next start.
    QVERIFY(!errorText([&] {
                 writer.start(dir.filePath(QStringLiteral("gone/run.bin")), {});
             }).isEmpty());
    writer.append(block(120, 10));
    writer.start(path, {});
    writer.append(block(130, 10));
    writer.stop();
    QCOMPARE(fileBytes(path), toBytes(block(130, 10)));
}

void TestCaptureWriter::firstWorkComesBeforeAnyByte()
{
    // The writer's first work (a run's sidecar) runs on its thread before it writes a byte;
    // the bytes handed over meanwhile, and before, wait and are all written after it.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("run.bin"));
    CaptureWriter writer;
    writer.hold();
    writer.append(block(0, 30));
    std::atomic<bool> release{false};
    std::atomic<bool> done{false};
    // Still -1 at the end would mean that the first work never ran.
    qint64 sizeDuringFirst = -1;
    std::thread::id firstThread;
    // The empty third argument is the arrival index path, so none is written.
    writer.start(path, {}, {}, [&] {
        firstThread = std::this_thread::get_id();
        // Holds the first work back until the test has appended places 30 to 59, so those bytes
        // are sure to arrive while it runs.
        while (!release.load())
            std::this_thread::yield();
        sizeDuringFirst = QFileInfo(path).size();
        // Stored last: once the test sees it set, the size and the thread id written before it can
        // be read without a lock.
        done.store(true);
    });
    writer.append(block(30, 30));
    // Must come before waitUntilReady(), which would otherwise wait for first work that is itself
    // waiting for this flag.
    release.store(true);
    writer.waitUntilReady();
    QVERIFY(done.load());
    QVERIFY(firstThread != std::this_thread::get_id());
    QCOMPARE(sizeDuringFirst, qint64(0));
    writer.append(block(60, 30));
    writer.stop();
    QCOMPARE(fileBytes(path), toBytes(block(0, 90)));

    // Without first work there is nothing to wait for.
    writer.start(path, {});
    writer.waitUntilReady();
    writer.stop();
}

void TestCaptureWriter::firstWorkThatFailsEndsTheRecording()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("run.bin"));
    Failures failures;
    CaptureWriter writer;
    writer.hold();
    writer.append(block(0, 30));
    // The error is thrown on the writer's thread, so it cannot reach the caller of start(); it
    // comes out through the failure callback with its text unchanged.
    writer.start(path, failures.sink(), {},
                 [] { throw UserError("Cannot create file \"run.json\": no room."); });
    // Returns even though the first work failed, so a caller waiting here is not stuck.
    writer.waitUntilReady();
    QTRY_COMPARE(failures.taken(),
                 QStringList{QStringLiteral("Cannot create file \"run.json\": no room.")});
    writer.append(block(30, 30));
    // A failure stops the writing, but recording() stays true until stop() is called; the block
    // just appended is dropped.
    QVERIFY(writer.recording());
    writer.stop();
    // Nothing of it written: a capture without its sidecar holds no bytes.
    QCOMPARE(fileBytes(path), QByteArray());
    QCOMPARE(failures.taken().size(), 1);
}

void TestCaptureWriter::startReplacesTheFileAndEndsTheLastRecording()
{
    QTemporaryDir dir;
    const QString first = dir.filePath(QStringLiteral("first.bin"));
    const QString second = dir.filePath(QStringLiteral("second.bin"));
    // Longer than the 40 bytes recorded over it, so any old content left behind would show as a
    // tail of x.
    writeBytes(second, QByteArray(1000, 'x'));
    CaptureWriter writer;
    writer.start(first, {});
    writer.append(block(0, 30));
    // Starting again without stop() finishes the first file: its 30 bytes must all be there, and
    // what follows goes to the second alone.
    writer.start(second, {});
    writer.append(block(30, 40));
    writer.stop();
    QCOMPARE(fileBytes(first), toBytes(block(0, 30)));
    QCOMPARE(fileBytes(second), toBytes(block(30, 40)));
}

void TestCaptureWriter::missingFolderIsRefusedWithItsName()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("gone/run.bin"));
    CaptureWriter writer;
    const QString error = errorText([&] { writer.start(path, {}); });
    QVERIFY2(error.startsWith(
                 QStringLiteral("Cannot create file \"%1\". ").arg(QDir::toNativeSeparators(path))),
             qPrintable(error));
    // The fixed text around the path is 23 characters long, so this asks for at least two more
    // after it.
    QVERIFY(error.size() > path.size() + 24);  // the system's reason follows
    QVERIFY(!writer.recording());
    // The refused start leaves the writer idle: these bytes are dropped and no file appears.
    writer.append(block(0, 10));
    QVERIFY(!QFile::exists(path));
}

void TestCaptureWriter::fullDiskEndsTheRecordingAndKeepsTheBytes()
{
#ifndef Q_OS_UNIX
    QSKIP("needs a file size limit");
#else
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("run.bin"));
    Failures failures;
    CaptureWriter writer;
    // The limit falls inside a block: 372 blocks of 11 make 4092 bytes, and the next one has room
    // for 4. The file must still end at exactly 4096.
    constexpr std::size_t Limit = 4096;
    FileSizeLimit limit(Limit);
    QVERIFY(limit.isLowered());
    writer.start(path, failures.sink());
    std::vector<std::uint8_t> sent;
    for (int i = 0; i < 1000 && failures.taken().isEmpty(); ++i) {
        const auto bytes = block(sent.size(), 11);
        sent.insert(sent.end(), bytes.begin(), bytes.end());
        writer.append(bytes);
        // The failure is reported from the writer's thread, so once twice the limit has been sent
        // the loop slows down to let it arrive. At 1000 blocks, or 11000 bytes, it gives up and
        // leaves the waiting to the check below.
        if (sent.size() > 2 * Limit)
            QTest::qWait(5);
    }
    QTRY_COMPARE_WITH_TIMEOUT(failures.taken().size(), 1, 10000);
    // Taking no more bytes; the error names the file and the system's reason.
    writer.append(block(0, 11));
    writer.stop();
    // Lifted only after stop(), so the limit is in force for all that the writer does.
    limit.lift();
    const QString message = failures.taken().front();
    QVERIFY2(message.startsWith(
                 QStringLiteral("Cannot write file \"%1\". ").arg(QDir::toNativeSeparators(path))),
             qPrintable(message));
    // The fixed text is 22 characters here, one less than for a file that cannot be created.
    QVERIFY(message.size() > path.size() + 23);
    // What fitted is there, unchanged: the stream's first bytes up to the limit.
    const QByteArray kept = fileBytes(path);
    QCOMPARE(kept.size(), qsizetype(Limit));
    QCOMPARE(kept, toBytes(sent).left(qsizetype(Limit)));
#endif
}

void TestCaptureWriter::removedFileIsReportedAndItsBytesKept_data()
{
    QTest::addColumn<bool>("wholeFolder");
    QTest::addColumn<bool>("bytesAfter");
    // No bytes follow the removal in this row, so the writer has to notice it without a write that
    // could tell it.
    QTest::newRow("folder removed, idle") << true << false;
    QTest::newRow("folder removed, bytes still coming") << true << true;
    QTest::newRow("file removed") << false << true;
}

void TestCaptureWriter::removedFileIsReportedAndItsBytesKept()
{
#ifndef Q_OS_UNIX
    QSKIP("an open file cannot be removed here");
#else
    QFETCH(bool, wholeFolder);
    QFETCH(bool, bytesAfter);
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("runs"));
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/run.bin");
    Failures failures;
    CaptureWriter writer;
    writer.start(path, failures.sink());
    const auto sent = block(0, 3000);
    writer.append(sent);
    // Waits until all 3000 bytes are on disk, so it is known what the removal takes away and what
    // must be kept.
    QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(path).size(), qint64(sent.size()), 10000);
    QVERIFY(wholeFolder ? QDir(folder).removeRecursively() : QFile::remove(path));
    if (bytesAfter)
        writer.append(block(3000, 11));
    // Reported while the recording still runs, without waiting for a stop or more bytes.
    QTRY_COMPARE_WITH_TIMEOUT(failures.taken().size(), 1, 10000);
    // Sent after the report, so these 50 bytes must not turn up in the kept file.
    writer.append(block(4000, 50));
    writer.stop();
    // With its folder gone, the file is kept one level up under the same name; when only the file
    // was removed, it is put back at its own path.
    const QString kept = wholeFolder ? dir.filePath(QStringLiteral("run.bin")) : path;
    const QString message = failures.taken().front();
    QVERIFY2(message.startsWith(QStringLiteral("\"%1\" was removed while recording")
                                    .arg(QDir::toNativeSeparators(path))),
             qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("kept in \"%1\"").arg(QDir::toNativeSeparators(kept))),
             qPrintable(message));
    const QByteArray bytes = fileBytes(kept);
    QVERIFY(bytes.startsWith(toBytes(sent)));
    // The 11 bytes sent right after the removal may or may not have been taken, so anything from
    // 3000 to 3011 bytes will do.
    QVERIFY(bytes.size() <= qsizetype(sent.size() + 11));
#endif
}

void TestCaptureWriter::movedFolderIsReportedAndTheFileStaysWhereItWent()
{
#ifndef Q_OS_UNIX
    QSKIP("an open file's folder cannot be moved here");
#else
    QTemporaryDir dir;
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("runs"))));
    const QString path = dir.filePath(QStringLiteral("runs/run.bin"));
    const QString moved = dir.filePath(QStringLiteral("old-runs/run.bin"));
    Failures failures;
    CaptureWriter writer;
    writer.start(path, failures.sink());
    const auto sent = block(0, 500);
    writer.append(sent);
    QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(path).size(), qint64(sent.size()), 10000);
    // Renames the folder under the open file, which goes on existing at its new place; it is not a
    // removal, and no copy may be made at the old path.
    QVERIFY(QDir(dir.path()).rename(QStringLiteral("runs"), QStringLiteral("old-runs")));
    QTRY_COMPARE_WITH_TIMEOUT(failures.taken().size(), 1, 10000);
    writer.stop();
    const QString message = failures.taken().front();
    QVERIFY2(message.contains(QStringLiteral("was moved away")), qPrintable(message));
#ifdef Q_OS_LINUX
    // The new path is asked for on Linux only; elsewhere it is enough that the message speaks of a
    // move.
    QVERIFY2(message.contains(QDir::toNativeSeparators(moved)), qPrintable(message));
#endif
    QCOMPARE(fileBytes(moved), toBytes(sent));
    QVERIFY(!QFile::exists(path));
#endif
}

void TestCaptureWriter::fifoIsRefusedWithoutWaiting()
{
#ifndef Q_OS_UNIX
    QSKIP("no FIFOs here");
#else
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pipe.bin"));
    QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
    CaptureWriter writer;
    // Opening a FIFO for writing normally blocks until something reads from it. Nothing does here,
    // so a writer that simply opened the path would hang this test.
    const QString error = errorText([&] { writer.start(path, {}); });
    QVERIFY2(error.contains(QStringLiteral("FIFO")), qPrintable(error));
    QVERIFY(!writer.recording());
#endif
}

// Provides the event loop that the waiting checks run while they poll, without needing a display.
QTEST_GUILESS_MAIN(TestCaptureWriter)
#include "tst_capturewriter.moc"
