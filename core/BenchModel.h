// What the bench view shows, worked out without any drawing: the figures of the newest frame at
// a pace a person can read, the link lamp from the link counters and the watchdog, and the last
// seconds of speed and advance for the trail and the time strip.
#pragma once

#include "core/AdvanceTable.h"
#include "core/FrameFigures.h"
#include "core/LinkCounters.h"
#include "core/Watchdog.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

// The figures as the view writes them; dashes where nothing is known.
struct FigureTexts {
    std::string rpm;       // "4300"
    std::string advance;   // "5°", "-6°"
    std::string delay;     // "281 µs"
    std::string voltLow;   // "L 12.5 V"
    std::string voltHigh;  // "H 14 V"
    std::string polarity;  // "POSITIVE", "NEGATIVE", or empty
};
FigureTexts figureTexts(const std::optional<FrameFigures>& figures);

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
    std::string rate;    // "86 frames/s" (over the last second), or a capture's "3421 frames"
};

constexpr double TroubleSeconds = 5.0;
constexpr double RateSeconds = 1.0;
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

    // Offers the figures the window shows at seconds: the newest live frame's (kept while the
    // watchdog has fired), a capture's last frame's, or nothing. The figures shown change only
    // when they differ and FigureIntervalSeconds have passed since they last changed; returns
    // whether they changed. While frames arrive, each offer also adds a point to the history.
    bool offerFigures(const std::optional<FrameFigures>& offered, double seconds);

    const std::optional<FrameFigures>& figures() const { return m_figures; }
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

    // The history becomes points (oldest first), those older than HistorySeconds left out:
    // what was measured before the view was shown.
    void seedHistory(const std::deque<HistoryPoint>& points);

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
    std::optional<FrameFigures> m_figures;
    double m_figuresSince = -1e9;
    std::uint64_t m_historyFrames = 0;  // framesDecoded at the last history point
    std::deque<HistoryPoint> m_history;
    double m_now = 0;
};

// The live frames' speed and advance over the last HistorySeconds, kept whether the bench view
// is shown or not, so that it opens on what was measured already.
class FigureHistory {
public:
    // A frame handed over at seconds (a steady clock's, never going back).
    void add(double seconds, const FrameFigures& figures);
    // The points of the last HistorySeconds before now, oldest first.
    std::deque<HistoryPoint> points(double now) const;
    void clear() { m_points.clear(); }

private:
    std::deque<HistoryPoint> m_points;
};
