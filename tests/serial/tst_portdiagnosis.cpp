// Why a port does not open, in words: how failures are told apart, what each line says, and
// real pseudo-terminals that open, are held, or are gone.
#include "serial/DevicePath.h"
#include "serial/PortDiagnosis.h"
#include "serial/PortDiscovery.h"
#include "serial/posix/SerialPortError.h"
#include "tools/common/PseudoTerminal.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <QFile>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QTest>

// Lets QVariant carry the two types, which QTest::addColumn and QFETCH need for the data tables
// below.
Q_DECLARE_METATYPE(PortVerdict)
Q_DECLARE_METATYPE(PortDiagnosis)

namespace {

// A slave side opened and marked exclusive (TIOCEXCL), as serial terminals do: every other
// open, except by root, fails with EBUSY.
class ExclusiveHold {
public:
    // O_NOCTTY keeps the terminal from becoming this process's controlling terminal, and O_CLOEXEC
    // keeps the descriptor out of any program it starts.
    explicit ExclusiveHold(const std::string& path)
        : m_fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC))
    {
        // If the terminal cannot be marked exclusive, it is closed and m_fd goes back to -1. Then
        // held() reports the failure and the destructor does not close the same number a second
        // time.
        if (m_fd >= 0 && ::ioctl(m_fd, TIOCEXCL) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~ExclusiveHold()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // A copy would own the same descriptor, and the second destructor would close it again,
    // perhaps after the number had been given to another file.
    ExclusiveHold(const ExclusiveHold&) = delete;
    ExclusiveHold& operator=(const ExclusiveHold&) = delete;
    bool held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// Builds a refusal by hand, so the wording can be tested without a device or a particular user.
// group and memberNotYetActive are what choose the advice in the line.
PortDiagnosis refused(const QString& group, bool memberNotYetActive = false)
{
    PortDiagnosis d;
    d.name = QStringLiteral("ttyUSB0");
    d.device = QStringLiteral("/dev/ttyUSB0");
    d.verdict = PortVerdict::PermissionDenied;
    d.systemText = QStringLiteral("Permission denied");
    d.group = group;
    d.memberNotYetActive = memberNotYetActive;
    return d;
}

// Leaves holder, kind and group empty; a test that needs one sets it on the result before adding
// its row.
PortDiagnosis withVerdict(PortVerdict verdict, const QString& systemText = {})
{
    PortDiagnosis d;
    d.name = QStringLiteral("ttyUSB3");
    d.device = QStringLiteral("/dev/ttyUSB3");
    d.verdict = verdict;
    d.systemText = systemText;
    return d;
}

}  // namespace

// classify and lines check the decision and the wording on made-up input. The other tests run the
// whole diagnosis on real paths, so they depend on what the system lets this user open.
class TestPortDiagnosis : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void classify_data();
    void classify();
    void lines_data();
    void lines();
    void pseudoTerminals_data();
    void pseudoTerminals();
    void exclusiveHoldIsBusy();
    void listsNamedPortsAndOnlyPresentSystemOnes();
};

void TestPortDiagnosis::classify_data()
{
    QTest::addColumn<QSerialPort::SerialPortError>("error");
    QTest::addColumn<bool>("accessAllowed");
    QTest::addColumn<PortVerdict>("verdict");
    QTest::newRow("no such device")
        << QSerialPort::DeviceNotFoundError << true << PortVerdict::Absent;
    // A permission error alone is ambiguous, since a port held by another program gives it too.
    // Whether the user may access the node decides: no access means denied, access means busy.
    QTest::newRow("refused, node not ours")
        << QSerialPort::PermissionError << false << PortVerdict::PermissionDenied;
    QTest::newRow("refused, node ours: held")
        << QSerialPort::PermissionError << true << PortVerdict::Busy;
    // Missing access outranks the kind of error, so a resource error on a node the user may not
    // open is still reported as denied.
    QTest::newRow("other error, node not ours")
        << QSerialPort::ResourceError << false << PortVerdict::PermissionDenied;
    QTest::newRow("other error") << QSerialPort::ResourceError << true << PortVerdict::Failed;
    QTest::newRow("unsupported") << QSerialPort::UnsupportedOperationError << true
                                 << PortVerdict::Failed;
}

void TestPortDiagnosis::classify()
{
    QFETCH(QSerialPort::SerialPortError, error);
    QFETCH(bool, accessAllowed);
    // openErrorOf turns Qt's error into the form classifyOpenFailure takes, so each row checks
    // both steps together.
    QTEST(classifyOpenFailure(openErrorOf(error), accessAllowed), "verdict");
}

void TestPortDiagnosis::lines_data()
{
    QTest::addColumn<PortDiagnosis>("diagnosis");
    QTest::addColumn<QString>("line");
    QTest::newRow("opens") << withVerdict(PortVerdict::Opens) << "ttyUSB3: opens";
    // With no holder set, the line falls back to "another program". The system's "Device busy" is
    // not quoted.
    QTest::newRow("busy") << withVerdict(PortVerdict::Busy, QStringLiteral("Device busy"))
                          << "ttyUSB3: busy: another program holds it open. Close that program "
                             "(another Torvidane, a serial terminal, a modem manager) and try "
                             "again.";
    PortDiagnosis heldBy = withVerdict(PortVerdict::Busy, QStringLiteral("Device busy"));
    heldBy.holder = QStringLiteral("process 812 (minicom)");
    QTest::newRow("busy, its holder known")
        << heldBy
        << "ttyUSB3: busy: process 812 (minicom) holds it open. Close that program (another "
           "Torvidane, a serial terminal, a modem manager) and try again.";
    // The line names what the path is from kind and leaves out the system's text.
    PortDiagnosis file = withVerdict(PortVerdict::NotSerial, QStringLiteral("Inappropriate ioctl"));
    file.kind = QStringLiteral("a regular file");
    QTest::newRow("not a serial device")
        << file
        << "ttyUSB3: not a serial device: /dev/ttyUSB3 is a regular file. Choose the adapter's "
           "port (such as ttyUSB0 or ttyACM0).";
    QTest::newRow("absent") << withVerdict(PortVerdict::Absent)
                            << "ttyUSB3: absent: there is no device /dev/ttyUSB3. Check that the "
                               "adapter is plugged in and the name is right.";
    // Here the system's own text is the one clue to the cause, so the line quotes it.
    QTest::newRow("failed") << withVerdict(PortVerdict::Failed,
                                           QStringLiteral("Input/output error"))
                            << "ttyUSB3: cannot be opened: Input/output error. Check the device "
                               "and its driver.";
    // Joining the group again would not help this user, so the line asks for a new login and gives
    // no usermod command. The row stands outside the Linux block because its text names no
    // platform.
    QTest::newRow("not yet active")
        << refused(QStringLiteral("dialout"), true)
        << "ttyUSB0: permission denied: you are in the group 'dialout' that owns /dev/ttyUSB0, "
           "but this login started before you joined it. Log out and back in (or restart), then "
           "try again.";
#ifdef Q_OS_LINUX
    // The owning group appears twice, as the owner and in the command, and both must come from the
    // diagnosis: the uucp row would show a fixed "dialout".
    QTest::newRow("owned by dialout")
        << refused(QStringLiteral("dialout"))
        << "ttyUSB0: permission denied: your user may not open /dev/ttyUSB0. On Linux "
           "/dev/ttyUSB0 belongs to the group 'dialout': join it with 'sudo usermod -aG dialout "
           "$USER', then log out and back in.";
    QTest::newRow("owned by uucp")
        << refused(QStringLiteral("uucp"))
        << "ttyUSB0: permission denied: your user may not open /dev/ttyUSB0. On Linux "
           "/dev/ttyUSB0 belongs to the group 'uucp': join it with 'sudo usermod -aG uucp "
           "$USER', then log out and back in.";
    // root is not offered as a group to join. The line names dialout as the usual group and no
    // longer claims that it owns this device; an unknown group gives the same text.
    QTest::newRow("owned by root: the usual group is named")
        << refused(QStringLiteral("root"))
        << "ttyUSB0: permission denied: your user may not open /dev/ttyUSB0. On Linux serial "
           "devices usually belong to the group 'dialout': join it with 'sudo usermod -aG "
           "dialout $USER', then log out and back in.";
    QTest::newRow("group unknown") << refused(QString())
                                   << "ttyUSB0: permission denied: your user may not open "
                                      "/dev/ttyUSB0. On Linux serial devices usually belong to "
                                      "the group 'dialout': join it with 'sudo usermod -aG "
                                      "dialout $USER', then log out and back in.";
#endif
}

void TestPortDiagnosis::lines()
{
    QFETCH(PortDiagnosis, diagnosis);
    QTEST(diagnosisLine(diagnosis), "line");
}

void TestPortDiagnosis::pseudoTerminals_data()
{
    // holder names the situation to set up, not a program: the test turns it into a path and, for
    // "serialport", into an open port.
    QTest::addColumn<QString>("holder");
    QTest::addColumn<PortVerdict>("verdict");
    QTest::addColumn<QString>("kind");
    QTest::newRow("free") << "none" << PortVerdict::Opens << QString();
    QTest::newRow("held by another port") << "serialport" << PortVerdict::Busy << QString();
    QTest::newRow("gone") << "gone" << PortVerdict::Absent << QString();
    QTest::newRow("a regular file") << "file" << PortVerdict::NotSerial << "a regular file";
    QTest::newRow("a folder") << "folder" << PortVerdict::NotSerial << "a folder";
    QTest::newRow("a device that is no terminal")
        << "null" << PortVerdict::NotSerial << "a device that is no terminal";
}

void TestPortDiagnosis::pseudoTerminals()
{
    QFETCH(QString, holder);
    // The pseudo-terminal has to live until the end of the test, since its slave path is usable
    // just as long as it exists.
    PseudoTerminal pty;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // "gone" is a name in the fresh temporary folder that nothing creates, so it is certain to be
    // absent.
    QString path = holder == QLatin1String("gone") ? dir.filePath(QStringLiteral("ttyGone"))
                                                   : QString::fromStdString(pty.slavePath());
    if (holder == QLatin1String("file")) {
        path = dir.filePath(QStringLiteral("ttyFile"));
        // Opening for writing creates the file, and the end of the block closes it, so an ordinary
        // empty file is left to diagnose.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else if (holder == QLatin1String("folder")) {
        path = dir.path();
    } else if (holder == QLatin1String("null")) {
        // /dev/null is a character device like a serial port and opens without trouble, so it
        // takes a terminal check to tell it apart.
        path = QStringLiteral("/dev/null");
    }
    // The port takes its path here, after the cases above have settled it. It is opened in the
    // "serialport" case alone and stays open until the test ends, so the diagnosis meets a live
    // holder.
    QSerialPort other(path);
    if (holder == QLatin1String("serialport"))
        QVERIFY(other.open(QIODevice::ReadWrite));

    const PortDiagnosis d = diagnosePort(path);
    // A path given in full is kept in full as the name too, unlike "ttyUSB0" with its device
    // "/dev/ttyUSB0" above.
    QCOMPARE(d.name, path);
    QCOMPARE(d.device, path);
    QTEST(d.verdict, "verdict");
    QTEST(d.kind, "kind");
    // A system text must be there for each failure and absent when the port opens.
    QCOMPARE(d.systemText.isEmpty(), d.verdict == PortVerdict::Opens);
    // The holder is this very process, whose port's lock file names it (by the name the system
    // keeps, cut to 15 characters).
    QFile comm(QStringLiteral("/proc/self/comm"));
    QVERIFY(comm.open(QIODevice::ReadOnly));
    // The system ends the name with a line break, which trimmed removes before the comparison.
    const QString self = QString::fromLocal8Bit(comm.readAll().trimmed());
    // The holder is expected in the "serialport" case alone; a free, absent or non-serial path
    // must leave it empty.
    QCOMPARE(d.holder, holder == QLatin1String("serialport")
                           ? QStringLiteral("process %1 (%2)").arg(::getpid()).arg(self)
                           : QString());
    // Diagnosing closed the port again: it opens now unless someone else holds it.
    if (holder == QLatin1String("none"))
        QVERIFY(probeOpen(path));
}

void TestPortDiagnosis::exclusiveHoldIsBusy()
{
    // Root passes an exclusive hold by design, so only an ordinary user sees it refused.
    if (::geteuid() == 0)
        QSKIP("root opens a terminal held exclusively");
    PseudoTerminal pty;
    // Declared after the pseudo-terminal, so it is destroyed first and closes its descriptor while
    // the terminal still exists.
    const ExclusiveHold hold(pty.slavePath());
    // Checked first, so that a failed set-up is not mistaken for a wrong diagnosis.
    QVERIFY(hold.held());
    QCOMPARE(diagnosePort(QString::fromStdString(pty.slavePath())).verdict, PortVerdict::Busy);
}

void TestPortDiagnosis::listsNamedPortsAndOnlyPresentSystemOnes()
{
    PseudoTerminal free;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString freePath = QString::fromStdString(free.slavePath());
    const QString goneNamed = dir.filePath(QStringLiteral("ttyNamed"));
    // The two missing paths differ just in the list they are passed in, which is what decides
    // whether they are shown.
    const QString goneSystem = dir.filePath(QStringLiteral("ttySystem"));

    // The first list holds the system's ports, the second those named by the user. goneSystem must
    // be dropped and goneNamed kept as absent. freePath is in both lists and goneNamed twice in
    // one, yet each may appear once, so five entries become two lines.
    const QList<PortDiagnosis> list =
        diagnosePorts({goneSystem, freePath}, {goneNamed, freePath, goneNamed});
    QStringList lines;
    for (const PortDiagnosis& d : list)
        lines << diagnosisLine(d);
    QStringList expected{
        freePath + QStringLiteral(": opens"),
        goneNamed + QStringLiteral(": absent: there is no device ") + goneNamed +
            QStringLiteral(". Check that the adapter is plugged in and the name is right."),
    };
    // Natural order of the two paths: the temporary directory may sort either side of /dev.
    if (naturalLess(goneNamed, freePath))
        std::swap(expected[0], expected[1]);
    // Comparing the whole list checks the order, the removal of duplicates and the missing system
    // port at once.
    QCOMPARE(lines, expected);
}

QTEST_GUILESS_MAIN(TestPortDiagnosis)
#include "tst_portdiagnosis.moc"
