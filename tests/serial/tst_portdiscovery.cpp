// Which ports are offered: natural order, only those that open, each name once; and a real
// pseudo-terminal held by another port is left out.
#include "PortDiscovery.h"
#include "PortUnit.h"
#include "PseudoTerminal.h"

#include <QSerialPort>
#include <QtTest>

class TestPortDiscovery : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void naturalOrder_data();
    void naturalOrder();
    void keepsThoseThatOpen();
    void leavesOutAHeldPseudoTerminal();
};

void TestPortDiscovery::naturalOrder_data()
{
    QTest::addColumn<QStringList>("given");
    QTest::addColumn<QStringList>("sorted");
    QTest::newRow("numbers by value")
        << QStringList{"ttyS10", "ttyS2", "ttyS1"} << QStringList{"ttyS1", "ttyS2", "ttyS10"};
    QTest::newRow("COM ports") << QStringList{"COM7", "COM3", "COM12"}
                               << QStringList{"COM3", "COM7", "COM12"};
    QTest::newRow("kinds, then numbers") << QStringList{"ttyUSB0", "ttyS3", "ttyACM1", "ttyS0"}
                                         << QStringList{"ttyACM1", "ttyS0", "ttyS3", "ttyUSB0"};
    QTest::newRow("leading zeros") << QStringList{"x010", "x9"} << QStringList{"x9", "x010"};
    QTest::newRow("paths") << QStringList{"/dev/pts/12", "/dev/pts/3"}
                           << QStringList{"/dev/pts/3", "/dev/pts/12"};
}

void TestPortDiscovery::naturalOrder()
{
    QFETCH(QStringList, given);
    QTEST(ProbePorts(given, [](const QString&) { return true; }), "sorted");
}

void TestPortDiscovery::keepsThoseThatOpen()
{
    QStringList tried;
    const QStringList found =
        ProbePorts({"COM7", "COM3", "COM9", "COM3"}, [&](const QString& name) {
            tried << name;
            return name != "COM9";
        });
    QCOMPARE(found, QStringList({"COM3", "COM7"}));
    QCOMPARE(tried, QStringList({"COM3", "COM7", "COM9"}));
}

void TestPortDiscovery::leavesOutAHeldPseudoTerminal()
{
    PseudoTerminal free;
    PseudoTerminal held;
    const QString heldPath = QString::fromStdString(held.slavePath());
    const QString freePath = QString::fromStdString(free.slavePath());
    QSerialPort holder(heldPath);
    QVERIFY(holder.open(QIODevice::ReadWrite));
    QCOMPARE(ProbePorts({heldPath, freePath}), QStringList{freePath});
    // Probing released the free one again.
    QVERIFY(ProbeOpen(freePath));
}

QTEST_GUILESS_MAIN(TestPortDiscovery)
#include "tst_portdiscovery.moc"
