// torvidane-sim: a sensor box on a pseudo-terminal, streaming frames at 9600-baud line rate.
#include "core/StatusText.h"
#include "core/Version.h"
#include "tools/common/LinePacer.h"
#include "tools/common/PseudoTerminal.h"
#include "tools/sim/FrameMaker.h"
#include "tools/sim/SimOptions.h"

#include <signal.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace {

// Written by the signal handler and polled by the loops in run, so a stop takes effect at the next
// check, between frames or between single bytes, and run returns normally with its destructors
// run.
std::atomic<bool> stopRequested{false};

void onStopSignal(int)
{
    // Storing a flag is all that happens here, because a signal can arrive in the middle of printf
    // or an allocation, and calling either again from the handler could deadlock or corrupt its
    // state.
    stopRequested.store(true);
}

void installSignalHandlers()
{
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a sleep or write is cut short and the loop ends
    // SIGINT and SIGTERM share one handler, so Ctrl-C and a plain kill end the run the same way,
    // with exit code 0 and no summary.
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // With SIGPIPE ignored, writing to a standard output or error pipe whose reader has gone fails
    // with an error instead of killing the process.
    signal(SIGPIPE, SIG_IGN);
}

// Sleeps for at most the given time: a signal ends it early, and the callers then look at
// stopRequested again. The whole span goes into the nanoseconds field, which must stay below one
// second, so milliseconds has to be under 1000.
void nap(long milliseconds)
{
    const timespec span{0, milliseconds * 1000000L};
    nanosleep(&span, nullptr);
}

double smoothStep(double from, double to, double x)
{
    const double t = std::clamp((x - from) / (to - from), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

// A small engine on the bench: the throttle opens and closes smoothly over one cycle; the
// ignition's advance builds up to about 10000 rpm and is taken back a little at the top.
OperatingPoint sweepPoint(const SimOptions& options, double seconds)
{
    OperatingPoint point = options.point;
    // One full turn of the cosine per cycle. With the default 20 s, second 0 gives 1000 rpm,
    // second 5 gives 10500, second 10 gives 20000, and second 20 is back at 1000 without a jump.
    const double phase = 2 * std::numbers::pi * seconds / options.sweepSeconds;
    point.rpm = 1000 + 19000 * (1 - std::cos(phase)) / 2;
    const double pos = point.sensorPos;
    // The factor runs from 0.15 up to 0.85 and ends at 0.75, so the advance stays between 0 and
    // the sensor angle and the delay is not negative. For a sensor at 12 degrees that is 1.8
    // degrees at 1000 rpm, 10.2 from 10000 to 15000 and 9.0 at 20000.
    point.advance = pos * (0.15 + 0.7 * smoothStep(1000, 10000, point.rpm) -
                           0.1 * smoothStep(15000, 20000, point.rpm));
    point.voltLow = static_cast<std::uint8_t>(std::lround(120 + 18 * (point.rpm - 1000) / 19000));
    point.voltHigh = 14;
    return point;
}

// Produces the byte chunks the box sends: one frame each, faults and garbage included.
class FrameSource {
public:
    explicit FrameSource(const SimOptions& options) : m_options(options), m_random(options.seed) {}

    // False when the stream has ended (--count reached, replay done).
    bool next(std::vector<std::uint8_t>& chunk, double streamSeconds)
    {
        // The caller reuses one buffer for the whole run, so the previous frame has to be cleared
        // out before anything is appended.
        chunk.clear();
        if (m_options.profile == Profile::Replay)
            return nextReplay(chunk);
        if (m_options.count != 0 && m_sent == m_options.count)
            return false;
        const std::uint64_t number = ++m_sent;  // 1-based, so "every Nth" hits N, 2N, ...
        // A fault that was not asked for has n = 0, and testing that first also keeps the modulo
        // from dividing by zero. With n = 3, frames 3, 6 and 9 are hit.
        const auto every = [number](std::uint64_t n) { return n != 0 && number % n == 0; };

        const OperatingPoint point = m_options.profile == Profile::Sweep
                                         ? sweepPoint(m_options, streamSeconds)
                                         : m_options.point;
        const auto made = makeFrame(point);
        if (!made) {
            // The fixed point was checked before the start; the sweep stays inside the range.
            std::fprintf(stderr, "torvidane-sim: no frame gives %g rpm at %g degrees\n", point.rpm,
                         point.advance);
            return false;
        }
        SensorFrame frame = made->frame;
        // Counted from the frame as makeFrame built it, before the faults below alter it, so an
        // injected 13 does not add to this number.
        if (made->carriesCr)
            ++m_carryingCr;
        // Replaces just the low byte of the delay: 1111 (0x0457) becomes 1037 (0x040D). The high
        // byte, and so the rough size of the delay, is kept.
        if (every(m_options.faultCr))
            frame.DelayCount = static_cast<std::uint16_t>((frame.DelayCount & 0xFF00) | 13);
        if (every(m_options.faultZeroPeriod))
            frame.PeriodCount = 0;
        if (every(m_options.faultOverrange))
            frame.DelayCount = CountLimit + 1;
        if (every(m_options.faultCr))
            ++m_faulty.cr;
        if (every(m_options.faultZeroPeriod))
            ++m_faulty.zeroPeriod;
        if (every(m_options.faultOverrange))
            ++m_faulty.overrange;
        // Garbage goes into the chunk ahead of the frame, so the code below must not assume that
        // the frame starts at the chunk's first byte.
        if (every(m_options.faultGarbage)) {
            ++m_faulty.garbage;
            const int length = std::uniform_int_distribution<int>(1, 8)(m_random);
            std::uniform_int_distribution<int> byte(0, 254);
            for (int i = 0; i < length; ++i) {
                const int value = byte(m_random);
                // Draws from 0 to 254 are spread over the 255 byte values other than 13 by
                // shifting the upper part: 12 stays 12, 13 becomes 14 and 254 becomes 255.
                chunk.push_back(static_cast<std::uint8_t>(value >= 13 ? value + 1 : value));
            }
        }
        std::array<std::uint8_t, FrameSize> bytes{};
        encodeFrame(frame, bytes);
        // Points at the frame's first byte even when garbage precedes it. It holds only until the
        // chunk is next modified, which is why the drop below uses it at once.
        const auto at = chunk.insert(chunk.end(), bytes.begin(), bytes.end());
        if (every(m_options.faultDrop)) {
            ++m_faulty.drop;
            // An offset of 0 to FrameSize - 1 from the frame's start can hit any of its bytes, the
            // closing CR included, but no garbage.
            chunk.erase(at + std::uniform_int_distribution<long>(0, FrameSize - 1)(m_random));
        } else if (every(m_options.faultInsert)) {
            // Reached only when no byte was dropped, so the frame is still whole and its start can
            // be counted back from the chunk's end. When both faults fall on the same frame, the
            // drop is the one applied.
            ++m_faulty.insert;
            // Inside the frame: after its first byte at the earliest, before its CR at the latest.
            const long where = std::uniform_int_distribution<long>(1, FrameSize - 1)(m_random);
            const int value = std::uniform_int_distribution<int>(0, 254)(m_random);
            chunk.insert(chunk.end() - long(FrameSize) + where,
                         static_cast<std::uint8_t>(value >= 13 ? value + 1 : value));
        }
        return true;
    }

    // How many frames each fault changed.
    struct Faulty {
        // A frame hit by several faults is counted under each of them, so the sum can exceed the
        // number of frames sent.
        std::uint64_t cr = 0, drop = 0, insert = 0, zeroPeriod = 0, overrange = 0, garbage = 0;
    };
    const Faulty& faulty() const { return m_faulty; }

    std::uint64_t sent() const { return m_sent; }
    // Frames whose own counts needed a byte 13, injected faults aside.
    std::uint64_t carryingCr() const { return m_carryingCr; }

    bool loadReplay(std::string& error)
    {
        // Binary mode and stream buffer iterators keep every byte as it is, whitespace and 13
        // included. The whole file is held in memory, which lets --loop start over without reading
        // it again.
        std::ifstream in(m_options.replayFile, std::ios::binary);
        if (!in) {
            error = "cannot read " + m_options.replayFile;
            return false;
        }
        m_replay.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return true;
    }

private:
    bool nextReplay(std::vector<std::uint8_t>& chunk)
    {
        if (m_replayAt == m_replay.size()) {
            // An empty file ends the stream even with --loop, which would otherwise hand out empty
            // chunks forever.
            if (!m_options.loop || m_replay.empty())
                return false;
            m_replayAt = 0;
        }
        // The last chunk may be short: a file of 25 bytes goes out as 11, 11 and 3. The cut is by
        // length alone and does not look for frame boundaries.
        const std::size_t n = std::min<std::size_t>(FrameSize, m_replay.size() - m_replayAt);
        chunk.assign(m_replay.begin() + long(m_replayAt), m_replay.begin() + long(m_replayAt + n));
        m_replayAt += n;
        return true;
    }

    // A reference, not a copy, so the options must outlive the source. In run they belong to the
    // caller.
    const SimOptions& m_options;
    // Numbers are drawn only when a fault needs them, so the same seed with the same fault options
    // repeats the same sequence; adding a random fault shifts the draws after it.
    std::mt19937 m_random;
    std::uint64_t m_sent = 0;
    std::uint64_t m_carryingCr = 0;
    Faulty m_faulty;
    std::vector<std::uint8_t> m_replay;
    std::size_t m_replayAt = 0;
};

int run(const SimOptions& options)
{
    FrameSource source(options);
    std::string error;
    if (options.profile == Profile::Replay && !source.loadReplay(error)) {
        std::fprintf(stderr, "torvidane-sim: %s\n", error.c_str());
        return 1;
    }
    if (options.profile == Profile::Fixed) {
        // A trial build of the fixed point, so that an impossible one ends with exit code 1 before
        // a device path is printed.
        const auto made = makeFrame(options.point);
        if (!made) {
            std::fprintf(stderr,
                         "torvidane-sim: no frame gives %g rpm at %g degrees with the "
                         "sensor at %u degrees\n",
                         options.point.rpm, options.point.advance, options.point.sensorPos);
            return 1;
        }
        std::fprintf(stderr, "torvidane-sim: period %u, delay %u: %s\n", made->frame.PeriodCount,
                     made->frame.DelayCount, StatusLine(made->measured).c_str());
        if (made->carriesCr)
            std::fprintf(stderr,
                         "torvidane-sim: these counts carry a byte 13 in every frame, as "
                         "from the real box\n");
    }

    // Opened before the device appears, so a run that measures loses no frame's time.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> trace(nullptr, &std::fclose);
    if (!options.traceFile.empty()) {
        trace.reset(std::fopen(options.traceFile.c_str(), "w"));
        if (!trace) {
            std::fprintf(stderr, "torvidane-sim: cannot write %s\n", options.traceFile.c_str());
            return 1;
        }
    }

    PseudoTerminal pty;
    std::printf("%s\n", pty.slavePath().c_str());
    // Standard output into a pipe is block-buffered, so without the flush a program waiting for
    // the path, as torvidane-soak does, would not get it.
    std::fflush(stdout);

    // One frame slot on the line: 11 bytes, or longer when a lower rate is asked for.
    const double lineBytesPerSecond = double(SensorBaud) / BitsPerByte;
    std::size_t slotBytes = FrameSize;
    // A rate stretches the slot with idle line time: 20 frames a second gives 960 / 20 = 48 bytes
    // for each 11-byte frame. A rate above about 87 comes out below 11 and is raised to the
    // frame's size, as the line cannot go faster.
    if (options.rate > 0)
        slotBytes = std::max<std::size_t>(
            FrameSize, static_cast<std::size_t>(std::llround(lineBytesPerSecond / options.rate)));

    LinePacer pacer;
    std::size_t cursor = 0;  // bytes of line time since the pacer's start
    bool listening = false;
    // Advances by line time rather than by the clock and is not reset when the listener leaves, so
    // a sweep goes on from the same speed at the next opening.
    double streamSeconds = 0;
    std::vector<std::uint8_t> chunk;
    bool ended = false;
    while (!stopRequested.load()) {
        // Polled every 10 ms while nobody listens. No frame is taken from the source meanwhile, so
        // --count covers just what is written for a listener.
        if (!pty.hasListener()) {
            listening = false;
            nap(10);
            continue;
        }
        if (!listening) {
            // Someone opened the device: the line starts now.
            listening = true;
            // The cursor counts from the pacer's start, so the two are reset together; resetting
            // one alone would shift the due time of every later byte.
            pacer.restart();
            cursor = 0;
        }
        if (!source.next(chunk, streamSeconds)) {
            ended = true;
            break;
        }
        if (options.pace == Pace::Byte) {
            // The stop flag is looked at before each byte, so in this mode a signal can end the
            // output in the middle of a frame.
            for (std::size_t i = 0; i < chunk.size() && !stopRequested.load(); ++i) {
                pacer.waitForByte(cursor + i);
                pty.writeSome(std::span(chunk).subspan(i, 1));
            }
        } else {
            pacer.waitForByte(cursor);
            pty.writeSome(chunk);
        }
        if (trace) {
            const auto now = std::chrono::steady_clock::now().time_since_epoch();
            std::fprintf(trace.get(), "%lld\n",
                         static_cast<long long>(
                             std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
        }
        // Garbage takes line time too.
        const std::size_t used = std::max(slotBytes, chunk.size());
        // The cursor moves by a full slot even when a byte was dropped, which leaves the line idle
        // for that byte. Eight garbage bytes plus a frame make 19, and a back-to-back slot grows
        // to that.
        cursor += used;
        streamSeconds += double(used) / lineBytesPerSecond;
    }
    // Only a stream that came to its end reports; a run stopped by a signal prints neither the
    // summary nor "done".
    if (ended) {
        if (options.profile != Profile::Replay) {
            const auto n = [](std::uint64_t value) {
                return static_cast<unsigned long long>(value);
            };
            const auto& faulty = source.faulty();
            // torvidane-soak picks the two counts out of "sent N frames, M with a byte 13", so
            // that wording has to change in both places.
            std::fprintf(stderr,
                         "torvidane-sim: sent %llu frames, %llu with a byte 13 of their own; "
                         "faults: %llu cr, %llu drop, %llu insert, %llu zero-period, "
                         "%llu overrange, %llu garbage\n",
                         n(source.sent()), n(source.carryingCr()), n(faulty.cr), n(faulty.drop),
                         n(faulty.insert), n(faulty.zeroPeriod), n(faulty.overrange),
                         n(faulty.garbage));
        }
        // Programs wait for this exact line, torvidane-soak among them, and it is flushed before
        // the wait below so that they can close the device and let this one exit.
        std::printf("done\n");
        std::fflush(stdout);
        // The last bytes must reach the reader: a closed master takes queued bytes with it.
        while (!stopRequested.load() && pty.hasListener())
            nap(20);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string error;
    const auto options = parseSimOptions(argc, argv, error);
    if (!options) {
        std::fprintf(stderr, "torvidane-sim: %s\nTry 'torvidane-sim --help'.\n", error.c_str());
        // Exit code 2 marks a mistake on the command line; 1 is kept for runs that could not be
        // carried out.
        return 2;
    }
    if (options->help) {
        std::fputs(SimUsage, stdout);
        return 0;
    }
    if (options->version) {
        std::printf("torvidane-sim %s\n", ProgramVersion);
        return 0;
    }
    // In place before run prints the device path, so a program that stops the simulator as soon as
    // it has the path gets the orderly ending.
    installSignalHandlers();
    try {
        return run(*options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "torvidane-sim: %s\n", e.what());
        return 1;
    }
}
