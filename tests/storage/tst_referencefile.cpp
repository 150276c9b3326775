// Reading a reference curve back from the program's own exports, and refusing everything else
// with the file and the line or element at fault.
#include "core/AdvanceTable.h"
#include "core/TextTable.h"
#include "storage/ReferenceFile.h"
#include "storage/TextExport.h"
#include "storage/XmlExport.h"
#include "tests/common/ExportFiles.h"
#include "tests/common/UserErrorText.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QByteArray Header = "RPM,Delay,Deg,Volt L,Volt H\r\n";
const QByteArray Root = "<NewDataSet>";
const QByteArray End = "</NewDataSet>";

// Builds one record without whitespace, which the column numbers expected below rely on:
// record("4300", "5", "281") is 64 characters long.
QByteArray record(const QByteArray& rpm, const QByteArray& angle, const QByteArray& rpm1)
{
    return "<Table1><rpm>" + rpm + "</rpm><angle>" + angle + "</angle><rpm1>" + rpm1 +
           "</rpm1></Table1>";
}

}  // namespace

class TestReferenceFile : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void roundTrip_data();
    void roundTrip();
    void malformed_data();
    void malformed();
    void missingFile();
    void lineEndsOfAnEditorAreAccepted_data();
    void lineEndsOfAnEditorAreAccepted();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

// QtTest calls this before each test function and each data row, so a row never sees a file
// written by another. Assigning the new folder deletes the previous one.
void TestReferenceFile::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestReferenceFile::roundTrip_data()
{
    QTest::addColumn<bool>("xml");
    QTest::addColumn<int>("step");  // every step-th bin from 10 to 200 is filled
    QTest::newRow("text, every bin") << false << 1;
    QTest::newRow("text, every seventh bin") << false << 7;
    QTest::newRow("xml, every bin") << true << 1;
    QTest::newRow("xml, every seventh bin") << true << 7;
}

void TestReferenceFile::roundTrip()
{
    QFETCH(bool, xml);
    QFETCH(int, step);
    // Advances from -20 to 45, bins 201 to 250 filled too: they never reach an export.
    AdvanceTable table;
    // The delay 3 * bin never equals the advance, so a reader taking the wrong column would be
    // caught. Bin 65 gets 65 - 20 = 45 and bin 66 gets 0 - 20 = -20.
    for (int bin = FirstShownBin; bin <= LastFiledBin; bin += step)
        table.FileBin(bin, 3 * bin, bin % 66 - 20, 123, 14);
    const QString path = m_dir->filePath(xml ? "run.vantorell" : "run.txt");
    if (xml)
        writeXmlExport(path, xmlRecords(tableRows(table)));
    else
        writeTextExport(path, tableRows(table));

    const ReferenceCurve curve = readReferenceFile(path);
    for (int bin = 0; bin < TableBins; ++bin) {
        // Repeats the filling rule, cut off at the last shown bin. With step 7 the bins are 10, 17
        // and so on up to 199; 206 was filled as well but must come back empty.
        const bool expected =
            bin >= FirstShownBin && bin <= LastShownBin && (bin - FirstShownBin) % step == 0;
        QCOMPARE(curve.advance[bin].has_value(), expected);
        if (expected)
            QCOMPARE(*curve.advance[bin], double(bin % 66 - 20));
    }
}

void TestReferenceFile::malformed_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("fault");  // what the message says after the file's name

    const QByteArray line = "4300;281;5;12.3;14\r\n";
    QTest::newRow("empty file") << "a.txt" << QByteArray() << "the file is empty";
    // The length is given because the first byte is zero, which would otherwise end the text at
    // once.
    QTest::newRow("binary file") << "a.txt" << QByteArray("\x00\x01\xff\x13\r\n\x7f", 7)
                                 << "line 1 is not the text export's header \"RPM,Delay,Deg,"
                                    "Volt L,Volt H\"";
    QTest::newRow("header only") << "a.txt" << Header
                                 << "the file holds no bin from 1000 to 20000 rpm";
    // The last line also has too few fields, yet the missing line end is the fault reported; the
    // next case ends its short line properly to reach the field count.
    QTest::newRow("truncated last line") << "a.txt" << Header + line + "4400;281;5"
                                         << "line 3 is cut short: it does not end with CR LF or "
                                            "LF";
    QTest::newRow("truncated line, fields missing")
        << "a.txt" << Header + "4300;281;5\r\n" + line
        << "line 2 has 3 fields separated by \";\", not 5";
    QTest::newRow("letter in a number") << "a.txt" << Header + line + "4400;281;1a;12.3;14\r\n"
                                        << "line 3: \"1a\" in field Deg is not a valid value";
    // The two last characters are capital letters O, not zeros.
    QTest::newRow("letter in the rpm") << "a.txt" << Header + "43OO;281;5;12.3;14\r\n"
                                       << "line 2: \"43OO\" in field RPM is not a valid value";
    // Bins lie 100 rpm apart, so 4350 is a number but belongs to no bin.
    QTest::newRow("rpm off the bins") << "a.txt" << Header + "4350;281;5;12.3;14\r\n"
                                      << "line 2: \"4350\" in field RPM is not a valid value";
    // Four fields are empty; the message names the first of them.
    QTest::newRow("empty field") << "a.txt" << Header + "4300;;;;\r\n"
                                 << "line 2: an empty field in field Delay is not a valid value";
    // The lone CR does not end the line. Split at the semicolons, the text up to CR LF would give
    // 9 fields, but the stray break is what gets reported.
    QTest::newRow("bare CR") << "a.txt" << Header + "4300;281;5;12.3;14\r4400;281;5;12.3;14\r\n"
                             << "line 2 holds a line break that is not CR LF or LF";
    // The order is strict: the same speed twice is refused too.
    QTest::newRow("bins not ascending") << "a.txt" << Header + line + line
                                        << "line 3: 4300 rpm does not follow 4300 rpm in "
                                           "ascending order";
    // Elements are expected in the order rpm, angle, rpm1, so a gap shows at the element that
    // follows it.
    QTest::newRow("xml, missing element")
        << "a.vantorell"
        << Root + record("4300", "5", "281") + "<Table1><rpm>4400</rpm><rpm1>281</rpm1></Table1>" +
               End
        << "line 1: element <rpm1> where <angle> belongs";
    // Here the last element is missing, so no later one stands in its place and the message names
    // what the record lacks.
    QTest::newRow("xml, record cut short")
        << "a.vantorell" << Root + "<Table1><rpm>4400</rpm><angle>5</angle></Table1>" + End
        << "line 1: <Table1> lacks its element <rpm1>";
    QTest::newRow("xml, undeclared entity in a number")
        << "a.vantorell" << Root + "\n" + record("1&xxe;000", "5", "281") + End
        << "line 2, column 19: not well-formed XML: Entity 'xxe' not declared.";
    // Declared, an external entity is left unexpanded by the reader and would drop out of the
    // number; the declaration itself is refused.
    QTest::newRow("xml, external entity in a number")
        << "a.vantorell"
        << "<!DOCTYPE NewDataSet [<!ENTITY xxe SYSTEM \"file:///etc/hostname\">]>\n" + Root +
               record("1&xxe;000", "5", "281") + End
        << "line 1: a document type declaration (the exports hold none)";
    QTest::newRow("xml, letter in a number")
        << "a.vantorell" << Root + "\n" + record("4300", "x5", "281") + End
        << "line 2: \"x5\" in element <angle> is not a valid value";
    QTest::newRow("xml, wrong root") << "a.vantorell" << QByteArray("<DataSet></DataSet>")
                                     << "line 1: element <DataSet> where <NewDataSet> belongs";
    // Column 91 is the end of the text: 12 characters of root, 64 of the whole record and 15 of
    // the one cut off.
    QTest::newRow("xml, truncated")
        << "a.vantorell" << Root + record("4300", "5", "281") + "<Table1><rpm>44"
        << "line 1, column 91: not well-formed XML: Premature end of document.";
    // Well-formed with the right root, but without a bin it is refused in the same words as a text
    // export holding only its header.
    QTest::newRow("xml, no records")
        << "a.vantorell" << Root + End << "the file holds no bin from 1000 to 20000 rpm";
}

void TestReferenceFile::malformed()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, fault);
    const QString path = m_dir->filePath(name);
    writeBytes(path, bytes);
    // The whole message is compared, so a change to the wording in the reader has to be made in
    // the table above as well.
    QCOMPARE(errorText([&] { readReferenceFile(path); }),
             "Cannot read reference \"" + QDir::toNativeSeparators(path) + "\": " + fault);
}

void TestReferenceFile::lineEndsOfAnEditorAreAccepted_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray crlf = Header + "4300;281;5;12.3;14\r\n4400;290;-3;12;14\r\n";
    QTest::newRow("CR LF") << crlf;
    QTest::newRow("LF") << QByteArray(crlf).replace("\r\n", "\n");
    // Only the break between the two data lines matches, so the header and the last line keep CR
    // LF. The replacements work on copies, as replace changes the array it is called on.
    QTest::newRow("mixed") << QByteArray(crlf).replace("14\r\n44", "14\n44");
}

void TestReferenceFile::lineEndsOfAnEditorAreAccepted()
{
    QFETCH(QByteArray, bytes);
    // The bytes are handed over directly, so no file is written and the name is only an argument.
    const ReferenceCurve curve = readReferenceBytes(QStringLiteral("a.txt"), bytes);
    // The index is the speed divided by 100: 4300 rpm is bin 43, and its advance is the third
    // field, Deg.
    QCOMPARE(*curve.advance[43], 5.0);
    QCOMPARE(*curve.advance[44], -3.0);
    QVERIFY(!curve.advance[45].has_value());
}

void TestReferenceFile::missingFile()
{
    const QString path = m_dir->filePath("absent.txt");
    const QString message = errorText([&] { readReferenceFile(path); });
    const QString prefix = "Cannot read reference \"" + QDir::toNativeSeparators(path) + "\": ";
    // The reason after the prefix is left open; the test only asks that there is one.
    QVERIFY2(message.startsWith(prefix) && message.size() > prefix.size(), qPrintable(message));
}

QTEST_GUILESS_MAIN(TestReferenceFile)
#include "tst_referencefile.moc"
