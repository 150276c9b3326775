// File > Print report..., Export report as PDF... and Export chart as PNG... as the menu runs
// them, the dialogs answered by the test: the notes asked for and remembered, the report's
// figures for a small capture, the name forced to ".pdf" or ".png", the printer given the pages,
// and the error box with an existing file left whole when writing fails.
#include "core/ProcessState.h"
#include "storage/StorageNames.h"
#include "tests/common/ExportFiles.h"
#include "tests/common/FrameBytes.h"
#include "tests/common/ModalAnswer.h"
#include "tests/common/PdfText.h"
#include "tests/common/ProgramWindows.h"
#include "ui/commands/CaptureView.h"
#include "ui/commands/ReportCommands.h"
#include "ui/forms/Unit2.h"
#include "ui/look/AdvancePlot.h"
#include "ui/widgets/SaveDialog.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QInputDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Three frames at 4300 rpm, delay 281 us, advance 5; two at 2100 rpm, delay 421 us, advance 7.
QByteArray smallCapture()
{
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < 3; ++i)
        appendFrame(bytes, frameBytes(1, 1, 200, 10000, 125, 14));
    for (int i = 0; i < 2; ++i)
        appendFrame(bytes, frameBytes(1, 1, 300, 20000, 125, 14));
    // The size is passed because frames may hold zero bytes. QByteArray copies the bytes, so the
    // vector may go when the function returns.
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

// The rows are sorted by speed, so 2100 rpm comes first although its frames are last in the
// capture.
const QStringList SmallRows{"2100 2 7 7.0 7 7 0.0 421 12.5 14", "4300 3 5 5.0 5 5 0.0 281 12.5 14"};

// Answers the notes dialog with text once it is up; the flag tells whether it came.
std::shared_ptr<bool> answerNotes(const QString& text, bool accept = true)
{
    // The cast gives null while no modal window is up or another kind of window is, so only an
    // input dialog gets the answer.
    auto dialog = [] { return qobject_cast<QInputDialog*>(QApplication::activeModalWidget()); };
    // Call this before triggering the action: the dialog holds up trigger() until it is answered.
    // The lambdas run after this function has returned, so they capture by value.
    return whenModal([=]() -> QWidget* { return dialog(); },
                     [=] {
                         QInputDialog* shown = dialog();
                         // The text is typed even when the dialog is then cancelled, so that a
                         // test can show that cancelled notes are dropped.
                         shown->setTextValue(text);
                         accept ? shown->accept() : shown->reject();
                     });
}

// The notes the dialog offered, taken when it is answered.
std::shared_ptr<QString> offeredNotes()
{
    // The string is shared because it is filled in later, when the dialog comes. It stays empty if
    // none does.
    auto offered = std::make_shared<QString>();
    auto dialog = [] { return qobject_cast<QInputDialog*>(QApplication::activeModalWidget()); };
    whenModal([=]() -> QWidget* { return dialog(); },
              [=] {
                  *offered = dialog()->textValue();
                  // Accepted unchanged, so the report goes on to its save dialog; that needs an
                  // answer of its own.
                  dialog()->accept();
              });
    return offered;
}

}  // namespace

// Each test, and each data row, gets new windows with the small capture open. The directory and
// the dialogs' answers outlive a single test: cleanup() clears the answers, while the files stay
// until the end.
class TestReportCommands : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void pdfHoldsTheCapturesReport();
    void notesAreRemembered_data();
    void notesAreRemembered();
    void cancelWritesNothing_data();
    void cancelWritesNothing();
    void printGivesThePrinterThePages();
    void printWithoutAPrinterSaysSo();
    void chartPictureShowsTheCurve();
    void failureShowsTheErrorAndKeepsTheFile_data();
    void failureShowsTheErrorAndKeepsTheFile();

private:
    void answerSave(const QString& path);

    // Shared by all the tests, so files of earlier ones are still there. A test that looks for a
    // file to be absent needs a name of its own or a listing taken before.
    QTemporaryDir m_dir;
    std::unique_ptr<ProgramWindows> m_windows;
    // Owned by m_windows, so it is valid only from init() to cleanup().
    TForm1* m_window = nullptr;
};

void TestReportCommands::initTestCase()
{
    prepareApplication();
}

void TestReportCommands::init()
{
    m_windows = std::make_unique<ProgramWindows>();
    m_window = m_windows->window();
    const QString capture = m_dir.filePath(QStringLiteral("small.bin"));
    writeBytes(capture, smallCapture());
    // The reports take their figures from the capture shown, so it must be open before a test
    // triggers anything.
    m_window->openCapture(capture);
    QVERIFY(m_window->capture().shown());
}

void TestReportCommands::cleanup()
{
    // The answers are static, and some hold references to a test's local variables. They must go
    // before another test can open a dialog; cleanup() runs after a failed test as well.
    SaveDialog::setAnswer({});
    ReportCommands::setPrintAnswer({});
    m_windows.reset();
    m_window = nullptr;
}

void TestReportCommands::answerSave(const QString& path)
{
    // The path is captured by value, since the answer is used after this call ends. It serves
    // every save dialog until it is replaced.
    SaveDialog::setAnswer([path](const SaveDialog&) { return std::optional<QString>(path); });
}

void TestReportCommands::pdfHoldsTheCapturesReport()
{
    answerSave(m_dir.filePath(QStringLiteral("customer.report")));
    const auto asked = answerNotes(QStringLiteral("KTM 125 SX, J. Doe"));
    m_window->ExportReport1->trigger();
    QVERIFY(*asked);
    const QString pdf = m_dir.filePath(QStringLiteral("customer.pdf"));
    // The extension is replaced, not added to, and nothing is left under the name first given.
    QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("customer.report"))));
    QCOMPARE(pdfPages(pdf), 2);
    const QStringList lines = pdfLines(pdf);
    QVERIFY2(lines.contains(QStringLiteral("Capture small.bin")), qPrintable(lines.join(u'\n')));
    QVERIFY(lines.contains(QStringLiteral("Sensor position 12°")));
    QVERIFY(lines.contains(QStringLiteral("Notes KTM 125 SX, J. Doe")));
    // Two frames at 2100 rpm and three at 4300 make 2 bins and 5 frames.
    QVERIFY(lines.contains(QStringLiteral("2 bins measured, 5 frames; no reference")));
    for (const QString& row : SmallRows)
        QVERIFY2(lines.contains(row), qPrintable(row));
    // Page 1 shows the curve in its colour.
    const QImage page = pdfFirstPage(pdf, m_dir.filePath(QStringLiteral("page")));
    const QColor curve = AdvancePlotLook::print().curve;
    int red = 0;
    // Only pixels of exactly the curve's colour count, which leaves out its blended edges. A page
    // that failed to load has no pixels and so fails the check below.
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            red += page.pixelColor(x, y) == curve ? 1 : 0;
    QVERIFY2(red > 20, qPrintable(QString::number(red)));
}

void TestReportCommands::notesAreRemembered_data()
{
    QTest::addColumn<bool>("portListed");
    QTest::newRow("saved with the port") << true;
    QTest::newRow("no port: nothing saved") << false;
}

void TestReportCommands::notesAreRemembered()
{
    QFETCH(bool, portListed);
    // Any ports listed from the machine running the test are removed, so that the row alone
    // decides whether there is one.
    Form2->clearPorts();
    if (portListed) {
        Form2->addPort(QStringLiteral("/dev/ttyS7"));
        Form2->selectPort(0);
    }
    answerSave(m_dir.filePath(QStringLiteral("first.pdf")));
    // The spaces at the ends and the runs of spaces inside are there to be tidied: the next dialog
    // must offer single spaces.
    const auto asked = answerNotes(QStringLiteral("  Husqvarna   TE 250  "));
    m_window->ExportReport1->trigger();
    QVERIFY(*asked);
    // Offered again at the next report.
    const auto offered = offeredNotes();
    m_window->ExportReport1->trigger();
    QCOMPARE(*offered, QStringLiteral("Husqvarna TE 250"));
    // Saved when the window closes, with the port and the position, never alone: a store
    // holding notes but no position would not read at the next start.
    QVERIFY(m_window->close());
    // The store is written on closing only if a port is selected, although the notes were
    // remembered within the session in both cases.
    QCOMPARE(m_windows->storeExists(), portListed);
    if (!portListed)
        return;
    QCOMPARE(m_windows->stored(QString::fromLatin1(ReportNotesValueName)),
             QStringLiteral("Husqvarna TE 250"));
    QCOMPARE(m_windows->stored(QStringLiteral("Port")), QStringLiteral("/dev/ttyS7"));
}

void TestReportCommands::cancelWritesNothing_data()
{
    QTest::addColumn<bool>("atNotes");
    QTest::newRow("notes cancelled") << true;
    QTest::newRow("file dialog cancelled") << false;
}

void TestReportCommands::cancelWritesNothing()
{
    QFETCH(bool, atNotes);
    // Without a port, closing the window writes no store, so one found at the end could only come
    // from the cancelled report.
    Form2->clearPorts();
    // The directory already holds the capture and perhaps files of earlier tests, so the listing
    // is compared with itself and not with an empty one.
    const QStringList before = QDir(m_dir.path()).entryList(QDir::Files);
    bool askedForFile = false;
    // An empty optional stands for a cancelled dialog. The flag also shows whether the dialog was
    // reached at all.
    SaveDialog::setAnswer([&](const SaveDialog&) {
        askedForFile = true;
        return std::optional<QString>();
    });
    const auto asked = answerNotes(QStringLiteral("never saved"), !atNotes);
    m_window->ExportReport1->trigger();
    QVERIFY(*asked);
    // The notes come first: cancelling them must stop the report before it asks for a file.
    QCOMPARE(askedForFile, !atNotes);
    QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files), before);
    QVERIFY(m_window->close());
    QVERIFY(!m_windows->storeExists());
}

void TestReportCommands::printGivesThePrinterThePages()
{
    const QString printed = m_dir.filePath(QStringLiteral("printed.pdf"));
    QPageSize pageSize;
    // The answer takes the place of the print dialog. It gets the printer before any page is
    // painted, so it can turn the output into a PDF that can be read back; true means print.
    ReportCommands::setPrintAnswer([&](QPrinter& printer) {
        // Read before the output is redirected, so that it is the size the command itself chose.
        pageSize = printer.pageLayout().pageSize();
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(printed);
        return true;
    });
    const auto asked = answerNotes(QString());
    m_window->PrintReport1->trigger();
    QVERIFY(*asked);
    QCOMPARE(pageSize.id(), defaultReportPageSize().id());
    QCOMPARE(pdfPages(printed), 2);
    const QStringList lines = pdfLines(printed);
    for (const QString& row : SmallRows)
        QVERIFY2(lines.contains(row), qPrintable(lines.join(u'\n')));
    // Empty notes must leave out the whole line, its label included.
    QVERIFY(!lines.join(u'\n').contains(QStringLiteral("Notes")));
}

void TestReportCommands::printWithoutAPrinterSaysSo()
{
#ifdef Q_OS_WIN
    // Windows' own print dialog cannot be driven here: the test runs where there is no printer
    // (a fresh Wine prefix has none).
    if (!QPrinterInfo::availablePrinterNames().isEmpty())
        QSKIP("this system has a printer");
    // No answer is set for the notes here, so the error must come before the notes are asked for.
    const auto box = whenErrorBox();
    m_window->PrintReport1->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!box->isEmpty(), 10000);
    QVERIFY2(box->startsWith(QStringLiteral("Torvidane|No printer is installed")),
             qPrintable(*box));
#else
    QSKIP("the print dialog offers printing to a file wherever no printer is installed");
#endif
}

void TestReportCommands::chartPictureShowsTheCurve()
{
    // A chart has no notes, so only the save dialog needs an answer.
    answerSave(m_dir.filePath(QStringLiteral("curve.jpg")));
    m_window->ExportChart1->trigger();
    QImage picture;
    // The format is named, so the content must be PNG as well as the extension.
    QVERIFY(picture.load(m_dir.filePath(QStringLiteral("curve.png")), "PNG"));
    QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("curve.jpg"))));
    QVERIFY(picture.width() >= 800);
    int red = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            red += picture.pixelColor(x, y) == AdvancePlotLook::print().curve ? 1 : 0;
    QVERIFY2(red > 50, qPrintable(QString::number(red)));
}

void TestReportCommands::failureShowsTheErrorAndKeepsTheFile_data()
{
    QTest::addColumn<bool>("pdf");
    QTest::newRow("report") << true;
    QTest::newRow("chart") << false;
}

void TestReportCommands::failureShowsTheErrorAndKeepsTheFile()
{
    QFETCH(bool, pdf);
    // The folder "gone" does not exist, so the file cannot be created at all. The name has no
    // extension, and the error must give it with the one put on.
    const QString missing = m_dir.filePath(QStringLiteral("gone/out"));
    answerSave(missing);
    // Only the report asks for notes. For the chart, the answer would be left waiting for a dialog
    // that never comes.
    if (pdf)
        answerNotes(QString());
    const auto box = whenErrorBox();
    (pdf ? m_window->ExportReport1 : m_window->ExportChart1)->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!box->isEmpty(), 10000);
    const QString written = missing + (pdf ? QStringLiteral(".pdf") : QStringLiteral(".png"));
    QVERIFY2(box->startsWith(QStringLiteral("Torvidane|Cannot create file \"%1\". ")
                                 .arg(QDir::toNativeSeparators(written))),
             qPrintable(*box));

#ifdef Q_OS_UNIX
    // A disk that fills part-way: the file there before stays whole.
    const QString existing = m_dir.filePath(pdf ? QStringLiteral("kept.pdf") : "kept.png");
    // The old content is short and known, so any change to it shows, be it a cut, an overwrite or
    // a removal.
    writeBytes(existing, QByteArray("the report before"));
    answerSave(existing);
    if (pdf)
        answerNotes(QString());
    // A new watcher is needed, as the first one already holds the text of the earlier error.
    const auto full = whenErrorBox();
    {
        // The limit is below the size of either output, so writing starts and then breaks off. The
        // block ends the limit before anything else is written or compared.
        FileSizeLimit limit(4096);
        // If the limit did not take hold, the export would succeed and the test would wait for an
        // error in vain.
        QVERIFY(limit.isLowered());
        (pdf ? m_window->ExportReport1 : m_window->ExportChart1)->trigger();
    }
    QTRY_VERIFY_WITH_TIMEOUT(!full->isEmpty(), 10000);
    QVERIFY2(full->startsWith(QStringLiteral("Torvidane|Cannot write file \"%1\". ")
                                  .arg(QDir::toNativeSeparators(existing))),
             qPrintable(*full));
    // This holds only if the new file takes the old one's place after it has been written in full.
    QCOMPARE(fileBytes(existing), QByteArray("the report before"));
#endif
}

QTEST_MAIN(TestReportCommands)
#include "tst_reportcommands.moc"
