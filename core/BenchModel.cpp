/*
 * Turns status lines and link counters into what a bench view displays. sampleLink stores the
 * newest counters and a short run of samples, from which lamp and framesPerSecond work out the
 * link's state and rate. offerStatus parses a line, adds a history point when new frames have come
 * and replaces the figures at a limited pace; marker and trail read the result. offerStatus judges
 * by the counters of the last sampleLink, so sample first, then offer.
 */
#include "core/BenchModel.h"

#include "core/CellText.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace {

// Moves past prefix at the front of text; false when text does not start with it.
bool skip(std::string_view& text, std::string_view prefix)
{
    if (text.substr(0, prefix.size()) != prefix)
        return false;
    text.remove_prefix(prefix.size());
    return true;
}

bool readInt(std::string_view& text, std::int32_t& value)
{
    // Takes a leading minus but no plus sign or blank; a number too large for 32 bits fails, and
    // text then stays where it was.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end == text.data())
        return false;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    return true;
}

// The shortest decimal text of volts: digits with at most one "." between them.
bool readVolts(std::string_view& text, std::string& volts)
{
    std::size_t n = 0;
    bool point = false;
    while (n < text.size() && ((text[n] >= '0' && text[n] <= '9') || (text[n] == '.' && !point))) {
        point = point || text[n] == '.';
        ++n;
    }
    // Turns away an empty run, ".5" and "12."; "12.5" passes.
    if (n == 0 || text[0] == '.' || text[n - 1] == '.')
        return false;
    volts.assign(text.substr(0, n));
    text.remove_prefix(n);
    return true;
}

std::string rateText(double framesPerSecond)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.0f frames/s", framesPerSecond);
    return buffer;
}

}  // namespace

std::optional<LiveFigures> parseStatusLine(std::string_view line)
{
    LiveFigures f;
    if (skip(line, "POSITIVE, "))
        f.polarity = "POSITIVE";
    else if (skip(line, "NEGATIVE, "))
        f.polarity = "NEGATIVE";
    // Each step consumes its part of the line, so the order is the line's format. The closing
    // empty check refuses a line with anything after the last "v".
    if (!skip(line, "RPM = ") || !readInt(line, f.rpm) || !skip(line, ", ") ||
        !readInt(line, f.delayUs) || !skip(line, "uS, ") || !readInt(line, f.advance) ||
        !skip(line, "deg, L") || !readVolts(line, f.voltLow) || !skip(line, "v, H") ||
        !readInt(line, f.voltHigh) || !skip(line, "v") || !line.empty())
        return std::nullopt;
    return f;
}

std::optional<LiveFigures> lastBinFigures(const TableReading& reading)
{
    if (reading.lastBin < 0 || reading.lastBin >= TableBins)
        return std::nullopt;
    const BinCells& cells = reading.cells[reading.lastBin];
    // Emptiness is judged by the delay cell alone, so a bin filed with a delay of 65535 gives no
    // figures.
    if (!cells.filled())
        return std::nullopt;
    LiveFigures f;
    // The table keeps only the bin, so the speed comes back in whole hundreds: bin 43 gives 4300.
    f.rpm = reading.lastBin * 100;
    f.delayUs = cells.delay;
    f.advance = cells.advance;
    f.voltLow = tenthsText(cells.voltLow);
    f.voltHigh = cells.voltHigh;
    return f;
}

FigureTexts figureTexts(const std::optional<LiveFigures>& figures)
{
    if (!figures)
        return {"----", "--\xc2\xb0", "--- \xc2\xb5s", "L --.- V", "H -- V", ""};
    const LiveFigures& f = *figures;
    return {decimalText(f.rpm),
            decimalText(f.advance) + "\xc2\xb0",
            decimalText(f.delayUs) + " \xc2\xb5s",
            "L " + f.voltLow + " V",
            "H " + decimalText(f.voltHigh) + " V",
            f.polarity};
}

void BenchModel::sampleLink(const LinkInput& input)
{
    const bool wentBack = !m_samples.empty() &&
                          (input.counters.framesDecoded < m_samples.back().counters.framesDecoded ||
                           input.counters.bytesReceived < m_samples.back().counters.bytesReceived);
    // Differences between samples only mean something within one run of one source, so a change of
    // source or mode starts a new run. The history and figures stay until clear().
    if (wentBack || input.captureShown != m_link.captureShown || input.source != m_link.source) {
        m_samples.clear();
        m_historyFrames = input.counters.framesDecoded;
    }
    m_link = input;
    m_now = input.seconds;
    m_samples.push_back({input.seconds, input.counters});
    trim(input.seconds);
}

void BenchModel::trim(double seconds)
{
    // One sample at or before the window's start stays, so the window is covered whole.
    const double window = std::max(TroubleSeconds, RateSeconds);
    // With samples at 0, 1, 2 and 3 s and a time of 7.5 s, the window starts at 2.5 s: 0 and 1 go,
    // 2 stays as the one before it. Two samples are kept even after a long pause, so a rate can
    // still be formed.
    while (m_samples.size() > 2 && m_samples[1].seconds <= seconds - window)
        m_samples.pop_front();
    while (!m_history.empty() && m_history.front().seconds < seconds - HistorySeconds)
        m_history.pop_front();
}

double BenchModel::framesPerSecond() const
{
    if (m_samples.size() < 2)
        return 0;
    const double span = m_samples.back().seconds - m_samples.front().seconds;
    const auto frames =
        m_samples.back().counters.framesDecoded - m_samples.front().counters.framesDecoded;
    // 430 frames over 5 seconds give 86; two samples of the same time give 0 instead of a division
    // by zero.
    return span > 0 ? double(frames) / span : 0;
}

LampView BenchModel::lamp() const
{
    LampView view;
    view.source = m_link.source.empty() ? "no port" : m_link.source;
    const LinkCounters& now = m_link.counters;
    if (m_link.captureShown) {
        view.state = LampState::Capture;
        view.word = "CAPTURE";
        view.rate = decimalText(static_cast<std::int64_t>(now.framesDecoded)) + " frames";
        return view;
    }
    view.rate = rateText(framesPerSecond());
    // Tested before the error counters, so a silent link shows as lost even if bytes were skipped
    // just before. Bytes without one decoded frame count as lost too.
    if (m_link.missedTicks > WatchdogTicks || now.framesDecoded == 0) {
        view.state = LampState::Lost;
        view.word = "NO CONNECTION";
        return view;
    }
    // The comparison is with the oldest sample kept, so one skipped byte holds the lamp at
    // troubled until the samples from before it have left the window.
    const LinkCounters& then = m_samples.empty() ? now : m_samples.front().counters;
    const bool troubled = now.bytesSkipped > then.bytesSkipped || now.stepsLost > then.stepsLost ||
                          now.bytesDropped > then.bytesDropped;
    view.state = troubled ? LampState::Troubled : LampState::Live;
    view.word = troubled ? "LINK ERRORS" : "LINK OK";
    return view;
}

bool BenchModel::offerStatus(std::string_view line, const std::optional<LiveFigures>& fallback,
                             double seconds)
{
    std::optional<LiveFigures> offered = parseStatusLine(line);
    // "NO CONNECTION" and the like leave the last figures up; a capture's line carries none.
    if (!offered && !m_link.captureShown)
        offered = m_figures;
    else if (!offered)
        offered = fallback;
    // A point needs a frame decoded since the last point, so repeated offers of an old line add
    // nothing and a pause in the frames leaves a gap in the history.
    const bool live = !m_link.captureShown && offered &&
                      m_link.counters.framesDecoded > m_historyFrames &&
                      m_link.missedTicks <= WatchdogTicks;
    if (live) {
        m_history.push_back({seconds, offered->rpm, offered->advance});
        m_historyFrames = m_link.counters.framesDecoded;
    }
    m_now = std::max(m_now, seconds);
    // Runs even when no point was added, so old points also expire while the link is silent.
    trim(m_now);
    // A hair's tolerance, so looks taken exactly an interval apart are not turned away.
    if (offered == m_figures || seconds - m_figuresSince < FigureIntervalSeconds - 1e-6)
        return false;
    m_figures = std::move(offered);
    // Moves only when the figures change, so after a steady spell a new value shows at once.
    m_figuresSince = seconds;
    return true;
}

std::optional<BenchModel::Marker> BenchModel::marker() const
{
    if (!m_figures)
        return std::nullopt;
    // The division drops the remainder: 4370 rpm falls in bin 43, and 999 rpm in bin 9, which has
    // no marker.
    const int bin = m_figures->rpm / 100;
    if (bin < FirstFiledBin || bin > LastFiledBin)
        return std::nullopt;
    return Marker{bin, m_figures->advance};
}

std::vector<HistoryPoint> BenchModel::trail() const
{
    std::vector<HistoryPoint> points;
    for (const HistoryPoint& point : m_history) {
        if (point.seconds >= m_now - TrailSeconds)
            points.push_back(point);
    }
    return points;
}

void BenchModel::clear()
{
    m_history.clear();
    m_figures.reset();
    // Far enough in the past that the next offer passes the interval test at once.
    m_figuresSince = -1e9;
    // Frames counted before the clear must not put a point into the emptied history.
    m_historyFrames = m_link.counters.framesDecoded;
}
