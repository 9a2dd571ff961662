#include "packet.h"
#include "packetinternal.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace packet {

// The text `_gcvt(v, 16, buf)` gives: 17 correctly rounded significant digits, rounded half
// up to 16, plain notation for exponents -1..15 (trailing zeros dropped, the point kept),
// otherwise d.ddd followed by a signed exponent of at least three digits.
//
// Values with no decimal form get a text that has no digit before its first letter, so any
// reader of the format takes them as null rather than as some number.
void appendFloat(std::string &out, double v)
{
    if (std::isnan(v)) {
        out += "NAN";
        return;
    }
    if (std::isinf(v)) {
        out += v < 0 ? "-INF" : "INF";
        return;
    }
    if (v == 0) {
        out += "0.";
        return;
    }
    if (v < 0) {
        out += '-';
        v = -v;
    }

    // "d.dddddddddddddddde+XXX": 17 significant digits, correctly rounded.
    char buf[40];
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 16);
    char digits[17];
    digits[0] = buf[0];
    for (int i = 1; i < 17; ++i)
        digits[i] = buf[i + 1];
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

    if (exp >= -1 && exp <= 15) {
        if (exp == -1) {
            out += "0.";
            out.append(digits, std::size_t(last + 1));
        } else {
            out.append(digits, std::size_t(exp + 1));
            if (exp < 15) {
                out += '.';
                if (last > exp)
                    out.append(digits + exp + 1, std::size_t(last - exp));
            }
        }
        return;
    }

    out += digits[0];
    out += '.';
    if (last > 0)
        out.append(digits + 1, std::size_t(last));
    out += 'e';
    out += exp < 0 ? '-' : '+';
    const int a = std::abs(exp);
    char eb[8];
    const auto er = std::to_chars(eb, eb + sizeof eb, a);
    for (auto n = er.ptr - eb; n < 3; ++n)
        out += '0';
    out.append(eb, er.ptr);
}

std::string formatFloat(double v)
{
    std::string out;
    appendFloat(out, v);
    return out;
}

} // namespace packet
