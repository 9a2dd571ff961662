#pragma once

#include "codepage.h"
#include "value.h"

#include <QDate>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The text of attribute values as the packet format reads it: references, numbers, dates.
// Shared by the reader's units; not part of the codec's interface.
namespace packet {

inline bool isBlank(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return u >= 1 && u <= 32;
}
inline bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}
inline bool isLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

inline bool isAscii(std::string_view s)
{
    for (const char c : s) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

// Equal, ASCII letters compared without regard to case.
using codepage::equalsNoCase;

// Text: "&lt;" and the other four named references give their character, "&#n;" and "&#xh;"
// the byte of the number's low 8 bits; any other '&' stays.
void decodeText(std::string_view s, std::string &out);

// Wide text: the same references, giving the UTF-16 code unit of their number; every other
// byte gives the unit of its value (in a UTF-8 file, the units of the characters it encodes).
void decodeWideText(std::string_view s, bool utf8, std::u16string &out);

// The leading decimal integer, blanks and sign allowed before it; beyond 64 bits: none.
// parseInteger beyond plain digits.
std::optional<qint64> parseIntegerSlowly(std::string_view s);
inline std::optional<qint64> parseInteger(std::string_view s)
{
    // Nearly every value in a file is plain digits.
    if (!s.empty() && s.size() <= 18) {
        qint64 n = 0;
        std::size_t i = 0;
        while (i < s.size() && isDigit(s[i]))
            n = n * 10 + (s[i++] - '0');
        if (i == s.size())
            return n;
    }
    return parseIntegerSlowly(s);
}
inline std::optional<qint64> integerInRange(std::string_view s, qint64 lo, qint64 hi)
{
    const auto v = parseInteger(s);
    if (!v || *v < lo || *v > hi)
        return std::nullopt;
    return v;
}
// The same rule over the whole unsigned 64-bit range; a negative number is none.
std::optional<quint64> parseUnsigned(std::string_view s);

// The digits of a date, other characters skipped: 4 of year, 2 of month, 1 or 2 of day.
// `after` is the position right after the day's last digit.
std::optional<QDate> parseDate(std::string_view s, std::size_t &after);

// "HH:MM:SSmmm" from s[at]; the milliseconds of the day, or -1 when it is no time of day.
int parseTimeAt(std::string_view s, std::size_t at);

// A date, then a time of day after an upper-case "T"; null when either is no valid one.
Value parseDateTimeValue(std::string_view s);

// Unsigned numbers separated by blanks (CHANGE_LOG, DEFAULT_ORDER).
std::vector<std::uint32_t> parseNumberList(std::string_view s);

} // namespace packet
