// A run as the reference: its statistics turned into a reference curve, each measured bin's
// mean advance with its spread, so another run is compared with it as with an export.
#pragma once

#include "core/AdvanceTable.h"
#include "core/ReferenceCurve.h"

// Every measured bin from 10 to 200: the mean advance as the reference, the standard deviation
// as its spread; fromRun set. Empty (no point) when nothing was measured.
ReferenceCurve referenceOfRun(const TableReading& reading);
