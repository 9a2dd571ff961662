// Any input: the reader either refuses it with its message or gives a packet, the same when
// it cuts the rows into parts, and a check that builds no rows says the same; a packet is written
// and read again, and must come back with the same fields, attributes and values; and a copy of
// that copy must be the copy, byte for byte.

#include "data/errors.h"
#include "data/fieldtypes.h"
#include "data/packet.h"
#include "data/packetinternal.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace {

[[noreturn]] void fail(const char *what, std::size_t where = 0)
{
    std::fprintf(stderr, "round trip: %s (at %zu)\n", what, where);
    std::abort();
}

// Only packets near the reader's size bound are left out: it depends on the text's length,
// which a copy changes.
bool representable(const Packet &p)
{
    return p.fields.size() * p.records.size() < (1u << 20);
}

// A kept attribute may come back as a PARAM element and in another place; its name, value,
// type and round-trip mark stay.
std::vector<std::tuple<std::string, std::string, std::string, bool>> keptSet(
    const std::vector<PacketParam> &params)
{
    std::vector<std::tuple<std::string, std::string, std::string, bool>> out;
    for (const PacketParam &k : params)
        out.emplace_back(k.name, k.value, k.type, k.roundtrip);
    std::sort(out.begin(), out.end());
    return out;
}

// Floats go out with 16 digits: equal up to the last one.
bool sameValue(const Value &a, const Value &b)
{
    if (a.kind() == Value::Kind::Float && b.kind() == Value::Kind::Float) {
        const double x = a.floatValue(), y = b.floatValue();
        if (x == y)
            return true;
        const double scale = std::max(std::fabs(x), std::fabs(y));
        return std::fabs(x - y) <= scale * 1e-15 || std::fabs(x - y) < 1e-300;
    }
    return a == b;
}

// What a copy must give back: the fields as they were (their attrname aside, which the writer
// chooses), the same kept attributes, change log and order, and the values of every record
// written.
void compare(const Packet &want, const Packet &got)
{
    if (want.fields.size() != got.fields.size())
        fail("field count");
    for (std::size_t i = 0; i < want.fields.size(); ++i) {
        const PacketField &a = want.fields[i];
        const PacketField &b = got.fields[i];
        const bool decimal = fieldtypes::hasDecimals(a.type);
        if (a.name != b.name || a.type != b.type || a.width != b.width || a.subtype != b.subtype
            || a.readOnly != b.readOnly || a.required != b.required || a.hidden != b.hidden
            || a.linkField != b.linkField)
            fail("field", i);
        if (decimal
            && (a.decimals != b.decimals || (a.hasDecimals || a.decimals != 0) != b.hasDecimals))
            fail("decimals", i);
        if (keptSet(a.params) != keptSet(b.params))
            fail("field attributes", i);
    }
    if (keptSet(want.params) != keptSet(got.params))
        fail("dataset attributes");
    if (want.changeLog != got.changeLog)
        fail("change log");
    if (want.defaultOrder != got.defaultOrder)
        fail("default order");
    // Without a change log only the live records are written, sorted by a default order.
    std::vector<const PacketRecord *> written;
    for (const PacketRecord &r : want.records) {
        if (!want.changeLog.empty() || RowState::isLive(r.state))
            written.push_back(&r);
    }
    if (written.size() != got.records.size())
        fail("record count");
    if (!want.defaultOrder.empty() && want.changeLog.empty())
        return;
    for (std::size_t r = 0; r < written.size(); ++r) {
        const PacketRecord &a = *written[r];
        const PacketRecord &b = got.records[r];
        if (a.state != b.state)
            fail("row state", r);
        if (a.values.size() != b.values.size())
            fail("value count", r);
        for (std::size_t i = 0; i < a.values.size(); ++i) {
            if (!sameValue(a.values[i], b.values[i]))
                fail("value", r);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view in(reinterpret_cast<const char *>(data), size);
    Packet p;
    std::string error;
    try {
        p = packet::readInParts(in, 1);
    } catch (const DataError &e) {
        error = e.what(); // refused with the format's message: fine
    }
    // Cut at guessed row starts, the rows must come out the same, or the same error.
    const unsigned parts = 2 + unsigned(size % 7);
    try {
        if (packet::readInParts(in, parts) != p)
            fail("another packet when read in parts", parts);
        if (!error.empty())
            fail("read in parts where the whole is refused", parts);
    } catch (const DataError &e) {
        if (e.what() != error)
            fail("another error when read in parts", parts);
    }
    try {
        packet::checkOnly(in);
        if (!error.empty())
            fail("the check passes what the reader refuses");
    } catch (const DataError &e) {
        if (e.what() != error)
            fail("the check refuses what the reader reads, or with another error");
    }
    if (!error.empty())
        return 0;
    if (!representable(p))
        return 0;
    const std::string copy = packet::write(p);
    Packet back;
    try {
        back = packet::read(copy);
    } catch (const DataError &e) {
        std::fprintf(stderr, "%s\n", e.what());
        fail("the copy does not read");
    }
    compare(p, back);
    // What a copy holds is written the same way again.
    if (packet::write(back) != copy)
        fail("a copy of the copy is not the copy");
    return 0;
}
