// What the bench view shows, worked out without any drawing: the live figures from the newest
// status line at a pace a person can read, the link lamp from the link counters and the
// watchdog, and the last seconds of speed and advance for the trail and the time strip.
#pragma once

#include "core/AdvanceTable.h"
#include "core/LinkCounters.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The figures of one status line.
struct LiveFigures {
    std::string polarity;  // "POSITIVE", "NEGATIVE" or empty
    std::int32_t rpm = 0;
    std::int32_t delayUs = 0;
    std::int32_t advance = 0;
    std::string voltLow;  // volts as the status line writes them: "12.5"
    std::int32_t voltHigh = 0;

    bool operator==(const LiveFigures&) const = default;
};

// Reads a status line as the decoder writes it ("POSITIVE, RPM = 4300, 281uS, 5deg, L12.5v,
// H14v"); nothing for any other text ("NO CONNECTION", a capture's line).
std::optional<LiveFigures> parseStatusLine(std::string_view line);

// A table's last filed bin as figures (no polarity: the table keeps none); nothing when no
// frame was filed since the last clear.
std::optional<LiveFigures> lastBinFigures(const TableReading& reading);

// The figures as the view writes them; dashes where nothing is known.
struct FigureTexts {
    std::string rpm;       // "4300"
    std::string advance;   // "5°", "-6°"
    std::string delay;     // "281 µs"
    std::string voltLow;   // "L 12.5 V"
    std::string voltHigh;  // "H 14 V"
    std::string polarity;  // "POSITIVE", "NEGATIVE", or empty
};
FigureTexts figureTexts(const std::optional<LiveFigures>& figures);

enum class LampState {
    Live,      // frames arrive, nothing skipped or lost lately
    Troubled,  // frames arrive, but the last seconds had skipped bytes or lost steps
    Lost,      // the watchdog fired, or nothing has arrived since the port opened
    Capture,   // a capture is shown: no live link
};

// What the bench view is given on each of its refreshes.
struct LinkInput {
    double seconds = 0;  // a steady clock
    LinkCounters counters;
    std::int32_t missedTicks = 0;
    bool captureShown = false;
    std::string source;  // the port's device, or the capture's file name
};

struct LampView {
    LampState state = LampState::Lost;
    std::string word;    // "LINK OK", "LINK ERRORS", "NO CONNECTION", "CAPTURE"
    std::string source;  // the port or the capture, "no port" when none
    std::string rate;    // "86 frames/s", or a capture's "3421 frames"
};

constexpr int WatchdogTicks = 3;  // more missed ticks than this: "NO CONNECTION"
constexpr double TroubleSeconds = 5.0;
constexpr double RateSeconds = 5.0;
constexpr double HistorySeconds = 30.0;
constexpr double TrailSeconds = 3.0;
// The figures shown change at most this often: about ten times a second.
constexpr double FigureIntervalSeconds = 0.1;

struct HistoryPoint {
    double seconds = 0;
    std::int32_t rpm = 0;
    std::int32_t advance = 0;
};

class BenchModel {
public:
    // One look at the link. Counters that went back (a port opened again) start afresh.
    void sampleLink(const LinkInput& input);
    LampView lamp() const;
    double framesPerSecond() const;

    // Offers the newest status line at seconds, with the table's last bin to fall back on while
    // a capture is shown (its line carries no figures); any other line without figures ("NO
    // CONNECTION") leaves the last figures as they are. The figures shown change only when
    // they differ and FigureIntervalSeconds have passed since they last changed; returns
    // whether they changed. While frames arrive, each offer also adds a point to the history.
    bool offerStatus(std::string_view line, const std::optional<LiveFigures>& fallback,
                     double seconds);

    const std::optional<LiveFigures>& figures() const { return m_figures; }
    FigureTexts texts() const { return figureTexts(m_figures); }
    bool lost() const { return lamp().state == LampState::Lost; }

    // The bin where the engine is now and its advance: the marker on the curve. Nothing while
    // no figures are known or the speed lies outside the filed bins.
    struct Marker {
        int bin = 0;
        std::int32_t advance = 0;
    };
    std::optional<Marker> marker() const;

    // The points of the last HistorySeconds, oldest first; a pause in the frames of more than
    // GapSeconds separates two runs of the strip.
    const std::deque<HistoryPoint>& history() const { return m_history; }
    // The points of the last TrailSeconds before the newest sample.
    std::vector<HistoryPoint> trail() const;
    static constexpr double GapSeconds = 1.0;

    // Forgets the history and the figures: File > New, a capture opened.
    void clear();

private:
    struct Sample {
        double seconds = 0;
        LinkCounters counters;
    };
    void trim(double seconds);

    std::deque<Sample> m_samples;  // the last TroubleSeconds (or RateSeconds) and one before
    LinkInput m_link;
    std::optional<LiveFigures> m_figures;
    double m_figuresSince = -1e9;
    std::uint64_t m_historyFrames = 0;  // framesDecoded at the last history point
    std::deque<HistoryPoint> m_history;
    double m_now = 0;
};
