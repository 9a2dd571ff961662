#pragma once

#include <QDate>
#include <QString>

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

// A date-time as the files hold it: a calendar date and the time of day in milliseconds.
struct DateTimeValue
{
    qint64 julianDay = 0;
    int msecsOfDay = 0;
    bool operator==(const DateTimeValue &) const = default;
};

// One cell of a record. Text is held as Windows-1252 bytes (the files' code page), so
// every stored value is representable in the files; conversion to QString happens at
// the edges (see codepage.h).
class Value
{
public:
    enum class Kind : std::uint8_t { Null, Int, Float, Date, DateTime, Bool, Text };

    Value() = default;
    static Value integer(qint64 v) { return Value(Storage(std::in_place_index<1>, v)); }
    static Value real(double v) { return Value(Storage(std::in_place_index<2>, v)); }
    static Value date(QDate d)
    {
        return d.isValid() ? Value(Storage(std::in_place_index<3>, d.toJulianDay())) : Value();
    }
    static Value dateTime(QDate d, int msecsOfDay)
    {
        return d.isValid() ? Value(Storage(std::in_place_index<4>,
                                           DateTimeValue { d.toJulianDay(), msecsOfDay }))
                           : Value();
    }
    static Value boolean(bool b) { return Value(Storage(std::in_place_index<5>, b)); }
    // Bytes in Windows-1252, taken as they are (NUL bytes included).
    static Value text(std::string_view bytes)
    {
        return Value(Storage(std::in_place_index<6>, std::string(bytes)));
    }
    static Value text(std::string &&bytes)
    {
        return Value(Storage(std::in_place_index<6>, std::move(bytes)));
    }

    Kind kind() const { return static_cast<Kind>(m_v.index()); }
    bool isNull() const { return m_v.index() == 0; }

    // Raw accessors: valid only for the matching kind.
    qint64 intValue() const { return std::get<1>(m_v); }
    double floatValue() const { return std::get<2>(m_v); }
    QDate dateValue() const;                       // Date or DateTime
    int msecsOfDay() const;                        // DateTime; 0 for Date
    bool boolValue() const { return std::get<5>(m_v); }
    std::string_view bytes() const { return std::get<6>(m_v); }

    // Loose conversions for display and for the field-by-field copy of the loaders.
    // Null gives an empty text, 0, false or an invalid date.
    QString toString() const;     // text decoded from Windows-1252; numbers in the files' form
    bool operator==(const Value &) const = default;

private:
    using Storage = std::variant<std::monostate, qint64, double, qint64, DateTimeValue, bool,
                                 std::string>;
    explicit Value(Storage s) : m_v(std::move(s)) {}
    Storage m_v;
};
