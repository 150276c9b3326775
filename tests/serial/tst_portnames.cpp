// Port names and the device paths they lead to on either system, and the order discovery lists
// them in; no device is opened, so this runs everywhere.
#include "serial/DevicePath.h"
#include "serial/PortDiscovery.h"

#include <QtTest>

class TestPortNames : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void windowsPath_data();
    void windowsPath();
    void unixPath_data();
    void unixPath();
    void devicePathIsThisSystemsRule();
    void comPortsInNumericOrder_data();
    void comPortsInNumericOrder();
    void candidates();
};

void TestPortNames::windowsPath_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("path");
    QTest::newRow("COM1") << "COM1"
                          << "\\\\.\\COM1";
    QTest::newRow("COM10") << "COM10"
                           << "\\\\.\\COM10";
    QTest::newRow("COM255") << "COM255"
                            << "\\\\.\\COM255";
    QTest::newRow("already a device path") << "\\\\.\\COM3"
                                           << "\\\\.\\COM3";
}

void TestPortNames::windowsPath()
{
    QFETCH(QString, name);
    QTEST(windowsDevicePath(name), "path");
}

void TestPortNames::unixPath_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("path");
    QTest::newRow("bare name") << "ttyUSB0"
                               << "/dev/ttyUSB0";
    QTest::newRow("COM name") << "COM3"
                              << "/dev/COM3";
    QTest::newRow("absolute path") << "/dev/pts/7"
                                   << "/dev/pts/7";
    QTest::newRow("other absolute path") << "/tmp/x/ttyV0"
                                         << "/tmp/x/ttyV0";
}

void TestPortNames::unixPath()
{
    QFETCH(QString, name);
    QTEST(unixDevicePath(name), "path");
}

void TestPortNames::devicePathIsThisSystemsRule()
{
#ifdef Q_OS_WIN
    QCOMPARE(devicePath("COM10"), QStringLiteral("\\\\.\\COM10"));
#else
    QCOMPARE(devicePath("ttyS1"), QStringLiteral("/dev/ttyS1"));
#endif
}

void TestPortNames::comPortsInNumericOrder_data()
{
    QTest::addColumn<QStringList>("opening");
    QTest::addColumn<QStringList>("listed");
    QTest::newRow("by number, not by text")
        << QStringList{"COM255", "COM10", "COM3", "COM1", "COM2"}
        << QStringList{"COM1", "COM2", "COM3", "COM10", "COM255"};
    QTest::newRow("one port") << QStringList{"COM7"} << QStringList{"COM7"};
    QTest::newRow("none") << QStringList{} << QStringList{};
}

void TestPortNames::comPortsInNumericOrder()
{
    // Every COM port is tried; only those that open are listed.
    QStringList all;
    for (int n = 1; n <= 255; ++n)
        all << QStringLiteral("COM%1").arg(n);
    QFETCH(QStringList, opening);
    QStringList tried;
    const QStringList found = probePorts(all, [&](const QString& name) {
        tried << name;
        return opening.contains(name);
    });
    QTEST(found, "listed");
    QCOMPARE(tried, all);
}

void TestPortNames::candidates()
{
    const QStringList names = systemPortCandidates();
#ifdef Q_OS_WIN
    // COM1 to COM255, each once, in numeric order.
    QCOMPARE(names.size(), 255);
    QCOMPARE(names.first(), QStringLiteral("COM1"));
    QCOMPARE(names.at(9), QStringLiteral("COM10"));
    QCOMPARE(names.last(), QStringLiteral("COM255"));
#endif
    QCOMPARE(probePorts(names, [](const QString&) { return true; }).size(), names.size());
}

QTEST_GUILESS_MAIN(TestPortNames)
#include "tst_portnames.moc"
