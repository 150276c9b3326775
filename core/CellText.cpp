/*
 * Turns numbers into text through std::to_chars, which ignores the locale; the signed form builds
 * on the one-decimal form and that on fixedText, so the sign of zero is settled in one place.
 */
#include "core/CellText.h"

#include "core/AdvanceTable.h"

#include <charconv>
#include <cmath>

std::string decimalText(std::int64_t value)
{
    // An int64_t takes at most 20 characters, its sign included, so to_chars cannot run out of
    // room.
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
    return {decimalText(cells.delay), decimalText(cells.advance), tenthsText(cells.voltLow),
            decimalText(cells.voltHigh)};
}

std::string rpmText(int bin)
{
    return decimalText(static_cast<std::int64_t>(bin) * 100);
}

std::string fixedText(double value, int decimals)
{
    // A value that rounds to zero is written without its sign.
    const double scale = std::pow(10.0, decimals);
    if (std::fabs(value) * scale < 0.5)
        value = 0.0;
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    return std::string(buffer, result.ptr);
}

std::string oneDecimalText(double value)
{
    return fixedText(value, 1);
}

std::string signedOneDecimal(double value)
{
    std::string text = oneDecimalText(value);
    // Testing the text rather than the value keeps the plus off 0.04, which has already rounded to
    // "0.0".
    if (text != "0.0" && text.front() != '-')
        text.insert(text.begin(), '+');
    return text;
}
