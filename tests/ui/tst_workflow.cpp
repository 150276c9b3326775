// Which port the program opens at first show and after Config, what it saves, and when the
// no-port and port-error messages appear; real pseudo-terminals stand in for the ports.
#include "core/ProcessState.h"
#include "serial/PortDiscovery.h"
#include "tests/common/ModalAnswer.h"
#include "tests/common/ProgramWindows.h"
#include "tests/common/PtyPath.h"
#include "tests/common/VanishingDevice.h"
#include "tools/common/PseudoTerminal.h"
#include "ui/commands/RunHistoryControl.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSerialPort>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

}  // namespace

// Runs the program's windows through first show, Config and close, and checks which port is held,
// which position is in use and what was stored. Form1->show() reads the settings and opens a port,
// so a test with saved values writes them to the store after making its ProgramWindows and before
// the show. A modal window holds up the call that opens it, so its answer is arranged beforehand
// with whenModal or whenErrorBox. Terminals are declared ahead of the windows and so outlive them.
class TestWorkflow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void firstShowOpensTheOnlyFreePort();
    void heldPortIsNotListed();
    void savedPortIsSelectedInAnyCase();
    void savedPortAbsentSelectsTheFirst();
    void settingsEditedByHandStillConnect_data();
    void settingsEditedByHandStillConnect();
    void startPortWinsOverTheSavedOne();
    void firstRunClosedWithoutConfigSaves();
    void configWithoutChangesKeepsThePortAndTheRun();
    void configShowsWhatTheStartRead_data();
    void configShowsWhatTheStartRead();
    void closedBeforeConfigSavesWhatTheStartRead_data();
    void closedBeforeConfigSavesWhatTheStartRead();
    void configToAVanishedPortShowsThePortError();
    void noPortAtAllThenConfigTakesOnlyThePosition();
    void stuckSettingsLockStillCloses();
    void turningTheHistoryOffAsksFirst_data();
    void turningTheHistoryOffAsksFirst();
};

void TestWorkflow::initTestCase()
{
    prepareApplication();
}

void TestWorkflow::init()
{
    // SensorPos belongs to the process and outlives a test's windows. QtTest runs init() before
    // every test and every data row, so the 15, 20 or 21 one test leaves behind does not reach the
    // next.
    SensorPos.store(DefaultSensorPos);
}

void TestWorkflow::firstShowOpensTheOnlyFreePort()
{
    PseudoTerminal a;
    ProgramWindows windows({pathOf(a)});
    Form1->show();
    QVERIFY(Form1->port().Connected());
    // Connected() does not say which port is open; this ties the connection to the terminal made
    // here.
    QVERIFY(heldHere(a));
    QCOMPARE(Form2->portCount(), 1);
    QCOMPARE(Form2->portAt(0), pathOf(a));
    QCOMPARE(Form2->selectedPort(), 0);
}

void TestWorkflow::heldPortIsNotListed()
{
    PseudoTerminal a;
    PseudoTerminal b;
    // The holder stays open to the end of the test, so a is already taken when the first show
    // looks for ports. Two ports are offered and one is listed, which makes b number 0.
    QSerialPort holder(pathOf(a));
    QVERIFY(holder.open(QIODevice::ReadWrite));
    ProgramWindows windows({pathOf(a), pathOf(b)});
    Form1->show();
    QCOMPARE(Form2->portCount(), 1);
    QCOMPARE(Form2->portAt(0), pathOf(b));
    QVERIFY(Form1->port().Connected());
    QVERIFY(heldHere(b));
}

void TestWorkflow::savedPortIsSelectedInAnyCase()
{
    PseudoTerminal a;
    PseudoTerminal b;
    ProgramWindows windows({pathOf(a), pathOf(b)});
    {
        // The store's name comes from Form1, so the windows must exist first. The inner block
        // matters too: QSettings writes its values out at the latest when it is destroyed, which
        // here is before the show reads them.
        QSettings seed(Form1->settings().fileName(), QSettings::IniFormat);
        // No port is spelled in capitals like this. The saved text has to be matched against the
        // list without regard to case, and the port is then opened under its listed spelling,
        // which is what portAt() returns below.
        seed.setValue("Port", pathOf(b).toUpper());
        seed.setValue("SensorPos", "15");
    }
    Form1->show();
    QCOMPARE(Form2->portAt(Form2->selectedPort()), pathOf(b));
    QCOMPARE(Form2->position(), 15);
    QCOMPARE(int{SensorPos.load()}, 15);
    QVERIFY(heldHere(b));
    QVERIFY2(!heldHere(a), qPrintable(holdersOf(a)));
}

void TestWorkflow::savedPortAbsentSelectsTheFirst()
{
    PseudoTerminal a;
    PseudoTerminal b;
    ProgramWindows windows({pathOf(b), pathOf(a)});
    {
        QSettings seed(Form1->settings().fileName(), QSettings::IniFormat);
        seed.setValue("Port", "/dev/gone");
        seed.setValue("SensorPos", "15");
    }
    Form1->show();
    // The system picks the terminals' names, so which of the two sorts first is known only at run
    // time. The ports are handed over as b, a, and the expected one is worked out with
    // naturalLess.
    const QString first = naturalLess(pathOf(a), pathOf(b)) ? pathOf(a) : pathOf(b);
    QCOMPARE(Form2->selectedPort(), 0);
    QCOMPARE(Form2->portAt(0), first);
    // The saved position takes effect although the saved port is gone, so the value in use (15)
    // and the one in the dialog (12) differ here.
    QCOMPARE(int{SensorPos.load()}, 15);
    QCOMPARE(Form2->position(), 12);  // the spinner follows only a port that was found
    QVERIFY(Form1->port().Connected());
}

void TestWorkflow::settingsEditedByHandStillConnect_data()
{
    QTest::addColumn<QVariantMap>("values");
    QTest::addColumn<QString>("message");
    // %1 is filled in for each row below. <store> stays in the text until the test runs, because
    // the settings' path is known only once that test has made its windows.
    const QString named = QStringLiteral(
        "Torvidane|The setting SensorPos in \"<store>\" cannot be "
        "used: %1. The sensor position 12 is used.");
    QTest::newRow("not a number") << QVariantMap{{"Port", ""}, {"SensorPos", "abc"}}
                                  << named.arg("'abc' is not a valid integer value");
    // The number in this text equals the default, so the position alone could not show that the
    // text was refused; the message does.
    QTest::newRow("trailing space") << QVariantMap{{"Port", ""}, {"SensorPos", "12 "}}
                                    << named.arg("'12 ' is not a valid integer value");
    // QSettings keeps a byte array as a type of its own and reads it back as one, so this row
    // fails on the value's type and not on its digits, with a different message.
    QTest::newRow("not a text") << QVariantMap{{"Port", ""},
                                               {"SensorPos", QByteArray("\x01\x02", 2)}}
                                << named.arg("Invalid data type for 'SensorPos'");
    // Missing values take their defaults without a word.
    QTest::newRow("only the history's bound") << QVariantMap{{"HistoryRuns", "3"}} << QString();
    // An empty position counts as a missing one: the default is used and no message is expected,
    // unlike for 'abc'.
    QTest::newRow("position empty") << QVariantMap{{"Port", ""}, {"SensorPos", ""}} << QString();
}

void TestWorkflow::settingsEditedByHandStillConnect()
{
    QFETCH(QVariantMap, values);
    QFETCH(QString, message);
    PseudoTerminal a;
    ProgramWindows windows({pathOf(a)});
    {
        QSettings seed(Form1->settings().fileName(), QSettings::IniFormat);
        for (auto value = values.cbegin(); value != values.cend(); ++value)
            seed.setValue(value.key(), value.value());
    }
    message.replace(QStringLiteral("<store>"),
                    QDir::toNativeSeparators(Form1->settings().fileName()));
    // Without a message none may come (a box would hold the start, and the test, for good).
    const auto shown = message.isEmpty() ? std::make_shared<QString>() : whenErrorBox();
    Form1->show();
    // In the rows without a message this compares two empty strings; what counts there is that
    // show() came back at all.
    QCOMPARE(*shown, message);
    QVERIFY(Form1->port().Connected());
    QVERIFY(heldHere(a));
    QCOMPARE(Form2->selectedPort(), 0);
    // Every row ends at 12, whether the position was missing, empty or unusable, and the port is
    // opened all the same.
    QCOMPARE(int{SensorPos.load()}, 12);
    QVERIFY(Form1->isVisible());
}

void TestWorkflow::startPortWinsOverTheSavedOne()
{
    PseudoTerminal a;
    PseudoTerminal b;
    // The second argument is the port given at start. The store names b, so a can be held below
    // only if the start port goes before the saved one.
    ProgramWindows windows({pathOf(b), pathOf(a)}, pathOf(a));
    {
        QSettings seed(Form1->settings().fileName(), QSettings::IniFormat);
        seed.setValue("Port", pathOf(b));
        seed.setValue("SensorPos", "15");
    }
    Form1->show();
    QCOMPARE(Form2->portCount(), 2);
    QCOMPARE(Form2->portAt(0), pathOf(a));
    QCOMPARE(Form2->portAt(1), pathOf(b));
    QCOMPARE(Form2->selectedPort(), 0);
    QVERIFY(heldHere(a));
    QVERIFY2(!heldHere(b), qPrintable(holdersOf(b)));
    // Only the port is overruled: the saved position still applies, and the dialog shows it too,
    // since the selected port was found.
    QCOMPARE(int{SensorPos.load()}, 15);
    QCOMPARE(Form2->position(), 15);
}

void TestWorkflow::firstRunClosedWithoutConfigSaves()
{
    PseudoTerminal a;
    ProgramWindows windows({pathOf(a)});
    Form1->show();
    // The first show only reads; the store comes into being when the window closes.
    QVERIFY(!windows.storeExists());
    QVERIFY(Form1->close());
    QVERIFY(!Form1->port().Connected());
    // The file is read raw, not through QSettings, so the check covers the text as written: a
    // quoted number or another line ending would not match.
    QFile file(Form1->settings().fileName());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray stored = file.readAll();
    QVERIFY2(stored.contains("SensorPos=12\n"), stored.constData());
    QCOMPARE(windows.stored("Port"), pathOf(a));
}

void TestWorkflow::configWithoutChangesKeepsThePortAndTheRun()
{
    PseudoTerminal a;
    ProgramWindows windows({pathOf(a)});
    Form1->show();
    QVERIFY(Form1->port().Connected());
    QVERIFY(!windows.storeExists());
    const QString run = Form1->runs().currentRun();
    QVERIFY(!run.isEmpty());

    // The timer fires after the dialog's handler has returned, so the lambdas hold the flag by
    // shared pointer and not by reference to a local.
    auto closedMeanwhile = std::make_shared<bool>(false);
    const auto shown = whenModal(
        [] { return Form2; },
        [=] {
            Form2->Button1->click();
            // Where a reconnection would pause, the port is open all along.
            QTimer::singleShot(250, [=] { *closedMeanwhile = !Form1->port().Connected(); });
        });
    Form1->ConfigPort1->trigger();
    QVERIFY(*shown);
    // Must be longer than the timer's 250 ms. With a shorter wait the flag would still be false
    // because nobody had looked yet, and the next check would prove nothing.
    QTest::qWait(400);
    QVERIFY(!*closedMeanwhile);
    QVERIFY(Form1->port().Connected());
    QVERIFY(heldHere(a));
    // The same run goes on: an OK without changes starts no new one.
    QCOMPARE(Form1->runs().currentRun(), run);
    // There was no store before Config, so these values were written by the OK, although nothing
    // had changed.
    QCOMPARE(windows.stored("Port"), pathOf(a));
    QCOMPARE(windows.stored("SensorPos"), QStringLiteral("12"));
}

void TestWorkflow::configShowsWhatTheStartRead_data()
{
    QTest::addColumn<WindowsMade>("made");
    QTest::newRow("all windows at once") << WindowsMade::AllAtOnce;
    QTest::newRow("as the program starts") << WindowsMade::AsTheProgramStarts;
}

void TestWorkflow::configShowsWhatTheStartRead()
{
    // The port and the position read at the first show reach the Config dialog, whether it was
    // there then or is made when Config first opens.
    QFETCH(WindowsMade, made);
    PseudoTerminal a;
    PseudoTerminal b;
    ProgramWindows windows({pathOf(a), pathOf(b)}, {}, made);
    {
        QSettings seed(Form1->settings().fileName(), QSettings::IniFormat);
        seed.setValue("Port", pathOf(b).toUpper());
        seed.setValue("SensorPos", "15");
    }
    Form1->show();
    // When the windows are made as the program starts, Form2 is still null here, so until Config
    // opens the port and position are read through portChoice().
    QCOMPARE(Form2 != nullptr, made == WindowsMade::AllAtOnce);
    QVERIFY(heldHere(b));
    PortChoice* ports = Form1->portChoice();
    QVERIFY(ports);
    QCOMPARE(ports->portCount(), 2);
    QCOMPARE(ports->portAt(ports->selectedPort()), pathOf(b));
    QCOMPARE(ports->position(), 15);

    auto seen = std::make_shared<QStringList>();
    // Form2 is looked up by a function and not passed as a pointer, since it may be null now and
    // set only when Config opens. The texts are collected before the click that ends the dialog.
    const auto shown = whenModal([] { return Form2; },
                                 [=] {
                                     *seen << Form2->ComboBox1->currentText()
                                           << Form2->Edit1->text()
                                           << QString::number(Form2->ComboBox1->count());
                                     Form2->Button1->click();
                                 });
    Form1->ConfigPort1->trigger();
    QVERIFY(*shown);
    QCOMPARE(*seen,
             (QStringList{portDisplayName(pathOf(b)), QStringLiteral("15"), QStringLiteral("2")}));
    // With all windows made at once the dialog itself is the port choice. Otherwise the object
    // from the start stays in charge even after the dialog has been made. The cast gives both
    // branches one type.
    QCOMPARE(Form1->portChoice(),
             made == WindowsMade::AllAtOnce ? static_cast<PortChoice*>(Form2) : ports);
    QCOMPARE(Form2->portAt(Form2->selectedPort()), pathOf(b));
    QCOMPARE(int{SensorPos.load()}, 15);
    QVERIFY(Form1->port().Connected());
    QVERIFY(heldHere(b));
    QCOMPARE(windows.stored("Port"), pathOf(b));
    QCOMPARE(windows.stored("SensorPos"), QStringLiteral("15"));
}

void TestWorkflow::closedBeforeConfigSavesWhatTheStartRead_data()
{
    configShowsWhatTheStartRead_data();
}

void TestWorkflow::closedBeforeConfigSavesWhatTheStartRead()
{
    QFETCH(WindowsMade, made);
    PseudoTerminal a;
    ProgramWindows windows({pathOf(a)}, {}, made);
    {
        QSettings seed(Form1->settings().fileName(), QSettings::IniFormat);
        // Only a position is saved, and 21 is not the default. The port stored at close must
        // therefore be the one the start picked, and the position the one it read.
        seed.setValue("SensorPos", "21");
    }
    Form1->show();
    QVERIFY(Form1->port().Connected());
    QVERIFY(Form1->close());
    QVERIFY(!Form1->port().Connected());
    // Never opened: the program's start made no dialog, and saved what it read all the same.
    QCOMPARE(Form2 != nullptr, made == WindowsMade::AllAtOnce);
    QCOMPARE(windows.stored("Port"), pathOf(a));
    QCOMPARE(windows.stored("SensorPos"), QStringLiteral("21"));
}

void TestWorkflow::configToAVanishedPortShowsThePortError()
{
    PseudoTerminal a;
    VanishingDevice b;
    ProgramWindows windows({pathOf(a), b.path()});
    Form1->show();
    QVERIFY(Form1->port().Connected());

    // Config lists the ports again as it opens, so the port is chosen in the dialog and
    // vanishes before OK.
    const auto configShown =
        whenModal([] { return Form2; },
                  [&b] {
                      Form2->selectPort(Form2->findPort(b.path()));
                      b.vanish();
                      Form2->Button1->click();
                      // Arranged after the click but before this handler returns: the port error
                      // comes up once the dialog is done, still inside trigger(), which would
                      // otherwise wait for an answer for good.
                      whenModal([] { return Form4; }, [] { Form4->Button1->click(); });
                  });
    Form1->ConfigPort1->trigger();
    QVERIFY(*configShown);
    QVERIFY(!Form1->port().Connected());
    // The old port is not taken up again when the new one fails: the program ends up with no port,
    // and nothing is saved.
    QVERIFY2(!heldHere(a), qPrintable(holdersOf(a)));
    QVERIFY(!windows.storeExists());
}

void TestWorkflow::noPortAtAllThenConfigTakesOnlyThePosition()
{
    ProgramWindows windows;
    // The no-port message comes up inside show(), so its answer has to be waiting before the call.
    const auto noPort = whenModal([] { return Form3; }, [] { Form3->Button1->click(); });
    Form1->show();
    QVERIFY(*noPort);
    QCOMPARE(Form2->portCount(), 0);
    QVERIFY(!Form1->port().Connected());

    // Closed by its close box after a change: the change counts as after OK.
    const auto configShown = whenModal([] { return Form2; },
                                       [] {
                                           QCOMPARE(Form2->ComboBox1->count(), 0);
                                           Form2->setPosition(20);
                                           Form2->close();
                                       });
    Form1->ConfigPort1->trigger();
    QVERIFY(*configShown);
    // 20 differs from the default, so the change did arrive, though no port could be opened with
    // it. It is in use but not stored.
    QCOMPARE(int{SensorPos.load()}, 20);
    QVERIFY(!Form1->port().Connected());
    QVERIFY(!windows.storeExists());
    // With no port in the list, closing saves nothing either.
    QVERIFY(Form1->close());
    QVERIFY(!windows.storeExists());
}

void TestWorkflow::stuckSettingsLockStillCloses()
{
    PseudoTerminal a;
    ProgramWindows windows({pathOf(a)});
    Form1->show();
    QVERIFY(Form1->port().Connected());
    // A folder left where the settings' lock file goes: no lock can ever be taken there.
    QVERIFY(QDir().mkdir(Form1->settings().fileName() + ".lock"));

    const auto shown = whenErrorBox();
    // close() must still succeed when saving fails: after the error box the window is hidden and
    // the port released, with no store left behind.
    QVERIFY(Form1->close());
    QCOMPARE(*shown, QStringLiteral("Torvidane|Failed to set data for 'Port' in \"%1\"")
                         .arg(QDir::toNativeSeparators(Form1->settings().fileName())));
    QVERIFY(!Form1->isVisible());
    QVERIFY(!Form1->port().Connected());
    QVERIFY2(!heldHere(a), qPrintable(holdersOf(a)));
    QVERIFY(!windows.storeExists());
}

void TestWorkflow::turningTheHistoryOffAsksFirst_data()
{
    QTest::addColumn<bool>("yes");
    QTest::addColumn<bool>("keeping");
    // Enter alone answers the question's default.
    QTest::newRow("Enter") << false << true;
    QTest::newRow("Yes") << true << false;
}

void TestWorkflow::turningTheHistoryOffAsksFirst()
{
    QFETCH(bool, yes);
    PseudoTerminal a;
    ProgramWindows windows({pathOf(a)});
    Form1->show();
    QAction* keep = Form1->runs().keepItem();
    QVERIFY(keep->isChecked());
    const QString run = Form1->runs().currentRun();
    QString asked;
    // The question has no variable of its own like the forms, so it is found as the active modal
    // window. The cast gives null while there is none or it is of another kind.
    const auto box = [] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); };
    // Capturing by reference works because trigger() returns only after the question is answered,
    // while these locals still exist. The text is read first, as the answer closes the box.
    whenModal(box, [&] {
        asked = box()->text();
        if (yes)
            box()->button(QMessageBox::Yes)->click();
        else
            QTest::keyClick(box(), Qt::Key_Return);
    });
    keep->trigger();
    QVERIFY2(asked.startsWith(QStringLiteral("Turn the run history off?")), qPrintable(asked));
    // QTEST compares with the current row's "keeping" column, so that column needs no QFETCH.
    QTEST(Form1->runs().keeping(), "keeping");
    QTEST(keep->isChecked(), "keeping");
    // Yes ends the current run, leaving its name empty; Enter leaves the same run going.
    QCOMPARE(Form1->runs().currentRun(), yes ? QString() : run);
}

QTEST_MAIN(TestWorkflow)
#include "tst_workflow.moc"
