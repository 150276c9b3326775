// The integer text rule of "SensorPos" on arbitrary texts, against a plain second reading of
// the rule: the same texts are accepted, with the same value, and a refusal is the error the
// user sees ("'<text>' is not a valid integer value"), never anything else.
#include "core/UserError.h"
#include "fuzz/FuzzInput.h"
#include "storage/IntegerText.h"

#include <QByteArray>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace {

// The rule read once more, as simply as it can be said.
std::optional<std::int32_t> readRule(std::string_view t)
{
    std::size_t i = t.find_first_not_of(' ');
    if (i == std::string_view::npos)
        return std::nullopt;
    bool negative = false;
    if (t[i] == '+' || t[i] == '-')
        negative = t[i++] == '-';
    int base = 10;
    if (t.substr(i).starts_with("0x") || t.substr(i).starts_with("0X")) {
        base = 16;
        i += 2;
    } else if (i < t.size() && (t[i] == '$' || t[i] == 'x' || t[i] == 'X')) {
        base = 16;
        i += 1;
    }
    const std::string_view digits = t.substr(i);
    if (digits.empty())
        return std::nullopt;
    const std::string_view allowed =
        base == 16 ? std::string_view("0123456789abcdefABCDEF") : std::string_view("0123456789");
    if (digits.find_first_not_of(allowed) != std::string_view::npos)
        return std::nullopt;
    // Leading zeros change nothing; more than ten significant digits never fit.
    const std::size_t first = digits.find_first_not_of('0');
    const std::string_view significant =
        first == std::string_view::npos ? std::string_view("0") : digits.substr(first);
    if (significant.size() > 10)
        return std::nullopt;
    const long long magnitude = std::stoll(std::string(significant), nullptr, base);
    if (negative)
        return magnitude <= 2147483648LL ? std::optional<std::int32_t>(std::int32_t(-magnitude))
                                         : std::nullopt;
    if (base == 16)
        return magnitude <= 0xFFFFFFFFLL
                   ? std::optional<std::int32_t>(std::int32_t(std::uint32_t(magnitude)))
                   : std::nullopt;
    return magnitude <= 2147483647LL ? std::optional<std::int32_t>(std::int32_t(magnitude))
                                     : std::nullopt;
}

std::optional<std::int32_t> convert(std::string_view text, std::string& error)
{
    try {
        return integerFromText(text);
    } catch (const UserError& e) {
        error = e.what();
        return std::nullopt;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    const auto converted = convert(text, error);
    const auto expected = readRule(text);
    FUZZ_CHECK(converted == expected, "text \"%.*s\": %s", int(size), text.data(),
               converted ? "accepted" : error.c_str());
    if (!converted) {
        // The message names the text the user stored (stored texts end at their first NUL).
        if (text.find('\0') != std::string_view::npos)
            return 0;
        const std::string prefix = "'";
        FUZZ_CHECK(error.starts_with(prefix) && error.ends_with("' is not a valid integer value"),
                   "message \"%s\"", error.c_str());
        return 0;
    }
    // What a save writes reads back as the same position.
    const std::uint8_t position =
        sensorPosFromText(QString::fromUtf8(text.data(), qsizetype(size)));
    FUZZ_CHECK(position == std::uint8_t(std::uint32_t(*converted) & 0xFF), "low 8 bits");
    FUZZ_CHECK(sensorPosFromText(QString::number(position)) == position, "round trip");
    return 0;
}
