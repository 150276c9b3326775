// The verdict on a run against its reference: every covered bin where the reference has a
// value is judged against the tolerance; a thin bin (fewer frames than a bin needs) is left
// out, so one stray frame neither passes nor fails a run.
#pragma once

#include "core/AdvanceTable.h"
#include "core/ReferenceCurve.h"

#include <string>
#include <vector>

// One bin's mark in the report's table.
enum class BinMark {
    None,  // no frame, or no reference value there
    Thin,  // fewer frames than needed: not judged
    Pass,
    Fail,
};

BinMark binMarkOf(int bin, const BinStats& stats, const ReferenceCurve* reference, double tolerance,
                  int need);
// "", "thin", "pass", "FAIL".
const char* binMarkText(BinMark mark);

struct Verdict {
    enum class Kind { NoReference, NothingJudged, Pass, Fail };
    Kind kind = Kind::NoReference;
    int judged = 0;  // covered bins 10 to 200 with a reference value
    int within = 0;
    std::vector<int> outside;  // the judged bins outside the tolerance, ascending

    bool operator==(const Verdict&) const = default;
};

Verdict verdictOf(const TableReading& reading, const ReferenceCurve* reference, double tolerance,
                  int need);

// "PASS: 87 of 87 covered bins within ±1.0°", "FAIL: 5 bins out of tolerance, 5100–5500 rpm",
// "No verdict: no reference", "No verdict: no bin with 10 frames where the reference is"
// (UTF-8).
std::string verdictText(const Verdict& verdict, double tolerance, int need);

// Ascending bins as speeds, neighbours joined into ranges: "2000, 5100–5500 rpm" (UTF-8).
std::string rpmRangesText(const std::vector<int>& bins);
