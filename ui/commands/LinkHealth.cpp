/*
 * Puts link counters into words and works out a frame rate from recent samples. sample keeps a
 * queue of times and frame totals, framesPerSecond divides the difference between its two ends,
 * and portText joins that rate to the counters. The rate is only as recent as the last sample, so
 * sample has to be called regularly, with times that rise.
 */
#include "ui/commands/LinkHealth.h"

namespace {

QString countersText(const LinkCounters& counters)
{
    QString text = QStringLiteral(
                       "Frames decoded: %1\nBytes skipped: %2\nSteps lost: %3, found: %4\n"
                       "Bytes dropped: %5\nBytes received: %6")
                       .arg(counters.framesDecoded)
                       .arg(counters.bytesSkipped)
                       .arg(counters.stepsLost)
                       .arg(counters.stepsFound)
                       .arg(counters.bytesDropped)
                       .arg(counters.bytesReceived);
    if (counters.ambiguous)
        text += QStringLiteral("\n") + QString::fromUtf16(AmbiguousLine);
    return text;
}

}  // namespace

void LinkHealth::sample(const LinkCounters& counters, double seconds)
{
    // A total that falls means the count began again; a difference across that point would be no
    // rate.
    if (!m_samples.empty() && counters.framesDecoded < m_samples.back().frames)
        m_samples.clear();
    // With a window of 5 s, say, and a sample each second, the one at 6 s drops the one at 0 s and
    // keeps the one at 1 s, a span of exactly 5 s.
    m_samples.push_back({seconds, counters.framesDecoded});
    // One sample older than the window stays, so the rate spans the whole window.
    while (m_samples.size() > 2 && m_samples[1].seconds <= seconds - FrameRateWindowSeconds)
        m_samples.pop_front();
}

double LinkHealth::framesPerSecond() const
{
    if (m_samples.size() < 2)
        return 0;
    const Sample& first = m_samples.front();
    const Sample& last = m_samples.back();
    const double span = last.seconds - first.seconds;
    // From 100 to 250 frames over 5 s gives 30; two samples at the same moment give 0 instead of a
    // division by zero.
    return span > 0 ? double(last.frames - first.frames) / span : 0;
}

QString LinkHealth::portText(const QString& portName, const LinkCounters& counters) const
{
    const QString head = portName.isEmpty()
                             ? QStringLiteral("No port open; the last link\n")
                             : QStringLiteral("Link on %1 since it opened\n").arg(portName);
    return head + countersText(counters) +
           QStringLiteral("\nFrames per second (last %1 s): %2")
               .arg(FrameRateWindowSeconds)
               .arg(framesPerSecond(), 0, 'f', 1);
}

QString LinkHealth::captureText(const QString& fileName, const LinkCounters& counters)
{
    return QStringLiteral("Capture %1\n").arg(fileName) + countersText(counters);
}
