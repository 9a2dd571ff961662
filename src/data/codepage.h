#pragma once

#include <QByteArray>
#include <QString>

#include <string>
#include <string_view>

// The data files are single-byte Windows-1252 text; every conversion between the
// program's QString and the files' bytes goes through here.
namespace codepage {

// Decodes Windows-1252 bytes. The five undefined bytes (0x81, 0x8D, 0x8F, 0x90, 0x9D)
// map to the C1 control of the same value, so that decoding never loses a byte.
QString toUnicode(std::string_view bytes);

// Encodes to Windows-1252; a character it cannot hold becomes '?'.
std::string fromUnicode(QStringView text);

// True when every character of the text has a Windows-1252 byte.
bool canEncode(QStringView text);

// Byte for one UTF-16 code unit, or -1 when Windows-1252 has none.
int byteFor(char16_t unit);

// Converts UTF-8 bytes to Windows-1252, '?' for what does not map.
std::string fromUtf8(std::string_view utf8);

// True when the bytes are well-formed UTF-8 (no overlong form, surrogate or code point
// beyond U+10FFFF).
bool isUtf8(std::string_view bytes);

// Converts Windows-1252 bytes to UTF-8.
std::string toUtf8(std::string_view bytes);

// Two names equal but for the case of ASCII letters, as field and type names are matched.
bool equalsNoCase(std::string_view a, std::string_view b);

} // namespace codepage
