/*
 * Keeps the recent link samples, the figures on show and the speed history, and derives the lamp,
 * rate, marker and trail from them on request. Each refresh should call sampleLink before
 * offerFigures, because the latter judges by the stored link state whether a new frame has come.
 * Both trim the two queues by time, so memory stays bounded while the clock advances.
 * FigureHistory gathers the same kind of points on its own, in a form seedHistory accepts.
 */
#include "core/BenchModel.h"

#include "core/CellText.h"

#include <cmath>
#include <cstdio>

namespace {

std::string polarityText(Polarity polarity)
{
    switch (polarity) {
        case Polarity::Positive:
            return "POSITIVE";
        case Polarity::Negative:
            return "NEGATIVE";
        case Polarity::None:
            break;
    }
    return {};
}

std::string rateText(double framesPerSecond)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.0f frames/s", framesPerSecond);
    return buffer;
}

}  // namespace

FigureTexts figureTexts(const std::optional<FrameFigures>& figures)
{
    if (!figures)
        return {"----", "--\xc2\xb0", "--- \xc2\xb5s", "L --.- V", "H -- V", ""};
    const FrameFigures& f = *figures;
    return {decimalText(f.rpm),
            decimalText(f.advance) + "\xc2\xb0",
            decimalText(f.delayUs) + " \xc2\xb5s",
            "L " + tenthsText(f.voltLow) + " V",
            "H " + decimalText(f.voltHigh) + " V",
            polarityText(f.polarity)};
}

void BenchModel::sampleLink(const LinkInput& input)
{
    const bool wentBack = !m_samples.empty() &&
                          (input.counters.framesDecoded < m_samples.back().counters.framesDecoded ||
                           input.counters.bytesReceived < m_samples.back().counters.bytesReceived);
    // Differences are taken between samples, so samples of another source or of restarted counters
    // must not stay beside the new ones. Moving m_historyFrames to the present count keeps frames
    // decoded before the switch from adding a point.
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
    // Looks at the second sample, not the first: at 7.0 s the window starts at 2.0 s, and the
    // front goes only if its successor is also at or before 2.0. Two samples stay even after a
    // long pause.
    while (m_samples.size() > 2 && m_samples[1].seconds <= seconds - window)
        m_samples.pop_front();
    while (!m_history.empty() && m_history.front().seconds < seconds - HistorySeconds)
        m_history.pop_front();
}

double BenchModel::framesPerSecond() const
{
    if (m_samples.size() < 2)
        return 0;
    // From the newest sample at or before the last RateSeconds began (the oldest when none is).
    const Sample& last = m_samples.back();
    std::size_t from = 0;
    // Stops short of the newest sample, so there are always two different ones to compare. With
    // samples every 0.5 s from 0 to 2.0, from ends on the one at 1.0. The 1e-9 absorbs rounding in
    // the times.
    while (from + 1 < m_samples.size() - 1 &&
           m_samples[from + 1].seconds <= last.seconds - RateSeconds + 1e-9)
        ++from;
    const Sample& first = m_samples[from];
    const double span = last.seconds - first.seconds;
    const auto frames = last.counters.framesDecoded - first.counters.framesDecoded;
    return span > 0 ? double(frames) / span : 0;
}

LampView BenchModel::lamp() const
{
    LampView view;
    view.source = m_link.source.empty() ? "no port" : m_link.source;
    const LinkCounters& now = m_link.counters;
    // Comes before the watchdog test, so a capture never shows as a lost connection.
    if (m_link.captureShown) {
        view.state = LampState::Capture;
        view.word = "CAPTURE";
        view.rate = decimalText(static_cast<std::int64_t>(now.framesDecoded)) + " frames";
        return view;
    }
    if (watchdogFired(m_link.missedTicks) || now.framesDecoded == 0) {
        // Whatever came before the watchdog fired, nothing arrives now.
        view.rate = rateText(0);
        view.state = LampState::Lost;
        view.word = "NO CONNECTION";
        return view;
    }
    // One look tells no rate yet; the next, a tenth of a second later, does.
    view.rate = m_samples.size() < 2 ? std::string("-- frames/s") : rateText(framesPerSecond());
    // Compares with the oldest sample kept, so one skipped byte keeps the lamp troubled until that
    // sample already counts it, about TroubleSeconds later.
    const LinkCounters& then = m_samples.empty() ? now : m_samples.front().counters;
    const bool troubled = now.bytesSkipped > then.bytesSkipped || now.stepsLost > then.stepsLost ||
                          now.bytesDropped > then.bytesDropped;
    view.state = troubled ? LampState::Troubled : LampState::Live;
    view.word = troubled ? "LINK ERRORS" : "LINK OK";
    return view;
}

bool BenchModel::offerFigures(const std::optional<FrameFigures>& offered, double seconds)
{
    // The frame count must have risen since the last point, so offering the same frame again adds
    // nothing. Several frames between two offers give one point, with the figures offered.
    const bool live = !m_link.captureShown && offered &&
                      m_link.counters.framesDecoded > m_historyFrames &&
                      !watchdogFired(m_link.missedTicks);
    if (live) {
        m_history.push_back({seconds, offered->rpm, offered->advance});
        m_historyFrames = m_link.counters.framesDecoded;
    }
    m_now = std::max(m_now, seconds);
    // The history above is updated even when the shown figures are held back. A change to no
    // figures waits out the interval too.
    trim(m_now);
    // A hair's tolerance, so looks taken exactly an interval apart are not turned away.
    if (offered == m_figures || seconds - m_figuresSince < FigureIntervalSeconds - 1e-6)
        return false;
    m_figures = offered;
    m_figuresSince = seconds;
    return true;
}

std::optional<BenchModel::Marker> BenchModel::marker() const
{
    if (!m_figures)
        return std::nullopt;
    // Whole hundreds, rounded down: 4399 rpm gives bin 43, 999 gives 9 and no marker, 25099 still
    // gives 250.
    const int bin = m_figures->rpm / 100;
    if (bin < FirstFiledBin || bin > LastFiledBin)
        return std::nullopt;
    return Marker{bin, m_figures->advance};
}

std::vector<HistoryPoint> BenchModel::trail() const
{
    std::vector<HistoryPoint> points;
    for (const HistoryPoint& point : m_history) {
        // Measured back from m_now, which moves on with each look, so the trail runs out when
        // frames stop.
        if (point.seconds >= m_now - TrailSeconds)
            points.push_back(point);
    }
    return points;
}

void BenchModel::seedHistory(const std::deque<HistoryPoint>& points)
{
    m_history = points;
    if (!points.empty())
        m_now = std::max(m_now, points.back().seconds);
    // Frames counted so far are taken as covered by points, so the next offer does not add one of
    // them again.
    m_historyFrames = m_link.counters.framesDecoded;
    trim(m_now);
}

void BenchModel::clear()
{
    m_history.clear();
    m_figures.reset();
    // Far enough back that the next figures offered appear at once. The link and its samples stay,
    // so the lamp and the rate are unaffected.
    m_figuresSince = -1e9;
    m_historyFrames = m_link.counters.framesDecoded;
}

void FigureHistory::add(double seconds, const FrameFigures& figures)
{
    m_points.push_back({seconds, figures.rpm, figures.advance});
    // The point just added is never older than the limit, so the loop ends before the queue is
    // empty.
    while (m_points.front().seconds < seconds - HistorySeconds)
        m_points.pop_front();
}

std::deque<HistoryPoint> FigureHistory::points(double now) const
{
    std::deque<HistoryPoint> recent;
    for (const HistoryPoint& point : m_points) {
        // Filters again, since add drops old points only when a frame comes; after a pause, stale
        // ones are still stored.
        if (point.seconds >= now - HistorySeconds)
            recent.push_back(point);
    }
    return recent;
}
