// Seeded sensor byte streams for the framer's tests and benchmark, with the frames as they
// arrived as ground truth: an engine whose speed, spark angle and voltages drift as a real one
// does, 13s where the kind of stream puts them, and damage laid over it.
#pragma once

#include "core/SensorFrame.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

enum class CrKind {
    None,         // no data byte 13 anywhere
    FixedOffset,  // the data byte at `offset` is 13 in every frame (13 V, 1.3 V, ...)
    Random,       // now and then a data byte is 13, anywhere (one byte in 100)
    Band12000,    // the engine sweeps through 12000 to 12900 rpm: period high byte 13
};

enum class Damage {
    None,
    Drop,     // one byte of every Nth frame is lost
    Insert,   // one random byte is added inside every Nth frame
    Change,   // one byte of every Nth frame is changed (the CR too, sometimes)
    Garbage,  // a burst of 1 to 40 random bytes, 13s among them, before every Nth frame
    CrRun,    // 300 bytes of 13 in the middle of the stream
    NoCrRun,  // 64 KiB without a CR in the middle of the stream
};

struct StreamSpec {
    CrKind crs = CrKind::None;
    int offset = 0;  // FixedOffset: 0 to 9
    Damage damage = Damage::None;
    int every = 10;         // Drop, Insert, Change, Garbage: every Nth frame
    bool midFrame = false;  // the stream starts inside the first frame
    int frames = 2000;
    std::uint32_t seed = 1;
};

// A frame as it arrived on the line, intact: where it starts and its bytes.
struct ArrivedFrame {
    std::uint64_t offset = 0;
    std::array<std::uint8_t, FrameSize> bytes{};
};

struct MadeStream {
    std::vector<std::uint8_t> bytes;
    int sent = 0;                        // frames the box sent
    std::vector<ArrivedFrame> arrived;   // the whole ones among them, in order
    std::vector<std::uint64_t> damages;  // stream offsets where damage was done
};

namespace streammaker {

inline std::uint16_t clampCount(double value, double low, double high)
{
    return static_cast<std::uint16_t>(std::lround(std::clamp(value, low, high)));
}

// The engine: speed, spark angle after the sensor and voltages, drifting frame by frame.
class Engine {
public:
    Engine(const StreamSpec& spec, std::mt19937& random) : m_spec(spec), m_random(random)
    {
        m_rpm = uniform(1500, 9000);
        if (spec.crs == CrKind::Band12000)
            m_rpm = 11900;
        m_angle = uniform(5, 30);
        m_voltLow = uniform(118, 138);
    }

    SensorFrame next(int index)
    {
        if (m_spec.crs == CrKind::Band12000 ||
            (m_spec.crs == CrKind::FixedOffset && m_spec.offset == 7)) {
            // Up through the band and back, slowly: about 1 rpm of speed per frame.
            const double phase = std::fmod(index / 1200.0, 2.0);
            m_rpm = 11850 + 1100 * (phase < 1 ? phase : 2 - phase);
        } else {
            m_rpm *= std::exp(normal(0.01));
            m_rpm = std::clamp(
                m_rpm, 1100.0,
                m_spec.crs == CrKind::FixedOffset && m_spec.offset == 5 ? 11000.0 : 20000.0);
        }
        m_angle = std::clamp(m_angle + normal(0.3), 2.0, 40.0);
        m_voltLow = std::clamp(m_voltLow + normal(0.5), 110.0, 145.0);

        SensorFrame frame;
        frame.PeriodCount = clampCount(43000000.0 / m_rpm, 1713, 41666);
        frame.DelayCount =
            clampCount(frame.PeriodCount * m_angle / 360 + normal(1), 0, frame.PeriodCount - 1);
        frame.LeftCount = clampCount(150 + normal(30), 0, 60000);
        frame.RightCount = clampCount(250 + normal(30), 0, 60000);
        frame.VoltLow = static_cast<std::uint8_t>(std::lround(m_voltLow));
        frame.VoltHigh = static_cast<std::uint8_t>(14 + (uniform(0, 1) < 0.1 ? 1 : 0));
        return frame;
    }

private:
    double uniform(double low, double high)
    {
        return std::uniform_real_distribution<double>(low, high)(m_random);
    }
    double normal(double sigma) { return std::normal_distribution<double>(0, sigma)(m_random); }

    const StreamSpec& m_spec;
    std::mt19937& m_random;
    double m_rpm = 4000;
    double m_angle = 10;
    double m_voltLow = 125;
};

}  // namespace streammaker

inline MadeStream makeStream(const StreamSpec& spec)
{
    std::mt19937 random(spec.seed);
    const auto below = [&random](int n) {
        return std::uniform_int_distribution<int>(0, n - 1)(random);
    };
    streammaker::Engine engine(spec, random);
    MadeStream made;
    std::vector<std::uint8_t>& out = made.bytes;
    const int skipAtStart = spec.midFrame ? 1 + below(FrameSize - 1) : 0;
    const int middle = spec.frames / 2;

    for (int i = 0; i < spec.frames; ++i) {
        std::array<std::uint8_t, FrameSize> bytes{};
        encodeFrame(engine.next(i), bytes);
        if (spec.crs == CrKind::FixedOffset)
            bytes[static_cast<std::size_t>(spec.offset)] = FrameTerminator;
        if (spec.crs == CrKind::Random) {
            for (std::size_t b = 0; b + 1 < FrameSize; ++b) {
                if (below(100) != 0)
                    continue;
                // The box never reports a spark after the next revolution's sensor pulse.
                const std::uint8_t was = bytes[b];
                bytes[b] = FrameTerminator;
                const SensorFrame frame = parseFrame(bytes);
                if (frame.DelayCount >= frame.PeriodCount)
                    bytes[b] = was;
            }
        }
        ++made.sent;

        const bool hit = spec.every > 0 && (i + 1) % spec.every == 0;
        if ((spec.damage == Damage::Garbage && hit) ||
            ((spec.damage == Damage::CrRun || spec.damage == Damage::NoCrRun) && i == middle)) {
            made.damages.push_back(out.size());
            if (spec.damage == Damage::Garbage) {
                for (int n = 1 + below(40); n > 0; --n)
                    out.push_back(below(4) == 0 ? FrameTerminator
                                                : static_cast<std::uint8_t>(below(256)));
            } else if (spec.damage == Damage::CrRun) {
                out.insert(out.end(), 300, FrameTerminator);
            } else {
                for (int n = 0; n < 64 * 1024; ++n)
                    out.push_back(static_cast<std::uint8_t>(14 + below(242)));
            }
        }

        std::vector<std::uint8_t> onLine(bytes.begin(), bytes.end());
        bool whole = true;
        if (hit && spec.damage == Damage::Drop) {
            onLine.erase(onLine.begin() + below(FrameSize));
            whole = false;
        } else if (hit && spec.damage == Damage::Insert) {
            onLine.insert(onLine.begin() + below(FrameSize), static_cast<std::uint8_t>(below(256)));
            whole = false;
        } else if (hit && spec.damage == Damage::Change) {
            const auto at = static_cast<std::size_t>(below(FrameSize));
            std::uint8_t value = static_cast<std::uint8_t>(below(256));
            if (value == onLine[at])
                value = static_cast<std::uint8_t>(value + 1);
            onLine[at] = value;
            // A changed data byte is data no framing can tell; a lost CR is not a frame.
            whole = at + 1 < FrameSize;
        }
        if (hit && spec.damage != Damage::None && spec.damage != Damage::Garbage &&
            spec.damage != Damage::CrRun && spec.damage != Damage::NoCrRun)
            made.damages.push_back(out.size());

        if (i == 0 && skipAtStart > 0) {
            // Opened mid-frame: the first frame is not whole.
            out.insert(out.end(), onLine.begin() + skipAtStart, onLine.end());
            continue;
        }
        if (whole) {
            ArrivedFrame frame;
            frame.offset = out.size();
            std::copy(onLine.begin(), onLine.end(), frame.bytes.begin());
            made.arrived.push_back(frame);
        }
        out.insert(out.end(), onLine.begin(), onLine.end());
    }
    return made;
}

// The plain rule: a chunk of exactly 11 bytes between two CRs (the start counts as one) is a
// frame. The start offsets of the chunks it accepts.
inline std::vector<std::uint64_t> plainRuleFrames(const std::vector<std::uint8_t>& bytes)
{
    std::vector<std::uint64_t> starts;
    std::uint64_t chunkStart = 0;
    for (std::uint64_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != FrameTerminator)
            continue;
        if (i + 1 - chunkStart == FrameSize)
            starts.push_back(chunkStart);
        chunkStart = i + 1;
    }
    return starts;
}
