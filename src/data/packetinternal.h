#pragma once

#include "packet.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

// Helpers the packet reader, writer and tool share; not part of the codec's interface.
namespace packet {

// Writes formatFloat(v) at `out` (at most MaxFloatText bytes) and returns its end.
constexpr int MaxFloatText = 32;
char *formatFloatTo(char *out, double v);

// Appends formatFloat(v) without a temporary string.
void appendFloat(std::string &out, double v);

// A float value text by the format's rule: null unless a digit comes before any letter;
// optional blanks and sign, digits with at most one '.', an optional exponent; reading
// stops at the first other character; at most 18 significant digits count, then the
// nearest double. Magnitudes beyond the double range give the largest double, tiny ones 0.
std::optional<double> parseFloat(std::string_view text);

// The `attrname` under which a field is written: its name with each of blank ! # $ % ( ) * ?
// replaced by '_', and so is every byte that could not stand in an attribute name as written
// (controls, = / < > " ' & and the backslash).
std::string attrNameFor(std::string_view name);

// A size for messages: "448 KB", "1,5 GB".
QString sizeText(std::size_t bytes);

// read() with the rows cut into the given number of parts parsed side by side (1: in one
// go; 0: as read() chooses by size). The result is the same whatever the number.
Packet readInParts(std::string_view bytes, unsigned parts);

// Whether read() takes `bytes`: throws what read() throws for them and returns where it
// returns, but keeps no row and builds no value, so that telling costs little more than a
// pass over the text. (Only memory can differ: what the rows would need is not asked for.)
void checkOnly(std::string_view bytes);

} // namespace packet

namespace packet {

// Runs work(0) .. work(count - 1): part 0 on the calling thread, the others on threads of
// their own where the system gives them, else here too. Returns when all are done; `work`
// must not throw.
template <class Work>
void runInParts(std::size_t count, Work &&work)
{
    std::vector<std::thread> helpers;
    helpers.reserve(count > 0 ? count - 1 : 0);
    for (std::size_t k = 1; k < count; ++k) {
        try {
            helpers.emplace_back(work, k);
        } catch (const std::system_error &) {
            work(k);
        }
    }
    if (count > 0)
        work(std::size_t(0));
    for (std::thread &t : helpers)
        t.join();
}

} // namespace packet
