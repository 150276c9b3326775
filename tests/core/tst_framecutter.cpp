// The framing rule: chunks are cut at every CR, at most 255 bytes, and only 11-byte chunks are
// frames; the rest of an over-long queue waits for the next CR.
#include "FrameBytes.h"
#include "FrameCutter.h"

#include <QtTest>

#include <vector>

using Bytes = std::vector<std::uint8_t>;
Q_DECLARE_METATYPE(Bytes)

namespace {

// Feeds the stream in pieces of `step` bytes and returns the lengths of the chunks cut.
std::vector<std::size_t> chunkLengths(FrameCutter& cutter, const Bytes& stream, std::size_t step)
{
    std::vector<std::size_t> lengths;
    for (std::size_t at = 0; at < stream.size(); at += step) {
        const std::size_t n = std::min(step, stream.size() - at);
        cutter.feed(std::span(stream.data() + at, n),
                    [&](std::span<const std::uint8_t> chunk) { lengths.push_back(chunk.size()); });
    }
    return lengths;
}

Bytes filler(std::size_t n, std::uint8_t value = 0x41)
{
    return Bytes(n, value);
}

Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes frame(std::uint16_t delay = 200)
{
    const auto bytes = frameBytes(0, 0, delay, 10000);
    return Bytes(bytes.begin(), bytes.end());
}

const Bytes cr{13};

}  // namespace

class TestFrameCutter : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cuts_data();
    void cuts();
    void handsOverTheFrameBytes();
    void keepsOnlyTheNewestBytesOfAnEndlessLine();
};

void TestFrameCutter::cuts_data()
{
    QTest::addColumn<Bytes>("stream");
    QTest::addColumn<std::vector<std::size_t>>("chunks");

    QTest::newRow("one frame") << frame() << std::vector<std::size_t>{11};
    QTest::newRow("three frames back to back")
        << frame() + frame() + frame() << std::vector<std::size_t>{11, 11, 11};
    QTest::newRow("10-byte chunk") << filler(9) + cr << std::vector<std::size_t>{10};
    QTest::newRow("12-byte chunk then a frame")
        << filler(11) + cr + frame() << std::vector<std::size_t>{12, 11};
    // Delay 269 has 13 as its low byte: the frame splits in two, both dropped.
    QTest::newRow("data byte 13 loses that frame only")
        << frame(269) + frame() << std::vector<std::size_t>{5, 6, 11};
    // 301 queued at the CR: 255 taken, 46 wait and go with the next frame's 11.
    QTest::newRow("300 bytes without a CR")
        << filler(300) + cr + frame() + frame() << std::vector<std::size_t>{255, 57, 11};
    QTest::newRow("bytes after the last CR wait")
        << frame() + filler(4) << std::vector<std::size_t>{11};
    QTest::newRow("lone CRs") << cr + cr + frame() << std::vector<std::size_t>{1, 1, 11};
}

void TestFrameCutter::cuts()
{
    QFETCH(Bytes, stream);
    QFETCH(std::vector<std::size_t>, chunks);

    // However the bytes arrive, the chunks are the same.
    for (std::size_t step : {std::size_t{1}, std::size_t{7}, std::size_t{11}, stream.size()}) {
        FrameCutter cutter;
        QCOMPARE(chunkLengths(cutter, stream, step), chunks);
    }
}

void TestFrameCutter::handsOverTheFrameBytes()
{
    FrameCutter cutter;
    const Bytes stream = filler(3) + cr + frame(1234);
    Bytes got;
    cutter.feed(stream, [&](std::span<const std::uint8_t> chunk) {
        if (chunk.size() == FrameSize)
            got.assign(chunk.begin(), chunk.end());
    });
    QCOMPARE(got, frame(1234));
    QCOMPARE(cutter.counts().chunks, std::uint64_t{2});
    QCOMPARE(cutter.counts().frames, std::uint64_t{1});
    QCOMPARE(cutter.pending(), std::size_t{0});
}

void TestFrameCutter::keepsOnlyTheNewestBytesOfAnEndlessLine()
{
    FrameCutter cutter;
    std::vector<std::size_t> lengths = chunkLengths(cutter, filler(QueueLimit + 1000), 97);
    QVERIFY(lengths.empty());
    QCOMPARE(cutter.pending(), QueueLimit);
    QCOMPARE(cutter.counts().overflowed, std::uint64_t{1000});
    // The queue drains 255 bytes per CR, then frames come through again.
    Bytes stream;
    for (int i = 0; i < 20; ++i)
        stream = stream + frame();
    lengths = chunkLengths(cutter, stream, 11);
    QCOMPARE(lengths.back(), std::size_t{11});
    QCOMPARE(cutter.pending(), std::size_t{0});
}

QTEST_GUILESS_MAIN(TestFrameCutter)
#include "tst_framecutter.moc"
