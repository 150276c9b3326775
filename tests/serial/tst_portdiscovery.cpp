// Which ports are offered: natural order, only those that open, each name once; and a real
// pseudo-terminal held by another port is left out.
#include "serial/DevicePath.h"
#include "serial/PortDiscovery.h"
#include "tools/common/PseudoTerminal.h"

#include <QSerialPort>
#include <QtTest>

class TestPortDiscovery : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void naturalOrder_data();
    void naturalOrder();
    void orderIsStrictWeak_data();
    void orderIsStrictWeak();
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
    QTest::newRow("digits of another script by value")
        << QStringList{"x10", QString::fromUtf8("x\u0663"), "x2"}
        << QStringList{"x2", QString::fromUtf8("x\u0663"), "x10"};
    QTest::newRow("separators before digits, digits before letters")
        << QStringList{"ab", "a1", "a/b"} << QStringList{"a/b", "a1", "ab"};
}

void TestPortDiscovery::naturalOrder()
{
    QFETCH(QStringList, given);
    QTEST(probePorts(given, [](const QString&) { return true; }), "sorted");
}

// Triples on which an order that is not a strict weak order gives itself away; the first was
// found by fuzzing (fuzz/fuzz_portorder.cpp) the earlier comparison.
void TestPortDiscovery::orderIsStrictWeak_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::newRow("zero of another script")
        << QStringList{QString::fromUtf8("\u06F0"), QString::fromUtf8("9\u06F0"), "_"};
    QTest::newRow("case, zeros and scripts")
        << QStringList{"ttyS01", QString::fromUtf8("ttyS\u0661"), "TTYS1"};
    QTest::newRow("prefixes") << QStringList{"tty", "ttyS", "tty0"};
}

void TestPortDiscovery::orderIsStrictWeak()
{
    QFETCH(QStringList, names);
    for (const QString& a : names) {
        QVERIFY(!naturalLess(a, a));
        for (const QString& b : names) {
            if (a != b)
                QVERIFY2(naturalLess(a, b) != naturalLess(b, a), qPrintable(a + " " + b));
            for (const QString& c : names)
                if (naturalLess(a, b) && naturalLess(b, c))
                    QVERIFY2(naturalLess(a, c), qPrintable(a + " " + b + " " + c));
        }
    }
    // So the list comes out the same whatever order the system gave the names in.
    QStringList reversed(names.rbegin(), names.rend());
    QCOMPARE(probePorts(names, [](const QString&) { return true; }),
             probePorts(reversed, [](const QString&) { return true; }));
}

void TestPortDiscovery::keepsThoseThatOpen()
{
    QStringList tried;
    const QStringList found =
        probePorts({"COM7", "COM3", "COM9", "COM3"}, [&](const QString& name) {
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
    QCOMPARE(probePorts({heldPath, freePath}), QStringList{freePath});
    // Probing released the free one again.
    QVERIFY(probeOpen(freePath));
}

QTEST_GUILESS_MAIN(TestPortDiscovery)
#include "tst_portdiscovery.moc"
