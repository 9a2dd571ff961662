#pragma once

#include "packet.h"

#include <cstddef>
#include <string_view>

namespace packet {

// A packet's written text in one block of memory of its own. The writer fills the block in
// place, and a caller that passes the text on (to a file) copies nothing: a file's worth of
// bytes held once, not twice. Moved, never copied.
class WrittenText final
{
public:
    WrittenText() = default;
    WrittenText(char *block, std::size_t size) noexcept
        : m_block(block)
        , m_size(size)
    { }
    WrittenText(WrittenText &&o) noexcept
        : m_block(o.m_block)
        , m_size(o.m_size)
    {
        o.m_block = nullptr;
        o.m_size = 0;
    }
    WrittenText &operator=(WrittenText &&o) noexcept
    {
        if (this != &o) {
            ::operator delete(m_block);
            m_block = o.m_block;
            m_size = o.m_size;
            o.m_block = nullptr;
            o.m_size = 0;
        }
        return *this;
    }
    WrittenText(const WrittenText &) = delete;
    WrittenText &operator=(const WrittenText &) = delete;
    ~WrittenText() { ::operator delete(m_block); }

    std::string_view view() const { return { m_block, m_size }; }
    std::size_t size() const { return m_size; }

private:
    char *m_block = nullptr; // from ::operator new
    std::size_t m_size = 0;
};

// write(), the text in a block of its own.
WrittenText writeText(const Packet &p, DataFormat format = DataFormat::dfXML, bool logging = true);

} // namespace packet
