// The framer against the frames sent, on every kind of stream the seeded generator makes:
// clean streams (13s wherever a frame may carry them, values jumping) decoded with none wrong
// and at most two lost while it first looks; damaged ones with no more wrong frames than the
// plain rule and found again within a few frames; ambiguity held, never guessed, and the
// alignment in step kept; the same result however the bytes are split; the held bytes bounded.
#include "core/FrameSync.h"
#include "tests/common/EngineStreams.h"
#include "tests/common/FrameBytes.h"

#include <QTest>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

using Bytes = std::vector<std::uint8_t>;
using enginestreams::Spec;
Q_DECLARE_METATYPE(Spec)

namespace {

enum class Split { Whole, PerFrame, Random, OneByte };

// What the framer made of a stream.
struct Result {
    std::vector<std::uint64_t> offsets;  // where each frame handed over starts
    LinkCounters counters;
    std::size_t held = 0;
    std::size_t mostHeld = 0;
    bool bytesMatch = true;  // every frame handed over is the stream's bytes at its offset
};

Result runFramer(const Bytes& stream, Split split, std::uint32_t seed = 7)
{
    FrameSync framer;
    Result result;
    std::mt19937 random(seed);
    std::size_t at = 0;
    while (at < stream.size()) {
        std::size_t n = stream.size() - at;
        if (split == Split::PerFrame)
            n = std::min<std::size_t>(n, FrameSize);
        else if (split == Split::Random)
            n = std::min<std::size_t>(n,
                                      std::uniform_int_distribution<std::size_t>(1, 300)(random));
        else if (split == Split::OneByte)
            n = 1;
        framer.feed(std::span(stream.data() + at, n),
                    [&](std::span<const std::uint8_t, FrameSize> frame) {
                        const std::uint64_t offset = framer.streamOffsetOf(frame);
                        result.offsets.push_back(offset);
                        if (offset + FrameSize > stream.size() ||
                            !std::equal(frame.begin(), frame.end(), stream.begin() + long(offset)))
                            result.bytesMatch = false;
                    });
        at += n;
        result.mostHeld = std::max(result.mostHeld, framer.held());
    }
    result.counters = framer.counters();
    result.held = framer.held();
    return result;
}

bool accountsForEveryByte(const Result& r)
{
    const LinkCounters& c = r.counters;
    return c.bytesReceived ==
           FrameSize * c.framesDecoded + c.bytesSkipped + c.bytesDropped + r.held;
}

QString describe(const char* who, const enginestreams::Score& s)
{
    return QStringLiteral("%1: arrived %2, right %3, wrong %4, lost %5 (%6 at the start, %7 later)")
        .arg(QLatin1String(who))
        .arg(s.arrived)
        .arg(s.right)
        .arg(s.wrong)
        .arg(s.lost)
        .arg(s.lostAtStart)
        .arg(s.lostLater);
}

Bytes frameOf(std::uint16_t delay, std::uint16_t period, std::uint8_t voltLow = 125,
              std::uint8_t voltHigh = 14)
{
    const auto bytes = frameBytes(100, 200, delay, period, voltLow, voltHigh);
    return Bytes(bytes.begin(), bytes.end());
}

Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes repeated(const Bytes& part, int times)
{
    Bytes all;
    for (int i = 0; i < times; ++i)
        all = all + part;
    return all;
}

// What a frame from the box must be, as the framer's hard limits say; written out again here so
// that the test does not take the framer's word for it.
bool withinHardLimits(const std::uint8_t* f)
{
    const auto word = [f](int at) { return unsigned(f[at] | f[at + 1] << 8); };
    return word(0) <= 60000 && word(2) <= 60000 && word(6) <= 60000 && word(6) >= 1713 &&
           word(4) < word(6);
}

// Whether every 11 bytes from `start` on, one after another, can be a frame: a CR at the end
// and, with 13s inside, within the hard limits.
bool readsAsFrames(const Bytes& bytes, std::size_t start)
{
    for (std::size_t at = start; at + FrameSize <= bytes.size(); at += FrameSize) {
        const std::uint8_t* f = bytes.data() + at;
        if (f[FrameSize - 1] != 13)
            return false;
        if (std::find(f, f + FrameSize - 1, std::uint8_t(13)) != f + FrameSize - 1 &&
            !withinHardLimits(f))
            return false;
    }
    return true;
}

// Places where a frame lost a byte and the next two frames both begin with a 13. The frame
// read in step there (the ten bytes left and the next frame's 13) fits, and so does the next
// one read the same way: the other reading needs the frame after next, later than a frame may
// wait. Either reading explains every byte by one lost byte.
std::size_t lostByteBeforeTwoLeading13s(const enginestreams::Stream& s)
{
    std::size_t found = 0;
    std::uint64_t previous = 0;
    bool first = true;
    for (const auto& [at, bytes] : s.arrived) {
        if (!first && at == previous + 2 * FrameSize - 1 && bytes[0] == 13 &&
            s.arrived.count(at + FrameSize) && s.bytes[at + FrameSize] == 13)
            ++found;
        previous = at;
        first = false;
    }
    return found;
}

void addKinds(const std::vector<enginestreams::Named>& kinds, std::uint32_t seed)
{
    QTest::addColumn<Spec>("spec");
    for (enginestreams::Named kind : kinds) {
        kind.spec.seed = ++seed;
        QTest::newRow(kind.name.c_str()) << kind.spec;
    }
}

}  // namespace

Q_DECLARE_METATYPE(Split)

class TestFrameSync : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanStreams_data();
    void cleanStreams();
    void heldStreams_data();
    void heldStreams();
    void damagedStreams_data();
    void damagedStreams();
    void noiseBetweenFrames_data();
    void noiseBetweenFrames();
    void noiseAloneMakesNoFrame_data();
    void noiseAloneMakesNoFrame();
    void readSplitDoesNotMatter_data();
    void readSplitDoesNotMatter();
    void smallStreams_data();
    void smallStreams();
    void frameInStepIsHandedOverAtItsOwnCrOrTheNext_data();
    void frameInStepIsHandedOverAtItsOwnCrOrTheNext();
    void ambiguityDecodesNothingUntilItIsResolved();
    void theAlignmentInStepIsKept();
    void endlessLineStaysBounded();
};

void TestFrameSync::cleanStreams_data()
{
    addKinds(enginestreams::cleanKinds(), 100);
}

void TestFrameSync::cleanStreams()
{
    QFETCH(Spec, spec);
    const enginestreams::Stream made = enginestreams::make(spec);
    const Result ours = runFramer(made.bytes, Split::Random);
    const auto score = enginestreams::judge(made, ours.offsets, ours.held);
    qInfo("%s", qPrintable(describe("framer", score)));

    QVERIFY(ours.bytesMatch);
    QCOMPARE(score.wrong, std::size_t(0));
    QVERIFY2(score.lostAtStart <= 2, qPrintable(QString::number(score.lostAtStart)));
    QCOMPARE(score.lostLater, std::size_t(0));
    // Nothing but the last frame, whose 13s wait for the next CR, is left held.
    QVERIFY2(ours.held <= FrameSize, qPrintable(QString::number(ours.held)));
    QVERIFY(std::is_sorted(ours.offsets.begin(), ours.offsets.end()));
    QVERIFY(accountsForEveryByte(ours));
    QCOMPARE(ours.counters.bytesDropped, std::uint64_t(0));
}

void TestFrameSync::heldStreams_data()
{
    QTest::addColumn<Spec>("spec");
    std::uint32_t seed = 300;
    for (const enginestreams::Named& kind : enginestreams::heldKinds())
        for (int i = 0; i < 4; ++i) {
            Spec spec = kind.spec;
            spec.seed = ++seed;
            QTest::addRow("%s, seed %u", kind.name.c_str(), spec.seed) << spec;
        }
}

void TestFrameSync::heldStreams()
{
    // Two readings fit every byte: nothing is guessed. Whatever is handed over (once the
    // stream tells them apart) is right and in order, and the bytes held stay bounded.
    QFETCH(Spec, spec);
    const enginestreams::Stream made = enginestreams::make(spec);
    const Result ours = runFramer(made.bytes, Split::Random);
    const auto score = enginestreams::judge(made, ours.offsets, ours.held);
    qInfo("%s", qPrintable(describe("framer", score)));

    QVERIFY(ours.bytesMatch);
    QCOMPARE(score.wrong, std::size_t(0));
    QCOMPARE(score.lostLater, std::size_t(0));
    QVERIFY(std::is_sorted(ours.offsets.begin(), ours.offsets.end()));
    QVERIFY(ours.mostHeld <= FrameSync::HoldLimit);
    QVERIFY(accountsForEveryByte(ours));
    // Still undecided at the end: the counters say so, and the bytes bear it out: read from
    // the 13 on, every frame fits as well.
    if (ours.held > 2 * FrameSize)
        QVERIFY(ours.counters.ambiguous);
    if (ours.offsets.empty()) {
        const std::size_t first = made.arrived.begin()->first;
        QVERIFY(readsAsFrames(made.bytes, first));
        QVERIFY(readsAsFrames(made.bytes, first + std::size_t(spec.offset) + 1));
    }
}

void TestFrameSync::damagedStreams_data()
{
    addKinds(enginestreams::damagedKinds(), 500);
}

void TestFrameSync::damagedStreams()
{
    QFETCH(Spec, spec);
    const enginestreams::Stream made = enginestreams::make(spec);
    const Result ours = runFramer(made.bytes, Split::Random);
    const auto score = enginestreams::judge(made, ours.offsets, ours.held);
    const auto plain = enginestreams::judge(made, enginestreams::plainRule(made.bytes), 0);
    qInfo("%s", qPrintable(describe("framer", score)));
    qInfo("%s", qPrintable(describe("plain rule", plain)));

    QVERIFY(ours.bytesMatch);
    QVERIFY(ours.mostHeld <= FrameSync::HoldLimit);
    QVERIFY(accountsForEveryByte(ours));
    // No more wrong frames than the plain rule, but where a frame lost a byte before two
    // frames that begin with a 13: there the frame in step fits until after it must be
    // handed over, and the plain rule refuses it for its 13 inside.
    const std::size_t beyondReach =
        spec.kind == enginestreams::Kind::DamageDrop ? lostByteBeforeTwoLeading13s(made) : 0;
    QVERIFY2(score.wrong <= plain.wrong + beyondReach,
             qPrintable(QStringLiteral("%1 wrong, plain rule %2, %3 beyond reach")
                            .arg(score.wrong)
                            .arg(plain.wrong)
                            .arg(beyondReach)));
    QVERIFY(score.right >= plain.right);
    const std::set<std::uint64_t> decoded(ours.offsets.begin(), ours.offsets.end());
    QCOMPARE(decoded.size(), ours.offsets.size());

    // Damage every 20th frame: the frames after it are found again within a few.
    int runMissed = 0;
    int mostMissed = 0;
    for (const auto& [at, bytes] : made.arrived) {
        runMissed = decoded.count(at) ? 0 : runMissed + 1;
        mostMissed = std::max(mostMissed, runMissed);
    }
    QVERIFY2(mostMissed <= 8, qPrintable(QString::number(mostMissed)));
}

void TestFrameSync::noiseBetweenFrames_data()
{
    addKinds(enginestreams::noiseKinds(), 700);
}

void TestFrameSync::noiseBetweenFrames()
{
    // Noise rich in 13s, text lines and frames no engine makes between the frames, ten seeds
    // of each: no more wrong frames than the plain rule, at most 2 in 100 bursts of noise and
    // 3 in 100 of text (a line of ten characters ended by a lone CR between two frames reads
    // as a frame to any rule: about one burst of text in 70 here), and every frame beside an
    // impossible one decoded.
    QFETCH(Spec, spec);
    const bool impossible = spec.kind >= enginestreams::Kind::Impossible13;
    std::size_t wrong = 0;
    std::size_t plainWrong = 0;
    for (int i = 0; i < 10; ++i, ++spec.seed) {
        const enginestreams::Stream made = enginestreams::make(spec);
        const Result ours = runFramer(made.bytes, Split::Random);
        const auto score = enginestreams::judge(made, ours.offsets, ours.held);
        wrong += score.wrong;
        plainWrong += enginestreams::judge(made, enginestreams::plainRule(made.bytes), 0).wrong;

        QVERIFY(ours.bytesMatch);
        QVERIFY(ours.mostHeld <= FrameSync::HoldLimit);
        QVERIFY(accountsForEveryByte(ours));
        if (impossible) {
            QCOMPARE(score.wrong, std::size_t(0));
            QCOMPARE(score.lostLater, std::size_t(0));
            QVERIFY2(score.lostAtStart <= 2, qPrintable(QString::number(score.lostAtStart)));
            // One after every 20th frame, each refused in step (the last one, with 13s inside,
            // waits for a frame after it that never comes).
            QVERIFY(ours.counters.framesRefused + 1 >= std::uint64_t(spec.frames / 20));
            QVERIFY(ours.counters.framesRefused <= std::uint64_t(spec.frames / 20));
        }
    }
    const std::size_t bursts = 10 * std::size_t(spec.frames / (impossible ? 20 : 50));
    qInfo("%zu wrong in %zu bursts, plain rule %zu", wrong, bursts, plainWrong);
    const std::size_t perHundred = spec.kind == enginestreams::Kind::TextLines ? 3 : 2;
    QVERIFY2(wrong <= plainWrong && wrong * 100 <= bursts * perHundred,
             qPrintable(QStringLiteral("%1 wrong, plain rule %2").arg(wrong).arg(plainWrong)));
}

void TestFrameSync::noiseAloneMakesNoFrame_data()
{
    QTest::addColumn<Spec>("spec");
    std::uint32_t seed = 900;
    for (const enginestreams::Named& kind : enginestreams::noiseAloneKinds())
        for (int i = 0; i < 10; ++i) {
            Spec spec = kind.spec;
            spec.seed = ++seed;
            QTest::addRow("%s, seed %u", kind.name.c_str(), spec.seed) << spec;
        }
}

void TestFrameSync::noiseAloneMakesNoFrame()
{
    // Out of step the framer locks only on runs that random noise makes about once in 80 MB
    // and noise rich in 13s about once in 12 MB
    // (perf/runs/2027-01-04-framing-noise-cannot-lock.md): in these 110 000 bytes of noise, none;
    // every frame handed over would be wrong.
    QFETCH(Spec, spec);
    const enginestreams::Stream made = enginestreams::make(spec);
    const Result ours = runFramer(made.bytes, Split::Random);
    QCOMPARE(ours.offsets.size(), std::size_t(0));
    QCOMPARE(ours.counters.stepsFound, std::uint64_t(0));
    QVERIFY(accountsForEveryByte(ours));
    QVERIFY(ours.mostHeld <= FrameSync::HoldLimit);
}

void TestFrameSync::readSplitDoesNotMatter_data()
{
    using enginestreams::Kind;
    QTest::addColumn<Spec>("spec");
    QTest::newRow("13 V, opened mid-frame") << Spec{Kind::VoltHigh13, 0, 4, 600, 11};
    QTest::newRow("both counts 0x010D") << Spec{Kind::Counts010D, 0, 0, 600, 12};
    QTest::newRow("random 13s, bytes dropped")
        << Spec{Kind::DamageDrop, 0, 0, 600, 13, false, true};
    QTest::newRow("13 V, bytes inserted") << Spec{Kind::DamageInsert, 0, 0, 600, 14, true};
    QTest::newRow("13 V, garbage") << Spec{Kind::DamageGarbage, 0, 0, 600, 15, true};
    QTest::newRow("13-rich noise bursts") << Spec{Kind::NoiseBursts, 0, 0, 600, 16};
    QTest::newRow("text lines, 13 V") << Spec{Kind::TextLines, 0, 0, 600, 17, true};
    QTest::newRow("impossible frames, random 13s")
        << Spec{Kind::Impossible13, 0, 0, 600, 18, false, true};
}

void TestFrameSync::readSplitDoesNotMatter()
{
    QFETCH(Spec, spec);
    const enginestreams::Stream made = enginestreams::make(spec);
    const Result whole = runFramer(made.bytes, Split::Whole);
    QVERIFY(!whole.offsets.empty());
    for (const Split split : {Split::OneByte, Split::PerFrame, Split::Random}) {
        const Result other = runFramer(made.bytes, split);
        QCOMPARE(other.offsets, whole.offsets);
        QVERIFY(other.counters == whole.counters);
        QCOMPARE(other.held, whole.held);
    }
}

void TestFrameSync::smallStreams_data()
{
    QTest::addColumn<Bytes>("stream");
    QTest::addColumn<std::vector<std::uint64_t>>("offsets");
    QTest::addColumn<std::size_t>("held");

    const Bytes a = frameOf(200, 10000);
    const Bytes b = frameOf(210, 10100);
    const Bytes c = frameOf(220, 10200);
    const Bytes cr{13};
    using Offsets = std::vector<std::uint64_t>;
    QTest::newRow("one frame") << a << Offsets{0} << std::size_t(0);
    QTest::newRow("three frames back to back") << a + b + c << Offsets{0, 11, 22} << std::size_t(0);
    // Delay 269 has 13 as its low byte: in step, the frame is whole, handed over at the next CR.
    QTest::newRow("data byte 13 in step")
        << a + frameOf(269, 10000) + c << Offsets{0, 11, 22} << std::size_t(0);
    QTest::newRow("10- and 12-byte chunks are skipped")
        << Bytes(9, 0x41) + cr + Bytes(11, 0x41) + cr + a + b << Offsets{22, 33} << std::size_t(0);
    QTest::newRow("300 bytes without a CR lose nothing after them")
        << a + Bytes(300, 0x41) + cr + b + c << Offsets{0, 312, 323} << std::size_t(0);
    QTest::newRow("lone CRs") << cr + cr + a + b << Offsets{2, 13} << std::size_t(0);
    QTest::newRow("bytes after the last frame are held")
        << a + Bytes(4, 0x41) << Offsets{0} << std::size_t(4);
    // Alone after garbage, a frame may be a piece of it: it waits for the next one.
    QTest::newRow("garbage between frames loses the frame after it")
        << a + Bytes{1, 2, 3} + b + c << Offsets{0} << std::size_t(25);
    QTest::newRow("garbage between frames loses the frame after it, not the next")
        << a + Bytes{1, 2, 3} + b + c + a << Offsets{0, 25, 36} << std::size_t(0);
    QTest::newRow("a frame with 13s inside waits for the next CR")
        << a + frameOf(269, 10000) << Offsets{0} << std::size_t(11);
    // At 13 V, a frame that gained a byte 13 before its 13 V now ends at its 13 V: it fits, and
    // so does the next one read from the CR on (at this period), both with their 13s
    // elsewhere. One byte later the frames as they were are back; the one that gained the byte
    // is not taken.
    const Bytes volt13 = frameOf(200, 10201, 125, 13);
    Bytes gained = volt13;
    gained.insert(gained.begin() + 8, 13);
    QTest::newRow("a frame that gained a 13 before its 13 V is not taken")
        << repeated(frameOf(200, 10000, 125, 13), 4) + gained + repeated(volt13, 4)
        << Offsets{0, 11, 22, 33, 56, 67, 78} << std::size_t(11);
    // Out of step, a lone CR after the last frame and then a frame with 13s inside: a frame
    // that began with a 13 and gained a byte after it reads so, and so does a frame behind a
    // stray 13. Both fit every byte; neither is decoded.
    const auto begins13 = frameBytes(0x030D, 200, 200, 10000, 125, 13);
    Bytes gainedAfter13(begins13.begin(), begins13.end());
    gainedAfter13.insert(gainedAfter13.begin() + 1, 0x41);
    QTest::newRow("a frame that gained a byte after its leading 13 is not taken")
        << a + b + c + gainedAfter13 + repeated(frameOf(200, 10000, 125, 13), 4)
        << Offsets{0, 11, 22, 45, 56, 67} << std::size_t(11);
    // At 13 V a byte added before a frame makes the 11 bytes up to its 13 V a chunk the plain
    // rule takes too; here its spark comes after the next sensor pulse, so it is refused. The
    // frame after it, behind a lone CR, puts its 13 where the stream does and that chunk did
    // not: that CR is a frame's true end, and the frame is taken.
    const Bytes v13 = frameOf(200, 10000, 125, 13);
    QTest::newRow("after a chunk read a byte early at 13 V the next frame is taken")
        << repeated(v13, 4) + Bytes{0x3b} + repeated(v13, 4) << Offsets{0, 11, 22, 33, 56, 67, 78}
        << std::size_t(0);
    // A frame no engine makes is refused in step, 13 inside or not; the frames beside it are
    // taken, and the framer stays in step.
    const Bytes late = frameOf(6000, 5000);      // the spark after the next sensor pulse
    const Bytes late13 = frameOf(0x0d20, 3000);  // the same, by a 13 in the delay's high byte
    QTest::newRow("an impossible frame between two is refused, not its neighbours")
        << a + late + b + late13 + c << Offsets{0, 22, 44} << std::size_t(0);
    QTest::newRow("a period out of range is refused")
        << a + frameOf(200, 1712) + b + frameOf(200, 0) + c << Offsets{0, 22, 44} << std::size_t(0);
    QTest::newRow("at 13 V an impossible frame is refused, not its neighbours")
        << repeated(v13, 4) + frameOf(200, 1712, 125, 13) + repeated(v13, 3)
        << Offsets{0, 11, 22, 33, 55, 66} << std::size_t(11);
    // Out of step a box's text line is skipped: printable bytes ending in CR LF, or after an
    // LF; and in step a line that may be text waits for the next frame.
    const auto text = [](const char* line) {
        return Bytes(line, line + std::char_traits<char>::length(line));
    };
    QTest::newRow("ten characters and CR LF between frames")
        << a + b + text("CAL 12 DEG\r\n") + c + a + b << Offsets{0, 11, 45, 56} << std::size_t(0);
    QTest::newRow("lines ended by LF CR") << a + text("READY\n\rSENSOR OK\n\rSENSOR OK\n\r") + b + c
                                          << Offsets{0, 40, 51} << std::size_t(0);
    QTest::newRow("the first frames of a 13 V stream are held, then handed over")
        << repeated(frameOf(200, 10000, 125, 13), 4) << Offsets{0, 11, 22} << std::size_t(11);
}

void TestFrameSync::smallStreams()
{
    QFETCH(Bytes, stream);
    QFETCH(std::vector<std::uint64_t>, offsets);
    QFETCH(std::size_t, held);
    for (const Split split : {Split::Whole, Split::OneByte, Split::PerFrame}) {
        const Result result = runFramer(stream, split);
        QCOMPARE(result.offsets, offsets);
        QVERIFY(result.bytesMatch);
        QCOMPARE(result.held, held);
        QVERIFY(accountsForEveryByte(result));
    }
}

void TestFrameSync::frameInStepIsHandedOverAtItsOwnCrOrTheNext_data()
{
    QTest::addColumn<Bytes>("frame");
    QTest::addColumn<bool>("thirteens");
    QTest::newRow("no 13") << frameOf(200, 10000) << false;
    QTest::newRow("13 V") << frameOf(200, 10000, 125, 13) << true;
    QTest::newRow("1.3 V and 13 V") << frameOf(200, 10000, 13, 13) << true;
    QTest::newRow("12000 rpm band") << frameOf(200, 3400) << true;
}

void TestFrameSync::frameInStepIsHandedOverAtItsOwnCrOrTheNext()
{
    QFETCH(Bytes, frame);
    QFETCH(bool, thirteens);
    FrameSync framer;
    std::size_t frames = 0;
    const auto count = [&frames](std::span<const std::uint8_t, FrameSize>) { ++frames; };
    // The same frame again and again: in step after a few; a frame with 13s inside waits for
    // the next one's CR.
    const std::size_t waiting = thirteens ? 1 : 0;
    framer.feed(repeated(frame, 5), count);
    QCOMPARE(frames, 5 - waiting);
    QVERIFY(framer.inStep());
    for (int round = 0; round < 3; ++round) {
        const std::size_t before = frames;
        for (std::size_t i = 0; i + 1 < FrameSize; ++i) {
            framer.feed(std::span(frame.data() + i, 1), count);
            QCOMPARE(frames, before);
        }
        framer.feed(std::span(frame.data() + FrameSize - 1, 1), count);
        QCOMPARE(frames, before + 1);
        QCOMPARE(framer.held(), waiting * FrameSize);
    }
    QCOMPARE(framer.counters().stepsLost, std::uint64_t(0));
}

void TestFrameSync::ambiguityDecodesNothingUntilItIsResolved()
{
    // At 13 V this frame read one byte early is possible too: the CRs and the hard limits
    // cannot tell the two alignments apart.
    const Bytes twin = frameOf(1282, 10000, 125, 13);
    const Bytes stream = repeated(twin, 40);
    Result result = runFramer(stream, Split::PerFrame);
    QVERIFY(result.offsets.empty());
    QCOMPARE(result.held, stream.size());
    QVERIFY(result.counters.ambiguous);

    // At 14 V the other alignment has no CR where it needs one, and every held frame is
    // handed over.
    const Bytes resolved = stream + repeated(frameOf(1282, 10000, 125, 14), 3);
    result = runFramer(resolved, Split::PerFrame);
    std::vector<std::uint64_t> all;
    for (std::uint64_t i = 0; i < 43; ++i)
        all.push_back(i * FrameSize);
    QCOMPARE(result.offsets, all);
    QVERIFY(!result.counters.ambiguous);
}

void TestFrameSync::theAlignmentInStepIsKept()
{
    // In step, the same twins are taken one by one: the alignment in step is kept while the
    // other stays as possible.
    const Bytes lead = repeated(frameOf(1282, 10000, 125, 14), 3);
    const Bytes stream = lead + repeated(frameOf(1282, 10000, 125, 13), 40);
    const Result result = runFramer(stream, Split::Random);
    QCOMPARE(result.offsets.size(), std::size_t(42));
    QCOMPARE(result.held, FrameSize);
    QCOMPARE(result.counters.stepsLost, std::uint64_t(0));
    QVERIFY(!result.counters.ambiguous);
}

void TestFrameSync::endlessLineStaysBounded()
{
    const Bytes noise(FrameSync::HoldLimit + 1000, 0x41);
    Result result = runFramer(noise, Split::Random);
    QVERIFY(result.offsets.empty());
    QCOMPARE(result.held, FrameSync::HoldLimit);
    QCOMPARE(result.counters.bytesDropped, std::uint64_t(1000));
    QVERIFY(accountsForEveryByte(result));

    // The frames that follow come through, all but the first, whose start is not known.
    const Bytes stream = noise + repeated(frameOf(200, 10000), 20);
    result = runFramer(stream, Split::Random);
    QCOMPARE(result.offsets.size(), std::size_t(19));
    QCOMPARE(result.held, std::size_t(0));
    QCOMPARE(result.counters.stepsFound, std::uint64_t(1));
}

QTEST_GUILESS_MAIN(TestFrameSync)
#include "tst_framesync.moc"
