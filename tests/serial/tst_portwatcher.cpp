// The watcher's decisions, one look at a time: it reopens a lost port only once its device is
// back, keeps trying while the port is held elsewhere, takes only the same adapter where one
// tells its serial number, and stops at forget().
#include "PortWatcher.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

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

private:
    void appear() { QVERIFY(QFile(m_device).open(QIODevice::WriteOnly)); }
    void vanish() { QVERIFY(QFile::remove(m_device)); }
    std::unique_ptr<PortWatcher> makeWatcher();

    QTemporaryDir m_dir;
    QString m_device;
    bool m_lost = false;
    bool m_opens = true;
    QString m_serialNow;
    QStringList m_reopened;
};

void TestPortWatcher::init()
{
    m_device = m_dir.filePath(QStringLiteral("ttyUSB0"));
    QFile::remove(m_device);
    m_lost = false;
    m_opens = true;
    m_serialNow.clear();
    m_reopened.clear();
}

std::unique_ptr<PortWatcher> TestPortWatcher::makeWatcher()
{
    auto watcher = std::make_unique<PortWatcher>([this] { return m_lost; },
                                                 [this](const QString& name) {
                                                     m_reopened << name;
                                                     if (m_opens)
                                                         m_lost = false;
                                                     return m_opens;
                                                 });
    watcher->setAdapterSerialLookup([this](const QString&) { return m_serialNow; });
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
    for (int i = 0; i < 3; ++i)
        watcher->look();
    QVERIFY(watcher->searching());
    QCOMPARE(m_reopened, QStringList());

    appear();
    watcher->look();
    QCOMPARE(m_reopened, QStringList{m_device});
    QVERIFY(!watcher->searching());
    watcher->look();
    QCOMPARE(m_reopened.size(), 1);
}

void TestPortWatcher::keepsTryingWhileTheDeviceIsHeld()
{
    appear();
    auto watcher = makeWatcher();
    watcher->watch(m_device);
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
    QTest::newRow("adapter not told yet") << "A1B2"
                                          << "" << false;
    QTest::newRow("no serial numbers") << ""
                                       << "" << true;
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
    m_opens = false;
    // Its own timer does the looking: the first look comes within a few seconds.
    QTRY_VERIFY_WITH_TIMEOUT(!m_reopened.isEmpty(), 5000);
    watcher->forget();
    const qsizetype looks = m_reopened.size();
    QTest::qWait(1500);
    QCOMPARE(m_reopened.size(), looks);
}

QTEST_GUILESS_MAIN(TestPortWatcher)
#include "tst_portwatcher.moc"
