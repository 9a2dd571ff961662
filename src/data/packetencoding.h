#pragma once

#include <string_view>

// Which text a file's bytes are: single-byte code page text, or UTF-8.
namespace packet {

struct SourceText
{
    std::string_view body; // the text to parse, without a byte-order mark
    bool utf8 = false;     // UTF-8: each text is brought to the code page as it is read
};

// Throws DataError for an empty file and for the binary form of the packet. A file that
// starts with the UTF-8 byte-order mark is UTF-8, and so is one whose prolog declares
// "UTF-8" and whose whole content is well-formed UTF-8; every other file is taken byte for
// byte.
SourceText sourceText(std::string_view bytes);

} // namespace packet
