#include "packet.h"
#include "packetinternal.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace packet {

// The text `_gcvt(v, 16, buf)` gives: 17 correctly rounded significant digits, rounded half
// up to 16, plain notation for exponents -1..15 (trailing zeros dropped, the point kept),
// otherwise d.ddd followed by a signed exponent of at least three digits.
//
// Values with no decimal form get a text that has no digit before its first letter, so any
// reader of the format takes them as null rather than as some number.
char *formatFloatTo(char *out, double v)
{
    if (std::isnan(v)) {
        std::memcpy(out, "NAN", 3);
        return out + 3;
    }
    if (std::isinf(v)) {
        if (v < 0)
            *out++ = '-';
        std::memcpy(out, "INF", 3);
        return out + 3;
    }
    if (v == 0) {
        std::memcpy(out, "0.", 2);
        return out + 2;
    }
    if (v < 0) {
        *out++ = '-';
        v = -v;
    }

    // "d.dddddddddddddddde+XXX": 17 significant digits, correctly rounded.
    char buf[40];
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 16);
    char digits[17];
    digits[0] = buf[0];
    std::memcpy(digits + 1, buf + 2, 16);
    // buf[18] is 'e', buf[19] the exponent's sign, then its digits.
    int exp = 0;
    std::from_chars(buf + 20, res.ptr, exp);
    if (buf[19] == '-')
        exp = -exp;

    // Round half up to 16 digits.
    if (digits[16] >= '5') {
        int i = 15;
        while (i >= 0 && digits[i] == '9') {
            digits[i] = '0';
            --i;
        }
        if (i < 0) {
            digits[0] = '1';
            ++exp;
        } else {
            ++digits[i];
        }
    }
    int last = 15; // last significant digit kept
    while (last > 0 && digits[last] == '0')
        --last;

    auto put = [&out](const char *d, int n) {
        std::memcpy(out, d, std::size_t(n));
        out += n;
    };
    if (exp >= -1 && exp <= 15) {
        if (exp == -1) {
            put("0.", 2);
            put(digits, last + 1);
        } else {
            put(digits, exp + 1);
            if (exp < 15) {
                *out++ = '.';
                if (last > exp)
                    put(digits + exp + 1, last - exp);
            }
        }
        return out;
    }

    *out++ = digits[0];
    *out++ = '.';
    if (last > 0)
        put(digits + 1, last);
    *out++ = 'e';
    *out++ = exp < 0 ? '-' : '+';
    const int a = std::abs(exp);
    *out++ = char('0' + a / 100);
    *out++ = char('0' + a / 10 % 10);
    *out++ = char('0' + a % 10);
    return out;
}

void appendFloat(std::string &out, double v)
{
    char buf[MaxFloatText];
    out.append(buf, std::size_t(formatFloatTo(buf, v) - buf));
}

std::string formatFloat(double v)
{
    std::string out;
    appendFloat(out, v);
    return out;
}

} // namespace packet
