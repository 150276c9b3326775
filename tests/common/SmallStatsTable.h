// The small table the statistics tests share: bin 20 three frames (10, 12, 14 degrees, 12.0
// mean), bin 30 one frame at -3, bin 40 unmeasured, bin 50 two frames (5 and 6, 5.5 mean).
#pragma once

#include "core/AdvanceTable.h"

inline void fillSmallTable(AdvanceTable& table)
{
    table.FileBin(20, 300, 10, 120, 14);
    table.FileBin(20, 301, 12, 120, 14);
    table.FileBin(20, 303, 14, 120, 14);
    table.FileBin(30, 500, -3, 120, 14);
    table.FileBin(50, 400, 5, 120, 14);
    table.FileBin(50, 410, 6, 120, 14);
}
