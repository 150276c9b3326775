// The port-error message says why, through the real window: absent, busy (and by whom), not a
// serial device, no permission; under the designed text, which stays as it is, and on standard
// error too. Refusals are real: a mode the user may not open (as root, the program is run as
// nobody, since root opens anything) and a port another holder keeps.
#include "core/ProcessState.h"
#include "tests/common/ModalAnswer.h"
#include "tests/common/ProgramRun.h"
#include "tests/common/ProgramWindows.h"
#include "tests/common/PtyPath.h"
// Also lets the child start under ThreadSanitizer.
#include "tests/common/SerialFixture.h"
#include "tools/common/PseudoTerminal.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSerialPort>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

class TestPortErrors : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void reasonUnderTheDesignedText_data();
    void reasonUnderTheDesignedText();
    void reasonOnStandardError_data();
    void reasonOnStandardError();
};

void TestPortErrors::initTestCase()
{
    prepareApplication();
}

void TestPortErrors::reasonUnderTheDesignedText_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");  // <path> is the port's path
    QTest::addColumn<bool>("awaited");    // looked for from then on, to be opened when it can
    QTest::newRow("absent") << "absent"
                            << "<path>: absent: there is no device <path>. Check that the adapter "
                               "is plugged in and the name is right."
                            << true;
    QTest::newRow("busy, its holder named")
        << "busy"
        << "<path>: busy: process <pid> (tst_porterrors) holds it open. Close that program "
           "(another Torvidane, a serial terminal, a modem manager) and try again."
        << true;
    QTest::newRow("a regular file") << "file"
                                    << "<path>: not a serial device: <path> is a regular file. "
                                       "Choose the adapter's port (such as ttyUSB0 or ttyACM0)."
                                    << false;
    // Not /dev/null: every user of a device takes its lock file by the device's name, so tests
    // running side by side would find each other holding it.
    QTest::newRow("a folder") << "folder"
                              << "<path>: not a serial device: <path> is a folder. Choose the "
                                 "adapter's port (such as ttyUSB0 or ttyACM0)."
                              << false;
}

void TestPortErrors::reasonUnderTheDesignedText()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    QFETCH(bool, awaited);
    QTemporaryDir dir;
    PseudoTerminal pty;
    QString path = dir.filePath(QStringLiteral("ttyNone"));
    std::unique_ptr<QSerialPort> holder;
    if (kind == QLatin1String("busy")) {
        // Through a link, as an adapter's name is: a pseudo-terminal's own path is never looked
        // for again.
        QVERIFY(QFile::link(pathOf(pty), path));
        holder = std::make_unique<QSerialPort>(path);
        QVERIFY(holder->open(QIODevice::ReadWrite));
    } else if (kind == QLatin1String("file")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else if (kind == QLatin1String("folder")) {
        path = dir.path();
    }
    reason.replace(QStringLiteral("<path>"), path)
        .replace(QStringLiteral("<pid>"), QString::number(QCoreApplication::applicationPid()));

    ProgramWindows windows({}, path);
    QString caption, text, shown;
    bool laidOut = false;
    const auto cameUp =
        whenModal([] { return Form4; },
                  [&] {
                      caption = Form4->windowTitle();
                      text = Form4->Label1->text();
                      shown = Form4->Label2->isVisible() ? Form4->Label2->text() : QString();
                      // The reason under the designed text, the button under the reason, all
                      // inside.
                      laidOut = Form4->Label2->y() >= Form4->Label1->geometry().bottom() &&
                                Form4->Button1->y() > Form4->Label2->geometry().bottom() &&
                                Form4->rect().contains(Form4->Button1->geometry()) &&
                                Form4->Label2->height() >=
                                    Form4->Label2->heightForWidth(Form4->Label2->width());
                      Form4->Button1->click();
                  });
    Form1->show();
    QVERIFY(*cameUp);
    QCOMPARE(caption, QStringLiteral("ERROR"));
    QCOMPARE(text, QString::fromUtf8("ГРЕШКА ПРИ ОТВАРЯНЕ НА ПОРТА"));
    QCOMPARE(shown, reason);
    QVERIFY(laidOut);
    QVERIFY(!Form1->port().Connected());
    QCOMPARE(Form1->port().awaiting(), awaited);
    // Let go by its holder, the busy port is taken as a lost one would be.
    if (holder) {
        holder.reset();
        QTRY_VERIFY_WITH_TIMEOUT(Form1->port().Connected(), 10000);
        QVERIFY(heldHere(pty));
    }
}

void TestPortErrors::reasonOnStandardError_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("absent") << "absent"
                            << "<path>: absent: there is no device <path>.";
    QTest::newRow("no permission") << "denied"
                                   << "<path>: permission denied: your user may not open <path>.";
}

void TestPortErrors::reasonOnStandardError()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Everything the program needs is in the folder: the user it may run as can reach it.
    QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0777) == 0);
    const QString program = dir.filePath(QStringLiteral("torvidane"));
    QVERIFY(QFile::copy(QStringLiteral(PROGRAM_PATH), program));
    PseudoTerminal pty;
    QString path = dir.filePath(QStringLiteral("ttyNone"));
    QStringList command{program};
    if (kind == QLatin1String("denied")) {
        path = pathOf(pty);
        if (::geteuid() == 0) {
            // Root opens any device: the program runs as nobody, who may not open this one.
            const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
            if (setpriv.isEmpty())
                QSKIP("setpriv (util-linux) is needed to run the program as another user");
            command = QStringList{setpriv, QStringLiteral("--reuid=65534"),
                                  QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups"),
                                  program};
        } else {
            QVERIFY(::chmod(QFile::encodeName(path).constData(), 0) == 0);
        }
    }
    reason.replace(QStringLiteral("<path>"), path);

    QProcess run;
    QProcessEnvironment environment = withoutDisplay();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"})
        environment.insert(QString::fromLatin1(name), dir.path());
    run.setProcessEnvironment(environment);
    // The program first: the order a call's arguments are worked out in is not fixed.
    const QString first = command.takeFirst();
    run.start(first,
              command + QStringList{QStringLiteral("--no-scan"), QStringLiteral("--port"), path});
    QVERIFY(run.waitForStarted(20000));
    QString err;
    const QString designed = QString::fromUtf8("Torvidane: ГРЕШКА ПРИ ОТВАРЯНЕ НА ПОРТА\n");
    QTRY_VERIFY2_WITH_TIMEOUT((err += QString::fromUtf8(run.readAllStandardError()))
                                  .contains(designed + "Torvidane: " + reason),
                              qPrintable(err), 20000);
    // The box is up meanwhile; asked to end, the program ends at once.
    run.terminate();
    QVERIFY(run.waitForFinished(20000));
    QCOMPARE(run.exitCode(), 0);
}

QTEST_MAIN(TestPortErrors)
#include "tst_porterrors.moc"
