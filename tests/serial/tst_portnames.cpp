// Port names and the device paths they lead to on either system, and which names discovery
// lists in what order; no device is opened, so this runs everywhere.
#include "serial/DevicePath.h"
#include "serial/PortDiscovery.h"

#include <QTest>

// Pins the rules that turn names into paths and ordered lists, with a predicate in place of a real
// open. windowsDevicePath and unixDevicePath are both called whatever the platform, while
// devicePath follows the system built for. probePorts sorts the names, drops duplicates, then asks
// the predicate about each one left and keeps those it accepts. The ordering slots can therefore
// read the order from its result, and one of them also checks naturalLess directly.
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
    void naturalOrder_data();
    void naturalOrder();
    void orderIsStrictWeak_data();
    void orderIsStrictWeak();
    void keepsThoseThatOpen();
};

// COM1 gets the prefix too, although Windows requires it only from COM10 up, so one rule covers
// the whole range.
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
    // A name that already has the prefix comes back unchanged, so converting twice does no harm.
    QTest::newRow("already a device path") << "\\\\.\\COM3"
                                           << "\\\\.\\COM3";
}

void TestPortNames::windowsPath()
{
    QFETCH(QString, name);
    QTEST(windowsDevicePath(name), "path");
}

// A leading slash decides: without one the name gets /dev/ in front, even a COM name, and with one
// it is left alone, even outside /dev.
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
    // The predicate records each name before it answers, so the test sees the refused ones as
    // well. For the row with COM7 alone, 255 names are tried and one is listed.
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
    // Index 9 tells the two orders apart: sorted as text, COM10 would come straight after COM1.
    QCOMPARE(names.at(9), QStringLiteral("COM10"));
    QCOMPARE(names.last(), QStringLiteral("COM255"));
#endif
    // Holds on every system, whatever ports it has: probePorts drops duplicates, so an equal size
    // means that no candidate was given twice.
    QCOMPARE(probePorts(names, [](const QString&) { return true; }).size(), names.size());
}

void TestPortNames::naturalOrder_data()
{
    QTest::addColumn<QStringList>("given");
    QTest::addColumn<QStringList>("sorted");
    QTest::newRow("numbers by value")
        << QStringList{"ttyS10", "ttyS2", "ttyS1"} << QStringList{"ttyS1", "ttyS2", "ttyS10"};
    QTest::newRow("COM ports") << QStringList{"COM7", "COM3", "COM12"}
                               << QStringList{"COM3", "COM7", "COM12"};
    // The text before the digits is compared first, so ttyS3 precedes ttyUSB0 although 3 is
    // greater than 0.
    QTest::newRow("kinds, then numbers") << QStringList{"ttyUSB0", "ttyS3", "ttyACM1", "ttyS0"}
                                         << QStringList{"ttyACM1", "ttyS0", "ttyS3", "ttyUSB0"};
    // The digit run counts as 10 and not as text, where the leading 0 would put it before 9.
    QTest::newRow("leading zeros") << QStringList{"x010", "x9"} << QStringList{"x9", "x010"};
    QTest::newRow("paths") << QStringList{"/dev/pts/12", "/dev/pts/3"}
                           << QStringList{"/dev/pts/3", "/dev/pts/12"};
    // U+0663 is the Arabic-Indic digit three, so it belongs between 2 and 10.
    QTest::newRow("digits of another script by value")
        << QStringList{"x10", QString::fromUtf8("x\u0663"), "x2"}
        << QStringList{"x2", QString::fromUtf8("x\u0663"), "x10"};
    QTest::newRow("separators before digits, digits before letters")
        << QStringList{"ab", "a1", "a/b"} << QStringList{"a/b", "a1", "ab"};
}

void TestPortNames::naturalOrder()
{
    QFETCH(QStringList, given);
    QTEST(probePorts(given, [](const QString&) { return true; }), "sorted");
}

// Triples on which an order that is not a strict weak order gives itself away; the first was
// found by fuzzing (fuzz/fuzz_portorder.cpp) the earlier comparison.
void TestPortNames::orderIsStrictWeak_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::newRow("zero of another script")
        << QStringList{QString::fromUtf8("\u06F0"), QString::fromUtf8("9\u06F0"), "_"};
    // All three end in the value 1 and differ only in a leading zero, the digit's script or the
    // letters' case, so the order needs a tie-break for each.
    QTest::newRow("case, zeros and scripts")
        << QStringList{"ttyS01", QString::fromUtf8("ttyS\u0661"), "TTYS1"};
    QTest::newRow("prefixes") << QStringList{"tty", "ttyS", "tty0"};
}

// Sorting with a comparison that breaks these rules is undefined behaviour in C++, so they are
// checked on every pair and triple, 27 triples for three names.
void TestPortNames::orderIsStrictWeak()
{
    QFETCH(QStringList, names);
    for (const QString& a : names) {
        QVERIFY(!naturalLess(a, a));
        for (const QString& b : names) {
            // Exactly one direction must hold. This asks more than a strict weak order does: two
            // different names may never tie, since a tie would let the input order show in the
            // list.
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

void TestPortNames::keepsThoseThatOpen()
{
    QStringList tried;
    const QStringList found =
        probePorts({"COM7", "COM3", "COM9", "COM3"}, [&](const QString& name) {
            tried << name;
            return name != "COM9";
        });
    // COM3 is given twice but tried and listed once, and COM9 is tried but left out. The tried
    // list is already in order, so sorting and removing duplicates come before the first probe.
    QCOMPARE(found, QStringList({"COM3", "COM7"}));
    QCOMPARE(tried, QStringList({"COM3", "COM7", "COM9"}));
}

QTEST_GUILESS_MAIN(TestPortNames)
#include "tst_portnames.moc"
