// How cell values and derived quantities are written as text: the grid, the status line, the
// STATS page, the bench view and the exports all use these, so what one shows is what the others
// write.
#pragma once

#include <charconv>
#include <cstdint>
#include <string>

// Plain decimal, no grouping, leading "-" when negative.
std::string decimalText(std::int64_t value);

// Tenths of a volt in volts, shortest form with "." whatever the locale: 123 -> "12.3",
// 120 -> "12", 5 -> "0.5".
std::string tenthsText(std::int64_t tenths);
// The same text written at `at`, where 22 characters fit; returns its end. For text built in
// place, as the status line is.
inline char* writeTenths(char* at, std::int64_t tenths)
{
    // Integer arithmetic keeps this exact: a tenth never turns into 0.30000000000000004.
    const bool negative = tenths < 0;
    const std::uint64_t magnitude =
        negative ? 0 - static_cast<std::uint64_t>(tenths) : static_cast<std::uint64_t>(tenths);
    if (negative)
        *at++ = '-';
    at = std::to_chars(at, at + 20, magnitude / 10).ptr;
    if (const auto fraction = magnitude % 10; fraction != 0) {
        *at++ = '.';
        *at++ = static_cast<char>('0' + fraction);
    }
    return at;
}

// The delay, advance, low- and high-voltage cell texts of one filled bin (grid columns 1 to 4).
struct BinTexts {
    std::string delay;
    std::string advance;
    std::string voltLow;
    std::string voltHigh;
};

struct BinCells;
BinTexts cellTexts(const BinCells& cells);

// Column 0 of the grid: the bin's speed, 100 x bin.
std::string rpmText(int bin);

// Fixed decimals, "." whatever the locale; a value that rounds to zero has no sign:
// (2.0004, 3) -> "2.000", (-0.0004, 3) -> "0.000".
std::string fixedText(double value, int decimals);

// One decimal, "." whatever the locale, never "-0.0": 12.25 -> "12.2", -0.04 -> "0.0".
std::string oneDecimalText(double value);

// One decimal with its sign, "+" before anything above zero: 0.26 -> "+0.3", -0.04 -> "0.0".
std::string signedOneDecimal(double value);
