// A runs folder as a careless tool, a crash or a malicious user leaves it: special files in
// place of a run's sidecar or capture, sidecars cut short, garbled, huge, deeply nested or
// holding impossible figures, the folder itself a file or a FIFO. Each is named on standard
// error (which file, and why) while the window starts and answers: a SIGTERM then ends it
// through its event loop.
#include "tests/common/ProgramChild.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace {

// What stands where.
enum class Entry {
    Sidecar,  // in place of the sidecar, beside a good capture
    Capture,  // in place of the capture, beside a good sidecar
    Folder,   // in place of the runs folder itself
};

// How it is made.
enum class Make { Fifo, DevZero, Ptmx, Directory, Socket, Loop, Dangling, Bytes };

// The capture and the sidecar share this stem, with .bin and .json added, and its figures agree
// with the start time in GoodSidecar.
constexpr const char* RunName = "run-20261220-152001-123";

// Rows below spoil one member at a time by replacing exact text of this string. A replace() that
// finds nothing changes nothing, so an edit here, even an added space, can leave a row with a good
// sidecar and no message to wait for.
const QByteArray GoodSidecar =
    "{\"start\":\"2026-12-20T15:20:01.123Z\",\"end\":\"2026-12-20T15:21:"
    "01.123Z\",\"port\":\"/dev/ttyUSB0\",\"sensorPos\":12,\"frames\":"
    "2,\"minRpm\":4300,\"maxRpm\":4300}";

// Two frames at 4300 rpm.
const QByteArray GoodCapture = QByteArray::fromHex("01000100c80010272a0e0d01000100c80010272a0e0d");

// False when the entry could not be made, which the caller turns into a failed test. Only
// Make::Bytes uses bytes. The parent folder must already exist, except for Make::Directory, where
// mkpath() makes it too.
bool makeEntry(Make make, const QString& path, const QByteArray& bytes)
{
    const QByteArray name = QFile::encodeName(path);
    switch (make) {
        case Make::Fifo:
            // Opening a FIFO for reading normally blocks until a process opens it for writing, and
            // none does here: a plain open would hang the program.
            return ::mkfifo(name.constData(), 0600) == 0;
        case Make::DevZero:
            // Reads from /dev/zero never reach an end, so a program that reads the whole file
            // never finishes. A link to it, unlike a new device, needs no privilege.
            return QFile::link(QStringLiteral("/dev/zero"), path);
        case Make::Ptmx:
            return QFile::link(QStringLiteral("/dev/ptmx"), path);
        case Make::Directory:
            return QDir().mkpath(path);
        case Make::Socket: {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            if (fd < 0 || size_t(name.size()) >= sizeof address.sun_path)
                return false;
            // The address starts zeroed and the name is shorter than sun_path, so a terminating
            // zero follows the copied bytes.
            std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
            const bool bound =
                ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
            ::close(fd);
            // The name stays in the folder after the descriptor is closed, since closing does not
            // unlink it.
            return bound;
        }
        case Make::Loop:
            // The link leads to itself: following it fails with ELOOP, though the link is there.
            return ::symlink(name.constData(), name.constData()) == 0;
        case Make::Dangling:
            return QFile::link(path + QStringLiteral(".gone"), path);
        case Make::Bytes: {
            QFile file(path);
            return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
        }
    }
    return false;
}

}  // namespace

// addColumn() and QFETCH need the types declared to Qt. The macro specialises a Qt template, so it
// stands outside the unnamed namespace.
Q_DECLARE_METATYPE(Entry)
Q_DECLARE_METATYPE(Make)

class TestHostileRuns : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void namedAndTheWindowAnswers_data();
    void namedAndTheWindowAnswers();
};

void TestHostileRuns::namedAndTheWindowAnswers_data()
{
    QTest::addColumn<Entry>("entry");
    QTest::addColumn<Make>("make");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");  // what the message says of it

    const std::pair<const char*, Make> specials[] = {{"a FIFO", Make::Fifo},
                                                     {"a link to /dev/zero", Make::DevZero},
                                                     {"a link to /dev/ptmx", Make::Ptmx},
                                                     {"a folder", Make::Directory},
                                                     {"a socket", Make::Socket},
                                                     {"a link to itself", Make::Loop},
                                                     {"a link to nothing", Make::Dangling}};
    // Paired with specials by index: a kind added there needs its reason at the same place here,
    // or the loop reads past the end.
    const char* reasons[] = {"FIFO", "device", "device", "folder", "socket", "link", ""};
    for (std::size_t i = 0; i < std::size(specials); ++i) {
        const auto& [name, make] = specials[i];
        QTest::addRow("sidecar: %s", name)
            << Entry::Sidecar << make << QByteArray() << QString::fromLatin1(reasons[i]);
        QTest::addRow("capture: %s", name)
            << Entry::Capture << make << QByteArray() << QString::fromLatin1(reasons[i]);
    }
    const auto sidecar = [](const char* name, const QByteArray& bytes, const char* reason) {
        QTest::addRow("sidecar: %s", name)
            << Entry::Sidecar << Make::Bytes << bytes << QString::fromLatin1(reason);
    };
    sidecar("cut short", GoodSidecar.left(GoodSidecar.size() / 2), "not JSON");
    QByteArray flipped = GoodSidecar;
    // Every seventh byte changes, beginning with the first: { (0x7B) becomes [ (0x5B), and byte 7,
    // the quote that closes "start", becomes the control character 0x02.
    for (qsizetype i = 0; i < flipped.size(); i += 7)
        flipped[i] = char(flipped[i] ^ 0x20);
    sidecar("bits flipped", flipped, "not JSON");
    QByteArray random(4096, '\0');
    // Computed from the index, not drawn at random, so each run writes the same bytes and a
    // failure can be repeated: byte 0 is 0, byte 1 is 0xBB.
    for (qsizetype i = 0; i < random.size(); ++i)
        random[i] = char((i * 2654435761u) >> 13);
    sidecar("random bytes", random, "not JSON");
    // Well-formed JSON of 200012 bytes, so the complaint has to come from the size and not from
    // the syntax.
    sidecar("huge", "{\"start\":\"" + QByteArray(200000, 'x') + "\"}", "larger than");
    // The brackets balance, so only the depth of 5000 levels is at fault; a recursive parser
    // without a limit could exhaust its stack on it.
    sidecar("nested deep", QByteArray(5000, '[') + QByteArray(5000, ']'), "not JSON");
    sidecar("an array", "[1,2,3]", "not a JSON object");
    sidecar("empty", "", "not JSON");
    QByteArray frames = GoodSidecar;
    // The number fits 64 bits unsigned but not signed, whose largest is about 9.2e18. As replace()
    // edits the copy in place, each later row starts again from GoodSidecar.
    sidecar("huge frames", frames.replace("\"frames\":2", "\"frames\":18000000000000000000"),
            "frames");
    frames = GoodSidecar;
    sidecar("frames as text", frames.replace("\"frames\":2", "\"frames\":\"two\""), "frames");
    frames = GoodSidecar;
    // GoodCapture is 22 bytes, two frames of 11; three frames would take 33.
    sidecar("more frames than bytes", frames.replace("\"frames\":2", "\"frames\":3"), "frames");
    QByteArray rpm = GoodSidecar;
    sidecar("impossible speed", rpm.replace("\"maxRpm\":4300", "\"maxRpm\":99999999"), "speeds");
    rpm = GoodSidecar;
    sidecar("speeds reversed", rpm.replace("\"minRpm\":4300", "\"minRpm\":9000"), "speeds");
    QByteArray times = GoodSidecar;
    // Only the end holds this text, so it moves to one minute before the unchanged start at
    // 15:20:01.123.
    sidecar("ends before it starts", times.replace("15:21:01", "15:19:01"), "ends before");
    times = GoodSidecar;
    sidecar("no start", times.replace("\"start\"", "\"begin\""), "start");
    times = GoodSidecar;
    sidecar("end not a time", times.replace("\"end\":\"2026-12-20T15:21:01.123Z\"", "\"end\":7"),
            "end");
    QByteArray position = GoodSidecar;
    sidecar("sensor position out of range",
            position.replace("\"sensorPos\":12", "\"sensorPos\":-40"), "sensor position");

    QTest::addRow("runs folder: a file")
        << Entry::Folder << Make::Bytes << QByteArray("x") << QStringLiteral("not a folder");
    QTest::addRow("runs folder: a FIFO")
        << Entry::Folder << Make::Fifo << QByteArray() << QStringLiteral("FIFO");
}

void TestHostileRuns::namedAndTheWindowAnswers()
{
    QFETCH(Entry, entry);
    QFETCH(Make, make);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString dataHome = dir.filePath(QStringLiteral("data"));
    const QString folder = dataHome + QStringLiteral("/Torvidane/runs");
    const QString capture = folder + u'/' + QLatin1String(RunName) + QStringLiteral(".bin");
    const QString sidecar = folder + u'/' + QLatin1String(RunName) + QStringLiteral(".json");
    QString named;
    if (entry == Entry::Folder) {
        QVERIFY(QDir().mkpath(dataHome + QStringLiteral("/Torvidane")));
        QVERIFY(makeEntry(make, folder, bytes));
        named = folder;
    } else {
        QVERIFY(QDir().mkpath(folder));
        const bool asSidecar = entry == Entry::Sidecar;
        // The good half of the run is made first, so the hostile entry is the one thing left to
        // complain of.
        QVERIFY(makeEntry(Make::Bytes, asSidecar ? capture : sidecar,
                          asSidecar ? GoodCapture : GoodSidecar));
        QVERIFY(makeEntry(make, asSidecar ? sidecar : capture, bytes));
        named = asSidecar ? sidecar : capture;
    }

    Program program(dir.filePath(QStringLiteral("config")), dataHome);
    program.start({});
    QVERIFY(program.process().waitForStarted());
    const QString message =
        QStringLiteral("\"%1\" cannot be ").arg(QDir::toNativeSeparators(named));
    // The child writes its message in its own time, so its standard error is polled for up to 10
    // s.
    QTRY_VERIFY2_WITH_TIMEOUT(program.errors().contains(message), qPrintable(program.errors()),
                              10000);
    const QString errors = program.errors();
    // Cuts from the message to the end of its line, so a reason printed for something else does
    // not count.
    const QString line = errors.mid(errors.indexOf(message)).section(u'\n', 0, 0);
    QVERIFY2(line.contains(reason, Qt::CaseInsensitive), qPrintable(line));
    // Named once, whatever else the window reads.
    QCOMPARE(errors.count(message), 1);
    // Until the program has its handler in place, SIGTERM would kill it by default, and the test
    // could not tell whether the event loop answers.
    QTRY_VERIFY_WITH_TIMEOUT(program.catchesTermination(), 10000);
    QVERIFY2(program.endsOnTermination(), qPrintable(program.errors()));
    // Nothing of the user's is removed or written over.
    if (make == Make::Bytes && entry == Entry::Sidecar) {
        QFile kept(sidecar);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), bytes);
    }
    // exists() follows links and is false for the dangling link and the loop; isSymLink() looks at
    // the link itself.
    QVERIFY(QFileInfo(named).exists() || QFileInfo(named).isSymLink());
}

QTEST_GUILESS_MAIN(TestHostileRuns)
#include "tst_hostileruns.moc"
