// The report's paper: the names --paper takes, the countries that use Letter, the system paper
// sizes read back, and the one rule for the window's exports and the report from the command
// line alike (the window sets the default locale to C; the paper must not follow it).
#include "ui/report/ReportDocument.h"
#include "ui/report/ReportPaper.h"

#include <QTest>

// QTest stores the cells of a data table by their metatype, so the enum needs one to serve as a
// column.
Q_DECLARE_METATYPE(ReportPaper)

class TestReportPaper : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void names_data();
    void names();
    void pageSizes();
    void territories_data();
    void territories();
    void sizes_data();
    void sizes();
    void defaultLocaleDoesNotChooseThePaper();
};

void TestReportPaper::names_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("known");
    QTest::addColumn<ReportPaper>("paper");
    QTest::newRow("A4") << "A4" << true << ReportPaper::A4;
    QTest::newRow("a4") << "a4" << true << ReportPaper::A4;
    QTest::newRow("Letter") << "Letter" << true << ReportPaper::Letter;
    QTest::newRow("LETTER") << "LETTER" << true << ReportPaper::Letter;
    // For names that are not known the paper is only a filler, since names() does not compare it.
    QTest::newRow("A5") << "A5" << false << ReportPaper::A4;
    QTest::newRow("Legal") << "Legal" << false << ReportPaper::A4;
    QTest::newRow("empty") << "" << false << ReportPaper::A4;
    // The name is not trimmed: a space makes it unknown.
    QTest::newRow("spaced") << " A4" << false << ReportPaper::A4;
}

void TestReportPaper::names()
{
    QFETCH(QString, name);
    QFETCH(bool, known);
    QFETCH(ReportPaper, paper);
    const std::optional<ReportPaper> named = reportPaperNamed(name);
    QCOMPARE(named.has_value(), known);
    // An empty optional must not be read, so the paper is compared only where a name was found.
    if (known)
        QCOMPARE(*named, paper);
}

void TestReportPaper::pageSizes()
{
    QCOMPARE(pageSizeOf(ReportPaper::A4).id(), QPageSize::A4);
    QCOMPARE(pageSizeOf(ReportPaper::Letter).id(), QPageSize::Letter);
}

void TestReportPaper::territories_data()
{
    QTest::addColumn<QLocale::Territory>("territory");
    QTest::addColumn<ReportPaper>("paper");
    QTest::newRow("United States") << QLocale::UnitedStates << ReportPaper::Letter;
    QTest::newRow("Canada") << QLocale::Canada << ReportPaper::Letter;
    QTest::newRow("Mexico") << QLocale::Mexico << ReportPaper::Letter;
    QTest::newRow("Philippines") << QLocale::Philippines << ReportPaper::Letter;
    QTest::newRow("Puerto Rico") << QLocale::PuertoRico << ReportPaper::Letter;
    // Imperial measures, A4 paper.
    QTest::newRow("United Kingdom") << QLocale::UnitedKingdom << ReportPaper::A4;
    QTest::newRow("Germany") << QLocale::Germany << ReportPaper::A4;
    QTest::newRow("Brazil") << QLocale::Brazil << ReportPaper::A4;
    // A locale without a country must still give a paper, and that is A4.
    QTest::newRow("none (the C locale)") << QLocale::AnyTerritory << ReportPaper::A4;
}

void TestReportPaper::territories()
{
    QFETCH(QLocale::Territory, territory);
    QFETCH(ReportPaper, paper);
    QCOMPARE(paperOfTerritory(territory), paper);
}

void TestReportPaper::sizes_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    // The paper to fall back on. In the rows with a known size it is the opposite of the paper
    // expected, so a size that is not recognised cannot pass by luck.
    QTest::addColumn<ReportPaper>("otherwise");
    QTest::addColumn<ReportPaper>("paper");
    // LC_PAPER's sizes as glibc gives them.
    QTest::newRow("Letter") << 216 << 279 << ReportPaper::A4 << ReportPaper::Letter;
    // The sides may come in either order, so a sheet lying across is the same paper.
    QTest::newRow("Letter across") << 279 << 216 << ReportPaper::A4 << ReportPaper::Letter;
    // Letter is 8.5 inches wide, or 215.9 mm, which gives 216 when rounded and 215 when cut. Both
    // must be recognised.
    QTest::newRow("Letter, inches rounded down")
        << 215 << 279 << ReportPaper::A4 << ReportPaper::Letter;
    // Legal shares Letter's width, and the report has no paper of its own for it, so it goes to
    // Letter. In the same way A3 and A5 go to A4.
    QTest::newRow("Legal") << 216 << 356 << ReportPaper::A4 << ReportPaper::Letter;
    QTest::newRow("A4") << 210 << 297 << ReportPaper::Letter << ReportPaper::A4;
    QTest::newRow("A3") << 297 << 420 << ReportPaper::Letter << ReportPaper::A4;
    QTest::newRow("A5") << 148 << 210 << ReportPaper::Letter << ReportPaper::A4;
    QTest::newRow("unknown: the country")
        << 100 << 100 << ReportPaper::Letter << ReportPaper::Letter;
    QTest::newRow("nothing read: the country") << 0 << 0 << ReportPaper::A4 << ReportPaper::A4;
}

void TestReportPaper::sizes()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(ReportPaper, otherwise);
    QFETCH(ReportPaper, paper);
    // The sizes are whole millimetres, and zero for both means that none could be read.
    QCOMPARE(paperOfSize(width, height, otherwise), paper);
}

void TestReportPaper::defaultLocaleDoesNotChooseThePaper()
{
    // The report from the command line reads the paper before any window sets the default
    // locale; the window's exports read it after. Both must find the same.
    const QLocale before;
    // Taken before the loop changes the default locale, as this is the value each later reading is
    // held against.
    const QPageSize::PageSizeId system = defaultReportPageSize().id();
    QCOMPARE(system, pageSizeOf(systemReportPaper()).id());
    // The United States would choose Letter and Germany A4. Whichever paper the system has, one of
    // them disagrees with it, so a rule that followed the default locale would be caught.
    for (const QLocale& locale : {QLocale::c(), QLocale(QLocale::English, QLocale::UnitedStates),
                                  QLocale(QLocale::German, QLocale::Germany)}) {
        QLocale::setDefault(locale);
        QCOMPARE(defaultReportPageSize().id(), system);
    }
    // The default locale belongs to the whole process, so it is put back for whatever runs next.
    QLocale::setDefault(before);
}

// No window or painting is needed here, so the test runs without a display.
QTEST_GUILESS_MAIN(TestReportPaper)
#include "tst_reportpaper.moc"
