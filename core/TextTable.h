// The text export's format: header, one ";"-joined line per bin, CR LF after every line.
#pragma once

#include "core/AdvanceTable.h"

#include <array>
#include <string>
#include <vector>

constexpr const char* TextTableHeader = "RPM,Delay,Deg,Volt L,Volt H";

// One exported line: RPM, delay, advance, low voltage, high voltage, as texts.
using TextRow = std::array<std::string, 5>;

std::string formatTextTable(const std::vector<TextRow>& rows);

// The filled bins 10 to 200 of a table, in ascending order, with the grid's cell texts.
std::vector<TextRow> tableRows(const AdvanceTable& table);
// The same from bins read from a table.
std::vector<TextRow> tableRows(const std::array<BinCells, TableBins>& bins);
