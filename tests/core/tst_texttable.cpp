// The text table format, and the rows a table yields.
#include "core/AdvanceTable.h"
#include "core/TextTable.h"

#include <QTest>

class TestTextTable : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void emptyTableIsTheHeaderAlone();
    void rowsAreAscendingFilledShownBins();
    void everyShownBin();
};

void TestTextTable::emptyTableIsTheHeaderAlone()
{
    AdvanceTable table;
    const std::string text = formatTextTable(tableRows(table));
    QCOMPARE(text, std::string("RPM,Delay,Deg,Volt L,Volt H\r\n"));
    // The 27 visible characters plus CR and LF make 29, so nothing may follow the line end.
    QCOMPARE(text.size(), std::size_t{29});
}

// Bins are filed out of order and must come out ascending. The header is split by commas but the
// rows by semicolons, and the low voltage is in tenths: 123 reads 12.3.
void TestTextTable::rowsAreAscendingFilledShownBins()
{
    AdvanceTable table;
    table.FileBin(201, 1, 1, 1, 1);  // above the shown range
    table.FileBin(43, 281, 5, 123, 14);
    table.FileBin(12, 7, -6, 5, 0);
    table.FileBin(30, 65535, 3, 3, 3);  // delay 65535 reads as empty
    QCOMPARE(formatTextTable(tableRows(table)), std::string("RPM,Delay,Deg,Volt L,Volt H\r\n"
                                                            "1200;7;-6;0.5;0\r\n"
                                                            "4300;281;5;12.3;14\r\n"));
}

void TestTextTable::everyShownBin()
{
    AdvanceTable table;
    // Files from the top down, so the ascending result can't come from the filing order.
    for (int bin = LastFiledBin; bin >= FirstFiledBin; --bin)
        table.FileBin(bin, bin, 0, 120, 14);
    const auto rows = tableRows(table);
    // Bins 10 to 200 inclusive are 200 - 10 + 1 = 191 rows.
    QCOMPARE(rows.size(), std::size_t{191});
    QCOMPARE(rows.front()[0], std::string("1000"));
    QCOMPARE(rows.back()[0], std::string("20000"));
    QCOMPARE(rows.back()[3], std::string("12"));
}

QTEST_GUILESS_MAIN(TestTextTable)
#include "tst_texttable.moc"
