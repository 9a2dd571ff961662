#pragma once

#include <QString>

#include <cstddef>
#include <vector>

namespace signing {

// A password or PIN: bytes that are wiped when they are no longer needed, never copied into
// a QString or a stream buffer, and kept NUL-terminated for the C interfaces that take them.
class Secret final
{
public:
    Secret() { m_bytes.push_back('\0'); }
    // Takes the text's UTF-8 form and overwrites the text (see wipe()).
    static Secret fromText(QString &text);
    Secret(const Secret &) = delete;
    Secret &operator=(const Secret &) = delete;
    Secret(Secret &&other) noexcept;
    Secret &operator=(Secret &&other) noexcept;
    ~Secret() { clear(); }

    void append(char c);
    void clear();
    bool isEmpty() const { return size() == 0; }
    std::size_t size() const { return m_bytes.size() - 1; }
    const char *data() const { return m_bytes.data(); }

private:
    std::vector<char> m_bytes;
};

// Overwrites the characters of `text` in place, in every copy that shares them, and empties it.
void wipe(QString &text);

} // namespace signing
