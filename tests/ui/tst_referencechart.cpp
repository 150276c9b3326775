// The reference curve: File > Open reference... and Clear reference with good and malformed
// files, the blue curve on the CHART page and the page unchanged without one, and the reference
// and tolerance kept in the settings and loaded again at the next start.
#include "core/ProcessState.h"
#include "core/TextTable.h"
#include "storage/TextExport.h"
#include "storage/XmlExport.h"
#include "tests/common/ExportFiles.h"
#include "tests/common/MenuCommand.h"
#include "tests/common/ProgramWindows.h"
#include "tests/common/UserErrorText.h"
#include "ui/look/ChartPictures.h"
#include "ui/look/ReferenceOverlay.h"
#include "ui/widgets/OpenDialog.h"
#include "ui/widgets/PictureBox.h"
#include "ui/widgets/StatsPage.h"

#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <utility>
#include <vector>

namespace {

using Bins = std::vector<std::pair<int, int>>;  // bin, advance

// The mask drops the alpha byte, so a pixel matches by its colour alone, whatever the image format
// puts there.
bool isBlue(QRgb pixel)
{
    return (pixel & 0xffffffu) == (ReferenceRgb & 0xffffffu);
}
bool isRed(QRgb pixel)
{
    return (pixel & 0xffffffu) == 0xff0000u;
}

// Looks at each pixel, so a count of 0 proves that no trace of the reference is left, which checks
// at single points could not.
int countBlue(const QImage& image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            n += isBlue(image.pixel(x, y)) ? 1 : 0;
    }
    return n;
}

// Writes bins as the text or XML export would, from a table of their own.
void writeExport(const QString& path, const Bins& bins, bool xml)
{
    // A local table leaves the global Table, and with it the measured curve, as it was. Only the
    // bin and its advance vary; the other three values are the same for each bin. Using the
    // program's own writers keeps the test files in the format it really exports.
    AdvanceTable table;
    for (const auto& [bin, advance] : bins)
        table.FileBin(bin, 300, advance, 125, 14);
    if (xml)
        writeXmlExport(path, xmlRecords(tableRows(table)));
    else
        writeTextExport(path, tableRows(table));
}

// grab() paints the page even if the window was not shown. The picture covers the whole page, so a
// point of the chart layer is found at LayerPos plus its own position.
QImage chartPage()
{
    return Form1->CHART->grab().toImage();
}

}  // namespace

// The tests work on the program's globals, Form1 to Form3 and Table. init therefore builds new
// windows and a new folder and empties Table before each test and data row, and cleanup takes them
// down again. Most checks read either the curve held by reference() or pixels of the grabbed CHART
// page.
class TestReferenceChart : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void openFromMenu_data();
    void openFromMenu();
    void malformedKeepsPrevious_data();
    void malformedKeepsPrevious();
    void cancelKeepsPrevious();
    void clearForgets();

    void chartWithoutReferenceUnchanged_data();
    void chartWithoutReferenceUnchanged();
    void referenceColourAtItsPoints();

    void startLoadsSavedReference();
    void startReportsWhatDoesNotRead_data();
    void startReportsWhatDoesNotRead();
    void firstShowLoadsCommandLineReference();
    void savedBesideThePortAtClose();

private:
    QString path(const QString& name) const { return m_dir->filePath(name); }
    // The answer keeps its own copy of the name and stays in force until another replaces it or
    // cleanup clears it.
    void answerOpen(const QString& file)
    {
        OpenDialog::setAnswer([file](const OpenDialog&) { return std::optional<QString>(file); });
    }

    std::unique_ptr<ProgramWindows> m_windows;
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestReferenceChart::initTestCase()
{
    prepareApplication();
    // Pages are compared pixel by pixel, so the style must be the expected one. A failure here
    // makes QTest skip the tests.
    QVERIFY(TrySetStyle(QString::fromLatin1(StyleName)));
}

void TestReferenceChart::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    MissedTicks.store(0);
    // The windows come first, as the lines below already use Form1. CHART is made the current page
    // so that chartPage grabs it laid out and painted.
    m_windows = std::make_unique<ProgramWindows>();
    Table.ClearTable();
    Form1->PageControl1->setCurrentWidget(Form1->CHART);
}

void TestReferenceChart::cleanup()
{
    OpenDialog::setAnswer({});
    // The windows go before the folder that holds the files they were given.
    m_windows.reset();
    Table.ClearTable();
    m_dir.reset();
}

void TestReferenceChart::openFromMenu_data()
{
    QTest::addColumn<bool>("xml");
    QTest::newRow("text export") << false;
    QTest::newRow("xml export") << true;
}

void TestReferenceChart::openFromMenu()
{
    QFETCH(bool, xml);
    // The suffix follows the format written, one for each of the two exports.
    const QString file = path(xml ? "run.vantorell" : "run.txt");
    writeExport(file, {{20, 10}, {21, 11}, {60, 30}, {100, -2}, {200, 25}}, xml);
    answerOpen(file);
    // triggerCommand gives back the text of an error box, so an empty string means the file was
    // taken without complaint.
    QCOMPARE(triggerCommand(Form1->OpenReference1), QString());
    const ReferenceCurve* curve = Form1->reference().curve();
    QVERIFY(curve);
    QCOMPARE(curve->points(), 5);
    QCOMPARE(curve->advance[21], std::optional<std::int16_t>(11));
    QCOMPARE(curve->advance[100], std::optional<std::int16_t>(-2));
    QCOMPARE(Form1->reference().fileName(), file);
    // Drawn at once, not at the next tick.
    const QImage page = chartPage();
    // Bin 20 at 10 deg lies at x = 20 * 2.5 = 50 and y = 400 - 10 * 10 = 300 in the layer; bin 60
    // at 30 deg gives 150 and 100 in the same way.
    QVERIFY(isBlue(page.pixel(LayerPos + QPoint(50, 300))));
    QVERIFY(isBlue(page.pixel(LayerPos + QPoint(150, 100))));
}

void TestReferenceChart::malformedKeepsPrevious_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("fault");
    const QByteArray header = "RPM,Delay,Deg,Volt L,Volt H\r\n";
    QTest::newRow("truncated line") << "cut.txt" << header + "4300;281;5;12.3;14\r\n4400;28"
                                    << "line 3 is cut short: it does not end with CR LF or LF";
    QTest::newRow("letter in a number") << "letter.txt" << header + "4300;281;5x;12.3;14\r\n"
                                        << "line 2: \"5x\" in field Deg is not a valid value";
    QTest::newRow("missing element")
        << "missing.vantorell"
        << QByteArray("<NewDataSet><Table1><rpm>4300</rpm><rpm1>281</rpm1></Table1></NewDataSet>")
        << "line 1: element <rpm1> where <angle> belongs";
    QTest::newRow("empty file") << "empty.txt" << QByteArray() << "the file is empty";
    // The length is given because the bytes contain zeros: without it the array would end at the
    // first one, after 8 bytes instead of 10. The fault names the text header although the suffix
    // is the XML one, so the content decides how a file is read.
    QTest::newRow("binary file") << "binary.vantorell" << QByteArray("\x89PNG\r\n\x1a\n\0\0", 10)
                                 << "line 1 is not the text export's header \"RPM,Delay,Deg,"
                                    "Volt L,Volt H\"";
}

void TestReferenceChart::malformedKeepsPrevious()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, fault);
    const QString good = path("good.txt");
    writeExport(good, {{20, 10}, {60, 30}}, false);
    answerOpen(good);
    QCOMPARE(triggerCommand(Form1->OpenReference1), QString());
    // Taken with the good reference on the page, to show later that the failed load did not touch
    // the drawing either.
    const QImage before = chartPage();

    const QString bad = path(name);
    writeBytes(bad, bytes);
    answerOpen(bad);
    // The whole message is compared, so a change to the reader's wording has to be made in the
    // data rows too.
    QCOMPARE(triggerCommand(Form1->OpenReference1),
             "Torvidane|Cannot read reference \"" + QDir::toNativeSeparators(bad) + "\": " + fault);
    QVERIFY(Form1->reference().curve());
    QCOMPARE(Form1->reference().curve()->points(), 2);
    QCOMPARE(Form1->reference().curve()->advance[60], std::optional<std::int16_t>(30));
    QCOMPARE(Form1->reference().fileName(), good);
    QCOMPARE(chartPage(), before);
}

void TestReferenceChart::cancelKeepsPrevious()
{
    const QString good = path("good.txt");
    writeExport(good, {{20, 10}}, false);
    Form1->reference().load(good);
    // An empty optional stands for a dialog closed without a choice.
    OpenDialog::setAnswer([](const OpenDialog&) { return std::optional<QString>(); });
    QCOMPARE(triggerCommand(Form1->OpenReference1), QString());
    QCOMPARE(Form1->reference().fileName(), good);
}

void TestReferenceChart::clearForgets()
{
    const QString good = path("good.txt");
    writeExport(good, {{20, 10}, {60, 30}}, false);
    answerOpen(good);
    triggerCommand(Form1->OpenReference1);
    // Shows that the curve was there to begin with; without this the count of 0 further down would
    // prove nothing.
    QVERIFY(countBlue(chartPage()) > 0);
    QCOMPARE(triggerCommand(Form1->ClearReference1), QString());
    QVERIFY(!Form1->reference().curve());
    QCOMPARE(Form1->reference().fileName(), QString());
    QCOMPARE(countBlue(chartPage()), 0);
    // The statistics page has a column for the reference, which must go blank together with the
    // curve.
    QCOMPARE(Form1->TabSheet3->cellText(StatsReference, gridRowOfBin(20)), QString());
}

void TestReferenceChart::chartWithoutReferenceUnchanged_data()
{
    QTest::addColumn<Bins>("bins");
    QTest::newRow("empty table") << Bins{};
    QTest::newRow("bin 10 at 20 deg") << Bins{{10, 20}};
    QTest::newRow("bins 20 and 60, odd bin between") << Bins{{20, 10}, {41, 2}, {60, 30}};
    // By the chart's scale 45 deg would lie at y = 400 - 450 = -50, above the layer's top edge.
    QTest::newRow("45 deg and -5 deg") << Bins{{40, 45}, {100, -5}};
    // The lambda is called on the spot to fill the row. The remainder keeps the advance between 0
    // and 40: bin 40 gets 40, bin 41 starts again at 0 and bin 100 gets 18.
    QTest::newRow("every bin") << [] {
        Bins all;
        for (int bin = FirstShownBin; bin <= LastShownBin; ++bin)
            all.push_back({bin, bin % 41});
        return all;
    }();
}

void TestReferenceChart::chartWithoutReferenceUnchanged()
{
    QFETCH(Bins, bins);
    for (const auto& [bin, advance] : bins)
        Table.FileBin(bin, 300, advance, 125, 14);
    // The layer as the chart's own drawing makes it, with no reference code on the way.
    QImage expected = blankPicture();
    drawCurve(expected, Table.snapshot());

    // The tick is called directly, so the picture is redrawn from Table now and the test need not
    // wait for the timer.
    Form1->Timer1Timer();
    QCOMPARE(Form1->ImageGrafika->picture(), expected);
    const QImage neverLoaded = chartPage();

    // Loaded and cleared again: the same pixels as before.
    const QString file = path("ref.txt");
    writeExport(file, {{30, 12}, {90, 33}}, false);
    Form1->reference().load(file);
    Form1->Timer1Timer();
    // The reference must really change the picture, or the equality after clearing would hold
    // without testing anything.
    QVERIFY(Form1->ImageGrafika->picture() != expected);
    Form1->ClearReference1->trigger();
    Form1->Timer1Timer();
    QCOMPARE(Form1->ImageGrafika->picture(), expected);
    // The layer was compared above; this covers the rest of the page as well.
    QCOMPARE(chartPage(), neverLoaded);
}

void TestReferenceChart::referenceColourAtItsPoints()
{
    const QString file = path("ref.txt");
    // Bins 20, 40 and 100 at 10, 30 and 20 deg; bin 40 is also measured at 30 deg.
    writeExport(file, {{20, 10}, {40, 30}, {100, 20}}, false);
    Form1->reference().load(file);
    Table.FileBin(40, 300, 30, 125, 14);
    Form1->Timer1Timer();
    const QImage page = chartPage();
    const QPolygonF points = referencePoints(*Form1->reference().curve());
    // x is 2.5 times the bin and y is 400 minus 10 times the advance, so bin 100 at 20 deg comes
    // to 250 and 200.
    QCOMPARE(points, QPolygonF({QPointF(50, 300), QPointF(100, 100), QPointF(250, 200)}));
    QVERIFY(isBlue(page.pixel(LayerPos + QPoint(50, 300))));
    QVERIFY(isBlue(page.pixel(LayerPos + QPoint(250, 200))));
    // Along a segment, 3 pixels wide.
    QVERIFY(isBlue(page.pixel(LayerPos + QPoint(175, 150))));
    QVERIFY(isBlue(page.pixel(LayerPos + QPoint(175, 151))));
    QVERIFY(!isBlue(page.pixel(LayerPos + QPoint(175, 154))));
    // Under the red curve where both meet.
    QVERIFY(isRed(page.pixel(LayerPos + QPoint(100, 100))));
    // Nothing blue outside the layer.
    QCOMPARE(countBlue(page.copy(QRect(LayerPos, LayerSize))), countBlue(page));
}

void TestReferenceChart::startLoadsSavedReference()
{
    const QString file = path("saved.vantorell");
    writeExport(file, {{30, 12}}, true);
    const SettingsStore& store = Form1->settings();
    store.write(QStringLiteral("COM1"), 12);
    store.writeText("Reference", file);
    store.writeText("Tolerance", QStringLiteral("4"));
    // The empty second argument means that no file was named on the command line, so the stored
    // name is used.
    Form1->reference().loadAtStart(store, QString());
    QVERIFY(Form1->reference().curve());
    QCOMPARE(Form1->reference().fileName(), file);
    QCOMPARE(Form1->reference().tolerance(), 4.0);

    // A file named on the command line takes the saved one's place.
    const QString other = path("other.txt");
    writeExport(other, {{50, 7}, {52, 8}}, false);
    // The store still names the first file, and the 2 points can only come from the second, as the
    // first has 1.
    Form1->reference().loadAtStart(store, other);
    QCOMPARE(Form1->reference().fileName(), other);
    QCOMPARE(Form1->reference().curve()->points(), 2);
}

void TestReferenceChart::startReportsWhatDoesNotRead_data()
{
    QTest::addColumn<bool>("fileThere");
    QTest::addColumn<QString>("tolerance");
    QTest::addColumn<double>("toleranceUsed");
    QTest::newRow("file gone") << false << "3" << 3.0;
    // A bad tolerance does not stop the file from loading: each setting is judged by itself, and a
    // refused tolerance becomes 1.
    QTest::newRow("bad tolerance") << true << "eleven" << 1.0;
    // "11" is a number but is refused too, so the value is checked for its range and not only for
    // being readable.
    QTest::newRow("both") << false << "11" << 1.0;
}

void TestReferenceChart::startReportsWhatDoesNotRead()
{
    QFETCH(bool, fileThere);
    QFETCH(QString, tolerance);
    const QString file = path("saved.txt");
    if (fileThere)
        writeExport(file, {{30, 12}}, false);
    const SettingsStore& store = Form1->settings();
    store.write(QStringLiteral("COM1"), 12);
    store.writeText("Reference", file);
    store.writeText("Tolerance", tolerance);
    // Collects what is reported during the load. In the row "both" this one text must hold the two
    // complaints together.
    const QString message = errorText([&] { Form1->reference().loadAtStart(store, QString()); });
    QTEST(Form1->reference().tolerance(), "toleranceUsed");
    QCOMPARE(Form1->reference().curve() != nullptr, fileThere);
    // Compared with a condition and not just verified, so a complaint about a file that is there
    // fails as well.
    QCOMPARE(message.contains("Cannot read reference \"" + QDir::toNativeSeparators(file) + "\""),
             !fileThere);
    QCOMPARE(message.contains("The stored Tolerance '" + tolerance + "'"),
             tolerance != QLatin1String("3"));
    // What does not read is not saved again.
    QCOMPARE(Form1->reference().fileName(), fileThere ? file : QString());
}

void TestReferenceChart::firstShowLoadsCommandLineReference()
{
    const QString file = path("start.txt");
    writeExport(file, {{20, 10}, {60, 30}}, false);
    // Must be set before show(), because the reference is loaded when the window first appears.
    Form1->setStartReference(file);
    // With no port the no-port message comes up; it is answered.
    QTimer poll;
    poll.setInterval(10);
    // The timer is needed because show() may not return while the message is up, and the message's
    // own event loop still runs timers. Other modal widgets are left alone. The polling stops
    // before the click, so the button is not pressed twice.
    connect(&poll, &QTimer::timeout, [&] {
        if (QApplication::activeModalWidget() == Form3) {
            poll.stop();
            Form3->Button1->click();
        }
    });
    poll.start();
    Form1->show();
    QVERIFY(QTest::qWaitForWindowExposed(Form1));
    QVERIFY(Form1->reference().curve());
    QCOMPARE(Form1->reference().fileName(), file);
    QVERIFY(isBlue(chartPage().pixel(LayerPos + QPoint(50, 300))));
    // The load at the start must reach the statistics page as well as the chart.
    QCOMPARE(Form1->TabSheet3->cellText(StatsReference, gridRowOfBin(60)), QStringLiteral("30"));
}

void TestReferenceChart::savedBesideThePortAtClose()
{
    const QString file = path("run.txt");
    writeExport(file, {{20, 10}}, false);
    Form1->reference().load(file);
    Form1->reference().setTolerance(4);
    // No port listed: nothing is saved, and the store is not created.
    Form2->clearPorts();
    // The close handler is called directly, so the same window can be closed a second time below
    // with a port selected.
    Form1->FormClose();
    QVERIFY(!m_windows->storeExists());

    Form2->addPort(QStringLiteral("COM9"));
    // With a port selected the reference and tolerance are stored beside it. Index 0 is COM9, the
    // list having been emptied above.
    Form2->selectPort(0);
    Form1->FormClose();
    QCOMPARE(m_windows->stored("Port"), QStringLiteral("COM9"));
    QCOMPARE(m_windows->stored("Reference"), file);
    // Stored without decimals: a tolerance of 4 is written as "4", the form
    // startLoadsSavedReference reads back.
    QCOMPARE(m_windows->stored("Tolerance"), QStringLiteral("4"));
}

QTEST_MAIN(TestReferenceChart)
#include "tst_referencechart.moc"
