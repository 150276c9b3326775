// torvidane --list-ports run as the user runs it, with no display, on pseudo-terminals only
// (--no-scan keeps the machine's own ports out): one that opens, one that another Torvidane
// holds, one that is gone.
#include "tests/common/ProgramRun.h"
#include "tests/common/PtyPath.h"
#include "tools/common/PseudoTerminal.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct Run {
    int exitCode = -1;
    QStringList lines;
    QString err;
};

Run listPorts(const QStringList& devices)
{
    QStringList arguments{QStringLiteral("--list-ports"), QStringLiteral("--no-scan")};
    for (const QString& device : devices)
        arguments << QStringLiteral("--port") << device;
    const ProgramRun run = runProgram(QStringLiteral(PROGRAM_PATH), arguments);
    return {run.exitCode, run.out.split(u'\n', Qt::SkipEmptyParts), run.err};
}

// The holder is named: its lock file tells its process.
QString busyLine(const QString& path, qint64 holder)
{
    return path + QStringLiteral(
                      ": busy: process %1 (torvidane) holds it open. Close that program "
                      "(another Torvidane, a serial terminal, a modem manager) and try "
                      "again.")
                      .arg(holder);
}

QString absentLine(const QString& path)
{
    return path + QStringLiteral(": absent: there is no device ") + path +
           QStringLiteral(". Check that the adapter is plugged in and the name is right.");
}

// Another copy of the program with its window on the offscreen platform, holding one port.
class OtherTorvidane {
public:
    explicit OtherTorvidane(const QString& device)
    {
        QProcessEnvironment environment = withoutDisplay();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        m_program.setProcessEnvironment(environment);
        m_program.start(QStringLiteral(PROGRAM_PATH),
                        {QStringLiteral("--no-scan"), QStringLiteral("--port"), device});
    }
    ~OtherTorvidane()
    {
        m_program.terminate();
        if (!m_program.waitForFinished(5000))
            m_program.kill();
        m_program.waitForFinished(5000);
    }
    OtherTorvidane(const OtherTorvidane&) = delete;
    OtherTorvidane& operator=(const OtherTorvidane&) = delete;
    bool running() const { return m_program.state() == QProcess::Running; }
    qint64 pid() const { return m_program.processId(); }
    // Asked to end, it leaves its message loop and exits normally: the port it held is closed
    // and its lock file removed, not left behind for the next user of the device name.
    bool endsWhenAsked()
    {
        m_program.terminate();
        return m_program.waitForFinished(20000) && m_program.exitStatus() == QProcess::NormalExit &&
               m_program.exitCode() == 0;
    }

private:
    QProcess m_program;
};

}  // namespace

class TestListPorts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void freeAndHeldAndGone();
    void noneOpensExitsOne();
    void noPortAtAllExitsOne();
};

void TestListPorts::freeAndHeldAndGone()
{
    PseudoTerminal free;
    PseudoTerminal held;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString gone = dir.filePath(QStringLiteral("ttyUSB7"));
    OtherTorvidane other(pathOf(held));
    // The other program itself must hold the port, not just anyone on the machine: a port
    // someone else happens to open is not what the busy line is about.
    QTRY_VERIFY2_WITH_TIMEOUT(heldBy(held, other.pid()), qPrintable(holdersOf(held)), 20000);
    QVERIFY(other.running());

    const Run result = listPorts({pathOf(held), gone, pathOf(free)});
    QCOMPARE(result.exitCode, 0);
    QStringList lines = result.lines;
    QStringList expected{pathOf(free) + QStringLiteral(": opens"),
                         busyLine(pathOf(held), other.pid()), absentLine(gone)};
    // The order is the port list's natural order, tested with the discovery; here, the words.
    lines.sort();
    expected.sort();
    QCOMPARE(lines, expected);
    // The free port was only opened and closed: nothing was sent to it, nobody holds it now.
    QCOMPARE(free.bytesFromSlave(), std::size_t(0));
    QVERIFY2(!free.hasListener(), qPrintable(holdersOf(free)));
    QVERIFY2(heldBy(held, other.pid()), qPrintable(holdersOf(held)));
    QVERIFY(other.endsWhenAsked());
}

void TestListPorts::noneOpensExitsOne()
{
    PseudoTerminal held;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString gone = dir.filePath(QStringLiteral("ttyACM0"));
    const OtherTorvidane other(pathOf(held));
    QTRY_VERIFY2_WITH_TIMEOUT(heldBy(held, other.pid()), qPrintable(holdersOf(held)), 20000);

    const Run result = listPorts({gone, pathOf(held)});
    QCOMPARE(result.exitCode, 1);
    QStringList lines = result.lines;
    QStringList expected{busyLine(pathOf(held), other.pid()), absentLine(gone)};
    lines.sort();
    expected.sort();
    QCOMPARE(lines, expected);
}

void TestListPorts::noPortAtAllExitsOne()
{
    const Run result = listPorts({});
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(result.lines, QStringList());
    QVERIFY(result.err.contains(QLatin1String("No serial port found")));
}

QTEST_GUILESS_MAIN(TestListPorts)
#include "tst_listports.moc"
