// A port that comes after the start, through the real window: the --port or saved port made
// later (a link to a pseudo-terminal), the only port plugged in where there was none, and two
// plugged in at once, which Config offers. The message up meanwhile closes by itself.
#include "core/ProcessState.h"
#include "serial/PortDiscovery.h"
#include "tests/common/ModalAnswer.h"
#include "tests/common/ProgramWindows.h"
#include "tests/common/PtyPath.h"
#include "tools/common/PseudoTerminal.h"
#include "ui/commands/RunHistoryControl.h"

#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>
#include <mutex>

namespace {

// How the port that comes later was asked for.
enum class Asked { StartPort, SavedPort, NoneOnePlugged, NoneTwoPlugged };

}  // namespace

Q_DECLARE_METATYPE(Asked)

class TestPortLater : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void aPortThatComesLaterIsTaken_data();
    void aPortThatComesLaterIsTaken();

private:
    QTemporaryDir m_dir;
    QString m_link;
    std::unique_ptr<PseudoTerminal> m_first;
    std::unique_ptr<PseudoTerminal> m_second;
    std::unique_ptr<ProgramWindows> m_windows;
};

void TestPortLater::initTestCase()
{
    prepareApplication();
    m_link = m_dir.filePath(QStringLiteral("ttyLater"));
}

void TestPortLater::init()
{
    MissedTicks.store(0);
}

void TestPortLater::cleanup()
{
    m_windows.reset();
    QFile::remove(m_link);
    m_first.reset();
    m_second.reset();
}

void TestPortLater::aPortThatComesLaterIsTaken_data()
{
    QTest::addColumn<Asked>("asked");
    QTest::addColumn<QString>("message");  // the one up at start, which closes by itself
    QTest::addColumn<QString>("reason");   // the port error's reason, when that is the message
    QTest::newRow("--port, its link made later") << Asked::StartPort << "Form4"
                                                 << "<link>: absent: there is no device";
    QTest::newRow("the saved port, its link made later")
        << Asked::SavedPort << "Form3" << QString();
    QTest::newRow("none saved, one plugged in: opened")
        << Asked::NoneOnePlugged << "Form3" << QString();
    QTest::newRow("none saved, two plugged in: offered in Config")
        << Asked::NoneTwoPlugged << "Form3" << QString();
}

void TestPortLater::aPortThatComesLaterIsTaken()
{
    QFETCH(Asked, asked);
    QFETCH(QString, message);
    QFETCH(QString, reason);
    reason.replace(QStringLiteral("<link>"), m_link);
    // The ports the system lists, asked on the probing thread: set at once, under a lock.
    struct Candidates {
        std::mutex lock;
        QStringList names;
    };
    auto candidates = std::make_shared<Candidates>();
    m_windows = std::make_unique<ProgramWindows>(QStringList(),
                                                 asked == Asked::StartPort ? m_link : QString());
    TForm1* window = m_windows->window();
    window->setPortCandidates([candidates] {
        const std::lock_guard<std::mutex> hold(candidates->lock);
        return candidates->names;
    });
    if (asked == Asked::SavedPort)
        window->settings().write(m_link, DefaultSensorPos);

    // Plugged in while the message is up; the port opens and the message closes by itself.
    QDialog* const up = message == QLatin1String("Form4") ? static_cast<QDialog*>(Form4)
                                                          : static_cast<QDialog*>(Form3);
    QString shownReason;
    const auto cameUp =
        whenModal([up] { return up; },
                  [&] {
                      shownReason = Form4->Label2->isVisible() ? Form4->Label2->text() : QString();
                      m_first = std::make_unique<PseudoTerminal>();
                      if (asked == Asked::StartPort || asked == Asked::SavedPort) {
                          QVERIFY(QFile::link(pathOf(*m_first), m_link));
                          return;
                      }
                      QStringList plugged{pathOf(*m_first)};
                      if (asked == Asked::NoneTwoPlugged) {
                          m_second = std::make_unique<PseudoTerminal>();
                          plugged << pathOf(*m_second);
                      }
                      const std::lock_guard<std::mutex> hold(candidates->lock);
                      candidates->names = plugged;
                  });
    // Of two, Config offers both and the user chooses the second. Asked for in that row alone:
    // a poll left waiting would answer a later row's dialog.
    QStringList offered;
    const auto configUp = asked != Asked::NoneTwoPlugged
                              ? std::make_shared<bool>(false)
                              : whenModal([] { return Form2; },
                                          [&] {
                                              for (int i = 0; i < Form2->portCount(); ++i)
                                                  offered << Form2->portAt(i);
                                              Form2->selectPort(Form2->findPort(pathOf(*m_second)));
                                              Form2->Button1->click();
                                          });
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QTRY_VERIFY_WITH_TIMEOUT(*cameUp, 10000);
    QVERIFY(shownReason.startsWith(reason));

    QTRY_VERIFY_WITH_TIMEOUT(window->port().Connected(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!up->isVisible(), 10000);
    const PseudoTerminal& opened = asked == Asked::NoneTwoPlugged ? *m_second : *m_first;
    QVERIFY2(heldHere(opened), qPrintable(holdersOf(opened)));
    QCOMPARE(*configUp, asked == Asked::NoneTwoPlugged);
    if (asked == Asked::NoneTwoPlugged) {
        QStringList both{pathOf(*m_first), pathOf(*m_second)};
        std::sort(both.begin(), both.end(), naturalLess);
        QCOMPARE(offered, both);
        QVERIFY2(!heldHere(*m_first), qPrintable(holdersOf(*m_first)));
    }
    // The port is the one chosen now, and its measurement a run of its own.
    QCOMPARE(Form2->portAt(Form2->selectedPort()), window->port().portName());
    QVERIFY(!window->runs().currentRun().isEmpty());
}

QTEST_MAIN(TestPortLater)
#include "tst_portlater.moc"
