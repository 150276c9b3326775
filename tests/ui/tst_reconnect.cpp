// Reconnection and the port list, on real pseudo-terminals behind a symbolic link the test
// points: the device vanishes and comes back as a new pseudo-terminal, and frames flow again
// with no user action; the CPU stays near idle meanwhile; a port another program took is left
// to it; Config ends the search; Config lists the ports again each time it opens.
#include "core/ProcessState.h"
#include "serial/PortWatcher.h"
#include "tests/common/FrameBytes.h"
#include "tests/common/FrameText.h"
#include "tests/common/ModalAnswer.h"
#include "tests/common/ProgramWindows.h"
#include "tests/common/PtyPath.h"
#include "tools/common/PseudoTerminal.h"
#include "ui/commands/RecordingControl.h"
#include "ui/widgets/SaveDialog.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLabel>
#include <QPushButton>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QTest>

#include <time.h>

#include <memory>

namespace {

using Frame = std::array<std::uint8_t, FrameSize>;

double processCpuSeconds()
{
    timespec used{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
    return double(used.tv_sec) + double(used.tv_nsec) / 1e9;
}

}  // namespace

class TestReconnect : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void framesFlowAgainWhenTheDeviceIsBack();
    void aPortAnotherProgramTookIsLeftToIt();
    void configEndsTheSearch_data();
    void configEndsTheSearch();
    void newAndClosingWhileSearching();
    void configListsThePortsAgain();
    void unplugEndsTheRecording();
    void followsTheAdapterToItsNewName_data();
    void followsTheAdapterToItsNewName();

private:
    // A window on the link, which points at a fresh pseudo-terminal; shown, port open.
    void openWindow();
    // The device goes away: the name first, so that it never points at a pseudo-terminal some
    // other test may get next, then the far side.
    void unplug();
    void plugIn();
    bool send(const Frame& frame) { return m_pty->write(std::span<const std::uint8_t>(frame)); }

    QTemporaryDir m_dir;
    QString m_link;
    std::unique_ptr<PseudoTerminal> m_pty;
    std::unique_ptr<ProgramWindows> m_windows;
    TForm1* m_window = nullptr;
};

void TestReconnect::initTestCase()
{
    prepareApplication();
    m_link = m_dir.filePath(QStringLiteral("ttySensor"));
}

void TestReconnect::init()
{
    MissedTicks.store(0);
}

void TestReconnect::cleanup()
{
    m_windows.reset();
    m_window = nullptr;
    QFile::remove(m_link);
    m_pty.reset();
}

void TestReconnect::plugIn()
{
    m_pty = std::make_unique<PseudoTerminal>();
    QFile::remove(m_link);
    QVERIFY(QFile::link(pathOf(*m_pty), m_link));
}

void TestReconnect::unplug()
{
    QVERIFY(QFile::remove(m_link));
    m_pty->closeMaster();
}

void TestReconnect::openWindow()
{
    plugIn();
    m_windows = std::make_unique<ProgramWindows>(QStringList(), m_link);
    m_window = m_windows->window();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    QVERIFY(m_window->port().Connected());
    QVERIFY(m_pty->hasListener());
    const Frame first = frameWithDelay(150);
    QVERIFY(send(first));
    QTRY_COMPARE_WITH_TIMEOUT(m_window->Panel1->text(), statusOf(first), 30000);
}

void TestReconnect::framesFlowAgainWhenTheDeviceIsBack()
{
    openWindow();
    unplug();
    QTRY_VERIFY_WITH_TIMEOUT(m_window->port().searching(), 10000);
    QVERIFY(m_window->port().Connected());

    // Looking once a second costs next to nothing; a busy loop would take the whole second.
    const double before = processCpuSeconds();
    QTest::qWait(2000);
    const double used = processCpuSeconds() - before;
    QVERIFY2(used < 0.3, qPrintable(QStringLiteral("%1 s of CPU in 2 s").arg(used)));
    QVERIFY(m_window->port().searching());

    plugIn();
    QTRY_VERIFY_WITH_TIMEOUT(m_pty->hasListener(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->port().searching(), 30000);
    const Frame again = frameWithDelay(160);
    QVERIFY(send(again));
    QTRY_COMPARE_WITH_TIMEOUT(m_window->Panel1->text(), statusOf(again), 30000);
    QVERIFY(m_window->port().Connected());

    // And again: every loss is followed.
    unplug();
    QTRY_VERIFY_WITH_TIMEOUT(m_window->port().searching(), 10000);
    plugIn();
    QTRY_VERIFY_WITH_TIMEOUT(m_pty->hasListener(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->port().searching(), 30000);
    const Frame third = frameWithDelay(170);
    QVERIFY(send(third));
    QTRY_COMPARE_WITH_TIMEOUT(m_window->Panel1->text(), statusOf(third), 30000);
}

void TestReconnect::aPortAnotherProgramTookIsLeftToIt()
{
    openWindow();
    std::unique_ptr<QSerialPort> other;
    for (int attempt = 0;; ++attempt) {
        unplug();
        QTRY_VERIFY_WITH_TIMEOUT(m_window->port().searching(), 10000);
        plugIn();
        other = std::make_unique<QSerialPort>(m_link);
        if (other->open(QIODevice::ReadWrite))
            break;
        // The watcher looked in the instant between the link and the other program's open and
        // took the port first: that is fair, so unplug and try again.
        QVERIFY(attempt < 5);
        QTRY_VERIFY_WITH_TIMEOUT(!m_window->port().searching(), 10000);
    }
    // A few looks: the port stays with the other program, which still gets what is sent.
    QTest::qWait(2500);
    QVERIFY(m_window->port().searching());
    const Frame toOther = frameWithDelay(180);
    QVERIFY(send(toOther));
    QTRY_COMPARE_WITH_TIMEOUT(other->bytesAvailable(), qint64(FrameSize), 30000);
    QCOMPARE(other->readAll().size(), qsizetype(FrameSize));

    other.reset();
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->port().searching(), 10000);
    const Frame mine = frameWithDelay(190);
    QVERIFY(send(mine));
    QTRY_COMPARE_WITH_TIMEOUT(m_window->Panel1->text(), statusOf(mine), 30000);
}

void TestReconnect::configEndsTheSearch_data()
{
    QTest::addColumn<bool>("change");
    QTest::newRow("nothing changed: the search goes on") << false;
    QTest::newRow("another port chosen: the search ends") << true;
}

void TestReconnect::configEndsTheSearch()
{
    QFETCH(bool, change);
    openWindow();
    PseudoTerminal other;
    m_window->setPortCandidates([path = pathOf(other)] { return QStringList{path}; });
    unplug();
    QTRY_VERIFY_WITH_TIMEOUT(m_window->port().searching(), 10000);
    const auto config = whenModal([] { return static_cast<QWidget*>(Form2); },
                                  [&] {
                                      if (change)
                                          Form2->selectPort(Form2->findPort(pathOf(other)));
                                      Form2->Button1->click();
                                  });
    m_window->ConfigPort1->trigger();
    QVERIFY(*config);
    QVERIFY(m_window->port().Connected());
    QCOMPARE(m_window->port().searching(), !change);
    QCOMPARE(other.hasListener(), change);

    // The device back: taken again only while it is still the port looked for.
    plugIn();
    if (change) {
        QTest::qWait(2500);
        QVERIFY(!m_pty->hasListener());
        QCOMPARE(m_window->port().portName(), pathOf(other));
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(m_pty->hasListener(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!m_window->port().searching(), 30000);
        QCOMPARE(m_window->port().portName(), m_link);
    }
}

void TestReconnect::newAndClosingWhileSearching()
{
    openWindow();
    unplug();
    QTRY_VERIFY_WITH_TIMEOUT(m_window->port().searching(), 10000);
    Table.FileBin(60, 300, 7, 125, 14);
    m_window->New1->trigger();
    QVERIFY(!Table.readBin(60).filled());
    QVERIFY(m_window->port().searching());

    QVERIFY(m_window->close());
    QVERIFY(!m_window->port().Connected());
    QVERIFY(!m_window->port().searching());
    plugIn();
    QTest::qWait(2500);
    QVERIFY(!m_window->port().Connected());
    QVERIFY(!m_window->port().searching());
}

void TestReconnect::configListsThePortsAgain()
{
    PseudoTerminal a;
    auto candidates = std::make_shared<QStringList>(QStringList{pathOf(a)});
    m_windows = std::make_unique<ProgramWindows>();
    m_window = m_windows->window();
    m_window->setPortCandidates([candidates] { return *candidates; });
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    QVERIFY(m_window->port().Connected());
    QCOMPARE(Form2->portCount(), 1);

    // An adapter plugged in after the start shows at the next Config; the open one stays
    // listed and selected although this program holds it.
    PseudoTerminal b;
    *candidates << pathOf(b);
    QStringList listed;
    QString selected;
    const auto config = whenModal([] { return static_cast<QWidget*>(Form2); },
                                  [&] {
                                      for (int i = 0; i < Form2->portCount(); ++i)
                                          listed << Form2->portAt(i);
                                      selected = Form2->portAt(Form2->selectedPort());
                                      Form2->Button1->click();
                                  });
    m_window->ConfigPort1->trigger();
    QVERIFY(*config);
    QCOMPARE(listed.size(), 2);
    QVERIFY(listed.contains(pathOf(a)));
    QVERIFY(listed.contains(pathOf(b)));
    QCOMPARE(selected, pathOf(a));
    QVERIFY(a.hasListener());
    m_windows.reset();
}

void TestReconnect::unplugEndsTheRecording()
{
    openWindow();
    const QString title = m_window->windowTitle();
    const QString path = m_dir.filePath(QStringLiteral("unplugged.bin"));
    SaveDialog::setAnswer([path](const SaveDialog&) { return std::optional<QString>(path); });
    m_window->RecordRaw1->trigger();
    SaveDialog::setAnswer({});
    QVERIFY(m_window->recording().recording());
    const Frame sent = frameWithDelay(180);
    QVERIFY(send(sent));
    QTRY_COMPARE_WITH_TIMEOUT(m_window->Panel1->text(), statusOf(sent), 30000);

    const auto box = whenErrorBox();
    unplug();
    QTRY_VERIFY_WITH_TIMEOUT(!box->isEmpty(), 10000);
    QVERIFY2(box->contains(QStringLiteral("the port's device has gone")), qPrintable(*box));
    QVERIFY2(box->contains(QDir::toNativeSeparators(path)), qPrintable(*box));
    QVERIFY(!m_window->recording().recording());
    QCOMPARE(m_window->windowTitle(), title);

    // Back again: frames flow, and nothing joins the recording that ended.
    plugIn();
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->port().searching(), 10000);
    const Frame again = frameWithDelay(190);
    QVERIFY(send(again));
    QTRY_COMPARE_WITH_TIMEOUT(m_window->Panel1->text(), statusOf(again), 30000);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(),
             QByteArray(reinterpret_cast<const char*>(sent.data()), qsizetype(sent.size())));
}

void TestReconnect::followsTheAdapterToItsNewName_data()
{
    QTest::addColumn<QString>("serialThere");
    QTest::addColumn<bool>("followed");
    QTest::newRow("the same adapter") << "TVD00042" << true;
    QTest::newRow("another adapter") << "TVD00099" << false;
}

void TestReconnect::followsTheAdapterToItsNewName()
{
    QFETCH(QString, serialThere);
    QFETCH(bool, followed);
    openWindow();
    // The adapter tells its serial number; it comes back as the next name while something
    // still holds the old one.
    const QString renamed = m_dir.filePath(QStringLiteral("ttySensor1"));
    auto serials = std::make_shared<QHash<QString, QString>>();
    serials->insert(QFileInfo(m_link).canonicalFilePath(), QStringLiteral("TVD00042"));
    PortWatcher& watcher = *m_window->port().watcher();
    watcher.setAdapterSerialLookup([serials](const QString& name) {
        return serials->value(QFileInfo(name).canonicalFilePath());
    });
    watcher.setPortListLookup([link = m_link, renamed] { return QStringList{link, renamed}; });
    watcher.watch(m_window->port().portName());
    QCOMPARE(watcher.adapterSerial(), QStringLiteral("TVD00042"));

    unplug();
    QTRY_VERIFY_WITH_TIMEOUT(m_window->port().searching(), 10000);
    m_pty = std::make_unique<PseudoTerminal>();
    serials->insert(pathOf(*m_pty), serialThere);
    QVERIFY(QFile::link(pathOf(*m_pty), renamed));
    if (followed) {
        QTRY_VERIFY_WITH_TIMEOUT(!m_window->port().searching(), 10000);
        QCOMPARE(m_window->port().portName(), renamed);
        const Frame again = frameWithDelay(160);
        QVERIFY(send(again));
        QTRY_COMPARE_WITH_TIMEOUT(m_window->Panel1->text(), statusOf(again), 30000);
    } else {
        QTest::qWait(2500);
        QVERIFY(m_window->port().searching());
        QVERIFY(!m_pty->hasListener());
    }
    m_windows.reset();
    QFile::remove(renamed);
}

QTEST_MAIN(TestReconnect)
#include "tst_reconnect.moc"
