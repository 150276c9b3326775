// Files that are not files, run as the user meets them: a FIFO without a writer, /dev/zero, a
// folder and a live terminal, named as the capture, the reference (on the command line or saved)
// or as the settings file. Each is refused with its error box (its text also on standard error)
// while the window goes on answering, and a SIGTERM ends the program through its event loop in
// every state: a box open, a capture being decoded.
#include "tests/common/ProgramChild.h"
#include "tools/common/PseudoTerminal.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

enum class Kind { Fifo, DevZero, Folder, Terminal };
enum class Role { Capture, Reference, SavedReference, Settings };

}  // namespace

Q_DECLARE_METATYPE(Kind)
Q_DECLARE_METATYPE(Role)

class TestSpecialFiles : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void refusedAndTheProgramEnds_data();
    void refusedAndTheProgramEnds();
    void endsWithTheNoPortBoxOpen();
    void endsWhileACaptureIsDecoded();
};

void TestSpecialFiles::refusedAndTheProgramEnds_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<Role>("role");
    const std::pair<const char*, Kind> kinds[] = {{"FIFO", Kind::Fifo},
                                                  {"/dev/zero", Kind::DevZero},
                                                  {"folder", Kind::Folder},
                                                  {"terminal", Kind::Terminal}};
    const std::pair<const char*, Role> roles[] = {{"capture", Role::Capture},
                                                  {"reference", Role::Reference},
                                                  {"saved reference", Role::SavedReference},
                                                  {"settings", Role::Settings}};
    for (const auto& [kindName, kind] : kinds) {
        for (const auto& [roleName, role] : roles)
            QTest::addRow("%s as %s", kindName, roleName) << kind << role;
    }
}

void TestSpecialFiles::refusedAndTheProgramEnds()
{
    QFETCH(Kind, kind);
    QFETCH(Role, role);
    QTemporaryDir dir;
    const QString configHome = dir.filePath(QStringLiteral("config"));
    QVERIFY(QDir().mkpath(configHome));
    const QString settingsPath = configHome + QStringLiteral("/Vantorell.conf");
    const QString name = role == Role::Settings ? settingsPath : dir.filePath(QStringLiteral("x"));

    PseudoTerminal pty;
    QString expected;
    switch (kind) {
        case Kind::Fifo:
            QVERIFY(::mkfifo(QFile::encodeName(name).constData(), 0600) == 0);
            expected = QStringLiteral("FIFO");
            break;
        case Kind::DevZero:
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), name));
            expected = QStringLiteral("device");
            break;
        case Kind::Folder:
            QVERIFY(QDir().mkpath(name));
            expected = QStringLiteral("folder");
            break;
        case Kind::Terminal:
            QVERIFY(QFile::link(QString::fromStdString(pty.slavePath()), name));
            expected = QStringLiteral("device");
            break;
    }
    QStringList arguments;
    if (role == Role::Capture)
        arguments << QStringLiteral("--open-capture") << name;
    if (role == Role::Reference)
        arguments << QStringLiteral("--reference") << name;
    if (role == Role::SavedReference) {
        QFile settings(settingsPath);
        QVERIFY(settings.open(QIODevice::WriteOnly));
        settings.write(
            "[General]\nPort=/dev/none\nSensorPos=12\nReference=" + QFile::encodeName(name) + "\n");
    }

    Program program(configHome);
    program.start(arguments);
    QVERIFY(program.process().waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(program.errors().contains(expected), 10000);
    QVERIFY2(program.errors().contains(QDir::toNativeSeparators(name)),
             qPrintable(program.errors()));
    QVERIFY(program.catchesTermination());
    // The box is open and its loop answers: the SIGTERM is taken there and ends the program.
    QVERIFY2(program.endsOnTermination(), qPrintable(program.errors()));
    QVERIFY(!pty.hasListener());
}

void TestSpecialFiles::endsWithTheNoPortBoxOpen()
{
    QTemporaryDir dir;
    Program program(dir.path());
    program.start({});
    QVERIFY(program.process().waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(program.catchesTermination(), 10000);
    // Given a moment, the no-port box is open; earlier, the window is still being made. Either
    // way the end is prompt.
    QTest::qWait(500);
    QVERIFY(program.endsOnTermination());
}

void TestSpecialFiles::endsWhileACaptureIsDecoded()
{
    QTemporaryDir dir;
    // Two gigabytes of nothing, read block by block: long enough to be under way when the
    // SIGTERM comes, and holding no frame, so nothing shows once it is read.
    const QString capture = dir.filePath(QStringLiteral("long.bin"));
    {
        QFile file(capture);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(qint64{2} << 30));
    }
    Program program(dir.path());
    program.start({QStringLiteral("--open-capture"), capture});
    QVERIFY(program.process().waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(program.catchesTermination(), 10000);
    QTest::qWait(500);
    QVERIFY(program.endsOnTermination());
}

QTEST_GUILESS_MAIN(TestSpecialFiles)
#include "tst_specialfiles.moc"
