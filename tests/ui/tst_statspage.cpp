// The STATS page as the tick leaves it: its cells with and without a reference, the last
// frame's row, rows outside the tolerance, the summary; the tolerance dialog; and
// File > Export statistics... with its file name rule and its failures.
#include "core/ProcessState.h"
#include "core/StatsReport.h"
#include "storage/TextExport.h"
#include "tests/common/ExportFiles.h"
#include "tests/common/MenuCommand.h"
#include "tests/common/ProgramWindows.h"
#include "tests/common/SmallStatsTable.h"
#include "ui/widgets/SaveDialog.h"
#include "ui/widgets/StatsPage.h"

#include <QBrush>
#include <QDialog>
#include <QDir>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QSet>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// The shared small table, filed into the program's table; bin 50 is the last frame's.
void fillSmallTable()
{
    ::fillSmallTable(Table);
}

// Reads a row back through the page's own cellText(), which counts grid rows with the headers as
// row 0, so a test compares the text a user would see and not the figures behind it.
QStringList shownRow(int bin)
{
    QStringList texts;
    for (int column = 0; column < StatsColumns; ++column)
        texts << Form1->TabSheet3->cellText(column, gridRowOfBin(bin));
    return texts;
}

// The model has no header row, so its rows lie one below the grid's: bin 10 is grid row 1 and
// model row 0. A cell without a brush gives a default QBrush, whose colour is black, so this suits
// comparison with a known mark colour and cannot tell "no brush" from "black".
QColor background(int bin, int column)
{
    const QAbstractItemModel* model = Form1->TabSheet3->grid()->model();
    return model->data(model->index(gridRowOfBin(bin) - 1, column), Qt::BackgroundRole)
        .value<QBrush>()
        .color();
}

QColor foreground(int bin, int column)
{
    const QAbstractItemModel* model = Form1->TabSheet3->grid()->model();
    return model->data(model->index(gridRowOfBin(bin) - 1, column), Qt::ForegroundRole)
        .value<QBrush>()
        .color();
}

// What the page shows of grid row `row`: its background marks the last frame's bin, its text
// colour a bin outside the tolerance.
QRgb rowColour(int row, Qt::ItemDataRole role)
{
    const QAbstractItemModel* model = Form1->TabSheet3->grid()->model();
    // Column 1 stands for the whole row here; the tests that need to know whether a mark spans the
    // row ask background() and foreground() about several columns.
    const QVariant brush = model->data(model->index(row - 1, 1), role);
    // 0 is fully transparent, so a cell without a brush cannot be mistaken for one with an opaque
    // mark colour.
    return brush.isValid() ? brush.value<QBrush>().color().rgba() : 0;
}

bool isCurrentRow(int row)
{
    return rowColour(row, Qt::BackgroundRole) == CurrentRowRgb;
}

bool isOutsideRow(int row)
{
    return rowColour(row, Qt::ForegroundRole) == OutsideTextRgb;
}

QString summaryText()
{
    return Form1->TabSheet3->summary()->text();
}

// Paints as the grid's own delegate does and notes the grid rows of the cells it painted.
class NotingDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override
    {
        // Back from the model's row to the grid's numbering, so that the set can be compared with
        // gridRowOfBin() directly.
        painted.insert(index.row() + 1);
        QStyledItemDelegate::paint(painter, option, index);
    }

    // Mutable because paint() is const in the base class. A test clears it to begin a new count.
    mutable QSet<int> painted;
};

}  // namespace

// Qt Test runs init() and cleanup() around each test function and around each row of a data-driven
// one, so no case sees the windows, the files or the table contents of the case before it. Table
// and MissedTicks are global and outlive the windows, which is why they are reset by hand.
class TestStatsPage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void layoutAndHeaders();
    void rowTexts_data();
    void rowTexts();
    void outsideRowsAreMarked();
    void lastFrameRowIsHighlighted();
    void summaryLine();
    void tickRepaintsChangedRowsOnly_data();
    void tickRepaintsChangedRowsOnly();
    void newEmptiesThePage();
    void refilledBinIsRewritten();
    void toleranceDialog_data();
    void toleranceDialog();

    void exportWritesTheCsv();
    void exportForcesCsvExtension();
    void exportToMissingFolderShowsError();
    void failedExportKeepsOldFile();

private:
    void loadSmallReference();
    QString path(const QString& name) const { return m_dir->filePath(name); }

    std::unique_ptr<ProgramWindows> m_windows;
    // Deleting the QTemporaryDir removes the folder and what the tests wrote there, so path() may
    // be used only between init() and cleanup().
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestStatsPage::initTestCase()
{
    prepareApplication();
}

void TestStatsPage::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // summaryLine() leaves this at 10, which holds the views; without the reset, ticks in later
    // tests would not reach the page.
    MissedTicks.store(0);
    m_windows = std::make_unique<ProgramWindows>();
    Table.ClearTable();
}

void TestStatsPage::cleanup()
{
    // The answers set by the export tests capture local variables by reference. Those are gone
    // once the test function returns, so the answer has to be dropped before anything could ask
    // for it again.
    SaveDialog::setAnswer({});
    m_windows.reset();
    Table.ClearTable();
    m_dir.reset();
}

// 12 at 2000, 0 at 3000, 15 at 4000 and 7 at 5000 rpm, through a text export on disk.
void TestStatsPage::loadSmallReference()
{
    // The third column is the advance, the figure that turns up under Ref. The 4000 rpm point has
    // no frames in the small table, and 6000 rpm has no point at all, which gives the tests both
    // one-sided cases.
    const QString file = path("reference.txt");
    writeTextExport(file, {{"2000", "300", "12", "12", "14"},
                           {"3000", "300", "0", "12", "14"},
                           {"4000", "300", "15", "12", "14"},
                           {"5000", "300", "7", "12", "14"}});
    Form1->reference().load(file);
}

void TestStatsPage::layoutAndHeaders()
{
    QTabWidget* pages = Form1->PageControl1;
    QCOMPARE(pages->indexOf(Form1->TabSheet3), 3);
    QCOMPARE(pages->tabText(3), QStringLiteral("STATS"));
    QCOMPARE(Form1->TabSheet3->grid()->font(), Form1->StringGrid1->font());
    const QStringList headers{"RPM", "Frames",   "Mean", "Min", "Max",
                              "σ",   "Delay uS", "Ref",  "Diff"};
    for (int column = 0; column < StatsColumns; ++column)
        QCOMPARE(Form1->TabSheet3->cellText(column, 0), headers[column]);
    // Bins 10 to 200 inclusive make 200 - 10 + 1 = 191 rows; the header row is not counted by the
    // model.
    QCOMPARE(Form1->TabSheet3->grid()->model()->rowCount(), 191);
    QCOMPARE(shownRow(10).first(), QStringLiteral("1000"));
    QCOMPARE(shownRow(200).first(), QStringLiteral("20000"));
}

void TestStatsPage::rowTexts_data()
{
    QTest::addColumn<bool>("withReference");
    QTest::addColumn<int>("bin");
    QTest::addColumn<QStringList>("texts");
    const QString e;
    // The advances are 10, 12 and 14: mean 36 / 3 = 12.0, sigma sqrt((4 + 0 + 4) / 3) = 1.63. The
    // sum is divided by the number of frames; dividing by one less would show 2.0. The mean delay
    // of 301.33 is shown as a whole number.
    QTest::newRow("no reference, three frames")
        << false << 20 << QStringList{"2000", "3", "12.0", "10", "14", "1.6", "301", e, e};
    // A single frame has a sigma of 0.0, not a blank cell, and a negative mean keeps its sign.
    QTest::newRow("no reference, one frame")
        << false << 30 << QStringList{"3000", "1", "-3.0", "-3", "-3", "0.0", "500", e, e};
    QTest::newRow("no reference, empty bin")
        << false << 40 << QStringList{"4000", e, e, e, e, e, e, e, e};
    QTest::newRow("on the reference")
        << true << 20 << QStringList{"2000", "3", "12.0", "10", "14", "1.6", "301", "12", "0.0"};
    // A reference of 0 is a real value and must show as "0", unlike a bin without a point, which
    // stays blank. The difference is -3 - 0 = -3.0, beyond the tolerance of 1, hence the " !".
    QTest::newRow("out of tolerance")
        << true << 30 << QStringList{"3000", "1", "-3.0", "-3", "-3", "0.0", "500", "0", "-3.0 !"};
    // The reference is shown even where nothing was measured, but a difference needs both sides
    // and stays blank.
    QTest::newRow("reference over an empty bin")
        << true << 40 << QStringList{"4000", e, e, e, e, e, e, "15", e};
    QTest::newRow("no reference point")
        << true << 60 << QStringList{"6000", e, e, e, e, e, e, e, e};
}

void TestStatsPage::rowTexts()
{
    QFETCH(bool, withReference);
    QFETCH(int, bin);
    fillSmallTable();
    if (withReference)
        loadSmallReference();
    // The tick is called directly, so the test does not wait for the timer.
    Form1->Timer1Timer();
    QTEST(shownRow(bin), "texts");
}

void TestStatsPage::outsideRowsAreMarked()
{
    fillSmallTable();
    Table.FileBin(120, 200, 1, 120, 14);  // the last frame, away from the rows looked at
    loadSmallReference();
    Form1->Timer1Timer();
    // Bin 30 lies 3 below, bin 50 1.5 below, bin 20 on the reference.
    const QColor outside = QColor::fromRgb(OutsideRowRgb);
    const QColor outsideText = QColor::fromRgb(OutsideTextRgb);
    for (int bin : {30, 50}) {
        QVERIFY(isOutsideRow(gridRowOfBin(bin)));
        QVERIFY(shownRow(bin).last().endsWith(QLatin1String(" !")));
        // First, middle and last column: the mark has to cover the whole row, not just the Diff
        // cell.
        for (int column : {0, 2, 8}) {
            QCOMPARE(background(bin, column), outside);
            QCOMPARE(foreground(bin, column), outsideText);
        }
    }
    // Three different reasons for no mark: on the reference, a reference without frames, and
    // neither frames nor reference.
    for (int bin : {20, 40, 60}) {
        QVERIFY(!isOutsideRow(gridRowOfBin(bin)));
        QVERIFY(background(bin, 2) != outside);
    }
    // A wider tolerance takes bin 50 in.
    Form1->reference().setTolerance(2);
    Form1->refreshStats();
    // Bin 50 has mean 5.5 against a reference of 7. The difference of -1.5 is outside ±1 but
    // inside ±2, while bin 30 at -3 stays outside both.
    QVERIFY(!isOutsideRow(gridRowOfBin(50)));
    QCOMPARE(shownRow(50).last(), QStringLiteral("-1.5"));
    QVERIFY(isOutsideRow(gridRowOfBin(30)));
    // Without the reference nothing is marked.
    Form1->ClearReference1->trigger();
    // No tick and no refreshStats() come between the command and this check, so clearing the
    // reference has to update the page by itself.
    QVERIFY(!isOutsideRow(gridRowOfBin(30)));
    QCOMPARE(shownRow(30).last(), QString());
}

void TestStatsPage::lastFrameRowIsHighlighted()
{
    const QColor current = QColor::fromRgb(CurrentRowRgb);
    fillSmallTable();
    Form1->Timer1Timer();
    QVERIFY(isCurrentRow(gridRowOfBin(50)));
    QCOMPARE(background(50, 0), current);
    QCOMPARE(background(50, 4), current);
    QVERIFY(background(20, 4) != current);

    Table.FileBin(20, 300, 12, 120, 14);
    Form1->Timer1Timer();
    QVERIFY(isCurrentRow(gridRowOfBin(20)));
    // Nothing was filed into bin 50 since the last tick, so its figures are the same as before.
    // The row must be updated all the same, or two rows would carry the highlight.
    QVERIFY(!isCurrentRow(gridRowOfBin(50)));
    QVERIFY(background(50, 4) != current);

    // A frame above 20000 rpm has no row: none is highlighted.
    Table.FileBin(230, 300, 12, 120, 14);
    Form1->Timer1Timer();
    for (int bin = FirstShownBin; bin <= LastShownBin; ++bin)
        QVERIFY(!isCurrentRow(gridRowOfBin(bin)));
}

void TestStatsPage::summaryLine()
{
    Form1->Timer1Timer();
    // An empty table is still summed up in words, with zero counts, rather than leaving the line
    // blank.
    QCOMPARE(summaryText(), QStringLiteral("0 bins measured, 0 frames; no reference"));
    fillSmallTable();
    Form1->Timer1Timer();
    // Three frames in bin 20, one in bin 30 and two in bin 50 make 6.
    QCOMPARE(summaryText(), QStringLiteral("3 bins measured, 6 frames; no reference"));
    loadSmallReference();
    Form1->Timer1Timer();
    // Only bin 20 is within 1 of its reference; bins 30 and 50 are off by 3 and 1.5. The reference
    // point over the empty bin 40 does not count towards the 3.
    QCOMPARE(summaryText(),
             QStringLiteral("3 bins measured, 6 frames; 1 of 3 within ±1° of the reference"));
    // While the watchdog holds the views, the page keeps what it shows.
    MissedTicks.store(10);
    Table.FileBin(60, 300, 12, 120, 14);
    Form1->Timer1Timer();
    // Bin 60 would have made it 4 bins, so the old count shows that the tick left the page alone.
    QVERIFY(summaryText().startsWith(QLatin1String("3 bins measured")));
}

void TestStatsPage::tickRepaintsChangedRowsOnly_data()
{
    QTest::addColumn<int>("bin");
    QTest::addColumn<QList<int>>("changedBins");
    // Bin 12 holds the last frame before the tick.
    QTest::newRow("a frame in the last frame's bin") << 12 << QList<int>{12};
    // Bin 12 is listed too, although its figures stay the same: it loses the last frame's
    // highlight to bin 15 and has to be repainted for that.
    QTest::newRow("a frame in another filled bin") << 15 << QList<int>{15, 12};
    QTest::newRow("a frame in an empty bin") << 18 << QList<int>{18, 12};
    QTest::newRow("a frame in the bin above it") << 11 << QList<int>{11, 12};
}

// The summary line's text changes on every tick while frames come; the grid repaints only the
// rows whose texts or marks changed, not every cell on the page.
void TestStatsPage::tickRepaintsChangedRowsOnly()
{
    QFETCH(int, bin);
    QFETCH(QList<int>, changedBins);
    // The page on a tab of its own, as in the main window: a new size hint from the page would
    // reach the tab widget, which then repaints all of it.
    QVERIFY(TrySetStyle(QString::fromLatin1(StyleName)));
    QWidget window;
    window.setFixedSize(820, 620);
    auto* tabs = new QTabWidget(&window);
    tabs->setGeometry(0, 0, 800, 600);
    auto* page = new StatsPage;
    tabs->addTab(page, QStringLiteral("STATS"));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    TextGrid* grid = page->grid();
    // A view does not take ownership of its delegate, so the grid is made its parent. It is
    // destroyed with the grid when the window on the stack goes.
    auto* delegate = new NotingDelegate(grid);
    grid->setItemDelegate(delegate);
    // Handling one event can post another, such as an update that follows a layout, so a single
    // pass might leave a repaint pending. Three rounds let such followers through before the
    // painted rows are cleared or judged.
    const auto settle = [] {
        for (int round = 0; round < 3; ++round) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    };
    AdvanceTable table;
    // Bin 12 is filed last, which makes it the last frame's bin that the data rows assume.
    for (int filled : {15, 12})
        table.FileBin(filled, 300, 12, 120, 14);
    page->refresh(table.readAll(), nullptr, 1);
    const QModelIndex lowest = grid->model()->index(gridRowOfBin(18) - 1, 1);
    // Rows scrolled out of view are not painted. Bin 18 is the lowest row the cases touch; if it
    // did not fit, the wait for its repaint below would run into its timeout.
    QVERIFY(grid->viewport()->rect().contains(grid->visualRect(lowest)));
    QTRY_VERIFY_WITH_TIMEOUT(delegate->painted.contains(gridRowOfBin(12)), 10000);
    settle();

    const QString summaryBefore = page->summary()->text();
    // Cleared only after the first full paint has settled; otherwise rows from that paint would
    // count as repainted by the second refresh.
    delegate->painted.clear();
    table.FileBin(bin, 310, 13, 120, 14);
    page->refresh(table.readAll(), nullptr, 1);
    // Guards the test itself: the summary has to change here, since a repaint of the whole page
    // set off by that label is what the test is meant to catch.
    QVERIFY(page->summary()->text() != summaryBefore);
    QSet<int> changed;
    for (int changedBin : changedBins)
        changed.insert(gridRowOfBin(changedBin));
    // Waits until all the expected rows are painted, then settles once more so that unwanted
    // repaints arriving later are also seen by the check below. That check lets the following row
    // pass as well: for a change in bin 12, grid row 3, row 4 may be painted too.
    QTRY_VERIFY_WITH_TIMEOUT(delegate->painted.contains(changed), 10000);
    settle();
    // A cell's rectangle takes in the line below it, where the next row begins.
    for (int row : delegate->painted)
        QVERIFY2(changed.contains(row) || changed.contains(row - 1),
                 qPrintable(QStringLiteral("row %1 repainted").arg(row)));
}

void TestStatsPage::newEmptiesThePage()
{
    fillSmallTable();
    Form1->Timer1Timer();
    QCOMPARE(shownRow(20)[StatsFrames], QStringLiteral("3"));
    Form1->New1->trigger();
    // At once, not at the next tick.
    for (int bin : {20, 30, 50})
        QCOMPARE(shownRow(bin)[StatsFrames], QString());
    QVERIFY(!isCurrentRow(gridRowOfBin(50)));
    QCOMPARE(summaryText(), QStringLiteral("0 bins measured, 0 frames; no reference"));
    // The statistics start afresh.
    Table.FileBin(20, 300, 4, 120, 14);
    Form1->Timer1Timer();
    // Had the old totals survived, the mean would be (36 + 4) / 4 = 10.0 over 4 frames.
    QCOMPARE(shownRow(20), (QStringList{"2000", "1", "4.0", "4", "4", "0.0", "300", "", ""}));
}

void TestStatsPage::refilledBinIsRewritten()
{
    // Cleared behind the page's back and filled again with as many frames as before: the row
    // must not be taken for unchanged.
    fillSmallTable();
    Form1->Timer1Timer();
    Table.ClearTable();
    for (int i = 0; i < 3; ++i)
        Table.FileBin(20, 250, 20, 120, 14);
    Form1->Timer1Timer();
    // Bin 20 has 3 frames both before and after, so a page that compared frame counts alone would
    // keep the old mean of 12.0.
    QCOMPARE(shownRow(20), (QStringList{"2000", "3", "20.0", "20", "20", "0.0", "250", "", ""}));
    QCOMPARE(shownRow(30)[StatsFrames], QString());
    // A later frame in one bin rewrites that row.
    Table.FileBin(20, 250, 24, 120, 14);
    Form1->Timer1Timer();
    // (3 * 20 + 24) / 4 = 21.0.
    QCOMPARE(shownRow(20)[StatsMean], QStringLiteral("21.0"));
}

void TestStatsPage::toleranceDialog_data()
{
    QTest::addColumn<double>("typed");
    QTest::addColumn<int>("typedFrames");
    QTest::addColumn<bool>("confirmed");
    QTest::addColumn<double>("tolerance");
    QTest::addColumn<int>("binFrames");
    QTest::newRow("3, OK") << 3.0 << 10 << true << 3.0 << 10;
    QTest::newRow("0, OK") << 0.0 << 10 << true << 0.0 << 10;
    QTest::newRow("2.5 and 25 frames, OK") << 2.5 << 25 << true << 2.5 << 25;
    // Both fields are changed before Cancel, and both settings must still have the values they had
    // when the dialog opened.
    QTest::newRow("3, Cancel") << 3.0 << 25 << false << 1.0 << 10;
}

void TestStatsPage::toleranceDialog()
{
    QFETCH(double, typed);
    QFETCH(int, typedFrames);
    QFETCH(bool, confirmed);
    fillSmallTable();
    loadSmallReference();
    Form1->Timer1Timer();
    // -1 is a value the dialog must not offer, so the comparisons below fail if the lambda never
    // reached the fields.
    double offered = -1;
    double lowest = -1;
    double highest = -1;
    int decimals = -1;
    int offeredFrames = -1;
    // Queued before the command is triggered, because trigger() does not return while the modal
    // dialog is open; the dialog's own event loop runs this. The captured locals are still alive
    // then for the same reason.
    QTimer::singleShot(0, [&] {
        QDialog* dialog = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            (dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) != nullptr, 5000);
        auto* spinner = dialog->findChild<QDoubleSpinBox*>(QStringLiteral("tolerance"));
        auto* frames = dialog->findChild<QSpinBox*>(QStringLiteral("binFrames"));
        QVERIFY(spinner && frames);
        // The offered values and limits are read before anything is typed, as setValue() would
        // overwrite them.
        offered = spinner->value();
        lowest = spinner->minimum();
        highest = spinner->maximum();
        decimals = spinner->decimals();
        offeredFrames = frames->value();
        spinner->setValue(typed);
        frames->setValue(typedFrames);
        confirmed ? dialog->accept() : dialog->reject();
    });
    Form1->Tolerance1->trigger();
    QCOMPARE(offered, 1.0);
    QCOMPARE(lowest, 0.0);
    QCOMPARE(highest, 10.0);
    QCOMPARE(decimals, 1);
    QCOMPARE(offeredFrames, 10);
    QTEST(Form1->reference().tolerance(), "tolerance");
    QTEST(Form1->reference().binFrames(), "binFrames");
    // The page follows at once.
    const double tolerance = Form1->reference().tolerance();
    QVERIFY(summaryText().contains(
        QStringLiteral("±%1°").arg(QString::fromStdString(toleranceDegreesText(tolerance)))));
    // Bin 50 is 1.5 off its reference: marked at 0 and 1, not at 2.5 and 3. No tick runs after the
    // dialog, so the page has to be updated by the command.
    QCOMPARE(isOutsideRow(gridRowOfBin(50)), tolerance < 2);
}

void TestStatsPage::exportWritesTheCsv()
{
    fillSmallTable();
    loadSmallReference();
    const QString target = path("stats.csv");
    // The target is handed out only if the dialog asks with the expected filter. With another
    // filter no file name is given, and the comparison of the file's contents fails.
    SaveDialog::setAnswer([&](const SaveDialog& dialog) {
        return dialog.Filter() == QLatin1String("CSV|*.csv") ? std::optional<QString>(target)
                                                             : std::nullopt;
    });
    QCOMPARE(triggerCommand(Form1->ExportStats1), QString());
    // The file has more digits than the page, three decimals for means, sigmas and differences,
    // and ends its lines with CR LF. Bin 40, which has a reference but no frames, gets no line.
    QCOMPARE(fileBytes(target),
             QByteArray("RPM,Frames,Advance mean,Advance min,Advance max,Advance sigma,"
                        "Delay mean,Delay min,Delay max,Delay sigma,Reference,Difference\r\n"
                        "2000,3,12.000,10,14,1.633,301.333,300,303,1.247,12,0.000\r\n"
                        "3000,1,-3.000,-3,-3,0.000,500.000,500,500,0.000,0,-3.000\r\n"
                        "5000,2,5.500,5,6,0.500,405.000,400,410,5.000,7,-1.500\r\n"));
    QCOMPARE(Form1->SaveDialog3.FileName(), target);
}

void TestStatsPage::exportForcesCsvExtension()
{
    fillSmallTable();
    const QString typed = path("run.txt");
    // A file already exists under the typed name, so the test can show that the export goes to
    // run.csv and leaves run.txt as it was.
    writeBytes(typed, "a text export\r\n");
    SaveDialog::setAnswer([&](const SaveDialog&) { return std::optional<QString>(typed); });
    QCOMPARE(triggerCommand(Form1->ExportStats1), QString());
    QVERIFY(fileBytes(path("run.csv")).startsWith("RPM,Frames,"));
    QCOMPARE(fileBytes(typed), QByteArray("a text export\r\n"));
    // The dialog keeps the name as typed.
    QCOMPARE(Form1->SaveDialog3.FileName(), typed);
}

void TestStatsPage::exportToMissingFolderShowsError()
{
    fillSmallTable();
    const QString target = path("absent/stats.csv");
    SaveDialog::setAnswer([&](const SaveDialog&) { return std::optional<QString>(target); });
    const QString shown = triggerCommand(Form1->ExportStats1);
    const QString prefix =
        "Torvidane|Cannot create file \"" + QDir::toNativeSeparators(target) + "\". ";
    // The message must go on after the prefix, so that the user also gets a reason for the
    // failure.
    QVERIFY2(shown.startsWith(prefix) && shown.size() > prefix.size(), qPrintable(shown));
    QVERIFY(!QFile::exists(target));
}

void TestStatsPage::failedExportKeepsOldFile()
{
#ifndef Q_OS_UNIX
    QSKIP("needs a file size limit to make writing fail");
#else
    // One line for each of the 191 shown bins. The 11 commas a line come to over 2000 bytes by
    // themselves, well beyond the 512-byte limit, so writing is bound to fail part way.
    for (int round = 0; round < 2; ++round) {
        for (int bin = FirstShownBin; bin <= LastShownBin; ++bin)
            Table.FileBin(bin, 300 + round, bin % 30, 120, 14);
    }
    const QString target = path("stats.csv");
    const QByteArray old = "RPM,Frames\r\nold statistics\r\n";
    writeBytes(target, old);
    // Lowered only after the old file is in place, so the limit affects the export and not the
    // preparation.
    FileSizeLimit limit(512);
    QVERIFY2(limit.isLowered(), "the file size limit cannot be lowered");
    SaveDialog::setAnswer([&](const SaveDialog&) { return std::optional<QString>(target); });
    const QString shown = triggerCommand(Form1->ExportStats1, [&] { limit.lift(); });
    // Takes the limit off whether or not the callback did, before anything else in the test
    // process has to write a file.
    limit.lift();
    QVERIFY2(shown.startsWith("Torvidane|Cannot write file \"" + QDir::toNativeSeparators(target) +
                              "\". "),
             qPrintable(shown));
    QCOMPARE(fileBytes(target), old);
    // Hidden files are listed too, so a partly written temporary file left in the folder would
    // fail the test, even under a name starting with a dot.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{"stats.csv"});
#endif
}

QTEST_MAIN(TestStatsPage)
#include "tst_statspage.moc"
