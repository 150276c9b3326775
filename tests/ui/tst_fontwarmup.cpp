// The fonts read on a thread of their own at start: the window's fonts come out as they do
// without it, and a warm-up that is never told the application is ready ends all the same.
#include "ui/forms/Startup.h"
#include "ui/look/FontWarmUp.h"
#include "ui/look/Fonts.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QTest>

#include <optional>

class TestFontWarmUp : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void windowFontsAsWithout();
    void endsWhenNeverReady();
};

void TestFontWarmUp::initTestCase()
{
    prepareApplication();
}

void TestFontWarmUp::windowFontsAsWithout()
{
    std::optional<FontWarmUp> fonts(std::in_place);
    fonts->applicationReady();
    // Asked for while the thread may still be reading: the same answers.
    QVERIFY(QFontDatabase::families().contains(QStringLiteral("Liberation Serif")));
    QCOMPARE(QFontInfo(captionFont()).family(), QStringLiteral("Liberation Serif"));
    fonts.reset();
    QCOMPARE(QFontInfo(defaultFont()).family(), QStringLiteral("DejaVu Sans"));
    QCOMPARE(QFontInfo(captionFont()).pixelSize(), 24);
}

void TestFontWarmUp::endsWhenNeverReady()
{
    std::optional<FontWarmUp> fonts(std::in_place);
    // Its end waits for the thread, which must not wait for a readiness that never comes.
    fonts.reset();
    QVERIFY(!fonts);
    QVERIFY(!QFontDatabase::families().isEmpty());
}

QTEST_MAIN(TestFontWarmUp)
#include "tst_fontwarmup.moc"
