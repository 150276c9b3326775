// The framer against the frames sent, on every stream kind of the tests' seeded generator:
// frames decoded right, lost while first acquiring, lost later and wrong, beside what the
// plain rule (exactly 11 bytes between CRs) makes of the same bytes, and in how many seeds the
// framer is still waiting on two readings at the end (its ambiguous flag). Prints a Markdown
// table.
//
//   framing_table [SEEDS]     (default 5 seeds per kind; the figures are their sums)
#include "core/FrameSync.h"
#include "tests/common/EngineStreams.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using namespace enginestreams;

struct Row {
    std::size_t sent = 0, arrived = 0, right = 0, wrong = 0, lostAtStartMost = 0, lostLater = 0;
    std::size_t plainRight = 0, plainWrong = 0;
    int undecided = 0;  // seeds at whose end the framer still waits on two readings
};

Row measure(const Spec& base, int seeds)
{
    Row row;
    for (int seed = 1; seed <= seeds; ++seed) {
        Spec spec = base;
        spec.seed =
            std::uint32_t(seed * 7919 + int(base.kind) * 131 + base.offset * 17 + base.skip);
        const Stream s = make(spec);
        FrameSync framer;
        std::vector<std::uint64_t> decoded;
        // Fed as a port delivers: a few bytes at a time.
        std::size_t at = 0;
        std::mt19937 chunks(spec.seed);
        while (at < s.bytes.size()) {
            const std::size_t n = std::min<std::size_t>(s.bytes.size() - at, 1 + chunks() % 40);
            framer.feed(std::span(s.bytes.data() + at, n),
                        [&](std::span<const std::uint8_t, 11> frame) {
                            decoded.push_back(framer.streamOffsetOf(frame));
                        });
            at += n;
        }
        const Score ours = judge(s, decoded, framer.held());
        const Score plain = judge(s, plainRule(s.bytes), 0);
        row.sent += std::size_t(s.sent);
        row.arrived += ours.arrived;
        row.right += ours.right;
        row.wrong += ours.wrong;
        row.lostAtStartMost = std::max(row.lostAtStartMost, ours.lostAtStart);
        row.lostLater += ours.lostLater;
        row.plainRight += plain.right;
        row.plainWrong += plain.wrong;
        row.undecided += framer.counters().ambiguous ? 1 : 0;
    }
    return row;
}

void table(const char* title, const std::vector<Named>& kinds, int seeds)
{
    std::printf("\n%s (%d seeds each, summed)\n\n", title, seeds);
    std::printf(
        "| stream | sent | arrived | right | lost acquiring (most) | lost later | wrong "
        "| plain right | plain wrong | undecided at the end |\n"
        "|---|---|---|---|---|---|---|---|---|---|\n");
    for (const Named& k : kinds) {
        const Row r = measure(k.spec, seeds);
        std::printf("| %s | %zu | %zu | %zu | %zu | %zu | %zu | %zu | %zu | %d of %d |\n",
                    k.name.c_str(), r.sent, r.arrived, r.right, r.lostAtStartMost, r.lostLater,
                    r.wrong, r.plainRight, r.plainWrong, r.undecided, seeds);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    const int seeds = argc > 1 ? std::atoi(argv[1]) : 5;
    table("Clean streams", cleanKinds(), seeds);
    table("Clean streams that may never read one way only", heldKinds(), seeds);
    table("Damaged streams", damagedKinds(), seeds);
    return 0;
}
