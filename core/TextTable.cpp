#include "TextTable.h"

#include "AdvanceTable.h"
#include "CellText.h"

std::string FormatTextTable(const std::vector<TextRow>& rows)
{
    std::string text = TextTableHeader;
    text += "\r\n";
    for (const TextRow& row : rows) {
        for (std::size_t i = 0; i < row.size(); ++i) {
            if (i)
                text += ';';
            text += row[i];
        }
        text += "\r\n";
    }
    return text;
}

std::vector<TextRow> TableRows(const AdvanceTable& table)
{
    const auto bins = table.snapshot();
    std::vector<TextRow> rows;
    for (int bin = FirstShownBin; bin <= LastShownBin; ++bin) {
        if (!bins[bin].filled())
            continue;
        BinTexts t = CellTexts(bins[bin]);
        rows.push_back({RpmText(bin), std::move(t.Delay), std::move(t.Advance),
                        std::move(t.VoltLow), std::move(t.VoltHigh)});
    }
    return rows;
}
