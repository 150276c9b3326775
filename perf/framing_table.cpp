// The framer against the frames sent, on every stream kind of the tests' seeded generator:
// frames decoded right, lost while first acquiring, lost later and wrong, beside what the
// plain rule (exactly 11 bytes between CRs) makes of the same bytes, and in how many seeds the
// framer is still waiting on two readings at the end (its ambiguous flag). Prints a Markdown
// table.
//
//   framing_table [SEEDS [clean|damaged|noise|lockrate]]   (default 5 seeds per kind, every
//                                   table but lockrate; the figures are their sums)
#include "core/FrameSync.h"
#include "tests/common/EngineStreams.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace enginestreams;

struct Row {
    std::size_t sent = 0, arrived = 0, right = 0, wrong = 0, lostAtStartMost = 0, lostLater = 0;
    std::size_t plainRight = 0, plainWrong = 0;
    int undecided = 0;  // seeds at whose end the framer still waits on two readings
    std::uint64_t bytes = 0, locks = 0;
};

Row measure(const Spec& base, int seeds, int lockEvidence = FrameSync::LockEvidence)
{
    Row row;
    for (int seed = 1; seed <= seeds; ++seed) {
        Spec spec = base;
        spec.seed =
            std::uint32_t(seed * 7919 + int(base.kind) * 131 + base.offset * 17 + base.skip);
        const Stream s = make(spec);
        FrameSync framer(lockEvidence);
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
        row.bytes += s.bytes.size();
        row.locks += framer.counters().stepsFound;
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

// Noise between the frames: the wrong frames also per 100 bursts (one every 50th frame, or one
// frame no engine makes after every 20th).
void noiseTable(int seeds)
{
    std::printf(
        "\nNoise, text and impossible frames between the frames (%d seeds each, summed)\n\n",
        seeds);
    std::printf(
        "| stream | sent | arrived | right | lost later | wrong | wrong per 100 bursts "
        "| plain right | plain wrong |\n|---|---|---|---|---|---|---|---|---|\n");
    for (const Named& k : noiseKinds()) {
        const Row r = measure(k.spec, seeds);
        const int perSeed = k.spec.frames / (k.spec.kind >= Kind::Impossible13 ? 20 : 50);
        std::printf("| %s | %zu | %zu | %zu | %zu | %zu | %.2f | %zu | %zu |\n", k.name.c_str(),
                    r.sent, r.arrived, r.right, r.lostLater, r.wrong,
                    100.0 * double(r.wrong) / double(perSeed * seeds), r.plainRight, r.plainWrong);
    }
}

// Noise alone: every frame handed over is wrong; locks per million bytes.
void noiseAloneTable(int seeds)
{
    std::printf("\nNoise alone (%d seeds each, summed)\n\n", seeds);
    std::printf(
        "| stream | bytes | locks | frames (all wrong) | locks per 10^6 bytes "
        "| plain wrong |\n|---|---|---|---|---|---|\n");
    for (const Named& k : noiseAloneKinds()) {
        const Row r = measure(k.spec, seeds);
        std::printf("| %s | %llu | %llu | %zu | %.3f | %zu |\n", k.name.c_str(),
                    static_cast<unsigned long long>(r.bytes),
                    static_cast<unsigned long long>(r.locks), r.wrong,
                    1e6 * double(r.locks) / double(r.bytes), r.plainWrong);
    }
}

// What noise alone makes of each run length the framer could lock after.
void lockRateTable(int seeds)
{
    std::printf("\nLocks on noise alone by the evidence locked on (%d seeds each)\n\n", seeds);
    std::printf(
        "| evidence | random: locks per 10^6 bytes | 13-rich | text |\n|---|---|---|---|\n");
    for (const int evidence : {54, 67, 74, 80}) {
        std::printf("| %d", evidence);
        for (const Named& k : noiseAloneKinds()) {
            const Row r = measure(k.spec, seeds, evidence);
            std::printf(" | %.4f (%llu in %.1f MB)", 1e6 * double(r.locks) / double(r.bytes),
                        static_cast<unsigned long long>(r.locks), double(r.bytes) / 1e6);
        }
        std::printf(" |\n");
    }
}

}  // namespace

int main(int argc, char** argv)
{
    const int seeds = argc > 1 ? std::atoi(argv[1]) : 5;
    const std::string only = argc > 2 ? argv[2] : "";
    if (only.empty() || only == "clean") {
        table("Clean streams", cleanKinds(), seeds);
        table("Clean streams that may never read one way only", heldKinds(), seeds);
    }
    if (only.empty() || only == "damaged")
        table("Damaged streams", damagedKinds(), seeds);
    if (only.empty() || only == "noise") {
        noiseTable(seeds);
        noiseAloneTable(seeds);
    }
    if (only == "lockrate")
        lockRateTable(seeds);
    return 0;
}
