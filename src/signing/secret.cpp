#include "secret.h"

#include <openssl/crypto.h>

namespace signing {

Secret Secret::fromText(QString &text)
{
    Secret s;
    const QChar *chars = text.constData();
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Encoded here, character by character, so that no temporary UTF-8 array is left.
        char32_t c = chars[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size()
            && QChar::isLowSurrogate(chars[i + 1].unicode()))
            c = QChar::surrogateToUcs4(char16_t(c), chars[++i].unicode());
        if (c < 0x80) {
            s.append(char(c));
        } else if (c < 0x800) {
            s.append(char(0xC0 | (c >> 6)));
            s.append(char(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            s.append(char(0xE0 | (c >> 12)));
            s.append(char(0x80 | ((c >> 6) & 0x3F)));
            s.append(char(0x80 | (c & 0x3F)));
        } else {
            s.append(char(0xF0 | (c >> 18)));
            s.append(char(0x80 | ((c >> 12) & 0x3F)));
            s.append(char(0x80 | ((c >> 6) & 0x3F)));
            s.append(char(0x80 | (c & 0x3F)));
        }
    }
    wipe(text);
    return s;
}

Secret::Secret(Secret &&other) noexcept
    : m_bytes(std::move(other.m_bytes))
{
    other.m_bytes.assign(1, '\0');
}

Secret &Secret::operator=(Secret &&other) noexcept
{
    if (this != &other) {
        clear();
        m_bytes.swap(other.m_bytes);
    }
    return *this;
}

void Secret::append(char c)
{
    // Grown by hand: a reallocation would leave the old bytes behind in freed memory.
    if (m_bytes.size() == m_bytes.capacity()) {
        std::vector<char> bigger;
        bigger.reserve(std::max<std::size_t>(64, m_bytes.capacity() * 2));
        bigger.assign(m_bytes.begin(), m_bytes.end());
        OPENSSL_cleanse(m_bytes.data(), m_bytes.size());
        m_bytes.swap(bigger);
    }
    m_bytes.back() = c;
    m_bytes.push_back('\0');
}

void Secret::clear()
{
    if (!m_bytes.empty())
        OPENSSL_cleanse(m_bytes.data(), m_bytes.size());
    m_bytes.clear();
    m_bytes.push_back('\0');
}

void wipe(QString &text)
{
    // Overwritten where it lies, shared or not: a copy handed out by a password field shares
    // the field's own buffer, and that buffer is the one to wipe.
    // Static text (a literal) has no header and is left alone: it is no secret.
    if (!text.isEmpty() && text.data_ptr().d_ptr())
        OPENSSL_cleanse(const_cast<QChar *>(text.constData()), size_t(text.size()) * sizeof(QChar));
    text.clear();
}

} // namespace signing
