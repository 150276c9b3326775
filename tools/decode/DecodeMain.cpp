// torvidane-decode: runs a capture (a recorded sensor byte stream) through the live reader's
// framer and the decoder, as the window opens one (CaptureReplay), and prints the status lines,
// or the text table or the statistics CSV once the stream has ended; the frames as CSV, and the
// statistics against a reference (an export or another capture).
#include "core/AdvanceTable.h"
#include "core/CaptureReplay.h"
#include "core/FramesCsv.h"
#include "core/LinkCounters.h"
#include "core/Measurement.h"
#include "core/ProcessState.h"
#include "core/SensorFrame.h"
#include "core/StatsReport.h"
#include "core/StatusText.h"
#include "core/TextTable.h"
#include "core/UserError.h"
#include "core/Version.h"
#include "storage/ArrivalFile.h"
#include "storage/ReferenceSource.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace {

constexpr const char* ToolName = "torvidane-decode";
constexpr std::size_t ReadBlock = 1 << 16;
// Status lines are written in blocks of about this size, not one call per line.
constexpr std::size_t OutputBlock = 1 << 16;

constexpr const char* UsageText =
    "Usage: torvidane-decode [--sensor-pos N] [--table | --stats-csv] [--stats] [FILE]\n"
    "       torvidane-decode [--sensor-pos N] --stats-csv --reference REF [FILE]\n"
    "       torvidane-decode [--sensor-pos N] --frames-csv OUT [...] [FILE]\n"
    "Decodes a recorded sensor byte stream (FILE, or standard input when FILE is absent or \"-\")\n"
    "with the framer and decoder of the live reader.\n"
    "\n"
    "  --sensor-pos N  sensor position in whole degrees, 0 to 255 (default 12)\n"
    "  --table         print no status lines; after the stream, print the table in the\n"
    "                  text export's format (CR LF line ends)\n"
    "  --stats-csv     print no status lines; after the stream, print the per-bin statistics\n"
    "                  as CSV, as File > Export statistics... writes them\n"
    "  --reference REF with --stats-csv: the Reference and Difference columns against REF, a\n"
    "                  text or XML export, or a capture (*.bin) decoded at the same sensor\n"
    "                  position and compared by its mean advance per bin\n"
    "  --frames-csv OUT  write one CSV row per decoded frame to OUT: Time s (from the\n"
    "                  run's start, as the .idx beside a run's capture has it, else at the\n"
    "                  line's pace: 11 bytes = 11.46 ms), RPM, Delay us,\n"
    "                  Advance deg, Volt L V, Volt H V, Polarity\n"
    "  --stats         after the stream, print the link counters on standard error: bytes\n"
    "                  received, frames decoded, bytes skipped while out of step, steps lost\n"
    "                  and found, bytes dropped by the framer's bound, bytes still held at\n"
    "                  the end (an unfinished frame)\n"
    "  --help          print this help and exit\n"
    "  --version       print the version and exit\n"
    "\n"
    "Frames are found by their length as well as by their CR, so a frame whose data holds a\n"
    "byte 13 is decoded too. Without --table or --stats-csv, one status line is printed for\n"
    "every accepted frame.\n"
    "Exit status: 0 on success, 2 on a bad option, an unreadable input or a failed write.\n";

struct Options {
    std::uint8_t sensorPos = DefaultSensorPos;
    bool table = false;
    bool statsCsv = false;
    bool stats = false;
    bool help = false;
    bool version = false;
    std::optional<std::string> file;  // standard input when absent or "-"
    std::optional<std::string> reference;
    std::optional<std::string> framesCsv;
};

// What went wrong, worded for the one error line.
struct Failure {
    std::string message;
};

int fail(const std::string& message)
{
    std::fprintf(stderr, "%s: %s\n", ToolName, message.c_str());
    return 2;
}

// Plain decimal digits only: no sign, no spaces, no trailing text.
std::optional<std::uint8_t> parseSensorPos(std::string_view text)
{
    if (text.empty() || text.front() < '0' || text.front() > '9')
        return std::nullopt;
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value > 255)
        return std::nullopt;
    return static_cast<std::uint8_t>(value);
}

std::variant<Options, Failure> parseArguments(int argc, char** argv)
{
    Options options;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && arg == "--help") {
            options.help = true;
        } else if (!optionsEnded && arg == "--version") {
            options.version = true;
        } else if (!optionsEnded && arg == "--table") {
            options.table = true;
        } else if (!optionsEnded && arg == "--stats-csv") {
            options.statsCsv = true;
        } else if (!optionsEnded && arg == "--stats") {
            options.stats = true;
        } else if (!optionsEnded && (arg == "--sensor-pos" || arg.starts_with("--sensor-pos="))) {
            std::string_view value;
            if (arg == "--sensor-pos") {
                if (i + 1 >= argc)
                    return Failure{"missing value for --sensor-pos"};
                value = argv[++i];
            } else {
                value = arg.substr(std::strlen("--sensor-pos="));
            }
            const auto pos = parseSensorPos(value);
            if (!pos)
                return Failure{"invalid --sensor-pos value '" + std::string(value) +
                               "' (expected 0 to 255)"};
            options.sensorPos = *pos;
        } else if (!optionsEnded && (arg == "--reference" || arg == "--frames-csv")) {
            if (i + 1 >= argc)
                return Failure{"missing value for " + std::string(arg)};
            (arg == "--reference" ? options.reference : options.framesCsv) = std::string(argv[++i]);
        } else if (!optionsEnded && arg.size() > 1 && arg.front() == '-') {
            return Failure{"unknown option '" + std::string(arg) + "'"};
        } else if (options.file) {
            return Failure{"unexpected argument '" + std::string(arg) + "' (only one FILE)"};
        } else {
            options.file = std::string(arg);
        }
    }
    if (options.table && options.statsCsv)
        return Failure{"--table and --stats-csv exclude each other"};
    if (options.reference && !options.statsCsv)
        return Failure{"--reference needs --stats-csv"};
    return options;
}

// Standard output in large blocks; remembers the first failure, since a full disk or a closed
// pipe must not end in a success status.
class Output {
public:
    void write(std::string_view bytes)
    {
        if (m_errno != 0 || bytes.empty())
            return;
        if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size())
            m_errno = errno ? errno : EIO;
    }
    // Returns the errno of the first failure, 0 when everything reached the file.
    int finish()
    {
        if (std::fflush(stdout) != 0 && m_errno == 0)
            m_errno = errno ? errno : EIO;
        return m_errno;
    }
    bool failed() const { return m_errno != 0; }

private:
    int m_errno = 0;
};

void printStats(const LinkCounters& counters, std::size_t held)
{
    const auto line = [](const char* name, std::uint64_t value) {
        std::fprintf(stderr, "%s: %s %llu\n", ToolName, name,
                     static_cast<unsigned long long>(value));
    };
    line("bytes received", counters.bytesReceived);
    line("frames decoded", counters.framesDecoded);
    line("bytes skipped", counters.bytesSkipped);
    line("steps lost", counters.stepsLost);
    line("steps found", counters.stepsFound);
    line("bytes dropped", counters.bytesDropped);
    line("bytes held at the end", held);
}

// The reference named on the command line, read before the stream so that a bad one costs no
// decoding. Throws UserError naming the file and what is wrong.
std::optional<ReferenceCurve> commandLineReference(const Options& options)
{
    if (!options.reference)
        return std::nullopt;
    const auto loaded = loadReference(
        QFile::decodeName(QByteArray::fromStdString(*options.reference)), options.sensorPos);
    return loaded ? std::optional<ReferenceCurve>(loaded->curve) : std::nullopt;
}

int run(const Options& options)
{
    std::optional<ReferenceCurve> reference;
    try {
        reference = commandLineReference(options);
    } catch (const UserError& error) {
        return fail(error.what());
    }
    std::FILE* framesFile = nullptr;
    if (options.framesCsv) {
        framesFile = std::fopen(options.framesCsv->c_str(), "wb");
        if (!framesFile)
            return fail("cannot write '" + *options.framesCsv + "': " + std::strerror(errno));
    }

    const bool fromStdin = !options.file || *options.file == "-";
    const std::string inputName = fromStdin ? std::string("standard input") : *options.file;
    std::FILE* input = stdin;
    if (!fromStdin) {
        input = std::fopen(options.file->c_str(), "rb");
        if (!input) {
            const int openErrno = errno;
            // Windows refuses to open a folder at all, where other systems open it and fail
            // the read: a folder is reported alike on both.
            std::error_code ignored;
            if (std::filesystem::is_directory(*options.file, ignored))
                return fail("cannot read '" + inputName + "': " + std::strerror(EISDIR));
            return fail("cannot open '" + inputName + "': " + std::strerror(openErrno));
        }
    }

    AdvanceTable table;
    CaptureReplay replay(table, options.sensorPos);
    Output output;
    const bool printLines = !options.table && !options.statsCsv;
    // Status lines are written straight into one buffer, which goes out a block at a time.
    std::vector<char> lines(OutputBlock + StatusText::Capacity + 1);
    char* linesEnd = lines.data();
    // The frames' rows, timed by the arrival index beside a run's capture, else at the line's
    // pace by the frames and skipped bytes before each.
    std::string frames = options.framesCsv ? framesCsvHeader() : std::string();
    const ArrivalIndex arrivals =
        framesFile && !fromStdin
            ? readArrivalIndex(QFile::decodeName(QByteArray::fromStdString(*options.file)))
            : ArrivalIndex();
    std::uint64_t framesBefore = 0;
    int framesErrno = 0;
    const auto onMeasured = [&](const Measurement& m) {
        if (framesFile) {
            appendFramesCsvRow(frames,
                               frameSeconds(arrivals, replay.lastCrOffset(), framesBefore++,
                                            replay.counters().bytesSkipped),
                               m);
            if (frames.size() >= OutputBlock) {
                if (std::fwrite(frames.data(), 1, frames.size(), framesFile) != frames.size())
                    framesErrno = framesErrno ? framesErrno : (errno ? errno : EIO);
                frames.clear();
            }
        }
        if (!printLines)
            return;
        linesEnd = writeStatusLine(m, linesEnd);
        *linesEnd++ = '\n';
        if (static_cast<std::size_t>(linesEnd - lines.data()) >= OutputBlock) {
            output.write(std::string_view(lines.data(), linesEnd));
            linesEnd = lines.data();
        }
    };

    std::vector<std::uint8_t> block(ReadBlock);
    int readErrno = 0;
    while (!output.failed()) {
        const std::size_t n = std::fread(block.data(), 1, block.size(), input);
        replay.feed(std::span<const std::uint8_t>(block.data(), n), onMeasured);
        if (n < block.size()) {
            if (std::ferror(input))
                readErrno = errno ? errno : EIO;
            break;
        }
    }
    if (!fromStdin)
        std::fclose(input);

    // Lines decoded before a read failure are still printed; a table would be incomplete.
    output.write(std::string_view(lines.data(), linesEnd));
    if (options.table && readErrno == 0)
        output.write(formatTextTable(tableRows(table)));
    if (options.statsCsv && readErrno == 0)
        output.write(formatStatsCsv(table.readAll(), reference ? &*reference : nullptr));
    if (framesFile) {
        if (std::fwrite(frames.data(), 1, frames.size(), framesFile) != frames.size() ||
            std::fclose(framesFile) != 0)
            framesErrno = framesErrno ? framesErrno : (errno ? errno : EIO);
        if (framesErrno != 0)
            return fail("cannot write '" + *options.framesCsv + "': " + std::strerror(framesErrno));
    }
    if (options.stats)
        printStats(replay.counters(), replay.held());
    if (const int writeErrno = output.finish(); writeErrno != 0)
        return fail(std::string("cannot write output: ") + std::strerror(writeErrno));
    if (readErrno != 0)
        return fail("cannot read '" + inputName + "': " + std::strerror(readErrno));
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
#ifdef _WIN32
    // Bytes in and out as they are: a recording is read as bytes (a CR LF or a Ctrl-Z in it
    // is data), and the output and the messages get no CR before each LF, as on every other
    // system (a console starts a new line at the LF alone).
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
    const auto parsed = parseArguments(argc, argv);
    if (const auto* failure = std::get_if<Failure>(&parsed))
        return fail(failure->message);
    const Options& options = std::get<Options>(parsed);
    if (options.help) {
        std::fputs(UsageText, stdout);
        return std::fflush(stdout) == 0 ? 0 : 2;
    }
    if (options.version) {
        std::printf("%s %s\n", ToolName, ProgramVersion);
        return std::fflush(stdout) == 0 ? 0 : 2;
    }
    return run(options);
}
