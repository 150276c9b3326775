/*
 * Formats integers as text in stack buffers, independent of the locale.
 */
#include "core/CellText.h"

#include "core/AdvanceTable.h"

#include <charconv>

std::string decimalText(std::int64_t value)
{
    // The longest value, -9223372036854775808, takes 20 characters, so to_chars cannot fail.
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string tenthsText(std::int64_t tenths)
{
    char buffer[24];
    return std::string(buffer, writeTenths(buffer, tenths));
}

BinTexts cellTexts(const BinCells& cells)
{
    // Only voltLow is in tenths: 123 becomes "12.3".
    return {decimalText(cells.delay), decimalText(cells.advance), tenthsText(cells.voltLow),
            decimalText(cells.voltHigh)};
}

std::string rpmText(int bin)
{
    // Widened before multiplying so the product cannot overflow int.
    return decimalText(static_cast<std::int64_t>(bin) * 100);
}
