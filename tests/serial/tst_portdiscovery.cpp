// Discovery on real pseudo-terminals: one held by another port is left out. The order and the
// choice of names, which need no device, are in tst_portnames.
#include "serial/DevicePath.h"
#include "serial/PortDiscovery.h"
#include "tools/common/PseudoTerminal.h"

#include <QSerialPort>
#include <QTest>

class TestPortDiscovery : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void leavesOutAHeldPseudoTerminal();
};

void TestPortDiscovery::leavesOutAHeldPseudoTerminal()
{
    PseudoTerminal free;
    PseudoTerminal held;
    const QString heldPath = QString::fromStdString(held.slavePath());
    const QString freePath = QString::fromStdString(free.slavePath());
    QSerialPort holder(heldPath);
    QVERIFY(holder.open(QIODevice::ReadWrite));
    QCOMPARE(probePorts({heldPath, freePath}), QStringList{freePath});
    // Probing released the free one again.
    QVERIFY(probeOpen(freePath));
}

QTEST_GUILESS_MAIN(TestPortDiscovery)
#include "tst_portdiscovery.moc"
