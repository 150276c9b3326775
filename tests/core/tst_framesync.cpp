// The framer: every frame of a clean stream exactly once, whatever 13s it carries; damaged
// streams found again within a few frames and never more wrong frames than the plain rule;
// every frame the plain rule keeps kept too; the same result however the bytes are split.
#include "core/FrameSync.h"
#include "tests/common/FrameBytes.h"
#include "tests/common/StreamMaker.h"

#include <QtTest>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

using Bytes = std::vector<std::uint8_t>;
Q_DECLARE_METATYPE(StreamSpec)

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

// How a list of decoded frame offsets compares with the frames as they arrived.
struct Tally {
    std::size_t right = 0;
    std::size_t wrong = 0;       // not a frame as it arrived, or one handed over twice
    std::size_t missed = 0;      // arrived frames not decoded
    std::size_t missedLate = 0;  // of those, the ones after the first ten and before the last
                                 // eight that arrived
};

Tally tally(const MadeStream& made, const std::vector<std::uint64_t>& offsets)
{
    std::set<std::uint64_t> arrived;
    for (const ArrivedFrame& frame : made.arrived)
        arrived.insert(frame.offset);
    Tally t;
    std::set<std::uint64_t> seen;
    for (const std::uint64_t offset : offsets) {
        if (arrived.count(offset) && seen.insert(offset).second)
            ++t.right;
        else
            ++t.wrong;
    }
    t.missed = made.arrived.size() - t.right;
    // The last few may still be held, waiting for the frames after them.
    for (std::size_t i = 10; i + 8 < made.arrived.size(); ++i)
        t.missedLate += !seen.count(made.arrived[i].offset);
    return t;
}

bool accountsForEveryByte(const Result& r)
{
    const LinkCounters& c = r.counters;
    return c.bytesReceived ==
           FrameSize * c.framesDecoded + c.bytesSkipped + c.bytesDropped + r.held;
}

QString describe(const char* who, const MadeStream& made, const Tally& t)
{
    return QStringLiteral(
               "%1: %7 bytes, sent %2, arrived whole %3, decoded right %4, wrong %5, missed %6")
        .arg(QLatin1String(who))
        .arg(made.sent)
        .arg(made.arrived.size())
        .arg(t.right)
        .arg(t.wrong)
        .arg(t.missed)
        .arg(made.bytes.size());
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

}  // namespace

Q_DECLARE_METATYPE(Split)

class TestFrameSync : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanStreams_data();
    void cleanStreams();
    void damagedStreams_data();
    void damagedStreams();
    void readSplitDoesNotMatter_data();
    void readSplitDoesNotMatter();
    void smallStreams_data();
    void smallStreams();
    void frameInStepIsHandedOverAtItsOwnCr_data();
    void frameInStepIsHandedOverAtItsOwnCr();
    void ambiguityDecodesNothingUntilItIsResolved();
    void endlessLineStaysBounded();
};

void TestFrameSync::cleanStreams_data()
{
    QTest::addColumn<StreamSpec>("spec");
    QTest::addColumn<Split>("split");

    std::vector<std::pair<QString, StreamSpec>> kinds;
    kinds.push_back({"no 13", StreamSpec{CrKind::None}});
    for (int offset = 0; offset < 10; ++offset)
        kinds.push_back({QStringLiteral("13 at offset %1").arg(offset),
                         StreamSpec{CrKind::FixedOffset, offset}});
    kinds.push_back({"random 13s", StreamSpec{CrKind::Random}});
    kinds.push_back(
        {"12000 rpm band", StreamSpec{CrKind::Band12000, 0, Damage::None, 0, false, 3000}});
    std::uint32_t seed = 100;
    for (auto [name, spec] : kinds) {
        for (const bool midFrame : {false, true}) {
            for (const Split split : {Split::Whole, Split::PerFrame}) {
                spec.midFrame = midFrame;
                spec.seed = ++seed;
                QTest::addRow("%s, %s, %s", qPrintable(name),
                              midFrame ? "opened mid-frame" : "opened at a boundary",
                              split == Split::Whole ? "back to back" : "with gaps")
                    << spec << split;
            }
        }
    }
}

void TestFrameSync::cleanStreams()
{
    QFETCH(StreamSpec, spec);
    QFETCH(Split, split);
    const MadeStream made = makeStream(spec);
    const Result ours = runFramer(made.bytes, split);
    const Tally t = tally(made, ours.offsets);
    const Tally plain = tally(made, plainRuleFrames(made.bytes));
    qInfo("%s", qPrintable(describe("framer", made, t)));
    qInfo("%s", qPrintable(describe("plain rule", made, plain)));

    QVERIFY(ours.bytesMatch);
    QCOMPARE(t.wrong, std::size_t(0));
    // Every frame exactly once, in order, but for a few while the framer first looks.
    QVERIFY2(t.missed <= 6, qPrintable(QString::number(t.missed)));
    QVERIFY2(t.missedLate == 0, qPrintable(QString::number(t.missedLate)));
    QVERIFY(std::is_sorted(ours.offsets.begin(), ours.offsets.end()));
    QVERIFY(accountsForEveryByte(ours));
    QCOMPARE(ours.counters.bytesDropped, std::uint64_t(0));
}

void TestFrameSync::damagedStreams_data()
{
    QTest::addColumn<StreamSpec>("spec");
    QTest::addColumn<int>("resyncFrames");  // frames after a damage before one is decoded again

    struct Base {
        const char* name;
        CrKind crs;
        int offset;
    };
    const Base bases[] = {{"no 13", CrKind::None, 0},
                          {"13 V", CrKind::FixedOffset, 9},
                          {"delay low byte 13", CrKind::FixedOffset, 4},
                          {"random 13s", CrKind::Random, 0}};
    struct Kind {
        const char* name;
        Damage damage;
        int every;
    };
    const Kind kinds[] = {{"byte dropped every 7th frame", Damage::Drop, 7},
                          {"byte dropped every 50th frame", Damage::Drop, 50},
                          {"byte inserted every 7th frame", Damage::Insert, 7},
                          {"byte inserted every 50th frame", Damage::Insert, 50},
                          {"byte changed every 5th frame", Damage::Change, 5},
                          {"byte changed every 50th frame", Damage::Change, 50},
                          {"garbage every 10th frame", Damage::Garbage, 10},
                          {"300 bytes of 13", Damage::CrRun, 0},
                          {"64 KiB without a CR", Damage::NoCrRun, 0}};
    std::uint32_t seed = 500;
    for (const Base& base : bases) {
        for (const Kind& kind : kinds) {
            StreamSpec spec{base.crs, base.offset, kind.damage, kind.every};
            spec.seed = ++seed;
            QTest::addRow("%s, %s", base.name, kind.name) << spec << 12;
        }
    }
}

void TestFrameSync::damagedStreams()
{
    QFETCH(StreamSpec, spec);
    QFETCH(int, resyncFrames);
    const MadeStream made = makeStream(spec);
    const Result ours = runFramer(made.bytes, Split::Random);
    const std::vector<std::uint64_t> plainOffsets = plainRuleFrames(made.bytes);
    const Tally t = tally(made, ours.offsets);
    const Tally plain = tally(made, plainOffsets);
    qInfo("%s", qPrintable(describe("framer", made, t)));
    qInfo("%s", qPrintable(describe("plain rule", made, plain)));

    QVERIFY(ours.bytesMatch);
    QVERIFY(ours.mostHeld <= FrameSync::HoldLimit);
    QVERIFY(accountsForEveryByte(ours));
    QVERIFY2(t.wrong <= plain.wrong,
             qPrintable(QStringLiteral("%1 wrong, plain rule %2").arg(t.wrong).arg(plain.wrong)));
    const std::set<std::uint64_t> decoded(ours.offsets.begin(), ours.offsets.end());
    QCOMPARE(decoded.size(), ours.offsets.size());
    for (const std::uint64_t offset : plainOffsets)
        QVERIFY2(decoded.count(offset), qPrintable(QString::number(offset)));

    // After every damage, the step is found again within a few frames.
    for (const std::uint64_t damage : made.damages) {
        auto next = std::find_if(made.arrived.begin(), made.arrived.end(),
                                 [damage](const ArrivedFrame& f) { return f.offset > damage; });
        int passed = 0;
        while (next != made.arrived.end() && !decoded.count(next->offset)) {
            ++next;
            ++passed;
        }
        if (next == made.arrived.end())
            continue;  // the stream ended first
        QVERIFY2(passed <= resyncFrames,
                 qPrintable(QStringLiteral("%1 frames after offset %2").arg(passed).arg(damage)));
    }
}

void TestFrameSync::readSplitDoesNotMatter_data()
{
    QTest::addColumn<StreamSpec>("spec");
    QTest::newRow("13 V, opened mid-frame")
        << StreamSpec{CrKind::FixedOffset, 9, Damage::None, 0, true, 600, 11};
    QTest::newRow("random 13s, bytes dropped")
        << StreamSpec{CrKind::Random, 0, Damage::Drop, 9, false, 600, 12};
    QTest::newRow("1.3 V, bytes inserted")
        << StreamSpec{CrKind::FixedOffset, 8, Damage::Insert, 11, true, 600, 13};
    QTest::newRow("12000 rpm band, garbage")
        << StreamSpec{CrKind::Band12000, 0, Damage::Garbage, 6, false, 600, 14};
    QTest::newRow("no 13, 64 KiB without a CR")
        << StreamSpec{CrKind::None, 0, Damage::NoCrRun, 0, false, 400, 15};
}

void TestFrameSync::readSplitDoesNotMatter()
{
    QFETCH(StreamSpec, spec);
    const MadeStream made = makeStream(spec);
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
    // Delay 269 has 13 as its low byte: in step, the frame is whole.
    QTest::newRow("data byte 13 in step")
        << a + frameOf(269, 10000) + c << Offsets{0, 11, 22} << std::size_t(0);
    QTest::newRow("10- and 12-byte chunks are skipped")
        << Bytes(9, 0x41) + cr + Bytes(11, 0x41) + cr + a << Offsets{22} << std::size_t(0);
    QTest::newRow("300 bytes without a CR lose nothing after them")
        << a + Bytes(300, 0x41) + cr + b + c << Offsets{0, 312, 323} << std::size_t(0);
    QTest::newRow("lone CRs") << cr + cr + a + b << Offsets{2, 13} << std::size_t(0);
    QTest::newRow("bytes after the last frame are held")
        << a + Bytes(4, 0x41) << Offsets{0} << std::size_t(4);
    QTest::newRow("garbage between frames loses the frame after it")
        << a + Bytes{1, 2, 3} + b + c << Offsets{0, 25} << std::size_t(0);
    QTest::newRow("the first frames of a 13 V stream are held, then handed over")
        << repeated(frameOf(200, 10000, 125, 13), 3) << Offsets{0, 11, 22} << std::size_t(0);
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

void TestFrameSync::frameInStepIsHandedOverAtItsOwnCr_data()
{
    QTest::addColumn<Bytes>("frame");
    QTest::newRow("no 13") << frameOf(200, 10000);
    QTest::newRow("13 V") << frameOf(200, 10000, 125, 13);
    QTest::newRow("1.3 V and 13 V") << frameOf(200, 10000, 13, 13);
    QTest::newRow("12000 rpm band") << frameOf(200, 3400);
}

void TestFrameSync::frameInStepIsHandedOverAtItsOwnCr()
{
    QFETCH(Bytes, frame);
    FrameSync framer;
    std::size_t frames = 0;
    const auto count = [&frames](std::span<const std::uint8_t, FrameSize>) { ++frames; };
    // The same frame again and again: locked after a few, then each at its CR.
    const Bytes lead = repeated(frame, 5);
    framer.feed(lead, count);
    QCOMPARE(frames, std::size_t(5));
    QVERIFY(framer.inStep());
    for (int round = 0; round < 3; ++round) {
        const std::size_t before = frames;
        for (std::size_t i = 0; i + 1 < FrameSize; ++i) {
            framer.feed(std::span(frame.data() + i, 1), count);
            QCOMPARE(frames, before);
        }
        framer.feed(std::span(frame.data() + FrameSize - 1, 1), count);
        QCOMPARE(frames, before + 1);
    }
    QCOMPARE(framer.counters().stepsLost, std::uint64_t(0));
}

void TestFrameSync::ambiguityDecodesNothingUntilItIsResolved()
{
    // At 13 V this frame read one byte early is plausible too, and just as steady: the CRs
    // and the frames' sense cannot tell the two alignments apart.
    const Bytes twin = frameOf(1282, 10000, 125, 13);
    const Bytes stream = repeated(twin, 40);
    Result result = runFramer(stream, Split::PerFrame);
    QVERIFY(result.offsets.empty());
    QCOMPARE(result.held, stream.size());

    // Once the voltage reads 14 V the other alignment falls apart, and every held frame is
    // handed over.
    const Bytes resolved = stream + repeated(frameOf(1282, 10000, 125, 14), 3);
    result = runFramer(resolved, Split::PerFrame);
    std::vector<std::uint64_t> all;
    for (std::uint64_t i = 0; i < 43; ++i)
        all.push_back(i * FrameSize);
    QCOMPARE(result.offsets, all);
}

void TestFrameSync::endlessLineStaysBounded()
{
    const Bytes noise(FrameSync::HoldLimit + 1000, 0x41);
    Result result = runFramer(noise, Split::Random);
    QVERIFY(result.offsets.empty());
    QCOMPARE(result.held, FrameSync::HoldLimit);
    QCOMPARE(result.counters.bytesDropped, std::uint64_t(1000));
    QVERIFY(accountsForEveryByte(result));

    // The frames that follow come through at once.
    const Bytes stream = noise + repeated(frameOf(200, 10000), 20);
    result = runFramer(stream, Split::Random);
    QCOMPARE(result.offsets.size(), std::size_t(19));
    QCOMPARE(result.held, std::size_t(0));
    QCOMPARE(result.counters.stepsFound, std::uint64_t(1));
}

QTEST_GUILESS_MAIN(TestFrameSync)
#include "tst_framesync.moc"
