// Builds sensor frames for a wanted operating point by running the decoder's rules backwards,
// and checks each one against the decoder itself.
#pragma once

#include "core/Measurement.h"
#include "core/SensorFrame.h"

#include <cstdint>
#include <optional>

struct OperatingPoint {
    double rpm = 4300;
    double advance = 5;           // degrees; the sensor box sees sensorPos - advance of delay
    std::uint8_t sensorPos = 12;  // the angle of the sensor the counts are computed against
    std::uint8_t voltLow = 125;   // tenths of a volt
    std::uint8_t voltHigh = 14;   // volts
    Polarity polarity = Polarity::Positive;
};

struct MadeFrame {
    SensorFrame frame;
    Measurement measured;    // what the decoder makes of it with the same sensor position
    bool carriesCr = false;  // a data byte is 13, like the frame's CR
};

// The frame whose decoded RPM is nearest the wanted one (the period nearest 43,000,000 / rpm
// among equals) and whose decoded advance is nearest the wanted advance. Nothing is done to
// avoid a byte 13: the counts are what the engine gives (about 12000 to 12900 rpm always
// carries one). Empty when no frame within the counts' range gives that point (an advance
// beyond the sensor angle, a speed below about 600 rpm).
std::optional<MadeFrame> makeFrame(const OperatingPoint& point);

// The left and right counts that name a polarity, as the sensor box sends them.
void setPolarity(SensorFrame& frame, Polarity polarity);
