// The status line an accepted frame shows: "POSITIVE, RPM = 4300, 281uS, 5deg, L12.5v, H14v".
#pragma once

#include "core/Measurement.h"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

// A status line held in place, built without touching the heap (the decoder builds up to 87
// a second live and millions offline). The longest possible line has 62 characters.
class StatusText {
public:
    static constexpr std::size_t Capacity = 80;
    std::string_view view() const { return {m_chars.data(), m_size}; }

private:
    friend StatusText formatStatusLine(const Measurement& m);
    std::array<char, Capacity> m_chars;
    std::size_t m_size = 0;
};

// "POSITIVE, RPM = 4300, 281uS, 5deg, L12.5v, H14v".
StatusText formatStatusLine(const Measurement& m);
// The same line written at `at`, where StatusText::Capacity characters fit; returns its end.
// For text that goes into a larger buffer, as the offline decoder's output does.
char* writeStatusLine(const Measurement& m, char* at);
std::string StatusLine(const Measurement& m);
