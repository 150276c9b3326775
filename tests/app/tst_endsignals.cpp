// The program asked to end while it records a run, as a terminal's Ctrl+C, a kill or a logout
// asks it: it ends of itself (exit status 0), its port closed, and the run it was recording
// whole, its sidecar with its end and every frame received.
#include "tests/common/ProgramChild.h"
#include "tools/common/PseudoTerminal.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <vector>

namespace {

// One frame at 4300 rpm.
const QByteArray Frame = QByteArray::fromHex("01000100c80010272a0e0d");
constexpr int Frames = 50;

}  // namespace

class TestEndSignals : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void endsWithItsRunWhole_data();
    void endsWithItsRunWhole();
};

void TestEndSignals::endsWithItsRunWhole_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGINT") << SIGINT;
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGHUP") << SIGHUP;
}

void TestEndSignals::endsWithItsRunWhole()
{
    QFETCH(int, signal);
    QTemporaryDir dir;
    const QString dataHome = dir.filePath(QStringLiteral("data"));
    const QDir runs(dataHome + QStringLiteral("/Torvidane/runs"));
    PseudoTerminal pty;
    Program program(dir.filePath(QStringLiteral("config")), dataHome);
    program.start({QStringLiteral("--port"), QString::fromStdString(pty.slavePath())});
    QVERIFY(program.process().waitForStarted());
    QTRY_VERIFY2_WITH_TIMEOUT(pty.hasListener(), qPrintable(program.errors()), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(program.catchesTermination(signal), 30000);
    const auto captures = [&runs] {
        return runs.entryList({QStringLiteral("run-*.bin")}, QDir::Files);
    };
    QTRY_COMPARE_WITH_TIMEOUT(captures().size(), 1, 30000);
    const QString capture = runs.filePath(captures().front());

    const QByteArray bytes = Frame.repeated(Frames);
    QVERIFY(pty.write(std::vector<std::uint8_t>(bytes.begin(), bytes.end())));
    // On disk as it arrives: the run has them all before the signal comes.
    QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(capture).size(), qint64(bytes.size()), 30000);

    QVERIFY2(program.endsOnTermination(30000, signal), qPrintable(program.errors()));
    QVERIFY(!pty.hasListener());
    QFile sidecar(runs.filePath(QFileInfo(capture).completeBaseName() + QStringLiteral(".json")));
    QVERIFY(sidecar.open(QIODevice::ReadOnly));
    const QJsonObject run = QJsonDocument::fromJson(sidecar.readAll()).object();
    QVERIFY2(run.contains(QStringLiteral("end")), qPrintable(QJsonDocument(run).toJson()));
    QCOMPARE(run.value(QStringLiteral("frames")).toInt(), Frames);
    QCOMPARE(run.value(QStringLiteral("minRpm")).toInt(), 4300);
}

QTEST_GUILESS_MAIN(TestEndSignals)
#include "tst_endsignals.moc"
