// The status hand-over: every text posted reaches the UI thread's show, the newest last; with a
// hold, texts posted faster than it are taken at most once per hold, never an older one after
// a newer, and a text after a quiet spell is shown at once.
#include "ui/widgets/StatusRelay.h"

#include <QStringList>
#include <QTest>

#include <chrono>
#include <string>

namespace {

std::string text(int i)
{
    return "RPM = " + std::to_string(1000 + i);
}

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
