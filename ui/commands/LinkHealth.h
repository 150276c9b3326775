// Link health where the user finds it: the status panel's tooltip names the open port (or the
// capture shown) and lists its link counters and the frames per second of the last few
// seconds, brought up to date on every tick, also while the tip is open.
#pragma once

#include "core/LinkCounters.h"

#include <QString>

#include <cstdint>
#include <deque>

constexpr double FrameRateWindowSeconds = 5.0;
// The tooltip's last line while the framer waits for the stream to tell two alignments apart.
inline constexpr char16_t AmbiguousLine[] =
    u"Waiting: two ways of reading the frames fit the bytes held; none is decoded yet";

class LinkHealth {
public:
    // One tick's look at the counters, at a steady clock's seconds. Counters that went back
    // (a port opened again starts from zero) start the rate afresh.
    void sample(const LinkCounters& counters, double seconds);

    // Frames per second over the samples of the last FrameRateWindowSeconds; 0 until there
    // are two.
    double framesPerSecond() const;

    // The tooltip for a live port: its name (empty when none is open), the counters and the
    // rate.
    QString portText(const QString& portName, const LinkCounters& counters) const;
    // The tooltip while a capture is shown: its counters, no rate.
    static QString captureText(const QString& fileName, const LinkCounters& counters);

private:
    struct Sample {
        double seconds = 0;
        std::uint64_t frames = 0;
    };
    std::deque<Sample> m_samples;
};
