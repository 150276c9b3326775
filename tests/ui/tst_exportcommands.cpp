// File > Save As... and File > Export ... as the menu runs them, the save dialog answered by the
// test: the files written, the names forced onto them, what the dialogs remember, and failures.
#include "core/ProcessState.h"
#include "storage/DialogFolders.h"
#include "tests/common/ExportFiles.h"
#include "tests/common/MenuCommand.h"
#include "tests/common/ProgramWindows.h"
#include "ui/commands/CaptureView.h"
#include "ui/commands/RecordingControl.h"
#include "ui/widgets/OpenDialog.h"
#include "ui/widgets/SaveDialog.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

// Commas separate the headings, while the rows built by lineOf() use semicolons. The line end is
// left out, because textLines() strips it before comparing.
const QString TextHeader = QStringLiteral("RPM,Delay,Deg,Volt L,Volt H");

// Everything in a folder, hidden files included, so that stray temporary files show up.
QStringList Entries(const QString& folder)
{
    // Sorted by name because callers compare the whole list with an expected one, where order
    // counts.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// The lines of a text export, or nothing when a line does not end with CR LF or a lone CR or LF
// is left inside one.
std::optional<QStringList> textLines(const QByteArray& bytes)
{
    // Text that ends in CR LF leaves an empty last piece: "a\r\nb\r\n" splits into "a", "b" and
    // "".
    QStringList lines = QString::fromLatin1(bytes).split(QStringLiteral("\r\n"));
    // Fewer than two pieces means there was no CR LF at all, which also covers an empty file. Text
    // in the last piece means the final line was not ended.
    if (lines.size() < 2 || !lines.last().isEmpty())
        return std::nullopt;
    // The empty piece after the last CR LF is no line and would make the counts one too high.
    lines.removeLast();
    for (const QString& line : lines) {
        // The split has used up the proper pairs, so a CR or LF still here stood alone.
        if (line.contains(u'\r') || line.contains(u'\n'))
            return std::nullopt;
    }
    return lines;
}

// The texts every bin gets in the full-table cases: the delay grows with the bin, the advance
// runs from -20 to 20, the low voltage steps through 12 to 12.9 volts.
int delayOf(int bin)
{
    // No two bins share a delay, so a row written for the wrong bin shows up in the comparison.
    return 200 + bin;
}
int advanceOf(int bin)
{
    // The remainder is taken before the subtraction: bin 43 gives 2 - 20 = -18, and bin 200 gives
    // 36 - 20 = 16. Both signs therefore occur among the shown bins.
    return bin % 41 - 20;
}
int voltLowOf(int bin)
{
    // In tenths of a volt, as the table takes it: bin 43 gives 123, which voltLowText() spells
    // "12.3".
    return 120 + bin % 10;
}
int voltHighOf(int bin)
{
    // In whole volts, unlike the low voltage: 13, 14 or 15, so bin 43 gives 14.
    return 13 + bin % 3;
}
QString voltLowText(int bin)
{
    // Whole volts carry no decimal: 120 tenths read "12", not "12.0". The text is built apart from
    // the number so that the program's own formatting is not used to check itself.
    return bin % 10 == 0 ? QStringLiteral("12") : QStringLiteral("12.%1").arg(bin % 10);
}

void fileBinOf(int bin)
{
    // Delay comes before advance here, as in the text columns. recordOf() has them the other way
    // round.
    Table.FileBin(bin, delayOf(bin), advanceOf(bin), voltLowOf(bin), voltHighOf(bin));
}

QString lineOf(int bin)
{
    // The speed is the bin number times 100, so bin 43 makes "4300;243;-18;12.3;14".
    return QStringLiteral("%1;%2;%3;%4;%5")
        .arg(bin * 100)
        .arg(delayOf(bin))
        .arg(advanceOf(bin))
        .arg(voltLowText(bin))
        .arg(voltHighOf(bin));
}

ExportRecord recordOf(int bin)
{
    // XML field order is speed, advance, delay, so bin 43 gives "4300", "-18", "243". Swapping the
    // last two to match the text export would break the comparisons.
    return {QString::number(bin * 100), QString::number(advanceOf(bin)),
            QString::number(delayOf(bin))};
}

// The rows of the filled bins 10 to 200 as the grid shows them now, in the XML field order.
QList<ExportRecord> gridRecords()
{
    QList<ExportRecord> records;
    for (int bin = FirstShownBin; bin <= LastShownBin; ++bin) {
        // Bins without data have no record in the export, so they must not add one to the expected
        // list either.
        if (!Table.readBin(bin).filled())
            continue;
        // Grid column 1 holds the delay and column 2 the advance, so they are read as 0, 2, 1 to
        // get the XML order.
        const int row = gridRowOfBin(bin);
        records << ExportRecord{Form1->cellText(0, row), Form1->cellText(2, row),
                                Form1->cellText(1, row)};
    }
    return records;
}

// Makes every save dialog answer with path, as a user typing it and confirming would.
void answerWith(const QString& path)
{
    // The path is captured by value, so the answer outlives the caller's string. It serves further
    // dialogs too, until another answer is set or cleanup() drops it.
    SaveDialog::setAnswer([path](const SaveDialog&) { return std::optional<QString>(path); });
}

QAction* commandOf(bool xml)
{
    return xml ? Form1->Export1 : Form1->SaveAs1;
}

QString extensionOf(bool xml)
{
    // The dot is included, so tests can append this directly to a bare name such as "run".
    return xml ? QStringLiteral(".vantorell") : QStringLiteral(".txt");
}

}  // namespace

// Qt Test runs init() and cleanup() around each data row, so a row starts with new windows, a
// cleared table and an empty folder of its own. A slot named with _data supplies the rows for the
// slot of the same name without it. Most tests then fill bins, set the dialog's answer, trigger
// the command and compare the file's bytes, the folder's entries and the text of a message box.
class TestExportCommands : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void emptyTableAfterNew_data();
    void emptyTableAfterNew();
    void fullTableKeepsToShownBins_data();
    void fullTableKeepsToShownBins();
    void ascendingWhateverFilingOrder_data();
    void ascendingWhateverFilingOrder();
    void gridBroughtUpToDateFirst_data();
    void gridBroughtUpToDateFirst();
    void voltageColumn_data();
    void voltageColumn();
    void xmlParsesBackToGridTexts();

    void extensionForced_data();
    void extensionForced();
    void dialogsSayWhatTheyDo();
    void dialogOffersNameChosenLast_data();
    void dialogOffersNameChosenLast();
    void cancelWritesNothing_data();
    void cancelWritesNothing();
    void memoDesignTextNeverWritten();

    void unwritableTargetShowsError_data();
    void unwritableTargetShowsError();
    void readOnlyFolderKeepsTarget_data();
    void readOnlyFolderKeepsTarget();
    void failedWriteKeepsTarget_data();
    void failedWriteKeepsTarget();

private:
    // Only builds the name inside the row's folder; nothing is created, so it also serves for
    // paths that are meant to be missing.
    QString path(const QString& name) const { return m_dir->filePath(name); }
    void addKindColumn();
    void addKindRows();

    std::unique_ptr<ProgramWindows> m_windows;
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestExportCommands::initTestCase()
{
    prepareApplication();
}

void TestExportCommands::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // This value and the table live outside the windows and would carry over from the row before,
    // so both are reset here.
    MissedTicks.store(0);
    m_windows = std::make_unique<ProgramWindows>();
    Table.ClearTable();
}

void TestExportCommands::cleanup()
{
    // Some answers capture locals of the test by reference, so they must be gone before another
    // dialog can ask.
    SaveDialog::setAnswer({});
    // The windows go first, while the table and the folder they worked with are still there.
    m_windows.reset();
    Table.ClearTable();
    // Destroying the object deletes the folder with everything the row wrote.
    m_dir.reset();
}

void TestExportCommands::addKindColumn()
{
    // Must come before a test's further columns, because the rows stream the kind as their first
    // value.
    QTest::addColumn<bool>("xml");
}

// The two kinds and nothing else: Save As writing text, Export writing XML.
void TestExportCommands::addKindRows()
{
    addKindColumn();
    QTest::newRow("text") << false;
    QTest::newRow("xml") << true;
}

void TestExportCommands::emptyTableAfterNew_data()
{
    addKindRows();
}

void TestExportCommands::emptyTableAfterNew()
{
    QFETCH(bool, xml);
    for (int bin : {10, 43, 200})
        fileBinOf(bin);
    // The tick brings the bins into the grid, so that New has both table and grid contents to
    // clear.
    Form1->Timer1Timer();
    Form1->New1->trigger();

    const QString target = path("run" + extensionOf(xml));
    answerWith(target);
    // triggerCommand() hands back the text of a message box that came up; an empty string means
    // the command ran without one.
    QCOMPARE(triggerCommand(commandOf(xml)), QString());

    const QByteArray bytes = fileBytes(target);
    if (xml) {
        const ParsedXml parsed = parseXmlExport(bytes);
        QCOMPARE(parsed.problems, QStringList());
        QVERIFY(parsed.records.isEmpty());
        // Searching the raw bytes makes sure that an export without rows does not so much as
        // mention the record name.
        QVERIFY2(!bytes.contains("Table1"), bytes.constData());
    } else {
        QCOMPARE(bytes, QByteArray("RPM,Delay,Deg,Volt L,Volt H\r\n"));
        // The heading has 27 characters, and CR LF brings it to 29. With no bins filled the file
        // still gets its heading line.
        QCOMPARE(bytes.size(), 29);
    }
}

void TestExportCommands::fullTableKeepsToShownBins_data()
{
    addKindRows();
}

void TestExportCommands::fullTableKeepsToShownBins()
{
    QFETCH(bool, xml);
    // Bins below 10 and above 200 hold data too; the exports never show them.
    for (int bin = 0; bin < TableBins; ++bin)
        fileBinOf(bin);
    const QString target = path("run" + extensionOf(xml));
    answerWith(target);
    QCOMPARE(triggerCommand(commandOf(xml)), QString());
    const QByteArray bytes = fileBytes(target);

    if (xml) {
        const ParsedXml parsed = parseXmlExport(bytes);
        QCOMPARE(parsed.problems, QStringList());
        // Bins 10 to 200 inclusive are 200 - 10 + 1 = 191 records.
        QCOMPARE(parsed.records.size(), 191);
        QCOMPARE(parsed.records.first().first(), QStringLiteral("1000"));
        QCOMPARE(parsed.records.last().first(), QStringLiteral("20000"));
        // Records start at index 0 with bin 10, so bin 43 is record 33.
        for (int bin = FirstShownBin; bin <= LastShownBin; ++bin)
            QCOMPARE(parsed.records[bin - FirstShownBin], recordOf(bin));
    } else {
        const std::optional<QStringList> lines = textLines(bytes);
        // A failed check leaves the function, so the optional is not read below unless it holds
        // lines.
        QVERIFY2(lines, bytes.left(200).constData());
        // The 191 rows plus the heading line.
        QCOMPARE(lines->size(), 192);
        QCOMPARE(lines->first(), TextHeader);
        QVERIFY(lines->at(1).startsWith(QStringLiteral("1000;")));
        QVERIFY(lines->last().startsWith(QStringLiteral("20000;")));
        for (int bin = FirstShownBin; bin <= LastShownBin; ++bin)
            QCOMPARE(lines->at(bin - 9), lineOf(bin));
    }
    // This would be the speed of bin 201, the first one above the shown range.
    QVERIFY(!bytes.contains("20100"));
}

void TestExportCommands::ascendingWhateverFilingOrder_data()
{
    addKindColumn();
    QTest::addColumn<QList<int>>("filed");
    // Both lists hold the same nine bins, including the two ends of the shown range and neighbours
    // such as 43 and 44, with gaps between them. Only the order of filing differs, so both must
    // give the same file.
    const QList<int> descending{200, 150, 121, 120, 99, 44, 43, 11, 10};
    const QList<int> shuffled{99, 10, 200, 43, 121, 11, 150, 44, 120};
    QTest::newRow("text, descending") << false << descending;
    QTest::newRow("text, shuffled") << false << shuffled;
    QTest::newRow("xml, descending") << true << descending;
    QTest::newRow("xml, shuffled") << true << shuffled;
}

void TestExportCommands::ascendingWhateverFilingOrder()
{
    QFETCH(bool, xml);
    QFETCH(QList<int>, filed);
    // Filed the way frames arrive, with no tick since: the grid has not shown any of them yet.
    for (int bin : filed)
        fileBinOf(bin);
    const QString target = path("run" + extensionOf(xml));
    answerWith(target);
    QCOMPARE(triggerCommand(commandOf(xml)), QString());

    // A sorted copy gives the expected order without asking the program for it.
    QList<int> ascending = filed;
    std::sort(ascending.begin(), ascending.end());
    const QByteArray bytes = fileBytes(target);
    if (xml) {
        const ParsedXml parsed = parseXmlExport(bytes);
        QCOMPARE(parsed.problems, QStringList());
        QList<ExportRecord> expected;
        for (int bin : ascending)
            expected << recordOf(bin);
        QCOMPARE(parsed.records, expected);
    } else {
        QStringList expected{TextHeader};
        for (int bin : ascending)
            expected << lineOf(bin);
        const std::optional<QStringList> lines = textLines(bytes);
        QVERIFY(lines);
        QCOMPARE(*lines, expected);
    }
    // What was written is what the grid shows now.
    for (int bin : filed)
        QCOMPARE(Form1->cellText(1, gridRowOfBin(bin)), QString::number(delayOf(bin)));
}

void TestExportCommands::gridBroughtUpToDateFirst_data()
{
    addKindRows();
}

void TestExportCommands::gridBroughtUpToDateFirst()
{
    QFETCH(bool, xml);
    // Bin 43 shown by a tick, then measured again; bin 44 measured after the tick.
    Table.FileBin(43, 281, 5, 123, 14);
    Form1->Timer1Timer();
    // Proves that the grid really held the old value, so finding the new one later can only be the
    // command's doing.
    QCOMPARE(Form1->cellText(1, gridRowOfBin(43)), QStringLiteral("281"));
    // Filing a bin again replaces its values: the export must show 300, not 281 or something
    // between the two.
    Table.FileBin(43, 300, -6, 125, 13);
    Table.FileBin(44, 290, 7, 118, 14);

    const QString target = path("run" + extensionOf(xml));
    answerWith(target);
    QCOMPARE(triggerCommand(commandOf(xml)), QString());
    const QByteArray bytes = fileBytes(target);
    if (xml) {
        const ParsedXml parsed = parseXmlExport(bytes);
        QCOMPARE(parsed.problems, QStringList());
        QCOMPARE(parsed.records,
                 (QList<ExportRecord>{{"4300", "-6", "300"}, {"4400", "7", "290"}}));
    } else {
        QCOMPARE(bytes, QByteArray("RPM,Delay,Deg,Volt L,Volt H\r\n"
                                   "4300;300;-6;12.5;13\r\n"
                                   "4400;290;7;11.8;14\r\n"));
    }
    // No tick ran since the second filing, so the command itself must have refreshed the grid.
    QCOMPARE(Form1->cellText(2, gridRowOfBin(43)), QStringLiteral("-6"));
    QCOMPARE(Form1->cellText(3, gridRowOfBin(44)), QStringLiteral("11.8"));
}

void TestExportCommands::voltageColumn_data()
{
    // Given in tenths of a volt, as FileBin() takes it.
    QTest::addColumn<int>("voltLow");
    QTest::addColumn<QString>("line");
    // Below one volt a zero stands before the point: 5 tenths read "0.5".
    QTest::newRow("5 tenths") << 5 << "4300;281;5;0.5;14";
    QTest::newRow("120 tenths") << 120 << "4300;281;5;12;14";
    QTest::newRow("123 tenths") << 123 << "4300;281;5;12.3;14";
}

void TestExportCommands::voltageColumn()
{
    QFETCH(int, voltLow);
    QFETCH(QString, line);
    Table.FileBin(43, 281, 5, voltLow, 14);
    answerWith(path("run.txt"));
    QCOMPARE(triggerCommand(Form1->SaveAs1), QString());
    QCOMPARE(fileBytes(path("run.txt")),
             "RPM,Delay,Deg,Volt L,Volt H\r\n" + line.toLatin1() + "\r\n");
}

void TestExportCommands::xmlParsesBackToGridTexts()
{
    // Odd bins get a negative advance. Integer division drops the fraction toward zero, so bin 43
    // gives -4 and bin 199 gives -19.
    for (int bin : {10, 43, 77, 120, 199, 200})
        Table.FileBin(bin, 150 + bin, bin % 2 ? -bin / 10 : bin / 10, 123, 14);
    answerWith(path("run.vantorell"));
    QCOMPARE(triggerCommand(Form1->Export1), QString());

    const QByteArray bytes = fileBytes(path("run.vantorell"));
    const ParsedXml parsed = parseXmlExport(bytes);
    QCOMPARE(parsed.problems, QStringList());
    QCOMPARE(parsed.records, gridRecords());
    // The fixed texts back up the comparison with the grid, which would still pass if grid and
    // export were wrong in the same way.
    QCOMPARE(parsed.records, (QList<ExportRecord>{{"1000", "1", "160"},
                                                  {"4300", "-4", "193"},
                                                  {"7700", "-7", "227"},
                                                  {"12000", "12", "270"},
                                                  {"19900", "-19", "349"},
                                                  {"20000", "20", "350"}}));
    // The voltages stay in the grid.
    QVERIFY2(!bytes.contains("12.3"), bytes.constData());
    QCOMPARE(Form1->cellText(3, gridRowOfBin(43)), QStringLiteral("12.3"));
}

void TestExportCommands::extensionForced_data()
{
    addKindColumn();
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("written");
    // A file there before the command, holding "old".
    QTest::addColumn<QString>("existing");
    // The typed extension is replaced, not added to, and the file that carries the typed name must
    // survive untouched.
    QTest::newRow("text, run.csv") << false << "run.csv"
                                   << "run.txt"
                                   << "run.csv";
    QTest::newRow("text, run") << false << "run"
                               << "run.txt"
                               << "";
    // The dot belongs to the folder, so the name has no extension to replace. Cutting at the last
    // dot of the whole path would give "my.txt".
    QTest::newRow("text, folder with a dot") << false << "my.data/run"
                                             << "my.data/run.txt"
                                             << "my.data/run";
    QTest::newRow("text, run.txt replaced") << false << "run.txt"
                                            << "run.txt"
                                            << "run.txt";
    QTest::newRow("xml, run.txt") << true << "run.txt"
                                  << "run.vantorell"
                                  << "run.txt";
    QTest::newRow("xml, run") << true << "run"
                              << "run.vantorell"
                              << "";
    QTest::newRow("xml, folder with a dot") << true << "my.data/run"
                                            << "my.data/run.vantorell"
                                            << "";
    QTest::newRow("xml, run.vantorell replaced") << true << "run.vantorell"
                                                 << "run.vantorell"
                                                 << "run.vantorell";
}

void TestExportCommands::extensionForced()
{
    QFETCH(bool, xml);
    QFETCH(QString, typed);
    QFETCH(QString, written);
    QFETCH(QString, existing);
    // Made for all rows, so it is part of the listing taken before the command and the top-level
    // comparison works the same everywhere.
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("my.data")));
    const QByteArray old = "old\r\n";
    if (!existing.isEmpty())
        writeBytes(path(existing), old);
    // Taken after the old file is written, so that file counts as already there.
    const QStringList before = Entries(m_dir->path());
    Table.FileBin(43, 281, 5, 123, 14);

    answerWith(path(typed));
    // No question before replacing: a box would come back here.
    QCOMPARE(triggerCommand(commandOf(xml)), QString());

    const QByteArray bytes = fileBytes(path(written));
    if (xml)
        QCOMPARE(parseXmlExport(bytes).records, (QList<ExportRecord>{{"4300", "5", "281"}}));
    else
        QCOMPARE(bytes, QByteArray("RPM,Delay,Deg,Volt L,Volt H\r\n4300;281;5;12.3;14\r\n"));
    // Where the forced name differs from the existing file, that file must keep its old bytes.
    if (!existing.isEmpty() && existing != written)
        QCOMPARE(fileBytes(path(existing)), old);
    // Nothing else appears: no file under the typed name, none beside a dotted folder.
    QStringList expected = before;
    // A replaced file is already in the list, and a path inside my.data does not change the top
    // level. Only a new top-level name is added.
    if (!written.contains(u'/') && !expected.contains(written))
        expected << written;
    // The new name was put at the end, while Entries() returns its list sorted.
    expected.sort();
    QCOMPARE(Entries(m_dir->path()), expected);
    // Starts from the row that has both files: "my.data/run.txt" gives "run" and "run.txt". Where
    // no old "run" was put there, the first one is taken out again.
    QStringList inFolder{QStringLiteral("run"), written.section(u'/', -1)};
    if (written.startsWith(QStringLiteral("my.data/"))) {
        if (existing.isEmpty())
            inFolder.removeFirst();
        QCOMPARE(Entries(path(QStringLiteral("my.data"))), inFolder);
    } else {
        QCOMPARE(Entries(path(QStringLiteral("my.data"))), QStringList());
    }
}

void TestExportCommands::dialogsSayWhatTheyDo()
{
    // Each save dialog is titled by its command and first offers a name of the date and time,
    // in the default folder while no folder was chosen for its kind.
    const std::pair<const SaveDialog*, QString> saves[] = {
        {&Form1->SaveDialog1, QStringLiteral("Save table as text|txt")},
        {&Form1->SaveDialog2, QStringLiteral("Export table as XML|vantorell")},
        {&Form1->SaveDialog3, QStringLiteral("Export statistics|csv")},
        {&Form1->recording().dialog(), QStringLiteral("Record raw stream|bin")},
    };
    for (const auto& [dialog, expected] : saves) {
        // The expected text holds title and extension around a bar: part 0 is compared with the
        // title, part 1 ends the pattern below.
        const QString title = expected.section(u'|', 0, 0);
        QCOMPARE(dialog->Title(), title);
        // Anchored at both ends, so nothing may stand before the date or after the extension. The
        // time uses hyphens, as colons are not allowed in file names on Windows.
        const QRegularExpression dated(
            QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d-\\d\\d-\\d\\d\\.") +
            expected.section(u'|', 1) + u'$');
        // The proposed name includes its folder, so file name and folder are taken apart and
        // checked separately.
        const QFileInfo proposed(dialog->proposedName());
        QVERIFY2(dated.match(proposed.fileName()).hasMatch(), qPrintable(proposed.filePath()));
        QCOMPARE(proposed.absolutePath(), DialogFolders::defaultFolder());
    }
    // The open dialogs, as their commands show them.
    QStringList titles;
    // Answering with nothing cancels the dialog, so the commands get as far as showing it and open
    // no file.
    OpenDialog::setAnswer([&](const OpenDialog& shown) -> std::optional<QString> {
        titles << shown.Title() + u'|' + shown.proposedName();
        return std::nullopt;
    });
    Form1->OpenCapture1->trigger();
    Form1->OpenReference1->trigger();
    // cleanup() resets only the save dialogs. This answer refers to the local list above, so it
    // has to be dropped before the function ends.
    OpenDialog::setAnswer({});
    const QString folder = DialogFolders::defaultFolder();
    // An open dialog proposes just the folder, without a file name.
    QCOMPARE(titles, QStringList({QStringLiteral("Open capture|") + folder,
                                  QStringLiteral("Open reference|") + folder}));
}

void TestExportCommands::dialogOffersNameChosenLast_data()
{
    addKindRows();
}

void TestExportCommands::dialogOffersNameChosenLast()
{
    QFETCH(bool, xml);
    const SaveDialog& dialog = xml ? Form1->SaveDialog2 : Form1->SaveDialog1;
    const SaveDialog& other = xml ? Form1->SaveDialog1 : Form1->SaveDialog2;
    const QString first = path(xml ? "first.txt" : "first.csv");
    const QString second = path("second");
    const QString third = path("third.dat");
    // One answer for each of the four commands below: two names, a Cancel, and another name. An
    // extra dialog would take from an empty queue, so the loop count and this list must stay in
    // step.
    std::deque<std::optional<QString>> answers{first, second, std::nullopt, third};
    QStringList offered;
    QStringList filters;
    QList<const SaveDialog*> asked;
    // Notes what the dialog shows before the answer is given, so each entry reflects the choices
    // made up to then.
    SaveDialog::setAnswer([&](const SaveDialog& shown) {
        offered << shown.FileName();
        filters << shown.Filter();
        asked << &shown;
        std::optional<QString> answer = answers.front();
        answers.pop_front();
        return answer;
    });
    for (int i = 0; i < 4; ++i)
        QCOMPARE(triggerCommand(commandOf(xml)), QString());

    // The name as typed comes back, not the one the file got; a Cancel keeps it.
    QCOMPARE(offered, (QStringList{QString(), first, second, second}));
    QCOMPARE(dialog.FileName(), third);
    QCOMPARE(filters, QStringList(4, xml ? QStringLiteral("Vantorell|*.vantorell")
                                         : QStringLiteral("TEXT|*.txt")));
    QCOMPARE(asked, QList<const SaveDialog*>(4, &dialog));
    // The two kinds remember separately: four runs of one command leave the other's dialog without
    // a name.
    QCOMPARE(other.FileName(), QString());
    const QString ext = extensionOf(xml);
    // Four commands but three files, since the cancelled one wrote nothing. Each has the forced
    // extension, whatever was typed.
    QCOMPARE(Entries(m_dir->path()), (QStringList{"first" + ext, "second" + ext, "third" + ext}));
}

void TestExportCommands::cancelWritesNothing_data()
{
    addKindColumn();
    // How the user cancels: the dialog's Cancel, or confirming an empty name.
    QTest::addColumn<bool>("emptyName");
    QTest::newRow("text, cancel") << false << false;
    QTest::newRow("text, empty name") << false << true;
    QTest::newRow("xml, cancel") << true << false;
    QTest::newRow("xml, empty name") << true << true;
}

void TestExportCommands::cancelWritesNothing()
{
    QFETCH(bool, xml);
    QFETCH(bool, emptyName);
    Table.FileBin(43, 281, 5, 123, 14);
    const QString target = path("run" + extensionOf(xml));
    answerWith(target);
    // Both commands get the same path and force their own extension on it, so a text file and an
    // XML file exist and both dialogs remember the target.
    QCOMPARE(triggerCommand(Form1->SaveAs1), QString());
    QCOMPARE(triggerCommand(Form1->Export1), QString());
    const QString memo = Form1->Memo1->toPlainText();
    // Makes sure the memo was filled by the save, so finding it unchanged later means something.
    QVERIFY(memo.contains(QStringLiteral("4300;281;5;12.3;14")));
    const QByteArray saved = fileBytes(target);
    const QStringList before = Entries(m_dir->path());

    // New data, then the command given up.
    Table.FileBin(44, 290, 6, 125, 13);
    if (emptyName)
        answerWith(QString());
    else
        SaveDialog::setAnswer([](const SaveDialog&) { return std::optional<QString>(); });
    QCOMPARE(triggerCommand(commandOf(xml)), QString());

    // Bin 44 was filed in between, so a file written in spite of the cancel would differ from the
    // saved bytes.
    QCOMPARE(fileBytes(target), saved);
    QCOMPARE(Entries(m_dir->path()), before);
    QCOMPARE(Form1->Memo1->toPlainText(), memo);
    // Confirming an empty name must not wipe the remembered one either.
    QCOMPARE((xml ? Form1->SaveDialog2 : Form1->SaveDialog1).FileName(), target);
}

void TestExportCommands::memoDesignTextNeverWritten()
{
    // The text the memo starts with. The checks below show that a cancelled save leaves it there
    // and that it does not end up in a file.
    QCOMPARE(Form1->Memo1->toPlainText(), QStringLiteral("Memo1"));
    SaveDialog::setAnswer([](const SaveDialog&) { return std::optional<QString>(); });
    QCOMPARE(triggerCommand(Form1->SaveAs1), QString());
    QCOMPARE(Form1->Memo1->toPlainText(), QStringLiteral("Memo1"));

    // The first save of the run, of an empty table and then of one bin.
    answerWith(path("empty.txt"));
    QCOMPARE(triggerCommand(Form1->SaveAs1), QString());
    QCOMPARE(fileBytes(path("empty.txt")), QByteArray("RPM,Delay,Deg,Volt L,Volt H\r\n"));
    Table.FileBin(43, 281, 5, 123, 14);
    answerWith(path("one.txt"));
    QCOMPARE(triggerCommand(Form1->SaveAs1), QString());
    const QByteArray bytes = fileBytes(path("one.txt"));
    QCOMPARE(bytes, QByteArray("RPM,Delay,Deg,Volt L,Volt H\r\n4300;281;5;12.3;14\r\n"));
    // The memo holds the lines the file got, and nothing more.
    QCOMPARE(Form1->Memo1->toPlainText(), QString::fromLatin1(bytes).remove(u'\r'));
}

void TestExportCommands::unwritableTargetShowsError_data()
{
    addKindColumn();
    QTest::addColumn<QString>("typed");
    // The path the message must name, with the extension already forced: typing "missing/run.csv"
    // reports "missing/run.txt".
    QTest::addColumn<QString>("forced");
    // Paths that fail whatever the permissions, so also for root.
    QTest::newRow("text, folder is a file") << false << "afile/run.txt"
                                            << "afile/run.txt";
    QTest::newRow("text, missing folder") << false << "missing/run.csv"
                                          << "missing/run.txt";
    // The typed name itself is free. The clash with the folder arises only once the extension is
    // forced.
    QTest::newRow("text, target is a folder") << false << "inside.csv"
                                              << "inside.txt";
    QTest::newRow("xml, folder is a file") << true << "afile/run.txt"
                                           << "afile/run.vantorell";
    QTest::newRow("xml, missing folder") << true << "missing/run"
                                         << "missing/run.vantorell";
    QTest::newRow("xml, target is a folder") << true << "inside.txt"
                                             << "inside.vantorell";
}

void TestExportCommands::unwritableTargetShowsError()
{
    QFETCH(bool, xml);
    QFETCH(QString, typed);
    QFETCH(QString, forced);
    const QByteArray old = "old export\r\n";
    writeBytes(path("run" + extensionOf(xml)), old);
    // An ordinary file that some rows use as if it were a folder, so no path below it can be
    // created.
    writeBytes(path("afile"), old);
    // A folder under the forced name, with a file of its own.
    QVERIFY(QDir(m_dir->path()).mkpath("inside" + extensionOf(xml)));
    writeBytes(path("inside" + extensionOf(xml) + "/kept"), old);
    const QStringList before = Entries(m_dir->path());
    for (int bin = FirstShownBin; bin <= LastShownBin; ++bin)
        fileBinOf(bin);

    answerWith(path(typed));
    const QString shown = triggerCommand(commandOf(xml));

    // Message boxes come back as title, bar and text. The path is shown with the platform's own
    // separators, and the system's reason follows the last space.
    const QString prefix = QStringLiteral("Torvidane|Cannot create file \"%1\". ")
                               .arg(QDir::toNativeSeparators(path(forced)));
    QVERIFY2(shown.startsWith(prefix), qPrintable(shown));
    QVERIFY2(shown.size() > prefix.size(), "the system's reason is missing");
    QCOMPARE(fileBytes(path("run" + extensionOf(xml))), old);
    QCOMPARE(fileBytes(path("afile")), old);
    QCOMPARE(fileBytes(path("inside" + extensionOf(xml) + "/kept")), old);
    QCOMPARE(Entries(path("inside" + extensionOf(xml))), QStringList{"kept"});
    QCOMPARE(Entries(m_dir->path()), before);
    // The program goes on: the same command to a good name works.
    answerWith(path("good"));
    // All shown bins were filled above, so a complete file must reach 20000, the speed of the last
    // one.
    QCOMPARE(triggerCommand(commandOf(xml)), QString());
    QVERIFY(fileBytes(path("good" + extensionOf(xml))).contains("20000"));
}

void TestExportCommands::readOnlyFolderKeepsTarget_data()
{
    addKindRows();
}

void TestExportCommands::readOnlyFolderKeepsTarget()
{
#ifndef Q_OS_UNIX
    QSKIP("needs POSIX permissions");
#else
    // Root is not held back by folder permissions, so the command would succeed and the test would
    // prove nothing.
    if (geteuid() == 0)
        QSKIP("root writes into a read-only folder");
    QFETCH(bool, xml);
    const QString folder = path(QStringLiteral("locked"));
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("locked")));
    const QString target = folder + "/run" + extensionOf(xml);
    const QByteArray old = "old export\r\n";
    writeBytes(target, old);
    // Without write permission no entry can be added to the folder or replaced in it, although it
    // can still be listed and read. The old file must already be there, because it could not be
    // created afterwards.
    QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    fileBinOf(43);

    answerWith(target);
    const QString shown = triggerCommand(commandOf(xml));
    const QStringList left = Entries(folder);
    // Restored before any check, because a failed check returns at once and the folder's contents
    // could then not be deleted.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QVERIFY2(shown.startsWith("Torvidane|Cannot create file \"" + QDir::toNativeSeparators(target) +
                              "\". "),
             qPrintable(shown));
    QCOMPARE(fileBytes(target), old);
    QCOMPARE(left, QStringList{"run" + extensionOf(xml)});
#endif
}

void TestExportCommands::failedWriteKeepsTarget_data()
{
    addKindRows();
}

void TestExportCommands::failedWriteKeepsTarget()
{
#ifndef Q_OS_UNIX
    QSKIP("needs a file size limit to make writing fail");
#else
    QFETCH(bool, xml);
    const QString target = path("run" + extensionOf(xml));
    const QByteArray old = "old export\r\n";
    writeBytes(target, old);
    // A full table takes over 3000 bytes even as text, far beyond the limit of 512, so the write
    // cannot finish.
    for (int bin = FirstShownBin; bin <= LastShownBin; ++bin)
        fileBinOf(bin);

    // A file size limit makes writing fail part-way, as a full disk does, also for root. It is
    // lifted as soon as the error is up.
    FileSizeLimit limit(512);
    QVERIFY2(limit.isLowered(), "the file size limit cannot be lowered");
    answerWith(target);
    // The callback lifts the limit while the box is up, so it does not hamper the rest of the run.
    const QString shown = triggerCommand(commandOf(xml), [&] { limit.lift(); });
    // Covers a run in which no box came up. It stands before the checks, as a failed one leaves
    // the function.
    limit.lift();

    // Here the message says "write" and not "create": the file could be opened, and the failure
    // came with the data.
    const QString prefix =
        "Torvidane|Cannot write file \"" + QDir::toNativeSeparators(target) + "\". ";
    QVERIFY2(shown.startsWith(prefix), qPrintable(shown));
    QVERIFY2(shown.size() > prefix.size(), "the system's reason is missing");
    // The old export stays whole, since the new data does not go into it until writing has
    // succeeded.
    QCOMPARE(fileBytes(target), old);
    // The part written is gone with its temporary file.
    QCOMPARE(Entries(m_dir->path()), QStringList{"run" + extensionOf(xml)});
#endif
}

// Supplies main() with the application object and runs the test slots. The include after it is
// needed because a class with Q_OBJECT is defined in a source file, so its generated code has to
// be compiled here.
QTEST_MAIN(TestExportCommands)
#include "tst_exportcommands.moc"
