// The XML export: one NewDataSet with a Table1 record per filled bin.
#pragma once

#include "core/TextTable.h"

#include <QString>

#include <string>
#include <vector>

// One Table1 record: the grid's speed, advance and delay texts.
struct XmlRecord {
    std::string rpm;
    std::string angle;
    std::string rpm1;  // the spark delay, despite the name
};

// The records of text-export rows: rpm from column 0, angle from column 2, rpm1 from column 1.
std::vector<XmlRecord> xmlRecords(const std::vector<TextRow>& rows);

// Writes <NewDataSet><Table1><rpm/><angle/><rpm1/></Table1>...</NewDataSet> in UTF-8, without
// declaration, indentation, namespace or attribute, replacing an existing file only once the
// whole document is written. Throws UserError naming the path and the system's reason when the
// file cannot be created or written; the old file then stays whole.
void writeXmlExport(const QString& path, const std::vector<XmlRecord>& records);
