// The cell texts shared by the grid, the status line and the exports.
#include "core/AdvanceTable.h"
#include "core/CellText.h"

#include <QTest>

// Checks how cell values turn into text, first number by number and then for a whole bin. The
// tests compare exact strings, because the same texts serve several outputs and a change in one
// digit or sign would reach them all.
class TestCellText : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void tenths_data();
    void tenths();
    void decimal_data();
    void decimal();
    void binTexts();
};

void TestCellText::tenths_data()
{
    QTest::addColumn<int>("tenths");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << 0 << "0";
    QTest::newRow("5") << 5 << "0.5";
    // A zero after the point is dropped, so 120 tenths read "12" and not "12.0".
    QTest::newRow("120") << 120 << "12";
    QTest::newRow("123") << 123 << "12.3";
    QTest::newRow("125") << 125 << "12.5";
    QTest::newRow("255") << 255 << "25.5";
    QTest::newRow("65535") << 65535 << "6553.5";
    // The whole part of -0.5 is 0 and carries no sign, so the minus has to be written separately.
    QTest::newRow("-5") << -5 << "-0.5";
}

void TestCellText::tenths()
{
    QFETCH(int, tenths);
    QTEST(QString::fromStdString(tenthsText(tenths)), "text");
}

void TestCellText::decimal_data()
{
    QTest::addColumn<int>("cell");
    QTest::addColumn<QString>("delay");
    QTest::addColumn<QString>("advance");
    QTest::newRow("0") << 0 << "0"
                       << "0";
    // The same 16 bits give two texts: 65531 as a delay, and 65531 - 65536 = -5 as an advance.
    QTest::newRow("-5 as 16 bits") << 65531 << "65531"
                                   << "-5";
    QTest::newRow("32767") << 32767 << "32767"
                           << "32767";
    QTest::newRow("32768") << 32768 << "32768"
                           << "-32768";
    QTest::newRow("65534") << 65534 << "65534"
                           << "-2";
}

void TestCellText::decimal()
{
    QFETCH(int, cell);
    // The cell as the table holds it: the low 16 bits of what was filed, as a delay and as an
    // advance.
    AdvanceTable table;
    table.FileBin(43, cell, cell, 0, 0);
    const BinTexts texts = cellTexts(table.readBin(43));
    QTEST(QString::fromStdString(texts.delay), "delay");
    QTEST(QString::fromStdString(texts.advance), "advance");
}

void TestCellText::binTexts()
{
    // The low voltage is held in tenths, 123 for 12.3, but the high voltage in whole volts, so 14
    // stays "14".
    const BinTexts texts = cellTexts(BinCells{281, -6, 123, 14});
    QCOMPARE(texts.delay, std::string("281"));
    QCOMPARE(texts.advance, std::string("-6"));
    QCOMPARE(texts.voltLow, std::string("12.3"));
    QCOMPARE(texts.voltHigh, std::string("14"));
    QCOMPARE(rpmText(10), std::string("1000"));
    QCOMPARE(rpmText(200), std::string("20000"));
    // Large numbers come out in full, with no exponent and no grouping of digits.
    QCOMPARE(decimalText(43000000), std::string("43000000"));
}

QTEST_GUILESS_MAIN(TestCellText)
#include "tst_celltext.moc"
