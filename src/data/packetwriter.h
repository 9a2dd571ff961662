#pragma once

#include "packet.h"

#include <QString>

#include <cstddef>
#include <functional>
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

// The text of a change log as a save wrote it, kept by the log's owner between saves. A log
// only grows while rows are edited, so a save writes the entries added since and copies the
// rest. The owner forgets it whenever its log changes otherwise (cleared, replaced); an
// entry found changed makes the writer build the text again all the same.
class ChangeLogText final
{
public:
    void forget() noexcept
    {
        m_text.clear();
        m_entries = 0;
    }
    // The text ("1 0 4 2 0 4") of `log`, brought up to date.
    std::string_view of(const std::vector<ChangeLogEntry> &log);

private:
    std::string m_text;
    std::size_t m_entries = 0; // the entries m_text holds, the first of log
    ChangeLogEntry m_last;     // the last of them
};

// write(), the text in a block of its own.
WrittenText writeText(const Packet &p, DataFormat format = DataFormat::dfXML, bool logging = true);

// write(), handed to `sink` in order, in pieces of at most about `chunk` bytes (more only where
// a single value needs it), so that the text is never held whole. The same bytes as write().
// Large packets still write their rows in a few threads, a bounded number of chunks ahead of
// the sink, which is called on the calling thread alone. Throws what the sink throws (the
// rest of the text is then not written) and DataError when memory runs out.
// A quarter of a MiB: the rows written ahead fill a ring of a few such chunks, and at a chunk of
// a MiB that ring held most of a 10,000-item file at once during each save.
inline constexpr std::size_t StreamChunk = 1u << 18;
// `changeLog`, when given, is the text of p's change log kept from the last save.
void writeStream(const Packet &p, const std::function<void(std::string_view)> &sink,
    DataFormat format = DataFormat::dfXML, bool logging = true, ChangeLogText *changeLog = nullptr,
    std::size_t chunk = StreamChunk);

// write(), streamed through the checked file writer into `path`, which it replaces whole or
// not at all. Throws DataError as FileWriter does, and when memory runs out.
void writeFile(const QString &path, const Packet &p, DataFormat format = DataFormat::dfXML,
    bool logging = true, ChangeLogText *changeLog = nullptr);

} // namespace packet
