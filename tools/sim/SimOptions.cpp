// Command-line parsing and help for torvidane-sim.
#include "tools/sim/SimOptions.h"

#include <charconv>
#include <cstdlib>
#include <string_view>

// Printed as it stands with fputs, so a percent sign needs no escaping; the raw string ends at the
// first closing parenthesis followed by a quote, which the text must not contain. The defaults and
// ranges named here repeat the initializers in SimOptions and OperatingPoint and the checks in
// parseSimOptions, and have to be changed along with them.
const char* const SimUsage = R"(Usage: torvidane-sim [options]

Stands in for the Torvidane sensor box: opens a pseudo-terminal, prints its device path on the
first line of standard output, and streams 11-byte sensor frames into it paced as a 9600-baud
8N1 line (11 bytes take about 11.5 ms). Open the printed path as the serial port.

The stream waits while no program has the device open, so a program that opens it gets whole
frames from the first byte on. Ends on SIGINT or SIGTERM.

Profiles:
  --profile sweep       (default) the engine revs from idle (1000 rpm) to 20000 rpm and back,
                        again and again; the advance rises with speed and stays between 0 and
                        the sensor angle; low voltage 12.0 to 13.8 V, high voltage 14 V
  --profile fixed       one operating point, given by --rpm and --advance
  --rpm R               speed of the fixed point (implies --profile fixed; 600 to 60000)
  --advance A           advance of the fixed point in degrees (default 5; at most the sensor
                        angle, a negative value means the spark comes after it)
  --volt-low T          fixed point's low voltage in tenths of a volt, 0 to 255 (default 125)
  --volt-high V         fixed point's high voltage in volts, 0 to 255 (default 14)
  --sweep-seconds S     length of one sweep cycle (default 20)
  --replay FILE         streams the raw bytes of a capture file at line rate, 11 at a time
  --loop                with --replay: starts over at the end

Common:
  --sensor-pos N        the sensor angle the counts are computed against, 0 to 100 (default
                        12); set the same sensor position in Torvidane
  --polarity P          positive (default), negative or none: which of the left and right
                        counts is the larger
  --count K             sends K frames (faulty ones included), then prints "done" on a line
                        of its own and exits once no program has the device open
  --rate F              frames a second (default: back to back, about 87 a second)
  --pace frame|byte     writes each frame at once (default), or each byte at its own time on
                        the line

Faults, each every Nth frame (N >= 1):
  --fault-cr N          a data byte 13 (the delay's low byte set to 13): the frame still
                        arrives whole and is decoded, with that delay
  --fault-drop N        one byte of the frame (any of its 11) is left out: that frame is lost,
                        and the next one too when the byte left out was the CR
  --fault-insert N      one random byte (never 13) is added inside the frame: that frame is
                        lost
  --fault-zero-period N period count 0: the frame is ignored
  --fault-overrange N   a delay count of 60001, above the range: the frame is ignored
  --fault-garbage N     1 to 8 random bytes (never a CR) before the frame: that frame is lost
  --seed S              seed of the garbage, of the dropped bytes' places and of the added
                        bytes (default 1)

Measuring:
  --trace FILE          writes one line per frame sent to FILE: the time its last byte (the
                        CR) was written, in nanoseconds of the system's monotonic clock

Counts and voltages are what the engine gives, byte 13 or not: periods 3328 to 3583 (about
12000 to 12900 rpm) always carry one, and 13 V or 1.3 V is a 13 in every frame. Torvidane finds
such frames by their length. A bounded run says on standard error what it sent: how many
frames, how many of them with a byte 13 of their own, and how many each fault changed. With
--replay, --count and the faults do not apply; "done" is printed when the file has been sent.

  --help                shows this text
  --version             shows the version
)";

namespace {

// Accepts the text only if all of it is one number that fits T. An empty text, a leading plus or
// space, and a value too large for T are refused, and so is a minus sign when T is unsigned. The
// decimal point is a dot whatever the locale.
template <typename T>
bool parseNumber(std::string_view text, T& value)
{
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    // from_chars stops quietly at the first character it cannot use, so "12x" reads as 12 with the
    // end pointer on the x; comparing that pointer with the text's end is what refuses it.
    return result.ec == std::errc() && result.ptr == end;
}

}  // namespace

// Goes through the arguments once, from left to right: options without a value are handled first,
// and the rest take the next argument as theirs. Rules that involve several options wait until the
// loop is over, so the order on the command line does not matter to them. When an option is
// repeated, the last one counts.
std::optional<SimOptions> parseSimOptions(int argc, char** argv, std::string& error)
{
    SimOptions options;
    // Sweep is also the default, so the profile alone cannot tell whether the user asked for it;
    // this flag can.
    bool profileGiven = false;
    bool rpmGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view name = argv[i];
        if (name == "--help" || name == "-h") {
            options.help = true;
            // Returns at once, so later arguments are not looked at and the checks after the loop
            // do not apply. A mistake further left is still reported first.
            return options;
        }
        if (name == "--version") {
            options.version = true;
            return options;
        }
        if (name == "--loop") {
            options.loop = true;
            // Must skip the code below, which would take the next argument as a value for --loop.
            continue;
        }
        // The last argument has nothing after it to serve as a value. "--rpm" there gives "missing
        // value for --rpm", and a bare word such as "foo" gives "unknown option foo".
        if (i + 1 >= argc) {
            error = std::string(name.starts_with("--") ? "missing value for " : "unknown option ") +
                    std::string(name);
            return std::nullopt;
        }
        // Taken whatever it looks like, so "--advance -5" works although the value starts with a
        // dash. Moving i on keeps the loop from reading the value as an option.
        const std::string_view value = argv[++i];
        // Fills in the error and returns nullopt, so a branch can refuse its value in one
        // statement. For 500 rpm the text is "bad value for --rpm (600 to 60000): 500".
        const auto bad = [&](const char* what) {
            error = "bad value for " + std::string(name) + " (" + what + "): " + std::string(value);
            return std::nullopt;
        };
        // Zero is refused because in these fields it means "no end" or "fault off", the state of
        // an option that was not given.
        const auto positive = [&](std::uint64_t& field) {
            return parseNumber(value, field) && field >= 1;
        };
        if (name == "--profile") {
            // Replay is not offered as a value here, since it needs a file; --replay selects it.
            profileGiven = true;
            if (value == "sweep")
                options.profile = Profile::Sweep;
            else if (value == "fixed")
                options.profile = Profile::Fixed;
            else
                return bad("sweep or fixed");
        } else if (name == "--rpm") {
            rpmGiven = true;
            if (!parseNumber(value, options.point.rpm) || options.point.rpm < 600 ||
                options.point.rpm > 60000)
                return bad("600 to 60000");
        } else if (name == "--advance") {
            if (!parseNumber(value, options.point.advance))
                return bad("degrees");
        } else if (name == "--volt-low" || name == "--volt-high") {
            // Read into a wider type so that the range is checked before narrowing: 256 is refused
            // instead of wrapping to 0.
            unsigned volts = 0;
            if (!parseNumber(value, volts) || volts > 255)
                return bad("0 to 255");
            (name == "--volt-low" ? options.point.voltLow : options.point.voltHigh) =
                static_cast<std::uint8_t>(volts);
        } else if (name == "--sweep-seconds") {
            // from_chars also reads "nan", for which every comparison is false; the negated form
            // refuses it, where a plain "less than 1" would let it through. The value is later a
            // divisor in sweepPoint.
            if (!parseNumber(value, options.sweepSeconds) || !(options.sweepSeconds >= 1))
                return bad("at least 1");
        } else if (name == "--replay") {
            // Sets the same field as --profile, so whichever of the two comes last wins. The file
            // itself is opened only in run.
            options.profile = Profile::Replay;
            options.replayFile = value;
        } else if (name == "--sensor-pos") {
            unsigned pos = 0;
            if (!parseNumber(value, pos) || pos > 100)
                return bad("0 to 100");
            options.point.sensorPos = static_cast<std::uint8_t>(pos);
        } else if (name == "--polarity") {
            if (value == "positive")
                options.point.polarity = Polarity::Positive;
            else if (value == "negative")
                options.point.polarity = Polarity::Negative;
            else if (value == "none")
                options.point.polarity = Polarity::None;
            else
                return bad("positive, negative or none");
        } else if (name == "--count") {
            if (!positive(options.count))
                return bad("at least 1");
        } else if (name == "--rate") {
            // The negated test refuses "nan" as well as 0 and below. A rate faster than the line
            // is accepted here and limited to back-to-back frames in run.
            if (!parseNumber(value, options.rate) || !(options.rate > 0))
                return bad("frames a second, above 0");
        } else if (name == "--pace") {
            if (value == "frame")
                options.pace = Pace::Frame;
            else if (value == "byte")
                options.pace = Pace::Byte;
            else
                return bad("frame or byte");
        } else if (name == "--fault-cr") {
            // N = 1 hits every frame. The fault options are independent and can be combined;
            // FrameSource::next settles what happens when several fall on one frame.
            if (!positive(options.faultCr))
                return bad("at least 1");
        } else if (name == "--fault-drop") {
            if (!positive(options.faultDrop))
                return bad("at least 1");
        } else if (name == "--fault-insert") {
            if (!positive(options.faultInsert))
                return bad("at least 1");
        } else if (name == "--fault-zero-period") {
            if (!positive(options.faultZeroPeriod))
                return bad("at least 1");
        } else if (name == "--fault-overrange") {
            if (!positive(options.faultOverrange))
                return bad("at least 1");
        } else if (name == "--fault-garbage") {
            if (!positive(options.faultGarbage))
                return bad("at least 1");
        } else if (name == "--trace") {
            options.traceFile = value;
        } else if (name == "--seed") {
            // Unlike the counts, 0 is a valid seed. The upper limit is that of the 32-bit field,
            // 4294967295.
            if (!parseNumber(value, options.seed))
                return bad("a whole number");
        } else {
            // An unknown name is noticed only after the argument behind it was taken as its value,
            // but the message names the option alone.
            error = "unknown option " + std::string(name);
            return std::nullopt;
        }
    }
    // Only a sweep asked for by name conflicts with --rpm. "--rpm 5000" alone also has the sweep
    // profile at this point, but by default, and is turned into a fixed point below.
    if (rpmGiven && profileGiven && options.profile == Profile::Sweep) {
        error = "--rpm goes with --profile fixed, not sweep";
        return std::nullopt;
    }
    // With a replay the speed is accepted and has no effect, as the bytes come from the file.
    if (rpmGiven && options.profile != Profile::Replay)
        options.profile = Profile::Fixed;
    // Comes after --rpm has had its chance to select the fixed profile, so what is left here is
    // "--profile fixed" without a speed. It is refused rather than run at the 4300 rpm that
    // OperatingPoint starts with.
    if (options.profile == Profile::Fixed && !rpmGiven) {
        error = "--profile fixed needs --rpm";
        return std::nullopt;
    }
    return options;
}
