/*
 * Exports a table as text: tableRows formats the filled bins, and formatTextTable joins them under
 * the header.
 */
#include "core/TextTable.h"

#include "core/AdvanceTable.h"
#include "core/CellText.h"

std::string formatTextTable(const std::vector<TextRow>& rows)
{
    std::string text = TextTableHeader;
    text += "\r\n";
    for (const TextRow& row : rows) {
        for (std::size_t i = 0; i < row.size(); ++i) {
            // Written before each field but the first, so no line ends in a separator.
            if (i)
                text += ';';
            text += row[i];
        }
        text += "\r\n";
    }
    return text;
}

// Works from one snapshot, which the other overload reads.
std::vector<TextRow> tableRows(const AdvanceTable& table)
{
    return tableRows(table.snapshot());
}

std::vector<TextRow> tableRows(const std::array<BinCells, TableBins>& bins)
{
    std::vector<TextRow> rows;
    for (int bin = FirstShownBin; bin <= LastShownBin; ++bin) {
        if (!bins[bin].filled())
            continue;
        BinTexts t = cellTexts(bins[bin]);
        // t is not used again, so its texts are moved, not copied.
        rows.push_back({rpmText(bin), std::move(t.delay), std::move(t.advance),
                        std::move(t.voltLow), std::move(t.voltHigh)});
    }
    return rows;
}
