// How cell values and derived quantities are written as text: the grid, the status line and
// the exports all use these, so what one shows is what the others write.
#pragma once

#include <cstdint>
#include <string>

// Plain decimal, no grouping, leading "-" when negative.
std::string decimalText(std::int64_t value);

// Tenths of a volt in volts, shortest form with "." whatever the locale: 123 -> "12.3",
// 120 -> "12", 5 -> "0.5".
std::string tenthsText(std::int64_t tenths);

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
