// The status hand-over: every text posted reaches the UI thread's show, the newest last; with a
// hold, texts posted faster than it are taken at most once per hold, never an older one after
// a newer, and a text after a quiet spell is shown at once; texts that keep coming faster than
// a hold are taken once per few holds, slower ones at the end of the hold they wait in.
#include "ui/widgets/StatusRelay.h"

#include <QStringList>
#include <QTest>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace {

std::string text(int i)
{
    return "RPM = " + std::to_string(1000 + i);
}

// A relay holding 100 ms on a clock the test moves. Each text shown is kept with the holds it
// waited; `onShown` then runs inside the show, so what it posts arrives while the relay holds.
struct ClockedRelay {
    QObject context;
    std::chrono::nanoseconds now{std::chrono::seconds(1)};
    QStringList texts;
    std::vector<int> holds;
    std::function<void()> onShown;
    StatusRelay relay{&context,
                      [this](const QString& t) {
                          texts << t;
                          holds.push_back(relay.addedHolds());
                          onShown();
                      },
                      [] { return std::chrono::milliseconds(100); }, [this] { return now; }};
};

}  // namespace

class TestStatusRelay : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void withoutHoldShowsNewest()
    {
        QObject context;
        QStringList shown;
        StatusRelay relay(&context, [&](const QString& t) { shown << t; });
        for (int i = 0; i < 20; ++i)
            relay.post(text(i));
        QTRY_COMPARE(shown.value(shown.size() - 1), QString::fromStdString(text(19)));
        QCOMPARE(shown.size(), 1);
        relay.post(text(20));
        QTRY_COMPARE(shown.size(), 2);
        QCOMPARE(shown.last(), QString::fromStdString(text(20)));
    }

    // The burst is posted without the event loop running in between, so the hold's end cannot
    // come inside it.
    void holdTakesNewestOncePerHold()
    {
        QObject context;
        QStringList shown;
        StatusRelay relay(
            &context, [&](const QString& t) { shown << t; },
            [] { return std::chrono::milliseconds(300); });
        relay.post(text(0));
        QTRY_COMPARE(shown.size(), 1);
        QCOMPARE(shown.first(), QString::fromStdString(text(0)));
        QVERIFY(relay.holding());
        for (int i = 1; i < 30; ++i)
            relay.post(text(i));
        // Nothing more before the hold ends; then the newest, and the relay falls idle.
        QCOMPARE(shown.size(), 1);
        QTRY_COMPARE(shown.size(), 2);
        QCOMPARE(shown.last(), QString::fromStdString(text(29)));
        QTRY_VERIFY(!relay.holding());
        QCOMPARE(shown.size(), 2);

        // Quiet again: the next text is shown as soon as the UI thread gets to it.
        relay.post(text(30));
        QTRY_COMPARE(shown.size(), 3);
        QCOMPARE(shown.last(), QString::fromStdString(text(30)));
    }

    // The posts are made from the show itself, with the clock the relay reads set by the test,
    // so which hold a text waits in depends on nothing but the order of events. gaps[i] is how
    // long after the text before it text i+1 is posted; all of them are posted as text 0 is
    // shown. shown lists the texts shown; added, how many holds had been added by then.
    void streamWaitsSeveralHolds_data()
    {
        QTest::addColumn<std::vector<int>>("gaps");
        QTest::addColumn<std::vector<int>>("shown");
        QTest::addColumn<std::vector<int>>("added");
        const int stream = StatusStreamHolds - 1;
        // The hold is 100 ms on the relay's clock.
        QTest::newRow("one text soon after")
            << std::vector{10} << std::vector{0, 1} << std::vector{0, 0};
        QTest::newRow("a stream, the newest")
            << std::vector{5, 5, 5} << std::vector{0, 3} << std::vector{0, stream};
        QTest::newRow("slower than the hold, held by a late paint")
            << std::vector{150, 150} << std::vector{0, 2} << std::vector{0, 0};
        QTest::newRow("as long as the hold")
            << std::vector{100, 100} << std::vector{0, 2} << std::vector{0, 0};
        QTest::newRow("the newest came slower")
            << std::vector{10, 120} << std::vector{0, 2} << std::vector{0, 0};
        QTest::newRow("one late, the next on time")
            << std::vector{120, 10} << std::vector{0, 2} << std::vector{0, 0};
        QTest::newRow("a stream after a quiet spell")
            << std::vector{120, 10, 10} << std::vector{0, 3} << std::vector{0, stream};
    }

    void streamWaitsSeveralHolds()
    {
        QFETCH(std::vector<int>, gaps);
        QFETCH(std::vector<int>, shown);
        QFETCH(std::vector<int>, added);
        ClockedRelay r;
        r.onShown = [&] {
            if (r.texts.size() > 1)
                return;
            for (std::size_t i = 0; i < gaps.size(); ++i) {
                r.now += std::chrono::milliseconds(gaps[i]);
                r.relay.post(text(static_cast<int>(i) + 1));
            }
        };
        r.relay.post(text(0));
        QTRY_COMPARE(r.texts.size(), static_cast<qsizetype>(shown.size()));
        QTRY_VERIFY(!r.relay.holding());
        QStringList expected;
        for (int i : shown)
            expected << QString::fromStdString(text(i));
        QCOMPARE(r.texts, expected);
        QCOMPARE(r.holds, added);
    }

    // While texts keep coming faster than the hold, each is taken after StatusStreamHolds
    // holds, the newest, never later: no text waits longer than that.
    void streamTakesOncePerSeveralHolds()
    {
        ClockedRelay r;
        int next = 1;
        r.onShown = [&] {
            if (r.texts.size() >= 4)
                return;
            for (int i = 0; i < 3; ++i, ++next) {
                r.now += std::chrono::milliseconds(10);
                r.relay.post(text(next));
            }
        };
        r.relay.post(text(0));
        QTRY_COMPARE(r.texts.size(), 4);
        QTRY_VERIFY(!r.relay.holding());
        QCOMPARE(r.texts,
                 (QStringList{QString::fromStdString(text(0)), QString::fromStdString(text(3)),
                              QString::fromStdString(text(6)), QString::fromStdString(text(9))}));
        const int stream = StatusStreamHolds - 1;
        QCOMPARE(r.holds, (std::vector<int>{0, stream, 2 * stream, 3 * stream}));
    }

    void closedShowsNothing()
    {
        QObject context;
        QStringList shown;
        StatusRelay relay(
            &context, [&](const QString& t) { shown << t; },
            [] { return std::chrono::milliseconds(50); });
        relay.post(text(0));
        QTRY_COMPARE(shown.size(), 1);
        relay.post(text(1));
        relay.close();
        QVERIFY(!relay.holding());
        QTest::qWait(200);
        QCOMPARE(shown.size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestStatusRelay)
#include "tst_statusrelay.moc"
