/*
 * Carries field values from one kind to another, reads and writes them as text, and orders them.
 * Assignment runs through convertTo, which picks a branch by target type, then by the kind of the
 * source value, and either returns a new Value, hands the old one back or throws DataError. Text
 * sources pass through the parse functions, which report bad input by an empty or invalid result
 * and leave the error message to convertTo. String targets take the display text and the storage
 * rules for width and blanks. The functions keep no state between calls.
 */
#include "valueconversion.h"

#include "codepage.h"
#include "errors.h"
#include "fieldtypes.h"

#include <QDateTime>
#include <QTime>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace conversion {

// Field names match without regard to case on ASCII letters; other bytes pass unchanged.
std::string foldName(std::string_view name)
{
    std::string out(name);
    for (char &c : out) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

QString nameText(std::string_view name)
{
    return codepage::toUnicode(name);
}

QString bytesText(std::string_view bytes)
{
    return codepage::toUnicode(bytes);
}

std::string_view trimmed(std::string_view s)
{
    // The cast matters where char is signed: bytes from 0x80 up, such as accented letters, would
    // count as negative and be stripped as blanks.
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= 32)
        s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= 32)
        s.remove_suffix(1);
    return s;
}

std::optional<qint64> parseInteger(std::string_view s)
{
    s = trimmed(s);
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty())
        return std::nullopt;
    // Read unsigned because the lowest qint64 has a magnitude one above the highest. An unsigned
    // from_chars also takes no sign, so a second one, as in "--5", is refused.
    quint64 magnitude = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), magnitude);
    // The end check refuses text with anything left over, such as "12a" or "1.5"; the error code
    // covers no digits and more than 64 bits.
    if (ec != std::errc() || end != s.data() + s.size())
        return std::nullopt;
    constexpr quint64 maxPositive = quint64(std::numeric_limits<qint64>::max());
    // A negative number may reach 9223372036854775808, a positive one only 9223372036854775807.
    if (magnitude > maxPositive + (negative ? 1 : 0))
        return std::nullopt;
    // Subtracting in unsigned arithmetic wraps instead of overflowing, so a magnitude of 2^63
    // becomes the lowest qint64, which negating a qint64 could not produce.
    return negative ? qint64(0 - magnitude) : qint64(magnitude);
}

// Digits with "." as the only decimal separator, an optional sign and exponent.
std::optional<double> parseFloat(std::string_view s)
{
    s = trimmed(s);
    // std::from_chars accepts a leading minus but no plus, so the plus is taken off first.
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    if (s.empty())
        return std::nullopt;
    // Without this filter from_chars would also read words such as "inf" and "nan" as numbers.
    for (const char c : s) {
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E'))
            return std::nullopt;
    }
    double v = 0;
    const auto [end, ec]
        = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
    // Refuses leftovers, as in "1.5.2", and numbers too large for a double, as in "1e999".
    if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

QDate parseDate(std::string_view s)
{
    s = trimmed(s);
    const QString text = QString::fromLatin1(s.data(), qsizetype(s.size()));
    // Eight digits are only a candidate: "20240230" passes this test but still gives an invalid
    // date, as February has no 30th.
    if (s.size() == 8
        && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return QDate::fromString(text, QStringLiteral("yyyyMMdd"));
    // The length test makes a text that carries a time after its date come back invalid, so
    // parseDateTime goes on to read the time instead of losing it.
    return s.size() == 10 ? QDate::fromString(text, Qt::ISODate) : QDate();
}

std::optional<Value> parseDateTime(std::string_view s)
{
    s = trimmed(s);
    // A date alone counts as midnight of that day. It is tried first, and a failure here just
    // moves on to the longer forms.
    if (const QDate d = parseDate(s); d.isValid())
        return Value::dateTime(d, 0);
    const QString text = QString::fromLatin1(s.data(), qsizetype(s.size()));
    QDateTime dt = QDateTime::fromString(text, Qt::ISODateWithMs);
    // The second form is the compact one, for example 20240131T10:20:30.
    if (!dt.isValid())
        dt = QDateTime::fromString(text, QStringLiteral("yyyyMMdd'T'hh:mm:ss"));
    if (!dt.isValid())
        return std::nullopt;
    // Date and clock time are kept as written; an offset from UTC in the text is not carried into
    // the value.
    return Value::dateTime(dt.date(), dt.time().msecsSinceStartOfDay());
}

QString floatText(double v)
{
    // Fifteen digits hide binary rounding: 0.1 + 0.2 shows as 0.3. The separator does not follow
    // the user's locale.
    return QString::number(v, 'g', 15);
}

// The text a value shows as (asString, and text assigned from another kind).
QString displayText(const Value &v)
{
    switch (v.kind()) {
    case Value::Kind::Null:
        return {};
    case Value::Kind::Int:
        return QString::number(v.intValue());
    case Value::Kind::Float:
        return floatText(v.floatValue());
    case Value::Kind::Date:
        return v.dateValue().toString(QStringLiteral("dd/MM/yyyy"));
    case Value::Kind::DateTime: {
        QString s = v.dateValue().toString(QStringLiteral("dd/MM/yyyy"));
        // Midnight is left out, so a DateTime without a time reads like a Date. Milliseconds are
        // not shown: 10:20:30.500 gives "10:20:30".
        if (v.msecsOfDay() != 0)
            s += QTime::fromMSecsSinceStartOfDay(v.msecsOfDay())
                     .toString(QStringLiteral(" hh:mm:ss"));
        return s;
    }
    case Value::Kind::Bool:
        return v.boolValue() ? QStringLiteral("True") : QStringLiteral("False");
    case Value::Kind::Text:
        return bytesText(v.bytes());
    case Value::Kind::UInt:
        return QString::number(v.uintValue());
    case Value::Kind::WideText:
        return v.wideString();
    }
    return {};
}

namespace {

const char *kindName(Value::Kind k)
{
    switch (k) {
    case Value::Kind::Null:
        return "Null";
    case Value::Kind::Int:
        return "Integer";
    case Value::Kind::Float:
        return "Float";
    case Value::Kind::Date:
        return "Date";
    case Value::Kind::DateTime:
        return "DateTime";
    case Value::Kind::Bool:
        return "Boolean";
    case Value::Kind::Text:
        return "String";
    case Value::Kind::UInt:
        return "LargeInt";
    case Value::Kind::WideText:
        return "WideString";
    }
    return "Unknown";
}

// Being noreturn lets the default branches in convertTo end with this call and not run on into the
// next group of types.
[[noreturn]] void cannotConvert(const Value &v, FieldType target)
{
    throw DataError(QStringLiteral("Could not convert a value of type %1 into type %2")
                        .arg(QLatin1String(kindName(v.kind())), fieldtypes::displayName(target)));
}

Value checkedInteger(qint64 v, FieldType t, std::string_view field)
{
    // Both ends of the range belong to it.
    const fieldtypes::IntegerRange r = fieldtypes::integerRange(t);
    if (v < r.low || v > r.high)
        throw DataError(QStringLiteral("%1 is not a valid value for field '%2'. The allowed range "
                                       "is %3 to %4")
                            .arg(v)
                            .arg(nameText(field))
                            .arg(r.low)
                            .arg(r.high));
    return Value::integer(v);
}

// Text as a string field stores it: cut to the width, trailing blanks dropped, empty as null.
Value storedText(std::string_view bytes, int width)
{
    // The cut comes before the blanks are dropped, so a blank laid bare by it goes too: "AB CD" at
    // width 3 becomes "AB " and then "AB". Text of blanks alone ends as null.
    if (width > 0 && bytes.size() > std::size_t(width))
        bytes = bytes.substr(0, std::size_t(width));
    while (!bytes.empty() && bytes.back() == ' ')
        bytes.remove_suffix(1);
    return bytes.empty() ? Value() : Value::text(bytes);
}

// The same for wide text, whose width counts characters.
Value storedWideText(std::u16string units, int width)
{
    // Characters here are UTF-16 units. Cutting first, then dropping blanks, keeps the result the
    // same as for byte text.
    if (width > 0 && units.size() > std::size_t(width))
        units.resize(std::size_t(width));
    while (!units.empty() && units.back() == u' ')
        units.pop_back();
    return units.empty() ? Value() : Value::wideText(units);
}

// Whether storedText() or storedWideText() would give back the same bytes: within the width
// and no trailing blank. `unit` is the size of a character in bytes.
bool storedAsIs(const Value &v, std::size_t unit, int width)
{
    const std::string_view b = v.bytes();
    // Empty text answers false so that the caller goes through the storing function, which turns
    // it into null.
    if (b.empty() || (width > 0 && b.size() / unit > std::size_t(width)))
        return false;
    // Takes the last whole character, one byte or two. The wide blank is compared with memcmp
    // because the view holds plain bytes, which need not be aligned for char16_t.
    const std::string_view last = b.substr(b.size() - unit);
    const char16_t blank = u' ';
    return unit == 1 ? last[0] != ' ' : std::memcmp(last.data(), &blank, 2) != 0;
}

std::u16string unitsOf(const QString &s)
{
    return std::u16string(reinterpret_cast<const char16_t *>(s.utf16()), std::size_t(s.size()));
}

} // namespace

// Converts a value to what a field of the type holds; throws DataError when it does not
// convert. `width` limits text (0: no limit).
Value convertTo(FieldType type, int width, const Value &v, std::string_view field)
{
    using K = Value::Kind;
    // Null fits every type, so no branch below has to handle it.
    if (v.isNull())
        return {};
    // Wide text meets the other kinds as text in the code page.
    if (v.kind() == K::WideText && type != FieldType::WideString)
        return convertTo(type, width, Value::text(codepage::fromUnicode(v.wideString())), field);
    // A UInt lies above the signed 64-bit range, so of the integer types only UInt64 can hold it.
    // Float types take it as a double, possibly rounded. For the other types it goes on to the
    // switch, where text types store its digits and date and boolean types refuse it.
    if (v.kind() == K::UInt) {
        if (type == FieldType::UInt64)
            return v;
        if (fieldtypes::isInteger(type))
            throw DataError(QStringLiteral("%1 is not a valid value for field '%2'. The allowed "
                                           "range is %3 to %4")
                                .arg(v.uintValue())
                                .arg(nameText(field))
                                .arg(fieldtypes::integerRange(type).low)
                                .arg(fieldtypes::integerRange(type).high));
        if (fieldtypes::familyOf(type) == fieldtypes::familyOf(FieldType::Float))
            return Value::real(double(v.uintValue()));
    }
    // Every inner switch returns or throws on each path, so no group runs into the next. A new
    // kind or type must keep to that.
    switch (type) {
    case FieldType::Int8:
    case FieldType::Int16:
    case FieldType::Int32:
    case FieldType::Int64:
    case FieldType::UInt8:
    case FieldType::UInt16:
    case FieldType::UInt32:
    case FieldType::UInt64:
        switch (v.kind()) {
        case K::Int:
            return checkedInteger(v.intValue(), type, field);
        // A fraction is rounded and not refused: 2.5 gives 2 and 3.5 gives 4.
        case K::Float: {
            // Half to even, as the default rounding mode does.
            const double r = std::nearbyint(v.floatValue());
            // Converting a double beyond the qint64 range is undefined in C++, so this test has to
            // come before the cast. The bound sits a little below 2^63, about 9.223e18; the type's
            // own range is checked afterwards.
            if (!std::isfinite(r) || r < -9.2e18 || r > 9.2e18)
                throw DataError(QStringLiteral("'%1' is not a valid integer value")
                                    .arg(floatText(v.floatValue())));
            return checkedInteger(qint64(r), type, field);
        }
        case K::Bool:
            return Value::integer(v.boolValue() ? 1 : 0);
        case K::Text: {
            // Blank text clears the field instead of raising an error; the number and date
            // branches below do the same.
            if (trimmed(v.bytes()).empty())
                return {};
            // Text is stricter than a Float value: "1.0" is refused here, while a Float of 1.0
            // converts to 1.
            const auto n = parseInteger(v.bytes());
            if (!n)
                throw DataError(
                    QStringLiteral("'%1' is not a valid integer value").arg(bytesText(v.bytes())));
            return checkedInteger(*n, type, field);
        }
        default:
            cannotConvert(v, type);
        }
    case FieldType::Float:
    case FieldType::Single:
    case FieldType::Extended:
    case FieldType::Bcd:
    case FieldType::FmtBcd:
        // The decimal types are held as a double too, so an integer beyond 2^53 may lose its last
        // digits: 9007199254740993 becomes 9007199254740992.
        switch (v.kind()) {
        case K::Int:
            return Value::real(double(v.intValue()));
        case K::Float:
            return v;
        case K::Bool:
            return Value::real(v.boolValue() ? 1.0 : 0.0);
        case K::Text: {
            if (trimmed(v.bytes()).empty())
                return {};
            const auto f = parseFloat(v.bytes());
            if (!f)
                throw DataError(QStringLiteral("'%1' is not a valid floating point value")
                                    .arg(bytesText(v.bytes())));
            return Value::real(*f);
        }
        default:
            cannotConvert(v, type);
        }
    case FieldType::Date:
        switch (v.kind()) {
        case K::Date:
            return v;
        case K::DateTime:
            // The time of day is dropped.
            return Value::date(v.dateValue());
        case K::Text: {
            if (trimmed(v.bytes()).empty())
                return {};
            // Text with a time in it is refused here, although a DateTime value converts.
            const QDate d = parseDate(v.bytes());
            if (!d.isValid())
                throw DataError(
                    QStringLiteral("'%1' is not a valid date").arg(bytesText(v.bytes())));
            return Value::date(d);
        }
        default:
            cannotConvert(v, type);
        }
    // Time fields hold a full DateTime like the rest of this group, date part included.
    case FieldType::Time:
    case FieldType::DateTime:
    case FieldType::SqlDateTime:
    case FieldType::SqlDateTimeOffset:
        switch (v.kind()) {
        case K::Date:
            return Value::dateTime(v.dateValue(), 0);
        case K::DateTime:
            return v;
        case K::Text: {
            if (trimmed(v.bytes()).empty())
                return {};
            // Text with only a date is accepted and gives midnight.
            auto dt = parseDateTime(v.bytes());
            if (!dt)
                throw DataError(
                    QStringLiteral("'%1' is not a valid date and time").arg(bytesText(v.bytes())));
            return *dt;
        }
        default:
            cannotConvert(v, type);
        }
    case FieldType::Boolean:
        switch (v.kind()) {
        case K::Bool:
            return v;
        case K::Int:
            return Value::boolean(v.intValue() != 0);
        case K::Text: {
            const std::string folded = foldName(trimmed(v.bytes()));
            // Must come before the prefix tests, since every word starts with the empty string and
            // blank text would turn into True.
            if (folded.empty())
                return {};
            // Any beginning of the word will do, in either case: "t", "Tr" and "TRUE" are all
            // true, and "f" is false. "1" and "yes" throw, though an Int of 1 converts.
            if (std::string_view("TRUE").starts_with(folded))
                return Value::boolean(true);
            if (std::string_view("FALSE").starts_with(folded))
                return Value::boolean(false);
            throw DataError(
                QStringLiteral("'%1' is not a valid boolean value").arg(bytesText(v.bytes())));
        }
        default:
            cannotConvert(v, type);
        }
    case FieldType::String:
        // A text stored as it is stays shared with the value it came from.
        if (v.kind() == K::Text)
            return storedAsIs(v, 1, width) ? v : storedText(v.bytes(), width);
        // Other kinds are stored as they are displayed, so a Date becomes dd/MM/yyyy, under the
        // same width and blank rules.
        return storedText(codepage::fromUnicode(displayText(v)), width);
    case FieldType::WideString:
        // The 2 is the size in bytes of a UTF-16 unit, as storedAsIs measures the raw bytes.
        if (v.kind() == K::WideText)
            return storedAsIs(v, 2, width) ? v : storedWideText(v.wideUnits(), width);
        return storedWideText(unitsOf(displayText(v)), width);
    case FieldType::Binary:
    case FieldType::Nested:
    case FieldType::IntArray:
    case FieldType::UIntArray:
        // Bytes are kept whole: the width is ignored and trailing blanks stay, as they may be part
        // of the data.
        if (v.kind() == K::Text)
            return v;
        return Value::text(codepage::fromUnicode(displayText(v)));
    }
    cannotConvert(v, type);
}

Value fromVariant(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return {};
    switch (v.metaType().id()) {
    case QMetaType::Bool:
        return Value::boolean(v.toBool());
    case QMetaType::Int:
    // These types all fit a signed 64-bit integer, unsigned int included.
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return Value::integer(v.toLongLong());
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        return Value::unsignedInteger(v.toULongLong()); // beyond the signed range: UInt
    case QMetaType::Double:
    case QMetaType::Float:
        return Value::real(v.toDouble());
    case QMetaType::QDate:
        return Value::date(v.toDate());
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        return Value::dateTime(dt.date(), dt.time().msecsSinceStartOfDay());
    }
    // The bytes are taken as they are, without passing through the code page; the default branch
    // encodes strings into it.
    case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        return Value::text(std::string_view(b.constData(), std::size_t(b.size())));
    }
    default:
        return Value::text(codepage::fromUnicode(v.toString()));
    }
}

double numberOf(const Value &v)
{
    // Kinds other than Int and UInt are read as Float, so callers check isNumber first, as
    // compareValues does.
    if (v.kind() == Value::Kind::UInt)
        return double(v.uintValue());
    return v.kind() == Value::Kind::Int ? double(v.intValue()) : v.floatValue();
}

bool isNumber(const Value &v)
{
    return v.kind() == Value::Kind::Int || v.kind() == Value::Kind::Float
        || v.kind() == Value::Kind::UInt;
}

// Sort order of two values of one column: nulls first, numbers by value, dates by instant,
// texts by their bytes.
int compareValues(const Value &a, const Value &b)
{
    using K = Value::Kind;
    // The flags are "has a value", and false sorts below true: null against 5 gives -1, and two
    // nulls are equal.
    if (a.isNull() || b.isNull())
        return threeWay(!a.isNull(), !b.isNull());
    // Integers are compared as integers, since as doubles two neighbours above 2^53 could look
    // equal.
    if (a.kind() == K::Int && b.kind() == K::Int)
        return threeWay(a.intValue(), b.intValue());
    // UInt lies above every Int.
    if (a.kind() == K::UInt && b.kind() == K::UInt)
        return threeWay(a.uintValue(), b.uintValue());
    if (a.kind() == K::UInt && b.kind() == K::Int)
        return 1;
    if (a.kind() == K::Int && b.kind() == K::UInt)
        return -1;
    // Only pairs with a Float on at least one side get here, as the integer pairs were settled
    // above.
    if (isNumber(a) && isNumber(b))
        return threeWay(numberOf(a), numberOf(b));
    const bool aDate = a.kind() == K::Date || a.kind() == K::DateTime;
    const bool bDate = b.kind() == K::Date || b.kind() == K::DateTime;
    if (aDate && bDate) {
        // The day decides, and the time of day counts only within the same day. A Date may be
        // compared with a DateTime.
        if (const int c = threeWay(a.dateValue().toJulianDay(), b.dateValue().toJulianDay()))
            return c;
        return threeWay(a.msecsOfDay(), b.msecsOfDay());
    }
    if (a.kind() == K::Bool && b.kind() == K::Bool)
        return threeWay(a.boolValue(), b.boolValue());
    if (a.kind() == K::Text && b.kind() == K::Text) {
        // Bytes compare as unsigned, so accented letters sort after all ASCII ones and capitals
        // before small letters. No locale is applied.
        const int c = a.bytes().compare(b.bytes());
        return threeWay(c, 0);
    }
    if (a.kind() == K::WideText && b.kind() == K::WideText)
        return threeWay(a.wideUnits().compare(b.wideUnits()), 0);
    // Kinds with no common measure, such as Bool and Text, are ordered by the position of their
    // kind in the enumeration.
    return threeWay(int(a.kind()), int(b.kind()));
}

QVariant toVariant(const Value &v)
{
    switch (v.kind()) {
    case Value::Kind::Null:
        return {};
    case Value::Kind::Int: {
        const qint64 n = v.intValue();
        // A number that fits is handed out as a plain int and a larger one as a 64-bit integer, so
        // receivers must expect both types.
        if (n >= std::numeric_limits<int>::min() && n <= std::numeric_limits<int>::max())
            return QVariant(int(n));
        return QVariant(qlonglong(n));
    }
    case Value::Kind::Float:
        return QVariant(v.floatValue());
    case Value::Kind::Date:
        return QVariant(v.dateValue());
    case Value::Kind::DateTime:
        return QVariant(QDateTime(v.dateValue(), QTime::fromMSecsSinceStartOfDay(v.msecsOfDay())));
    case Value::Kind::Bool:
        return QVariant(v.boolValue());
    case Value::Kind::Text:
        return QVariant(bytesText(v.bytes()));
    case Value::Kind::UInt:
        return QVariant(qulonglong(v.uintValue()));
    case Value::Kind::WideText:
        return QVariant(v.wideString());
    }
    return {};
}

} // namespace conversion
