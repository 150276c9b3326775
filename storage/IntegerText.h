// Reading a stored integer text, such as the sensor position, into a signed 32-bit number.
#pragma once

#include <QString>

#include <cstdint>
#include <string_view>

// The rule: leading spaces, then at most one "+" or "-", then either decimal digits or one of
// the prefixes "$", "x", "X", "0x", "0X" followed by hexadecimal digits in either letter case.
// Nothing may follow the digits, not even a space.
//
// Decimal numbers must lie in -2147483648 to 2147483647. Hexadecimal digits name a 32-bit
// pattern, so "$FFFFFFFF" is -1 and "$80000000" is -2147483648, the way such values are
// usually written in hex; a "-" in front negates the number, which then must be at least
// -2147483648 ("-$80000000" is the smallest, "-$80000001" an error).
//
// Throws UserError("'<text>' is not a valid integer value") for an empty text, a text without
// digits, any other character, or a number out of range.
std::int32_t integerFromText(std::string_view text);
std::int32_t integerFromText(const QString& text);

// The sensor position a stored text stands for: the low 8 bits of its integer, so "300" gives
// 44 and "-1" gives 255. Throws as integerFromText.
std::uint8_t sensorPosFromText(const QString& text);
