// The watcher's decisions, one look at a time: it reopens a lost port only once its device is
// back, keeps trying while the port is held elsewhere, takes only the same adapter where one
// tells its serial number, and stops at forget(). The adapter is asked for once per opening,
// not inside it. A pseudo-terminal opened by its own path is never opened again once lost:
// the system gives its number to whichever program asks next.
#include "serial/PortWatcher.h"
#include "tools/common/PseudoTerminal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>
#include <QTest>

// Drives a PortWatcher one look() at a time and checks which names it tries to reopen and whether
// it still counts as searching. An empty file in a temporary folder stands in for the device, so
// appear() and vanish() plug it in and pull it out. The watcher reaches the fixture through
// callbacks: it reads m_lost and m_serialNow, and its attempts are logged in m_reopened. A test
// therefore sets those fields first, calls look(), then reads the log. Two tests instead let the
// event loop run, to see the watcher's own timing, and the last one feeds a made-up sysfs tree to
// the static serial lookup.
class TestPortWatcher : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();

    void nothingHappensWhileThePortIsFine();
    void reopensOnceTheDeviceIsBack();
    void keepsTryingWhileTheDeviceIsHeld();
    void takesOnlyTheSameAdapter_data();
    void takesOnlyTheSameAdapter();
    void forgetStopsLooking();
    void looksAboutOnceASecond();
    void learnsTheAdapterOnceAfterTheOpen_data();
    void learnsTheAdapterOnceAfterTheOpen();
    void aLostPseudoTerminalPathIsNotOpenedAgain_data();
    void aLostPseudoTerminalPathIsNotOpenedAgain();
    void awaitsAPortThatNeverOpened();
    void followsTheAdapterToAnotherName_data();
    void followsTheAdapterToAnotherName();
    void sysfsTellsTheAdapterSerial_data();
    void sysfsTellsTheAdapterSerial();

private:
    // The temporary QFile closes at the end of the statement and leaves an empty file behind.
    // Calling it while the file exists does no harm.
    void appear() { QVERIFY(QFile(m_device).open(QIODevice::WriteOnly)); }
    void vanish() { QVERIFY(QFile::remove(m_device)); }
    std::unique_ptr<PortWatcher> makeWatcher();

    // One folder serves all tests of the run, so what a test leaves in it is still there for the
    // next unless init() removes it.
    QTemporaryDir m_dir;
    QString m_device;
    // What the watcher is told when it asks whether the port is lost. Tests set it, and a
    // reopening that succeeds clears it.
    bool m_lost = false;
    // Whether a reopening succeeds; false plays a port held by another program.
    bool m_opens = true;
    QString m_serialNow;
    int m_lookups = 0;
    // Each name the watcher tried to open, in order, refused attempts included.
    QStringList m_reopened;
};

// Qt Test calls this before each test function and before each row of a data-driven one, so every
// row starts with no device and a port that is fine.
void TestPortWatcher::init()
{
    m_device = m_dir.filePath(QStringLiteral("ttyUSB0"));
    // This also clears the symbolic link that the pseudo-terminal test leaves here; removing a
    // link does not touch its target. Failing because nothing is there is fine.
    QFile::remove(m_device);
    m_lost = false;
    m_opens = true;
    m_serialNow.clear();
    m_lookups = 0;
    m_reopened.clear();
}

// The callbacks hold a pointer to this fixture, and the tests keep the watcher in a local
// variable, so it is gone before the fixture is.
std::unique_ptr<PortWatcher> TestPortWatcher::makeWatcher()
{
    auto watcher = std::make_unique<PortWatcher>([this] { return m_lost; },
                                                 [this](const QString& name) {
                                                     // Logged before the outcome is known, so two refused
                                                     // looks give a size of 2.
                                                     m_reopened << name;
                                                     // An opened port is no longer lost. Without this the
                                                     // next look would still be told that it is, and the
                                                     // checks for a single reopening would not hold.
                                                     if (m_opens)
                                                         m_lost = false;
                                                     return m_opens;
                                                 });
    // The name asked for is ignored: one serial number answers for any port. The test that needs
    // one per name sets its own lookup.
    watcher->setAdapterSerialLookup([this](const QString&) {
        ++m_lookups;
        return m_serialNow;
    });
    return watcher;
}

void TestPortWatcher::nothingHappensWhileThePortIsFine()
{
    appear();
    auto watcher = makeWatcher();
    watcher->watch(m_device);
    for (int i = 0; i < 3; ++i)
        watcher->look();
    QVERIFY(!watcher->searching());
    QCOMPARE(m_reopened, QStringList());
}

void TestPortWatcher::reopensOnceTheDeviceIsBack()
{
    appear();
    auto watcher = makeWatcher();
    watcher->watch(m_device);
    vanish();
    m_lost = true;
    // The device is missing at all three looks, so the watcher must go on searching without a
    // single attempt to open.
    for (int i = 0; i < 3; ++i)
        watcher->look();
    QVERIFY(watcher->searching());
    QCOMPARE(m_reopened, QStringList());

    appear();
    watcher->look();
    QCOMPARE(m_reopened, QStringList{m_device});
    QVERIFY(!watcher->searching());
    // A further look after the success must not open the port a second time.
    watcher->look();
    QCOMPARE(m_reopened.size(), 1);
}

void TestPortWatcher::keepsTryingWhileTheDeviceIsHeld()
{
    appear();
    auto watcher = makeWatcher();
    watcher->watch(m_device);
    // The device file stays in place here; only the opening is refused, so each look makes one
    // attempt: 2 after two looks, and a third that succeeds.
    m_lost = true;
    m_opens = false;
    watcher->look();
    watcher->look();
    QCOMPARE(m_reopened.size(), 2);
    QVERIFY(watcher->searching());
    m_opens = true;
    watcher->look();
    QCOMPARE(m_reopened.size(), 3);
    QVERIFY(!watcher->searching());
}

void TestPortWatcher::takesOnlyTheSameAdapter_data()
{
    QTest::addColumn<QString>("serialAtOpen");
    QTest::addColumn<QString>("serialNow");
    QTest::addColumn<bool>("reopened");
    QTest::newRow("same adapter") << "A1B2"
                                  << "A1B2" << true;
    QTest::newRow("another adapter") << "A1B2"
                                     << "FFFF" << false;
    // An empty answer is not a match when a serial number was known at the opening: the watcher
    // waits until the adapter tells its own.
    QTest::newRow("adapter not told yet") << "A1B2"
                                          << "" << false;
    QTest::newRow("no serial numbers") << ""
                                       << "" << true;
    // With no number from the opening there is nothing to compare, so even an adapter that now
    // tells FFFF is taken.
    QTest::newRow("none at open") << ""
                                  << "FFFF" << true;
}

void TestPortWatcher::takesOnlyTheSameAdapter()
{
    QFETCH(QString, serialAtOpen);
    QFETCH(QString, serialNow);
    QFETCH(bool, reopened);
    appear();
    auto watcher = makeWatcher();
    m_serialNow = serialAtOpen;
    watcher->watch(m_device);
    // Asking here makes the lookup happen while m_serialNow still holds the number from the
    // opening. The change below then plays whatever is plugged in now.
    QCOMPARE(watcher->adapterSerial(), serialAtOpen);
    m_lost = true;
    m_serialNow = serialNow;
    watcher->look();
    QCOMPARE(m_reopened.size(), reopened ? 1 : 0);
    QCOMPARE(watcher->searching(), !reopened);
}

void TestPortWatcher::forgetStopsLooking()
{
    appear();
    auto watcher = makeWatcher();
    watcher->watch(m_device);
    m_lost = true;
    m_opens = false;
    watcher->look();
    QVERIFY(watcher->searching());
    watcher->forget();
    QVERIFY(!watcher->searching());
    // From here nothing but forget() stands in the way: the port is lost, its device is there and
    // an opening would succeed. The size stays at the 1 from the refused look.
    m_opens = true;
    watcher->look();
    QCOMPARE(m_reopened.size(), 1);
}

void TestPortWatcher::looksAboutOnceASecond()
{
    appear();
    auto watcher = makeWatcher();
    watcher->watch(m_device);
    m_lost = true;
    // Refusing keeps the port lost, so a timer still running after forget() would add to the log.
    m_opens = false;
    // Its own timer does the looking: the first look comes within a few seconds.
    QTRY_VERIFY_WITH_TIMEOUT(!m_reopened.isEmpty(), 30000);
    watcher->forget();
    const qsizetype looks = m_reopened.size();
    // Longer than the second or so between looks, so a timer left running would show up as an
    // extra attempt.
    QTest::qWait(1500);
    QCOMPARE(m_reopened.size(), looks);
}

void TestPortWatcher::learnsTheAdapterOnceAfterTheOpen_data()
{
    QTest::addColumn<QString>("firstNeed");
    // The three ways the lookup can come about: by the watcher's own delay, by a call to
    // adapterSerial(), or by a look. Each must end in exactly one lookup.
    QTest::newRow("nobody asks") << "wait";
    QTest::newRow("asked at once") << "ask";
    QTest::newRow("a look comes first") << "look";
}

void TestPortWatcher::learnsTheAdapterOnceAfterTheOpen()
{
    QFETCH(QString, firstNeed);
    appear();
    auto watcher = makeWatcher();
    m_serialNow = QStringLiteral("A1B2");
    watcher->watch(m_device);
    // The opening itself does not walk the system's devices.
    QCOMPARE(m_lookups, 0);
    if (firstNeed == QLatin1String("ask"))
        QCOMPARE(watcher->adapterSerial(), QStringLiteral("A1B2"));
    else if (firstNeed == QLatin1String("look"))
        watcher->look();
    // Waiting here runs the event loop, which the "wait" row needs, as nothing else in it sets off
    // the lookup.
    QTRY_COMPARE_WITH_TIMEOUT(m_lookups, 1, 30000);
    // What the system tells later is not taken for the adapter that was opened.
    m_serialNow = QStringLiteral("FFFF");
    // Outlasts the watcher's delay, so a delayed lookup still pending after "ask" or "look" would
    // fire now and raise the count to 2.
    QTest::qWait(PortWatcher::AdapterDelayMs + 100);
    QCOMPARE(m_lookups, 1);
    QCOMPARE(watcher->adapterSerial(), QStringLiteral("A1B2"));
    // A port opened again is asked about again.
    watcher->forget();
    // Watching the same name again must drop the remembered A1B2; the question below then makes
    // the second lookup and gets FFFF.
    watcher->watch(m_device);
    QCOMPARE(watcher->adapterSerial(), QStringLiteral("FFFF"));
    QCOMPARE(m_lookups, 2);
}

void TestPortWatcher::aLostPseudoTerminalPathIsNotOpenedAgain_data()
{
    QTest::addColumn<bool>("throughLink");
    QTest::addColumn<bool>("reopened");
    QTest::newRow("its own path") << false << false;
    QTest::newRow("a link to it") << true << true;
}

void TestPortWatcher::aLostPseudoTerminalPathIsNotOpenedAgain()
{
    QFETCH(bool, throughLink);
    QFETCH(bool, reopened);
    // The path is there while the port counts as lost: just what a number handed on to
    // another program's pseudo-terminal looks like.
    PseudoTerminal pty;
    const QString own = QString::fromStdString(pty.slavePath());
    // Made in both rows, so the two differ only in the name that is watched. Linking fails if the
    // name is taken, which is why init() has to clear it.
    QVERIFY(QFile::link(own, m_device));
    const QString name = throughLink ? m_device : own;
    auto watcher = makeWatcher();
    watcher->watch(name);
    m_lost = true;
    for (int i = 0; i < 3; ++i)
        watcher->look();
    QCOMPARE(m_reopened, reopened ? QStringList{name} : QStringList());
    QCOMPARE(watcher->searching(), !reopened);
}

// The device file does not exist at first, and m_lost stays false throughout: the attempts come
// from await() alone, not from a lost port.
void TestPortWatcher::awaitsAPortThatNeverOpened()
{
    auto watcher = makeWatcher();
    watcher->await(m_device);
    QVERIFY(watcher->awaiting());
    QVERIFY(!watcher->searching());
    for (int i = 0; i < 3; ++i)
        watcher->look();
    QCOMPARE(m_reopened, QStringList());
    // There but held: tried at every look, still awaited.
    appear();
    m_opens = false;
    watcher->look();
    watcher->look();
    QCOMPARE(m_reopened, (QStringList{m_device, m_device}));
    QVERIFY(watcher->awaiting());
    // Opened: from then on it is watched as any open port (the port unit says so).
    m_opens = true;
    watcher->look();
    QCOMPARE(m_reopened.size(), 3);
    watcher->watch(m_device);
    QVERIFY(!watcher->awaiting());
    watcher->forget();
    QVERIFY(!watcher->awaiting());
}

void TestPortWatcher::followsTheAdapterToAnotherName_data()
{
    QTest::addColumn<QString>("serialAtOpen");
    QTest::addColumn<bool>("byIdLink");       // the system made a by-id link for the adapter
    QTest::addColumn<QString>("oldNameNow");  // the serial number on the old name; "-": gone
    QTest::addColumn<QString>("newNameNow");  // on the new one
    QTest::addColumn<QString>("reopened");    // "old", "new" or "" for none
    QTest::newRow("same serial, new name") << "A1B2" << false << "-"
                                           << "A1B2"
                                           << "new";
    QTest::newRow("another serial on the new name") << "A1B2" << false << "-"
                                                    << "FFFF"
                                                    << "";
    // The old name exists but tells FFFF, so it must be passed over for the new name, which tells
    // A1B2.
    QTest::newRow("another adapter on the old name, ours on a new one") << "A1B2" << false << "FFFF"
                                                                        << "A1B2"
                                                                        << "new";
    QTest::newRow("another adapter on either name") << "A1B2" << false << "FFFF"
                                                    << "EEEE"
                                                    << "";
    // Without a serial number the by-id link is what identifies the adapter: it pointed to the old
    // name at the opening and points to the new one afterwards.
    QTest::newRow("no serial: its by-id link followed") << "" << true << "-"
                                                        << ""
                                                        << "new";
    QTest::newRow("no serial, no link: only the old name") << "" << false << "-"
                                                           << ""
                                                           << "";
    // The link leads to the new name, but the number there is FFFF and not A1B2. A known serial
    // number outweighs the link, so nothing is opened.
    QTest::newRow("by-id link to another serial") << "A1B2" << true << "-"
                                                  << "FFFF"
                                                  << "";
}

void TestPortWatcher::followsTheAdapterToAnotherName()
{
    QFETCH(QString, serialAtOpen);
    QFETCH(bool, byIdLink);
    QFETCH(QString, oldNameNow);
    QFETCH(QString, newNameNow);
    QFETCH(QString, reopened);
    const QString renamed = m_dir.filePath(QStringLiteral("ttyUSB1"));
    // init() clears only ttyUSB0, so a ttyUSB1 left by a row that stopped at a failed check is
    // removed here.
    QFile::remove(renamed);
    QTemporaryDir byId;
    const QString link = byId.filePath(QStringLiteral("usb-FTDI_FT232R_TVD00042-if00-port0"));
    appear();
    if (byIdLink)
        QVERIFY(QFile::link(m_device, link));
    QHash<QString, QString> serials{{m_device, serialAtOpen}};
    auto watcher = makeWatcher();
    // Keyed by canonical path, so asking by the by-id link or by the device name gives the same
    // number. The table is held by reference: changes made below show at the next lookup, and the
    // table must outlive the watcher.
    watcher->setAdapterSerialLookup([&serials](const QString& name) {
        return serials.value(QFileInfo(name).canonicalFilePath());
    });
    watcher->setPortListLookup([&] { return QStringList{m_device, renamed}; });
    watcher->setByIdFolder(byId.path());
    watcher->watch(m_device);
    // Has the number looked up before the device vanishes and the table is cleared.
    QCOMPARE(watcher->adapterSerial(), serialAtOpen);

    // Unplugged and back while the old name was held: it returns as ttyUSB1.
    vanish();
    m_lost = true;
    watcher->look();
    QVERIFY(watcher->searching());
    serials.clear();
    if (oldNameNow != QLatin1String("-")) {
        appear();
        // The file must exist before this line, since canonicalFilePath() is empty for a missing
        // one. The same order holds for the new name below.
        serials.insert(QFileInfo(m_device).canonicalFilePath(), oldNameNow);
    }
    QVERIFY(QFile(renamed).open(QIODevice::WriteOnly));
    serials.insert(QFileInfo(renamed).canonicalFilePath(), newNameNow);
    if (byIdLink) {
        QVERIFY(QFile::remove(link));
        QVERIFY(QFile::link(renamed, link));
    }
    // The second look checks that a port found at the first is not opened again: the log must hold
    // one name, not two.
    for (int i = 0; i < 2; ++i)
        watcher->look();
    const QString expected = reopened == QLatin1String("new")   ? renamed
                             : reopened == QLatin1String("old") ? m_device
                                                                : QString();
    QCOMPARE(m_reopened, expected.isEmpty() ? QStringList() : QStringList{expected});
    QCOMPARE(watcher->searching(), expected.isEmpty());
    // Found under its new name, it is watched there from now on.
    if (!expected.isEmpty())
        QCOMPARE(watcher->name(), expected);
    QFile::remove(renamed);
}

void TestPortWatcher::sysfsTellsTheAdapterSerial_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("device");     // where its device link leads, below devices/
    QTest::addColumn<QString>("usbDevice");  // the USB device holding the serial; "" for none
    QTest::addColumn<QString>("serial");
    // The link leads two levels below the USB device: the serial is found by going up from ttyUSB0
    // through 1-1:1.0 to 1-1.
    QTest::newRow("usb-serial (FTDI, CH340, PL2303)") << "ttyUSB0"
                                                      << "usb1/1-1/1-1:1.0/ttyUSB0"
                                                      << "usb1/1-1"
                                                      << "TVD00042";
    // Here the link leads to the interface itself, one level below the USB device, and the port is
    // given with its /dev/ prefix.
    QTest::newRow("cdc-acm") << "/dev/ttyACM0"
                             << "usb1/1-2/1-2:1.0"
                             << "usb1/1-2"
                             << "A1B2";
    // The link exists, but no folder above its target holds USB files, so the answer is empty.
    QTest::newRow("a UART on the board") << "ttyS0"
                                         << "platform/serial8250"
                                         << ""
                                         << "";
    QTest::newRow("no such port") << "ttyUSB9"
                                  << ""
                                  << ""
                                  << "";
}

void TestPortWatcher::sysfsTellsTheAdapterSerial()
{
    QFETCH(QString, port);
    QFETCH(QString, device);
    QFETCH(QString, usbDevice);
    QFETCH(QString, serial);
    QTemporaryDir sys;
    const QDir root(sys.path());
    // Drops a leading /dev/, as class/tty lists ports by bare name.
    const QString tty = QFileInfo(port).fileName();
    if (!device.isEmpty()) {
        QVERIFY(root.mkpath(QStringLiteral("devices/") + device));
        QVERIFY(root.mkpath(QStringLiteral("class/tty/") + tty));
        QVERIFY(QFile::link(root.filePath(QStringLiteral("devices/") + device),
                            root.filePath(QStringLiteral("class/tty/") + tty + "/device")));
    }
    // The USB folder already exists, being a parent of the device path made above. Both files
    // close at the end of this block, which puts their text on disk before the lookup reads it.
    if (!usbDevice.isEmpty()) {
        const QString at = root.filePath(QStringLiteral("devices/") + usbDevice);
        QFile vendor(at + QStringLiteral("/idVendor"));
        QVERIFY(vendor.open(QIODevice::WriteOnly));
        vendor.write("0403\n");
        QFile number(at + QStringLiteral("/serial"));
        QVERIFY(number.open(QIODevice::WriteOnly));
        // The file ends in a newline, as sysfs values do, while the expected serial has none, so
        // the lookup must trim it.
        number.write(serial.toLatin1() + "\n");
    }
    QCOMPARE(PortWatcher::sysfsAdapterSerial(port, sys.path()), serial);
}

// Runs with a QCoreApplication: the timers get an event loop, and no display is needed.
QTEST_GUILESS_MAIN(TestPortWatcher)
#include "tst_portwatcher.moc"
