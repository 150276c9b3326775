#include "core/CellText.h"

#include "core/AdvanceTable.h"

#include <charconv>

std::string decimalText(std::int64_t value)
{
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string tenthsText(std::int64_t tenths)
{
    // Integer arithmetic keeps this exact: a tenth never turns into 0.30000000000000004.
    const bool negative = tenths < 0;
    const std::uint64_t magnitude =
        negative ? 0 - static_cast<std::uint64_t>(tenths) : static_cast<std::uint64_t>(tenths);
    std::string text = negative ? "-" : "";
    text += decimalText(static_cast<std::int64_t>(magnitude / 10));
    if (const auto fraction = magnitude % 10; fraction != 0) {
        text += '.';
        text += static_cast<char>('0' + fraction);
    }
    return text;
}

BinTexts cellTexts(const BinCells& cells)
{
    return {decimalText(cells.delay), decimalText(cells.advance), tenthsText(cells.voltLow),
            decimalText(cells.voltHigh)};
}

std::string rpmText(int bin)
{
    return decimalText(static_cast<std::int64_t>(bin) * 100);
}
