/*
 * Settles whether a file's bytes are UTF-8 or code page text before they are parsed. sourceText
 * turns away empty and binary input, then looks for a byte-order mark and, failing that, asks
 * prologSaysUtf8, a small scanner of the leading `<?...?>`. The body it returns is a view into the
 * caller's bytes, which must outlive it.
 */
#include "packetencoding.h"

#include "codepage.h"
#include "packetlexer.h"
#include "packetvaluetext.h"

#include <QtEndian>

#include <cstdint>
#include <cstring>

namespace packet {

namespace {

// The prolog's `encoding`, if the text starts (after blanks) with one.
bool prologSaysUtf8(std::string_view s)
{
    std::size_t i = 0;
    while (i < s.size() && isBlank(s[i]))
        ++i;
    if (s.substr(i, 2) != "<?")
        return false;
    // Bounds the scans below, so an `encoding` attribute of a later element is not taken for the
    // prolog's.
    const std::size_t end = s.find("?>", i + 2);
    if (end == std::string_view::npos)
        return false;
    std::size_t j = i + 2;
    while (j < end && !isBlank(s[j]))
        ++j; // the target, "xml"
    while (j < end) {
        while (j < end && isBlank(s[j]))
            ++j;
        const std::size_t ns = j;
        while (j < end && !isBlank(s[j]) && s[j] != '=')
            ++j;
        const std::string_view n = s.substr(ns, j - ns);
        while (j < end && isBlank(s[j]))
            ++j;
        // Also the way out when only blanks were left before "?>": the name is then empty.
        if (j >= end || s[j] != '=')
            return false;
        ++j;
        while (j < end && isBlank(s[j]))
            ++j;
        if (j >= end || (s[j] != '"' && s[j] != '\''))
            return false;
        const char q = s[j++];
        const std::size_t vs = j;
        while (j < end && s[j] != q)
            ++j;
        if (j >= end)
            return false;
        const std::string_view v = s.substr(vs, j - vs);
        ++j;
        if (equalsNoCase(n, "encoding"))
            return equalsNoCase(v, "UTF-8");
    }
    return false;
}

} // namespace

SourceText sourceText(std::string_view bytes)
{
    if (bytes.empty())
        throw DataError(QStringLiteral("Missing data provider or data packet"));

    // The binary form of the packet, which this program never writes.
    if (bytes.size() >= 4) {
        std::uint32_t sig;
        // Copied, as the data may not be aligned for a 32-bit read; bytes 96 19 E0 BD give
        // 0xBDE01996 on any host.
        std::memcpy(&sig, bytes.data(), 4);
        sig = qFromLittleEndian(sig);
        if (sig == 0xBDE01996u || sig == 0x0000ABCDu)
            mismatch();
    }

    SourceText source;
    source.body = bytes;
    // The mark settles it alone: neither prolog nor content is checked after it.
    if (source.body.substr(0, 3) == "\xEF\xBB\xBF") {
        source.utf8 = true;
        source.body.remove_prefix(3);
    } else if (prologSaysUtf8(source.body) && codepage::isUtf8(source.body)) {
        source.utf8 = true;
    }
    return source;
}

} // namespace packet
