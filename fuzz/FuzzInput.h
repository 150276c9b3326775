// Reading texts out of the fuzzer's bytes, for the targets that take names and texts.
#pragma once

#include "fuzz/FuzzCheck.h"

#include <QString>

#include <cstddef>
#include <cstdint>

// Consumes the fuzzer's bytes from the front.
class FuzzInput {
public:
    FuzzInput(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

    bool empty() const { return m_size == 0; }

    std::uint8_t byte()
    {
        if (m_size == 0)
            return 0;
        --m_size;
        return *m_data++;
    }

    // A text up to the next byte 0 (or the end). Small byte values pick characters that make
    // names interesting (digits of several scripts, zeros, case pairs, separators); the
    // others are Latin-1, and 0xFF starts a raw UTF-16 code unit.
    QString text()
    {
        static const char16_t Picks[] = {
            u'0',
            u'1',
            u'2',
            u'9',
            u'a',
            u'A',
            u'z',
            u'Z',
            u'/',
            u'.',
            u'\\',
            u':',
            u' ',
            u'-',
            u'_',
            u'S',
            u'\u0660',
            u'\u0661',
            u'\u0669',
            u'\u06F0',
            u'\u0966',
            u'\uFF10',
            u'\uFF11',
            u'\uFF19',
            u'\u00DF',
            u'\u0130',
            u'\u0131',
            u'\u212A',
            u'\u00B2',
            u'\u2460',
            char16_t(0xD83D),
            char16_t(0xDE00),  // half a surrogate pair each
        };
        QString out;
        while (m_size > 0) {
            const std::uint8_t b = byte();
            if (b == 0)
                break;
            if (b <= sizeof(Picks) / sizeof(Picks[0]))
                out.append(QChar(Picks[b - 1]));
            else if (b == 0xFF)
                out.append(QChar(char16_t(byte() | (byte() << 8))));
            else
                out.append(QChar(char16_t(b)));
        }
        return out;
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
};
