// The simulator's command line.
#pragma once

#include "tools/sim/FrameMaker.h"

#include <cstdint>
#include <optional>
#include <string>

enum class Profile { Sweep, Fixed, Replay };
enum class Pace { Frame, Byte };

struct SimOptions {
    Profile profile = Profile::Sweep;
    OperatingPoint point;      // the fixed point; sensorPos and polarity serve every profile
    double sweepSeconds = 20;  // one idle -> 20000 rpm -> idle cycle
    std::string replayFile;
    bool loop = false;        // replay: start over at the end
    std::uint64_t count = 0;  // frames to send, 0 for no end
    double rate = 0;          // frames a second, 0 for back to back at line rate
    Pace pace = Pace::Frame;
    std::uint64_t faultCr = 0;      // every Nth frame: delay low byte 13
    std::uint64_t faultDrop = 0;    // every Nth frame: one byte left out
    std::uint64_t faultInsert = 0;  // every Nth frame: one random byte added
    std::uint64_t faultZeroPeriod = 0;
    std::uint64_t faultOverrange = 0;
    std::uint64_t faultGarbage = 0;
    std::uint32_t seed = 1;  // of the garbage, the dropped bytes' places and the added bytes
    std::string traceFile;   // when set: the steady-clock time of every frame's last byte written
    bool help = false;
    bool version = false;
};

// Parses argv; on a mistake, error says what was wrong and the result is empty.
std::optional<SimOptions> parseSimOptions(int argc, char** argv, std::string& error);

extern const char* const SimUsage;
