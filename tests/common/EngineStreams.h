// Seeded sensor byte streams of named kinds, written byte by byte from the frame's layout (not
// through the program's own encoder), with the frames as they arrived on the line as ground
// truth, and the judge that scores what a framer made of them. The engine behind them moves as
// an engine does (speed a bin at a time, the low voltage wandering 11.8 to 14.0 V, the high one
// among 12, 14 and 15 V, counts varying); each kind then puts 13s or damage where it says.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace enginestreams {

constexpr std::size_t Size = 11;
constexpr std::uint8_t Cr = 13;

enum class Kind {
    VoltHigh13,      // 13 V on every frame
    VoltLow13,       // 1.3 V on every frame
    Counts010D,      // both counts 0x010D: a 13 at offsets 0 and 2 of every frame
    Band12000,       // the engine in the 12000 to 12900 rpm band: the period's high byte 13
    RandomField,     // a 13 in a random field of 30 % of the frames
    VoltsJump,       // both voltages jump across their whole range from frame to frame
    SpeedSteps,      // the speed steps up or down by 20 % every frame
    FixedOffset,     // a 13 at `offset` (0 to 9) of every frame, the fields kept possible
    DamageDrop,      // one byte of every 20th frame is lost
    DamageInsert,    // one random byte is added inside every 20th frame
    DamageChange,    // one byte of every 20th frame is changed (its CR too, now and then);
                     // a frame the change puts beyond the hard limits did not arrive
    DamageGarbage,   // 1 to 40 random bytes, a quarter of them 13, before every 20th frame
    SteadyCounts,    // as FixedOffset, with both counts the same in every frame
    NoiseBursts,     // 1 to 300 bytes, half of them 13, before every 50th frame
    TextLines,       // 1 to 3 lines of the box's text (CR, CR LF or LF CR) before every 50th frame
    Impossible13,    // after every 20th frame one no engine makes: a 13 in the delay's high byte
    ImpossibleNo13,  // the same, with no 13: the spark after the next sensor pulse
    ImpossiblePeriod,  // the same, with a period out of range or a count above 60000
    NoiseRandom,       // no frames: random bytes alone
    NoiseRich13,       // no frames: half of the bytes 13, the rest random
    NoiseText,         // no frames: text lines alone, their ends mixed
};

struct Spec {
    Kind kind = Kind::VoltHigh13;
    int offset = 0;  // FixedOffset: where the 13 is
    int skip = 0;    // bytes of the first frame missed: opened that far into a frame
    int frames = 400;
    std::uint32_t seed = 1;
    // Damage kinds: the stream they damage (13 V or random 13s); false: a 13 only by chance.
    bool damageOnVolt13 = false;
    bool damageOnRandom = false;
    // Damage kinds: a 13 at this offset of every frame too (-1: none).
    int thirteenAt = -1;
};

struct Stream {
    std::vector<std::uint8_t> bytes;
    int sent = 0;
    // The frames as they arrived: where each starts and its bytes. A frame that lost or
    // gained a byte, or its CR, did not arrive; one with a changed data byte did, as changed.
    std::map<std::uint64_t, std::array<std::uint8_t, Size>> arrived;
};

class Engine {
public:
    explicit Engine(std::mt19937& random) : m_random(random)
    {
        m_bin = int(uniform(20, 100));
        m_voltLow = uniform(118, 140);
    }

    // One frame's fields: counts, delay and period, voltages.
    struct Fields {
        std::uint16_t left, right, delay, period;
        std::uint8_t voltLow, voltHigh;
    };

    Fields next(const Spec& spec)
    {
        double rpm;
        if (spec.kind == Kind::Band12000 || (spec.kind == Kind::FixedOffset && spec.offset == 7)) {
            m_band = std::clamp(m_band + int(below(3)) - 1, 120, 128);
            rpm = m_band * 100 + uniform(0, 99);
        } else if (spec.kind == Kind::SpeedSteps) {
            m_rpm = m_rpm * (below(2) ? 1.2 : 1 / 1.2);
            if (m_rpm > 24000 || m_rpm < 1100)
                m_rpm = uniform(2000, 20000);
            rpm = m_rpm;
        } else {
            m_bin = std::clamp(m_bin + int(below(3)) - 1, 11, 110);
            rpm = m_bin * 100 + uniform(0, 99);
        }
        m_voltLow = std::clamp(m_voltLow + uniform(-12, 12), 118.0, 140.0);
        Fields f{};
        f.period = std::uint16_t(std::clamp(std::lround(43000000.0 / rpm), 1713L, 41666L));
        const double angle = uniform(2, 40);  // degrees from the sensor pulse to the spark
        f.delay = std::uint16_t(std::min<long>(std::lround(f.period * angle / 360), f.period - 1));
        f.left = std::uint16_t(uniform(50, 900));
        f.right = std::uint16_t(uniform(50, 900));
        f.voltLow = std::uint8_t(std::lround(m_voltLow));
        const std::uint8_t highs[] = {12, 14, 15};
        f.voltHigh = highs[below(3)];
        if (spec.kind == Kind::VoltsJump) {
            f.voltLow = std::uint8_t(below(256));
            f.voltHigh = std::uint8_t(below(256));
        }
        return f;
    }

    double uniform(double low, double high)
    {
        return std::uniform_real_distribution<double>(low, high)(m_random);
    }
    std::uint32_t below(std::uint32_t n)
    {
        return std::uniform_int_distribution<std::uint32_t>(0, n - 1)(m_random);
    }

private:
    std::mt19937& m_random;
    int m_bin = 40;
    int m_band = 124;
    double m_rpm = 6000;
    double m_voltLow = 125;
};

inline void put16(std::array<std::uint8_t, Size>& b, std::size_t at, std::uint16_t v)
{
    b[at] = std::uint8_t(v & 0xff);
    b[at + 1] = std::uint8_t(v >> 8);
}

inline std::uint16_t get16(const std::array<std::uint8_t, Size>& b, std::size_t at)
{
    return std::uint16_t(b[at] | b[at + 1] << 8);
}

inline std::array<std::uint8_t, Size> bytesOf(const Engine::Fields& f)
{
    std::array<std::uint8_t, Size> b{};
    put16(b, 0, f.left);
    put16(b, 2, f.right);
    put16(b, 4, f.delay);
    put16(b, 6, f.period);
    b[8] = f.voltLow;
    b[9] = f.voltHigh;
    b[10] = Cr;
    return b;
}

// Whether a frame is one the box can send: the hard limits, written out here again so that the
// streams do not take the framer's word for them.
inline bool possible(const std::array<std::uint8_t, Size>& b)
{
    return get16(b, 0) <= 60000 && get16(b, 2) <= 60000 && get16(b, 6) <= 60000 &&
           get16(b, 6) >= 1713 && get16(b, 4) < get16(b, 6);
}

// Puts a 13 at `at` and keeps the frame one the box can send (delay below the period, the
// period within the filed range); false when that cannot be done for these counts.
inline bool putThirteen(std::array<std::uint8_t, Size>& b, std::size_t at, Engine& engine)
{
    b[at] = Cr;
    if (at == 5) {  // delay 3328 to 3583: the period must be longer
        if (get16(b, 6) <= 3583)
            return false;
        b[4] = std::uint8_t(engine.below(256));
    }
    return get16(b, 4) < get16(b, 6) && get16(b, 6) >= 1713 && get16(b, 6) <= 41666;
}

// Lines a box prints between its frames: one of ten characters and one of nine (with an LF
// before or after its CR they read as 11 bytes between two CRs), the rest of other lengths.
inline void putTextLines(std::vector<std::uint8_t>& out, Engine& engine, int lines)
{
    static const char* const texts[] = {"READY",    "IGN METER v1.2", "CAL 12 DEG", "SENSOR OK",
                                        "TEMP 24C", "BAT LOW",        "MODE 2",     "ERR 04 RETRY"};
    const std::uint32_t ending = engine.below(3);  // CR, CR LF, LF CR: one per burst
    for (int i = 0; i < lines; ++i) {
        for (const char* c = texts[engine.below(8)]; *c != 0; ++c)
            out.push_back(std::uint8_t(*c));
        if (ending == 2)
            out.push_back(10);
        out.push_back(Cr);
        if (ending == 1)
            out.push_back(10);
    }
}

// A frame no engine makes, of the impossible kind given, beside the frame b it follows.
inline std::array<std::uint8_t, Size> impossibleAfter(std::array<std::uint8_t, Size> b, Kind kind,
                                                      Engine& engine)
{
    for (;;) {
        auto f = b;
        if (kind == Kind::Impossible13) {
            // Delay 3328 to 3583 against a period below it: the spark after the next pulse.
            put16(f, 6, std::uint16_t(1713 + engine.below(3328 - 1713)));
            f[4] = std::uint8_t(engine.below(256));
            f[5] = Cr;
        } else if (kind == Kind::ImpossibleNo13) {
            const std::uint16_t period = get16(f, 6);
            put16(f, 4, std::uint16_t(period + engine.below(60001 - period)));
        } else {
            switch (engine.below(3)) {
                case 0:
                    put16(f, 6, std::uint16_t(1 + engine.below(1712)));
                    break;
                case 1:
                    put16(f, 6, std::uint16_t(60001 + engine.below(65536 - 60001)));
                    break;
                default:
                    put16(f, 2 * engine.below(2), std::uint16_t(60001 + engine.below(5535)));
            }
            if (get16(f, 4) >= get16(f, 6))
                put16(f, 4, std::uint16_t(get16(f, 6) / 2));
        }
        // Only the 13s asked for: the kinds without one have none of their own.
        const bool extra = std::count(f.begin(), f.end() - 1, Cr) >
                           std::count(b.begin(), b.end() - 1, Cr) + (kind == Kind::Impossible13);
        if (!extra)
            return f;
    }
}

// Noise alone, `bytes` long: random, half 13s, or text lines.
inline std::vector<std::uint8_t> noiseOnly(Kind kind, std::size_t bytes, Engine& engine)
{
    std::vector<std::uint8_t> out;
    while (out.size() < bytes) {
        if (kind == Kind::NoiseText)
            putTextLines(out, engine, 1);
        else if (kind == Kind::NoiseRich13 && engine.below(2) == 0)
            out.push_back(Cr);
        else
            out.push_back(std::uint8_t(engine.below(256)));
    }
    out.resize(bytes);
    return out;
}

inline Stream make(const Spec& spec)
{
    std::mt19937 random(spec.seed);
    Engine engine(random);
    Stream out;
    if (spec.kind >= Kind::NoiseRandom) {
        out.bytes = noiseOnly(spec.kind, std::size_t(spec.frames) * Size, engine);
        return out;
    }
    const bool damage = (spec.kind >= Kind::DamageDrop && spec.kind <= Kind::DamageGarbage) ||
                        (spec.kind >= Kind::NoiseBursts && spec.kind <= Kind::ImpossiblePeriod);
    const bool steady = spec.kind == Kind::SteadyCounts;
    std::array<std::uint8_t, 4> counts{};  // SteadyCounts: the first frame's, kept
    for (int i = 0; i < spec.frames; ++i) {
        std::array<std::uint8_t, Size> b{};
        for (;;) {
            Engine::Fields f = engine.next(spec);
            if (spec.kind == Kind::VoltHigh13 || (damage && spec.damageOnVolt13))
                f.voltHigh = Cr;
            if (spec.kind == Kind::VoltLow13)
                f.voltLow = Cr;
            if (spec.kind == Kind::Counts010D)
                f.left = f.right = 0x010D;
            b = bytesOf(f);
            if (steady && i > 0)
                std::copy(counts.begin(), counts.end(), b.begin());
            if ((spec.kind == Kind::FixedOffset || steady) &&
                !putThirteen(b, std::size_t(spec.offset), engine))
                continue;
            if (steady && i == 0)
                std::copy(b.begin(), b.begin() + 4, counts.begin());
            if (damage && spec.thirteenAt >= 0 &&
                !putThirteen(b, std::size_t(spec.thirteenAt), engine))
                continue;
            if ((spec.kind == Kind::RandomField || (damage && spec.damageOnRandom)) &&
                engine.below(10) < 3) {
                // A field, then its low or high byte.
                const std::size_t field = engine.below(6);
                std::size_t at = field < 4 ? 2 * field + engine.below(2) : 4 + field;
                auto tried = b;
                if (!putThirteen(tried, at, engine)) {
                    at = field < 4 ? 2 * field : at;  // the low byte is always possible
                    tried = b;
                    if (!putThirteen(tried, at, engine))
                        continue;
                }
                b = tried;
            }
            break;
        }
        ++out.sent;
        const bool hit = damage && (i + 1) % 20 == 0;
        std::vector<std::uint8_t> line(b.begin(), b.end());
        bool whole = true;
        int extra = -1;  // a byte added after the frame
        const bool every50th = (i + 1) % 50 == 0;
        if (spec.kind == Kind::NoiseBursts && every50th) {
            for (std::uint32_t n = 1 + engine.below(300); n > 0; --n)
                out.bytes.push_back(engine.below(2) == 0 ? Cr : std::uint8_t(engine.below(256)));
        } else if (spec.kind == Kind::TextLines && every50th) {
            putTextLines(out.bytes, engine, int(1 + engine.below(3)));
        }
        if (hit && spec.kind == Kind::DamageGarbage) {
            for (std::uint32_t n = 1 + engine.below(40); n > 0; --n)
                out.bytes.push_back(engine.below(4) == 0 ? Cr : std::uint8_t(engine.below(256)));
        } else if (hit && spec.kind == Kind::DamageDrop) {
            line.erase(line.begin() + engine.below(Size));
            whole = false;
        } else if (hit && spec.kind == Kind::DamageInsert) {
            line.insert(line.begin() + engine.below(Size), std::uint8_t(engine.below(256)));
            // Where the bytes read as the frame and one more before or after it (a byte added
            // in front, or a 13 just before the CR), the frame itself arrived whole.
            if (std::equal(b.begin(), b.end(), line.begin() + 1)) {
                out.bytes.push_back(line[0]);
                line.erase(line.begin());
            } else if (std::equal(b.begin(), b.end(), line.begin())) {
                extra = line.back();
                line.pop_back();
            } else {
                whole = false;
            }
        } else if (hit && spec.kind == Kind::DamageChange) {
            const std::size_t at = engine.below(Size);
            line[at] = std::uint8_t(line[at] + 1 + engine.below(255));
            // A lost CR is no frame; nor is one the change put beyond the hard limits.
            std::array<std::uint8_t, Size> changed{};
            std::copy(line.begin(), line.end(), changed.begin());
            whole = at + 1 < Size && possible(changed);
        }
        std::size_t from = 0;
        if (i == 0 && spec.skip > 0) {
            from = std::size_t(spec.skip);
            whole = false;
        }
        if (whole) {
            std::array<std::uint8_t, Size> arrived{};
            std::copy(line.begin(), line.end(), arrived.begin());
            out.arrived[out.bytes.size()] = arrived;
        }
        out.bytes.insert(out.bytes.end(), line.begin() + long(from), line.end());
        if (extra >= 0)
            out.bytes.push_back(std::uint8_t(extra));
        if (hit && spec.kind >= Kind::Impossible13 && spec.kind <= Kind::ImpossiblePeriod) {
            // Sent, never a frame: anything decoded from it is wrong.
            const auto f = impossibleAfter(b, spec.kind, engine);
            out.bytes.insert(out.bytes.end(), f.begin(), f.end());
        }
    }
    return out;
}

// What a framer made of a stream, against the frames as they arrived.
struct Score {
    std::size_t arrived = 0;
    std::size_t right = 0;        // handed over once, where and as it arrived
    std::size_t wrong = 0;        // anything else handed over
    std::size_t lost = 0;         // arrived, not handed over
    std::size_t lostAtStart = 0;  // of those, the ones before the first frame handed over
    std::size_t lostLater = 0;    // the others, but for the ones still held at the end
};

// `decoded`: the start of every frame handed over, in order; `held`: bytes still held.
inline Score judge(const Stream& s, const std::vector<std::uint64_t>& decoded, std::size_t held)
{
    Score score;
    score.arrived = s.arrived.size();
    std::set<std::uint64_t> seen;
    for (const std::uint64_t at : decoded) {
        const auto frame = s.arrived.find(at);
        const bool same =
            frame != s.arrived.end() &&
            std::equal(frame->second.begin(), frame->second.end(), s.bytes.begin() + long(at));
        if (same && seen.insert(at).second)
            ++score.right;
        else
            ++score.wrong;
    }
    score.lost = score.arrived - score.right;
    const std::uint64_t firstTaken = decoded.empty() ? s.bytes.size() : decoded.front();
    const std::uint64_t heldFrom = s.bytes.size() - held;
    for (const auto& [at, bytes] : s.arrived) {
        if (seen.count(at))
            continue;
        if (at < firstTaken)
            ++score.lostAtStart;
        else if (at + Size <= heldFrom)
            ++score.lostLater;
    }
    return score;
}

// The plain rule: a chunk of exactly 11 bytes between two CRs (the start counts as one).
inline std::vector<std::uint64_t> plainRule(const std::vector<std::uint8_t>& bytes)
{
    std::vector<std::uint64_t> starts;
    std::uint64_t chunk = 0;
    for (std::uint64_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != Cr)
            continue;
        if (i + 1 - chunk == Size)
            starts.push_back(chunk);
        chunk = i + 1;
    }
    return starts;
}

// The kinds measured, by name.
struct Named {
    std::string name;
    Spec spec;
};

inline std::vector<Named> cleanKinds()
{
    std::vector<Named> kinds = {
        {"13 V on every frame", {Kind::VoltHigh13}},
        {"1.3 V low voltage on every frame", {Kind::VoltLow13}},
        {"both counts 0x010D on every frame", {Kind::Counts010D}},
        {"the 12000-12900 rpm band", {Kind::Band12000}},
        {"13 V, opened mid-frame", {Kind::VoltHigh13, 0, 5}},
        {"a 13 in a random field of 30 % of frames", {Kind::RandomField, 0, 0, 600}},
        {"both voltages jumping across their range", {Kind::VoltsJump}},
        {"speed stepping +-20 % per frame", {Kind::SpeedSteps}},
    };
    for (int offset = 0; offset < 10; ++offset)
        kinds.push_back({"a 13 at offset " + std::to_string(offset), {Kind::FixedOffset, offset}});
    for (int skip = 0; skip < int(Size); ++skip)
        kinds.push_back({"13 V, opened " + std::to_string(skip) + " bytes into a frame",
                         {Kind::VoltHigh13, 0, skip}});
    for (int offset = 0; offset < 3; ++offset)
        kinds.push_back({"a 13 at offset " + std::to_string(offset) + ", counts steady",
                         {Kind::SteadyCounts, offset}});
    return kinds;
}

// Clean kinds that the CRs and hard limits may never read one way only: with the left count
// steady and the right count's high byte 13, the frames read from that 13 on fit as well
// whenever the steady low byte makes their period longer than their delay.
inline std::vector<Named> heldKinds()
{
    return {{"a 13 at offset 3, counts steady", {Kind::SteadyCounts, 3}},
            {"a 13 at offset 3, counts steady, opened mid-frame", {Kind::SteadyCounts, 3, 6}}};
}

inline std::vector<Named> damagedKinds()
{
    std::vector<Named> kinds;
    const std::pair<Kind, const char*> damages[] = {{Kind::DamageDrop, "byte dropped"},
                                                    {Kind::DamageInsert, "byte inserted"},
                                                    {Kind::DamageChange, "byte changed"},
                                                    {Kind::DamageGarbage, "garbage"}};
    for (const auto& [kind, what] : damages) {
        Spec spec{kind};
        kinds.push_back({std::string(what) + ", 13 only by chance", spec});
        spec.damageOnVolt13 = true;
        kinds.push_back({std::string(what) + ", 13 V", spec});
        spec.damageOnVolt13 = false;
        spec.damageOnRandom = true;
        kinds.push_back({std::string(what) + ", random 13s", spec});
    }
    for (Named& n : kinds)
        n.spec.frames = 2000;
    return kinds;
}

// Noise, text and frames no engine makes between the frames, each on the stream kinds beside
// which it matters: 13s only by chance, 13 V, random 13s and, for the impossible frames, a 13
// at offset 0 or 9 of every frame.
inline std::vector<Named> noiseKinds()
{
    std::vector<Named> kinds;
    const std::pair<Kind, const char*> noises[] = {
        {Kind::NoiseBursts, "13-rich noise bursts"},
        {Kind::TextLines, "text lines"},
        {Kind::Impossible13, "impossible frames, 13 in the delay"},
        {Kind::ImpossibleNo13, "impossible frames, no 13"},
        {Kind::ImpossiblePeriod, "impossible period or count"}};
    for (const auto& [kind, what] : noises) {
        const bool impossible = kind >= Kind::Impossible13;
        Spec spec{kind};
        spec.frames = impossible ? 600 : 1500;
        kinds.push_back({std::string(what) + ", 13 only by chance", spec});
        spec.damageOnVolt13 = true;
        kinds.push_back({std::string(what) + ", 13 V", spec});
        spec.damageOnVolt13 = false;
        spec.damageOnRandom = true;
        kinds.push_back({std::string(what) + ", random 13s", spec});
        spec.damageOnRandom = false;
        if (!impossible)
            continue;
        for (const int at : {0, 9}) {
            spec.thirteenAt = at;
            kinds.push_back({std::string(what) + ", a 13 at offset " + std::to_string(at), spec});
        }
    }
    return kinds;
}

// Streams of noise alone (110 000 bytes each): every frame found in them is a false lock's.
inline std::vector<Named> noiseAloneKinds()
{
    return {{"random bytes alone", {Kind::NoiseRandom, 0, 0, 10000}},
            {"13-rich noise alone", {Kind::NoiseRich13, 0, 0, 10000}},
            {"text lines alone", {Kind::NoiseText, 0, 0, 10000}}};
}

}  // namespace enginestreams
