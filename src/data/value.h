#pragma once

#include <QDate>
#include <QString>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

// A date-time as the files hold it: a calendar date and the time of day in milliseconds.
struct DateTimeValue
{
    qint64 julianDay = 0;
    int msecsOfDay = 0;
    bool operator==(const DateTimeValue &) const = default;
};

// One cell of a record. Text is held as Windows-1252 bytes (the files' code page), so
// every stored value is representable in the files; conversion to QString happens at
// the edges (see codepage.h). Wide text ("string.uni") is held as UTF-16 code units, which
// the files carry as character references; unsigned 64-bit integers beyond the signed range
// ("ui8") as UInt.
//
// A packet of 10,000 items holds 400,000 of these, so a value takes 16 bytes: numbers,
// dates and texts of up to 14 bytes live inline, longer texts in one exact-size block that
// copies share (the files repeat the purchase's header texts on every row). A value never
// changes its bytes once made, so sharing is seen only in the memory it saves; the count is
// atomic because values are read and copied on several threads at once.
class Value
{
public:
    enum class Kind : std::uint8_t { Null, Int, Float, Date, DateTime, Bool, Text, UInt, WideText };

    Value() noexcept { clearRaw(); }
    ~Value() { release(); }
    Value(const Value &o) noexcept { copyFrom(o); }
    Value(Value &&o) noexcept
    {
        std::memcpy(static_cast<void *>(this), &o, sizeof(Value));
        o.clearRaw();
    }
    Value &operator=(const Value &o)
    {
        if (this != &o) {
            release();
            copyFrom(o);
        }
        return *this;
    }
    Value &operator=(Value &&o) noexcept
    {
        if (this != &o) {
            release();
            std::memcpy(static_cast<void *>(this), &o, sizeof(Value));
            o.clearRaw();
        }
        return *this;
    }

    static Value integer(qint64 v)
    {
        Value r;
        r.m_kind = Kind::Int;
        r.put(0, v);
        return r;
    }
    // Int while the value fits it, UInt above: one form for each number.
    static Value unsignedInteger(quint64 v)
    {
        if (v <= quint64(std::numeric_limits<qint64>::max()))
            return integer(qint64(v));
        Value r;
        r.m_kind = Kind::UInt;
        r.put(0, v);
        return r;
    }
    static Value real(double v)
    {
        Value r;
        r.m_kind = Kind::Float;
        r.put(0, v);
        return r;
    }
    static Value date(QDate d)
    {
        Value r;
        if (d.isValid()) {
            r.m_kind = Kind::Date;
            r.put(0, d.toJulianDay());
        }
        return r;
    }
    static Value dateTime(QDate d, int msecsOfDay)
    {
        Value r;
        if (d.isValid()) {
            r.m_kind = Kind::DateTime;
            r.put(0, d.toJulianDay());
            r.put(8, std::int32_t(msecsOfDay));
        }
        return r;
    }
    static Value boolean(bool b)
    {
        Value r;
        r.m_kind = Kind::Bool;
        r.m_raw[0] = b ? 1 : 0;
        return r;
    }
    // Bytes in Windows-1252, taken as they are (NUL bytes included).
    static Value text(std::string_view bytes)
    {
        Value r;
        r.setText(bytes.data(), bytes.size());
        return r;
    }

    // UTF-16 code units, NUL units included.
    static Value wideText(std::u16string_view units)
    {
        Value r;
        r.setText(reinterpret_cast<const char *>(units.data()), units.size() * 2);
        r.m_kind = Kind::WideText;
        return r;
    }

    Kind kind() const { return m_kind; }
    bool isNull() const { return m_kind == Kind::Null; }

    // Raw accessors: valid only for the matching kind.
    qint64 intValue() const { return get<qint64>(0); }
    quint64 uintValue() const { return get<quint64>(0); } // UInt
    std::u16string wideUnits() const;                     // WideText
    QString wideString() const;                           // WideText
    double floatValue() const { return get<double>(0); }
    QDate dateValue() const; // Date or DateTime
    int msecsOfDay() const;  // DateTime; 0 for Date
    DateTimeValue dateTimeValue() const { return { get<qint64>(0), get<std::int32_t>(8) }; }
    bool boolValue() const { return m_raw[0] != 0; }
    // Text: the bytes; WideText: the code units' bytes in memory order.
    std::string_view bytes() const
    {
        return m_heap == HeapMark
            ? std::string_view(get<const char *>(0) + BlockHeader, get<std::uint32_t>(8))
            : std::string_view(m_raw, m_heap);
    }
    // Whether the bytes are in a block of their own (a text longer than fits in place).
    bool holdsBlock() const { return holdsBytes() && m_heap == HeapMark; }
    // Whether both hold the very same block of bytes (a copy of one another); for tests.
    bool sharesBytesWith(const Value &o) const
    {
        return holdsBlock() && o.holdsBlock() && get<const char *>(0) == o.get<const char *>(0);
    }

    // Loose conversions for display and for the field-by-field copy of the loaders.
    // Null gives an empty text, 0, false or an invalid date.
    QString toString() const; // text decoded from Windows-1252; numbers in the files' form
    bool operator==(const Value &o) const;

private:
    static constexpr std::size_t InlineMax = 14;
    static constexpr std::uint8_t HeapMark = 0xFF;
    // A long text's block: the number of values that hold it, then the bytes.
    using Count = std::atomic<std::uint32_t>;
    static constexpr std::size_t BlockHeader = sizeof(Count);
    static_assert(Count::is_always_lock_free);

    template <typename T>
    T get(std::size_t at) const
    {
        T v;
        std::memcpy(&v, m_raw + at, sizeof(T));
        return v;
    }
    template <typename T>
    void put(std::size_t at, T v)
    {
        std::memcpy(m_raw + at, &v, sizeof(T));
    }
    void clearRaw() noexcept { std::memset(static_cast<void *>(this), 0, sizeof(Value)); }
    bool holdsBytes() const { return m_kind == Kind::Text || m_kind == Kind::WideText; }
    Count *count() const { return reinterpret_cast<Count *>(get<char *>(0)); }
    void release() noexcept
    {
        // The last holder frees the block; acquire so that no other holder's reads of it are
        // still pending when it goes.
        if (holdsBytes() && m_heap == HeapMark
            && count()->fetch_sub(1, std::memory_order_acq_rel) == 1) {
            count()->~Count();
            ::operator delete(get<char *>(0));
        }
    }
    void copyFrom(const Value &o) noexcept
    {
        std::memcpy(static_cast<void *>(this), &o, sizeof(Value));
        if (holdsBytes() && m_heap == HeapMark)
            count()->fetch_add(1, std::memory_order_relaxed);
    }
    void setText(const char *p, std::size_t n);

    // Numbers and dates at offset 0 (a date-time's milliseconds at 8); a long text's block at
    // 0 and its length at 8; a short text in place.
    alignas(8) char m_raw[InlineMax];
    std::uint8_t m_heap; // text: inline length, or HeapMark when the bytes are on the heap
    Kind m_kind;
};

static_assert(sizeof(Value) == 16, "a value is two words");
