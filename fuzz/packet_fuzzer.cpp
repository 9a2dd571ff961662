// Any input: the reader either refuses it with its message or gives a packet, the same when
// it cuts the rows into parts; a packet is written and read again, and must come back the
// same.

#include "data/errors.h"
#include "data/packet.h"
#include "data/packetinternal.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

namespace {

[[noreturn]] void fail(const char *what, std::size_t where = 0)
{
    std::fprintf(stderr, "round trip: %s (at %zu)\n", what, where);
    std::abort();
}

bool isKnownName(std::string_view n)
{
    static const std::set<std::string_view> known = {
        "UNIQUE_KEY", "DEFAULT_ORDER", "CHANGE_LOG",    "PRIMARY_KEY", "MD_SEMANTICS",
        "SERVER_COL", "SUBTYPE",       "TABLENAME",     "TYPENAME",    "DATASET_DELTA",
        "READONLY",   "CALCULATED",    "DELTA",         "DECIMALS",    "WIDTH",
        "LCID",       "UPDATEMODE",    "AUTOINCVALUE",  "MINVALUE",    "MAXVALUE",
        "DEFVALUE",
    };
    return known.count(n) != 0;
}

bool hasWidth(FieldType t)
{
    return t == FieldType::String || t == FieldType::WideString || t == FieldType::Binary
            || t == FieldType::Bcd || t == FieldType::FmtBcd;
}

bool isDecimal(FieldType t)
{
    return t == FieldType::Bcd || t == FieldType::FmtBcd;
}

// Packets the format cannot carry through a write: names that end an attribute name once
// written ('=', '/', control bytes other than the escaped ones), names that collide after
// the writer's substitution or with RowState, and kept attributes that the reader takes as
// the field's own. Also left out: a default order without a change log (the writer then
// sorts) and packets near the reader's size bound, which depends on the text's length.
bool representable(const Packet &p)
{
    std::set<std::string> keys;
    for (const PacketField &f : p.fields) {
        const std::string key = packet::attrNameFor(f.name);
        for (const char ch : key) {
            const auto c = static_cast<unsigned char>(ch);
            if (c == '=' || c == '/' || (c >= 1 && c < 32 && c != 9 && c != 10 && c != 13))
                return false;
        }
        if (key == "RowState" || !keys.insert(key).second)
            return false;
        for (const PacketParam &k : f.params) {
            if (k.name == "SUBTYPE" || (k.name == "WIDTH" && hasWidth(f.type))
                || (k.name == "DECIMALS" && isDecimal(f.type)))
                return false;
        }
    }
    if (!p.defaultOrder.empty() && p.changeLog.empty())
        return false;
    return p.fields.size() * p.records.size() < (1u << 20);
}

// What the packet becomes after a write and a read.
Packet expectedBack(Packet p)
{
    for (PacketField &f : p.fields) {
        f.attrName = packet::attrNameFor(f.name);
        if (isDecimal(f.type) && f.decimals != 0)
            f.hasDecimals = true;
        if (!isDecimal(f.type)) {
            f.hasDecimals = false;
            f.decimals = 0;
        }
        if (!hasWidth(f.type))
            f.width = 0;
        // Known names go out as attributes (which carry no type), the rest as PARAM elements.
        for (PacketParam &k : f.params) {
            if (isKnownName(k.name)) {
                k.type.clear();
                k.roundtrip = false;
            }
        }
        std::stable_partition(f.params.begin(), f.params.end(),
                              [](const PacketParam &k) { return isKnownName(k.name); });
    }
    for (PacketParam &k : p.params) {
        if (isKnownName(k.name)) {
            k.type.clear();
            k.roundtrip = false;
        }
    }
    auto rank = [&p](const PacketParam &k) {
        if (!p.defaultOrder.empty() && k.name == "PRIMARY_KEY")
            return 0;
        if (!p.defaultOrder.empty() && k.name == "UNIQUE_KEY")
            return 1;
        if (k.name == "AUTOINCVALUE")
            return 2;
        return isKnownName(k.name) ? 3 : 4;
    };
    std::stable_sort(p.params.begin(), p.params.end(),
                     [&rank](const PacketParam &a, const PacketParam &b) {
                         return rank(a) < rank(b);
                     });
    if (p.changeLog.empty()) {
        std::vector<PacketRecord> live;
        for (PacketRecord &r : p.records) {
            if (RowState::isLive(r.state))
                live.push_back(std::move(r));
        }
        p.records = std::move(live);
    }
    return p;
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

void compare(const Packet &want, const Packet &got)
{
    if (want.fields != got.fields)
        fail("fields");
    if (want.params != got.params)
        fail("dataset attributes");
    if (want.changeLog != got.changeLog)
        fail("change log");
    if (want.defaultOrder != got.defaultOrder)
        fail("default order");
    if (want.records.size() != got.records.size())
        fail("record count");
    for (std::size_t r = 0; r < want.records.size(); ++r) {
        const PacketRecord &a = want.records[r];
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
    if (!error.empty())
        return 0;
    if (!representable(p))
        return 0;
    const std::string written = packet::write(p);
    Packet back;
    try {
        back = packet::read(written);
    } catch (const DataError &e) {
        std::fprintf(stderr, "%s\n", e.what());
        fail("the written packet does not read");
    }
    compare(expectedBack(std::move(p)), back);
    return 0;
}
