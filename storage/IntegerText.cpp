// Reading a stored integer text into a signed 32-bit number.
#include "storage/IntegerText.h"

#include "core/UserError.h"
#include "storage/StorageNames.h"

namespace {

[[noreturn]] void throwInvalid(std::string_view text)
{
    throw UserError(QString::fromLatin1(InvalidIntegerText)
                        .arg(QString::fromUtf8(text.data(), qsizetype(text.size())))
                        .toStdString());
}

// Gives -1 for a character that is no digit in the chosen base: "c" is 12 in hex but -1 in
// decimal.
int digitValue(char c, bool hex)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (hex && c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (hex && c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace

std::int32_t integerFromText(std::string_view text)
{
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n && text[i] == ' ')
        ++i;

    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }

    bool hex = false;
    // A lone "0" fails both tests and stays a decimal digit; only "0" followed by an x is skipped
    // as a prefix.
    if (i < n && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
        hex = true;
        ++i;
    } else if (i + 1 < n && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }

    // Catches the empty text as well as a sign or prefix with nothing after it, such as "-" or
    // "0x", which would otherwise read as 0.
    if (i == n)
        throwInvalid(text);

    // The largest magnitude allowed; checking after every digit keeps the sum far from the
    // 64-bit limit.
    constexpr std::uint64_t MaxPattern = 0xFFFFFFFFu;
    constexpr std::uint64_t MaxNegative = 2147483648u;
    constexpr std::uint64_t MaxPositive = 2147483647u;
    const std::uint64_t limit =
        hex ? (negative ? MaxNegative : MaxPattern) : (negative ? MaxNegative : MaxPositive);
    const std::uint64_t base = hex ? 16 : 10;

    std::uint64_t magnitude = 0;
    for (; i < n; ++i) {
        const int digit = digitValue(text[i], hex);
        if (digit < 0)
            throwInvalid(text);
        // The magnitude was at most FFFFFFFF before this step, so times 16 plus 15 it stays below
        // 2 to the 36th.
        magnitude = magnitude * base + std::uint64_t(digit);
        if (magnitude > limit)
            throwInvalid(text);
    }

    // Negated in 64 bits because 2147483648 is a valid magnitude here but does not fit a positive
    // 32-bit number.
    if (negative)
        return std::int32_t(-std::int64_t(magnitude));
    // An unsigned hex pattern above 7FFFFFFF wraps to its two's-complement value.
    return std::int32_t(std::uint32_t(magnitude));
}

std::int32_t integerFromText(const QString& text)
{
    // The view only points into these bytes, so they need a name that lives until the call
    // returns.
    const QByteArray utf8 = text.toUtf8();
    return integerFromText(std::string_view(utf8.constData(), std::size_t(utf8.size())));
}

std::uint8_t sensorPosFromText(const QString& text)
{
    // Going through unsigned keeps the low bits of negatives: -2 becomes FFFFFFFE, whose last byte
    // is 254.
    return std::uint8_t(std::uint32_t(integerFromText(text)) & 0xFFu);
}
