/*
 * Judges a run bin by bin and words the result. binMarkOf decides a single bin, and verdictOf
 * applies it to each shown bin, so the report's marks and the verdict agree when given the same
 * tolerance and need. verdictText then turns the verdict into a sentence, using rpmRangesText to
 * name the failed bins; it should get the tolerance and need the verdict was made with, as the
 * Verdict does not hold them.
 */
#include "core/Verdict.h"

#include "core/BinCoverage.h"
#include "core/CellText.h"
#include "core/StatsReport.h"

namespace {

constexpr const char* EnDash = "\xe2\x80\x93";

}  // namespace

BinMark binMarkOf(int bin, const BinStats& stats, const ReferenceCurve* reference, double tolerance,
                  int need)
{
    const auto point = reference ? reference->at(bin) : std::nullopt;
    if (!stats.measured() || !point)
        return BinMark::None;
    // Tested before the comparison, so a bin with too few frames is thin even when its mean is far
    // off.
    if (!isCovered(stats.frames, need))
        return BinMark::Thin;
    return compare(stats, *point, tolerance).outside ? BinMark::Fail : BinMark::Pass;
}

const char* binMarkText(BinMark mark)
{
    switch (mark) {
        case BinMark::Thin:
            return "thin";
        case BinMark::Pass:
            return "pass";
        case BinMark::Fail:
            return "FAIL";
        case BinMark::None:
            break;
    }
    return "";
}

Verdict verdictOf(const TableReading& reading, const ReferenceCurve* reference, double tolerance,
                  int need)
{
    Verdict verdict;
    // Leaves the default kind, NoReference. A reference that is loaded but has no points goes on
    // and ends as NothingJudged.
    if (!reference)
        return verdict;
    for (int bin = FirstShownBin; bin <= LastShownBin; ++bin) {
        const BinMark mark = binMarkOf(bin, reading.stats[bin], reference, tolerance, need);
        if (mark == BinMark::Pass || mark == BinMark::Fail)
            ++verdict.judged;
        if (mark == BinMark::Pass)
            ++verdict.within;
        if (mark == BinMark::Fail)
            verdict.outside.push_back(bin);
    }
    // The zero test must come first: with nothing judged the outside list is empty too, and would
    // read as a pass.
    verdict.kind = verdict.judged == 0       ? Verdict::Kind::NothingJudged
                   : verdict.outside.empty() ? Verdict::Kind::Pass
                                             : Verdict::Kind::Fail;
    return verdict;
}

std::string verdictText(const Verdict& verdict, double tolerance, int need)
{
    switch (verdict.kind) {
        case Verdict::Kind::NoReference:
            return "No verdict: no reference";
        case Verdict::Kind::NothingJudged:
            return "No verdict: no bin with " + decimalText(need) +
                   (need == 1 ? " frame" : " frames") + " where the reference is";
        case Verdict::Kind::Pass:
            return "PASS: " + decimalText(verdict.within) + " of " + decimalText(verdict.judged) +
                   " covered bins within \xc2\xb1" + oneDecimalText(tolerance) + "\xc2\xb0";
        case Verdict::Kind::Fail:
            break;
    }
    // verdictOf sets Fail only with at least one bin in the list, so there is a speed to name.
    const auto n = static_cast<std::int64_t>(verdict.outside.size());
    return "FAIL: " + decimalText(n) + (n == 1 ? " bin" : " bins") + " out of tolerance, " +
           rpmRangesText(verdict.outside);
}

std::string rpmRangesText(const std::vector<int>& bins)
{
    std::string text;
    // Each pass takes one run of neighbours: for 20, 51, 52 the first writes "2000", the second
    // extends last to 52 and writes "5100–5200".
    for (std::size_t i = 0; i < bins.size();) {
        std::size_t last = i;
        while (last + 1 < bins.size() && bins[last + 1] == bins[last] + 1)
            ++last;
        if (!text.empty())
            text += ", ";
        text += rpmText(bins[i]);
        if (last > i)
            text += EnDash + rpmText(bins[last]);
        i = last + 1;
    }
    return text + " rpm";
}
