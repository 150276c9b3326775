// The main window as it starts and as its menu commands, ticks and error reports change it.
#include "core/ProcessState.h"
#include "core/UserError.h"
#include "tests/common/ModalAnswer.h"
#include "ui/forms/Startup.h"
#include "ui/forms/Unit1.h"
#include "ui/forms/Unit2.h"
#include "ui/forms/Unit3.h"
#include "ui/forms/Unit4.h"
#include "ui/look/ChartPictures.h"
#include "ui/look/Fonts.h"
#include "ui/widgets/PictureBox.h"
#include "ui/widgets/StatsPage.h"
#include "ui/widgets/TextGrid.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QFontInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>

namespace {

// Compares only the three colour bytes and stops at the first pixel that differs. An image without
// pixels also passes, because neither loop runs, so a picture that might be empty needs a size
// check as well, as startState makes.
bool allWhite(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // The mask drops the alpha byte, so a fully transparent pixel still counts as white
            // when its colour bytes are ff.
            if ((image.pixel(x, y) & 0xffffffu) != 0xffffffu)
                return false;
        }
    }
    return true;
}

// Looks for an exact ff0000, again without alpha. A shade blended with the background, such as
// ff8080 at a smoothed edge, does not count, and an empty image gives false.
bool anyPureRed(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if ((image.pixel(x, y) & 0xffffffu) == 0xff0000u)
                return true;
        }
    }
    return false;
}

// Stands in for the desktop's browser.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // Keeps each address in the order received, so a test can tell one call from two and not only
    // that a call came.
    QList<QUrl> urls;
public Q_SLOTS:
    // QDesktopServices finds this method by the name given to setUrlHandler, through the
    // meta-object. It has to stay a slot called "open" that takes one QUrl, or the handler would
    // not be reached.
    void open(const QUrl& url) { urls << url; }
};

}  // namespace

// Qt Test runs the slots in the order declared here, with init before and cleanup after each one.
// Table and MissedTicks live outside the window and outlast it, so a test that expects an empty
// cell before any clearing uses a bin that no earlier test has filed: 80 in one, 100 in the other.
class TestMainWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void captionTitleAndFrame();
    void pagesInOrder();
    void memoMadeWhenFirstUsed();
    void menuBar();
    void startState();
    void fontsExistOnThisMachine();
    void gridOptions();
    void styleApplied();
    void disabledMenuItemsAreGreyed();
    void missingStyleIsReported();
    void creationResetsSensorPositionOnly();
    void tickRefreshesThenShowsNoConnection();
    void tickRefreshesAgainAfterAFrame();
    void newBlanksGridAndPlotAtOnce();
    void decimalPointUnderACommaLocale();
    void handlerErrorShowsTorvidaneBox();
    void recurringErrorDoesNotStackBoxes();
    void ticksGoOnBehindAModalBox();
    void closingWithoutAPort();
    void autorOpensTheMakersPage();
    void autorWithoutBrowserShowsTheAddress();
    void formsAreCreatedInOrder();

private:
    // Owns the window under test. Form1 points at the same object, so tests that need another
    // starting state reset this first and then build the next window; two are never alive
    // together.
    std::unique_ptr<TForm1> m_window;
};

// Runs once before the tests. The style belongs to the application and not to a window, so setting
// it here covers each window that init makes later.
void TestMainWindow::initTestCase()
{
    prepareApplication();
    // When this fails, Qt Test runs none of the test functions, so no test measures a window
    // without its style.
    QVERIFY(TrySetStyle(QString::fromLatin1(StyleName)));
}

// Building a window leaves MissedTicks alone, as creationResetsSensorPositionOnly shows, so the
// count left by the previous test has to be cleared here. Otherwise a test could begin past the
// third tick and see no refresh.
void TestMainWindow::init()
{
    MissedTicks.store(0);
    m_window = std::make_unique<TForm1>();
    // Ticks are driven by hand, one Timer1Timer call each.
    m_window->Timer1->stop();
}

// Runs after a failed test too. Where a test has already let go of its window, as
// formsAreCreatedInOrder does, resetting the empty pointer does nothing.
void TestMainWindow::cleanup()
{
    m_window.reset();
}

void TestMainWindow::captionTitleAndFrame()
{
    // Form1 is set by the construction in init; nothing in this test assigns it.
    QCOMPARE(Form1, m_window.get());
    QCOMPARE(m_window->windowTitle(), QStringLiteral("Torvidane v1.0"));
    QCOMPARE(QApplication::applicationName(), QStringLiteral("Torvidane"));
    QCOMPARE(QApplication::applicationDisplayName(), QStringLiteral("Torvidane"));

    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QCOMPARE(m_window->centralWidget()->size(), QSize(737, 638));
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    QCOMPARE(m_window->minimumSize(), m_window->maximumSize());
    QCOMPARE(m_window->size().width(), 737);
    QCOMPARE(m_window->size().height(), 638 + m_window->menuBar()->height());
    QVERIFY(!(m_window->windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(m_window->windowFlags() & Qt::WindowMinimizeButtonHint);
    QVERIFY(m_window->windowFlags() & Qt::WindowCloseButtonHint);
    const QList<QSize> iconSizes = QApplication::windowIcon().availableSizes();
    // Each size is checked by itself and printed on failure, so the output names the missing icon.
    for (const int size : {16, 32, 48, 256})
        QVERIFY2(iconSizes.contains(QSize(size, size)), qPrintable(QString::number(size)));

    // The panel begins where the pages end: 586 + 52 = 638, the full height of the central widget.
    QCOMPARE(m_window->Panel1->geometry(), QRect(0, 586, 737, 52));
    QCOMPARE(m_window->PageControl1->geometry(), QRect(0, 0, 737, 586));
    QCOMPARE(m_window->Timer1->interval(), 500);
    // Centred in the screen's work area on the first show.
    const QPoint offCentre =
        m_window->frameGeometry().center() - m_window->screen()->availableGeometry().center();
    // The length is |dx| + |dy|, which leaves room for rounding when odd and even sizes are
    // halved: one pixel off in both directions passes, two in one and one in the other does not.
    QVERIFY2(offCentre.manhattanLength() <= 2,
             qPrintable(QStringLiteral("%1,%2").arg(offCentre.x()).arg(offCentre.y())));
}

void TestMainWindow::pagesInOrder()
{
    QTabWidget* pages = m_window->PageControl1;
    // The designed three, then STATS.
    QCOMPARE(pages->count(), 4);
    const QStringList titles{"DATA", "CHART", "LOGO", "STATS"};
    const QList<QWidget*> sheets{m_window->TabSheet1, m_window->CHART, m_window->TabSheet2,
                                 m_window->TabSheet3};
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(pages->tabText(i), titles[i]);
        QCOMPARE(pages->widget(i), sheets[i]);
    }
    QCOMPARE(pages->currentWidget(), m_window->TabSheet1);
    // Three steps up, because QTabWidget keeps its pages in an inner stack: the grid's parent is
    // the page, the page's parent is the stack, and the stack's parent is the tab widget.
    QCOMPARE(m_window->StringGrid1->parentWidget()->parentWidget()->parentWidget(), pages);
    QCOMPARE(m_window->Image1->parentWidget(), m_window->CHART);
    QCOMPARE(m_window->ImageGrafika->parentWidget(), m_window->CHART);
    QCOMPARE(m_window->Image3->parentWidget(), m_window->TabSheet2);
    QCOMPARE(m_window->Image1->geometry(), QRect(16, 14, 654, 518));
    // This rectangle lies wholly inside that of Image1: x 100 to 600 within 16 to 670, y 63 to 463
    // within 14 to 532. Its 500 by 400 is also the size of the picture it holds, so plot pixels
    // map one to one.
    QCOMPARE(m_window->ImageGrafika->geometry(), QRect(100, 63, 500, 400));
    QCOMPARE(m_window->Image3->geometry(), QRect(16, 13, 689, 516));
    QCOMPARE(m_window->Image3->picture().size(), QSize(576, 324));
    QVERIFY(m_window->Image2->isHidden());
    QVERIFY(m_window->Memo1->isHidden());
    QCOMPARE(m_window->Memo1->lineWrapMode(), QPlainTextEdit::NoWrap);
}

// Searches the children by object name first, since that shows whether the editor exists without
// going through the holder, which could create it.
void TestMainWindow::memoMadeWhenFirstUsed()
{
    // Hidden from the start, so it is not made before it is used; the window shows the same.
    QVERIFY(!m_window->findChild<QPlainTextEdit*>(QStringLiteral("Memo1")));
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    // Showing the window must not create the editor either; the get() call below is the first use.
    QVERIFY(!m_window->Memo1.made());

    QPlainTextEdit* memo = m_window->Memo1.get();
    QVERIFY(m_window->Memo1.made());
    QCOMPARE(m_window->findChild<QPlainTextEdit*>(QStringLiteral("Memo1")), memo);
    // A second get() returns the same editor. A new one on each call would leave several children
    // with the same name and lose what was written to the first.
    QCOMPARE(m_window->Memo1.get(), memo);
    QCOMPARE(memo->parentWidget(), m_window->TabSheet1);
    QCOMPARE(memo->geometry(), QRect(488, 320, 185, 89));
    QCOMPARE(memo->toPlainText(), QStringLiteral("Memo1"));
    QVERIFY(memo->isHidden());
    QVERIFY(!memo->isVisible());
}

void TestMainWindow::menuBar()
{
    QMenuBar* bar = m_window->menuBar();
    const QList<QAction*> top = bar->actions();
    // The designed three, then View and Help.
    QCOMPARE(top.size(), 5);
    QCOMPARE(top[0]->text(), QStringLiteral("&File"));
    QCOMPARE(top[0]->menu(), m_window->File1);
    QCOMPARE(top[1], m_window->ConfigPort1);
    QCOMPARE(top[1]->text(), QStringLiteral("&Config"));
    QVERIFY(top[1]->menu() == nullptr);
    QCOMPARE(top[2], m_window->Autor1);
    QCOMPARE(top[2]->text(), QStringLiteral("&Autor"));
    QVERIFY(top[2]->menu() == nullptr);
    QCOMPARE(top[3]->text(), QStringLiteral("&View"));
    QCOMPARE(top[3]->menu(), m_window->View1);
    QCOMPARE(m_window->View1->actions(), QList<QAction*>{m_window->BenchView1});
    QCOMPARE(m_window->BenchView1->text(), QStringLiteral("&Bench view"));
    QCOMPARE(top[4]->text(), QStringLiteral("&Help"));
    QCOMPARE(top[4]->menu(), m_window->Help1);
    QCOMPARE(m_window->Help1->actions(), QList<QAction*>{m_window->About1});
    QCOMPARE(m_window->About1->text(), QStringLiteral("&About..."));

    // The designed three come first and in their order; later commands follow them.
    const QList<QAction*> file = m_window->File1->actions();
    QVERIFY(file.size() >= 3);
    QCOMPARE(file[0], m_window->New1);
    QCOMPARE(file[0]->text(), QStringLiteral("&New"));
    QCOMPARE(file[1], m_window->SaveAs1);
    QCOMPARE(file[1]->text(), QStringLiteral("&Save As..."));
    QCOMPARE(file[2], m_window->Export1);
    QCOMPARE(file[2]->text(), QStringLiteral("&Export ..."));
    // The reference and statistics items follow them together, after a separator.
    const qsizetype first = file.indexOf(m_window->OpenReference1);
    // Covers two cases: indexOf gives -1 when the item is missing, and the separator needs a place
    // of its own after indices 0 to 2. It also keeps the index first - 1 below valid.
    QVERIFY(first > 3);
    QVERIFY(file[first - 1]->isSeparator());
    const QList<QAction*> added{m_window->OpenReference1, m_window->ClearReference1,
                                m_window->Tolerance1, m_window->ExportStats1};
    const QStringList addedTexts{"Open &reference...", "&Clear reference", "&Tolerance...",
                                 "Export stat&istics..."};
    // Checked before the loop because a failed QVERIFY leaves the function, so file[first + i]
    // cannot run past the end of the list.
    QVERIFY(file.size() >= first + 4);
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(file[first + i], added[i]);
        QCOMPARE(file[first + i]->text(), addedTexts[i]);
    }
    // Quit last, after a separator.
    QCOMPARE(file.last(), m_window->Quit1);
    QCOMPARE(m_window->Quit1->text(), QStringLiteral("&Quit"));
    QVERIFY(file[file.size() - 2]->isSeparator());
    // These keys and no others; Ctrl+R sits on Record while nothing is recorded.
    const QHash<QAction*, QString> keys{
        {m_window->New1, "Ctrl+N"},         {m_window->SaveAs1, "Ctrl+S"},
        {m_window->Export1, "Ctrl+E"},      {m_window->RecordRaw1, "Ctrl+R"},
        {m_window->OpenCapture1, "Ctrl+O"}, {m_window->BenchView1, "F11"},
        {m_window->Quit1, "Ctrl+Q"},        {m_window->Runs1, "Ctrl+H"},
    };
    // For an action that is not in the table, value() gives an empty string, so an unexpected
    // shortcut fails just as a missing one does. A key in the table is tested only if its action
    // is in one of the three lists joined here.
    for (QAction* action : file + top + m_window->View1->actions())
        QCOMPARE(action->shortcut().toString(), keys.value(action));
}

void TestMainWindow::startState()
{
    const QStringList headers{"RPM", "Delay uS", "Advance", "Volt L", "Volt H"};
    QCOMPARE(m_window->StringGrid1->colCount(), 5);
    QCOMPARE(m_window->StringGrid1->rowCount(), 192);
    for (int col = 0; col < 5; ++col)
        QCOMPARE(m_window->cellText(col, 0), headers[col]);
    for (int row = 1; row < 192; ++row) {
        // Row 1 reads 1000 and row 191 reads 20000, in steps of 100. That agrees with
        // gridRowOfBin, which puts bin 43 in row 34: (34 + 9) * 100 = 4300.
        QCOMPARE(m_window->cellText(0, row), QString::number((row + 9) * 100));
        for (int col = 1; col < 5; ++col)
            QVERIFY(m_window->cellText(col, row).isEmpty());
    }
    // Row 0 is the grid's fixed header, which does not scroll.
    QCOMPARE(m_window->StringGrid1->model()->headerData(1, Qt::Horizontal),
             QVariant(QStringLiteral("Delay uS")));
    // The grid counts its header as a row and the model does not, so 192 grid rows are 191 model
    // rows, and model row n is grid row n + 1.
    QCOMPARE(m_window->StringGrid1->model()->rowCount(), 191);

    QCOMPARE(m_window->ImageGrafika->picture().size(), QSize(500, 400));
    QVERIFY(allWhite(m_window->ImageGrafika->picture()));
    QVERIFY(m_window->ImageGrafika->transparent());
    QCOMPARE(m_window->Panel1->text(), QStringLiteral("NO CONNECTION"));
    QVERIFY(!m_window->port().Connected());
    QVERIFY(m_window->Timer1->interval() == 500);
}

// QFontInfo describes the font that was really matched, whereas QFont repeats the one asked for.
// With a family not installed, the names compared here would be those of its substitute.
void TestMainWindow::fontsExistOnThisMachine()
{
    const QFontInfo caption(m_window->Panel1->font());
    QCOMPARE(caption.family(), QStringLiteral("Liberation Serif"));
    QVERIFY(caption.bold());
    QVERIFY(caption.italic());
    QCOMPARE(caption.pixelSize(), 24);
    QCOMPARE(m_window->PageControl1->font(), m_window->Panel1->font());
    QCOMPARE(QFontInfo(m_window->StringGrid1->font()).family(), QStringLiteral("Liberation Serif"));
    QCOMPARE(QFontInfo(m_window->StringGrid1->horizontalHeader()->font()).family(),
             QStringLiteral("Liberation Serif"));
    // The model can hand the header a font of its own through FontRole, which takes precedence
    // over the widget's font when a section is painted, so both are checked.
    const QVariant headerFont =
        m_window->StringGrid1->model()->headerData(0, Qt::Horizontal, Qt::FontRole);
    QCOMPARE(QFontInfo(headerFont.value<QFont>()).family(), QStringLiteral("Liberation Serif"));
    QCOMPARE(QFontInfo(m_window->PageControl1->tabBar()->font()).family(),
             QStringLiteral("Liberation Serif"));

    const QFontInfo standard(QApplication::font());
    QCOMPARE(standard.family(), QStringLiteral("DejaVu Sans"));
    QCOMPARE(standard.pixelSize(), 11);
    QCOMPARE(QFontInfo(m_window->menuBar()->font()).family(), QStringLiteral("DejaVu Sans"));
    // The serif stands in for Cyrillic texts too.
    QVERIFY(QFontMetrics(captionFont()).inFontUcs4(0x0416));  // Ж
}

void TestMainWindow::gridOptions()
{
    TextGrid* grid = m_window->StringGrid1;
    QCOMPARE(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(grid->selectionMode(), QAbstractItemView::ContiguousSelection);
    QVERIFY(grid->showGrid());
    QCOMPARE(grid->columnWidth(3), 135);
    QCOMPARE(grid->rowHeight(100), 24);
    QCOMPARE(grid->horizontalHeader()->height(), 24);
    QCOMPARE(grid->horizontalHeader()->sectionResizeMode(0), QHeaderView::Fixed);
    QVERIFY(!grid->horizontalHeader()->sectionsMovable());
    QCOMPARE(grid->model()
                 ->data(grid->model()->index(5, 2), Qt::TextAlignmentRole)
                 .value<Qt::Alignment>(),
             Qt::AlignLeft | Qt::AlignVCenter);
    // Column 0 holds the fixed RPM labels and cannot be selected, while the value columns beside
    // it can.
    QVERIFY(!(grid->model()->flags(grid->model()->index(5, 0)) & Qt::ItemIsSelectable));
    QVERIFY(grid->model()->flags(grid->model()->index(5, 1)) & Qt::ItemIsSelectable);

    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QCOMPARE(grid->size(), m_window->TabSheet1->size());
    // At 24 pixels a row, 191 rows need 4584 pixels, far more than the page has, so the grid must
    // scroll vertically. Five columns of 135 take 675 of the 737 pixels across, which leaves room
    // for the scroll bar.
    QVERIFY(grid->verticalScrollBar()->isVisible());
    QVERIFY(!grid->horizontalScrollBar()->isVisible());
}

void TestMainWindow::styleApplied()
{
    QVERIFY(!qApp->styleSheet().isEmpty());
    QCOMPARE(QApplication::palette().color(QPalette::Highlight), QColor(255, 140, 26));
    // Lightness runs from 0 to 255, so this holds for a light window background and fails for a
    // dark theme.
    QVERIFY(QApplication::palette().color(QPalette::Window).lightness() > 200);
}

void TestMainWindow::disabledMenuItemsAreGreyed()
{
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QMenu* menu = m_window->File1;
    QVERIFY(m_window->New1->isEnabled());
    QVERIFY(!m_window->StopRecording1->isEnabled());  // not recording
    // popup() returns at once, unlike exec(), which would hold the test here until the menu
    // closed.
    menu->popup(m_window->mapToGlobal(QPoint(10, 10)));
    QVERIFY(QTest::qWaitForWindowExposed(menu));
    const QImage shot = menu->grab().toImage();
    menu->hide();
    // The ink of an item's caption: dark for one that can be chosen, grey for one that cannot.
    const auto darkPixels = [&](QAction* item) {
        // Clipping to the screenshot keeps pixel() inside the image, whatever rectangle the menu
        // reports.
        const QRect area = menu->actionGeometry(item).intersected(shot.rect());
        int dark = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                dark += QColor(shot.pixel(x, y)).lightness() < 90 ? 1 : 0;
        return dark;
    };
    QVERIFY(darkPixels(m_window->New1) > 10);
    // Zero is demanded, not just fewer than for New1, so neither the caption nor the background of
    // a disabled item may hold a pixel darker than 90.
    QCOMPARE(darkPixels(m_window->StopRecording1), 0);
}

void TestMainWindow::missingStyleIsReported()
{
    const QString sheet = qApp->styleSheet();
    bool seen = false;
    // The handler has to be in place before TrySetStyle, which does not return while its box is
    // open. A QCOMPARE that fails in the lambda leaves only the lambda; seen then stays false and
    // the check after the call stops the test.
    onModalBox([&seen](QMessageBox* box) {
        QCOMPARE(box->text(), QStringLiteral("Style 'Opal Night' not found"));
        QCOMPARE(box->buttons().size(), 1);
        QCOMPARE(box->standardButton(box->buttons().first()), QMessageBox::Close);
        seen = true;
    });
    QVERIFY(!TrySetStyle(QStringLiteral("Opal Night")));
    QVERIFY(seen);
    // A style that cannot be found must leave the current sheet in force and not clear it.
    QCOMPARE(qApp->styleSheet(), sheet);
}

void TestMainWindow::creationResetsSensorPositionOnly()
{
    // The window from init goes first, so that the values stored next are in place when the new
    // constructor runs.
    m_window.reset();
    SensorPos.store(40);
    MissedTicks.store(7);
    m_window = std::make_unique<TForm1>();
    m_window->Timer1->stop();
    QCOMPARE(int(SensorPos.load()), 12);
    // The 7 survives construction, so making a window does not count as hearing from the sensor.
    QCOMPARE(MissedTicks.load(), 7);
}

void TestMainWindow::tickRefreshesThenShowsNoConnection()
{
    // Ticks 1 to 3 refresh; each shows what was filed before it.
    for (int tick = 1; tick <= 3; ++tick) {
        // Gives bins 30, 40 and 50 with delays 301, 302 and 303, so each pass looks at a cell that
        // no earlier tick could have filled.
        const int bin = 10 * tick + 20;
        Table.FileBin(bin, 300 + tick, tick, 120 + tick, 14);
        m_window->Timer1Timer();
        QCOMPARE(MissedTicks.load(), tick);
        QCOMPARE(m_window->cellText(1, gridRowOfBin(bin)), QString::number(300 + tick));
        // A refreshing tick updates the grid but leaves the panel's text as it was; only the tick
        // past the third writes to it.
        QCOMPARE(m_window->Panel1->text(), QStringLiteral("NO CONNECTION"));
    }
    // Replaces the text the panel has held since the start. Without this, the check after the
    // fourth tick would pass even if that tick wrote nothing.
    m_window->ShowStatusLine(QStringLiteral("RPM = 5000, 300uS, 3deg, L12.3v, H14v"));
    // The fourth tick without a frame shows NO CONNECTION and refreshes nothing from then on.
    Table.FileBin(80, 555, 22, 130, 13);
    m_window->Timer1Timer();
    QCOMPARE(m_window->Panel1->text(), QStringLiteral("NO CONNECTION"));
    // A fifth tick, to show that the refresh stays off and is not skipped just once.
    m_window->Timer1Timer();
    QVERIFY(m_window->cellText(1, gridRowOfBin(80)).isEmpty());
    // Only a strip is searched, x 195 to 204 around 80 * 500 / 200 = 200 for bin 80, because the
    // three bins refreshed earlier can have left red elsewhere in the plot.
    QVERIFY(!anyPureRed(m_window->ImageGrafika->picture().copy(QRect(195, 0, 10, 400))));
    // What the views showed stays.
    QCOMPARE(m_window->cellText(1, gridRowOfBin(50)), QStringLiteral("303"));
}

void TestMainWindow::tickRefreshesAgainAfterAFrame()
{
    MissedTicks.store(9);
    Table.FileBin(100, 700, 25, 140, 14);
    // Takes the count from 9 to 10, past the three ticks that still refresh, so bin 100 stays in
    // Table without being shown.
    m_window->Timer1Timer();
    QVERIFY(m_window->cellText(1, gridRowOfBin(100)).isEmpty());
    // What an accepted frame does to the count.
    MissedTicks.store(0);
    // The count goes from 0 to 1 and the views refresh again. Bin 100 was not filed a second time,
    // so what came in during the pause is shown late, not lost.
    m_window->Timer1Timer();
    QCOMPARE(m_window->cellText(1, gridRowOfBin(100)), QStringLiteral("700"));
    QCOMPARE(m_window->cellText(2, gridRowOfBin(100)), QStringLiteral("25"));
    // The low voltage is filed in tenths, and 140 shows as 14 without a trailing ".0"; 125 would
    // show as 12.5. The high voltage in the next column is filed in whole volts.
    QCOMPARE(m_window->cellText(3, gridRowOfBin(100)), QStringLiteral("14"));
    QCOMPARE(m_window->cellText(4, gridRowOfBin(100)), QStringLiteral("14"));
    QVERIFY(anyPureRed(m_window->ImageGrafika->picture()));
}

void TestMainWindow::newBlanksGridAndPlotAtOnce()
{
    Table.FileBin(40, 281, 5, 125, 14);
    Table.FileBin(120, 90, 30, 131, 15);
    m_window->Timer1Timer();
    QCOMPARE(m_window->cellText(1, gridRowOfBin(120)), QStringLiteral("90"));
    QVERIFY(anyPureRed(m_window->ImageGrafika->picture()));
    m_window->ShowStatusLine(QStringLiteral("RPM = 12000, 90uS, 30deg, L13.1v, H15v"));
    // One tick has run, so this is 1. It is compared again below, because New must not make the
    // watchdog believe that a frame has arrived.
    const int ticks = MissedTicks.load();

    // trigger() runs the command before it returns, and no tick follows, so the checks below see
    // what New does by itself.
    m_window->New1->trigger();

    for (int row = 1; row < 192; ++row) {
        QCOMPARE(m_window->cellText(0, row), QString::number((row + 9) * 100));
        for (int col = 1; col < 5; ++col)
            QVERIFY(m_window->cellText(col, row).isEmpty());
    }
    QVERIFY(allWhite(m_window->ImageGrafika->picture()));
    // Table has to be emptied along with the views; otherwise the next tick would bring the old
    // values back.
    QVERIFY(!Table.readBin(40).filled());
    QVERIFY(!Table.readBin(120).filled());
    QCOMPARE(m_window->Panel1->text(), QStringLiteral("RPM = 12000, 90uS, 30deg, L13.1v, H15v"));
    QCOMPARE(MissedTicks.load(), ticks);
    // The blank picture the layer is reset from is never drawn on.
    QVERIFY(allWhite(m_window->Image2->picture()));
}

void TestMainWindow::decimalPointUnderACommaLocale()
{
    m_window.reset();
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Confirms that the comma locale is really in force before the new window is made. Without
    // this, the checks after construction would prove nothing.
    QCOMPARE(QLocale().toString(12.5), QStringLiteral("12,5"));
    m_window = std::make_unique<TForm1>();
    m_window->Timer1->stop();

    // The constructor has replaced the default locale, which is also why this test has no locale
    // to restore at its end.
    QCOMPARE(QLocale().toString(12.5), QStringLiteral("12.5"));
    // No group separator either: 20000 must not turn into 20,000 in the RPM column.
    QCOMPARE(QLocale().toString(20000), QStringLiteral("20000"));
    Table.FileBin(43, 281, 5, 125, 14);
    m_window->Timer1Timer();
    QCOMPARE(m_window->cellText(3, gridRowOfBin(43)), QStringLiteral("12.5"));
    QCOMPARE(m_window->cellText(0, gridRowOfBin(200)), QStringLiteral("20000"));
}

void TestMainWindow::handlerErrorShowsTorvidaneBox()
{
    bool seen = false;
    onModalBox([&seen](QMessageBox* box) {
        QCOMPARE(box->windowTitle(), QStringLiteral("Torvidane"));
        QCOMPARE(box->text(), QStringLiteral("Cannot create file /x/table.txt"));
        QCOMPARE(box->icon(), QMessageBox::Critical);
        seen = true;
    });
    bool rest = false;
    // guarded runs the callable and turns an exception that leaves it into a message box. It
    // returns normally once the box is closed, so the lines after it run.
    m_window->guarded([&rest] {
        throw UserError("Cannot create file /x/table.txt");
        rest = true;
    });
    QVERIFY(seen);
    QVERIFY(!rest);
    // The program goes on: the next tick and command work as before.
    Table.FileBin(60, 400, 12, 128, 14);
    m_window->Timer1Timer();
    QCOMPARE(m_window->cellText(1, gridRowOfBin(60)), QStringLiteral("400"));
    m_window->New1->trigger();
    QVERIFY(m_window->cellText(1, gridRowOfBin(60)).isEmpty());
}

void TestMainWindow::recurringErrorDoesNotStackBoxes()
{
    int boxes = 0;
    bool stillFirst = false;
    onModalBox([&](QMessageBox* box) {
        ++boxes;
        // A second fault while the first box is up, as a tick inside its loop would raise.
        m_window->guarded([] { throw std::runtime_error("again"); });
        // The nested call has already returned and the first box is still the active one, so the
        // second fault opened no box of its own and did not close the first.
        stillFirst = QApplication::activeModalWidget() == box;
        QCOMPARE(box->text(), QStringLiteral("first"));
    });
    m_window->guarded([] { throw std::runtime_error("first"); });
    QCOMPARE(boxes, 1);
    QVERIFY(stillFirst);
    // Once the box is closed, a new fault gets its own box.
    bool seen = false;
    // Registered afresh for the next box. It can appear only if guarded stopped holding faults
    // back once the first box was closed.
    onModalBox([&seen](QMessageBox* box) {
        QCOMPARE(box->text(), QStringLiteral("later"));
        seen = true;
    });
    m_window->guarded([] { throw std::runtime_error("later"); });
    QVERIFY(seen);
}

void TestMainWindow::ticksGoOnBehindAModalBox()
{
    Table.FileBin(90, 612, 18, 133, 14);
    // init stopped the timer; this is the one test here that lets it run by itself.
    m_window->Timer1->start();
    QString refreshed;
    onModalBox([&refreshed, this](QMessageBox*) {
        // The real 500 ms timer, running inside the box's modal loop.
        QTRY_VERIFY_WITH_TIMEOUT(MissedTicks.load() >= 1, 30000);
        // Copied while the box is still open, so the value must come from a tick behind it. If the
        // wait above fails, the lambda ends early, refreshed stays empty and the comparison at the
        // end fails.
        refreshed = m_window->cellText(1, gridRowOfBin(90));
    });
    m_window->guarded([] { throw UserError("shown while the views go on"); });
    QCOMPARE(refreshed, QStringLiteral("612"));
}

void TestMainWindow::closingWithoutAPort()
{
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    // close() returns true only if the window accepts the close event. The window is then hidden,
    // not deleted, so the port and visibility can still be asked for below.
    QVERIFY(m_window->close());
    QVERIFY(!m_window->port().Connected());
    QVERIFY(!m_window->isVisible());
}

void TestMainWindow::autorOpensTheMakersPage()
{
    UrlCatcher catcher;
    // Qt sends an address to the catcher only if its scheme matches, so this relies on
    // MakerPageUrl starting with https.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
    m_window->Autor1->trigger();
    // The catcher is a local object, so the handler must be removed before the test ends. It would
    // also get in the way of the next test, which needs opening the page to fail.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    // Comparing the whole list also fails if the page is opened twice.
    QCOMPARE(catcher.urls, QList<QUrl>{QUrl(QString::fromLatin1(MakerPageUrl))});
}

void TestMainWindow::autorWithoutBrowserShowsTheAddress()
{
    // The offscreen platform has no browser to open.
    QString shown;
    onModalBox([&](QMessageBox* box) {
        shown = box->text();
        // The address must be selectable with the mouse so that the user can copy it into a
        // browser elsewhere.
        QVERIFY(box->textInteractionFlags() & Qt::TextSelectableByMouse);
    });
    m_window->Autor1->trigger();
    // If no box appears, shown stays empty and this fails, so no separate flag is needed.
    QVERIFY2(shown.contains(QString::fromLatin1(MakerPageUrl)), qPrintable(shown));
}

void TestMainWindow::formsAreCreatedInOrder()
{
    // createForms makes a Form1 of its own, so the window from init has to go first.
    m_window.reset();
    createForms();
    QVERIFY(Form1 && Form2 && Form3 && Form4);
    Form1->Timer1->stop();
    const QList<QDialog*> dialogs{Form2, Form3, Form4};
    for (QDialog* dialog : dialogs) {
        // As children of Form1 the dialogs belong to it. This also makes the order check below
        // meaningful, since indexOf would give -1 for a dialog that was not a child.
        QCOMPARE(dialog->parentWidget(), Form1);
        QVERIFY(!dialog->isVisible());
    }
    // Created one after the other, so each later window's object sits later among Form1's
    // children.
    const QObjectList children = Form1->children();
    QVERIFY(children.indexOf(Form2) < children.indexOf(Form3));
    QVERIFY(children.indexOf(Form3) < children.indexOf(Form4));
    // These windows are not held by m_window, so cleanup would not delete them. The check that
    // follows requires the four global pointers to be null afterwards and not left pointing at
    // deleted windows.
    destroyForms();
    QVERIFY(!Form1 && !Form2 && !Form3 && !Form4);
}

// Supplies main with a QApplication and runs the tests. The moc file is included after it because
// the Q_OBJECT classes are defined in this source file, not in a header.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
