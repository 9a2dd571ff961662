#include "dataset.h"

#include "codepage.h"
#include "datasetfilter.h"
#include "errors.h"
#include "filewriter.h"

#include <QDir>
#include <QFile>
#include <QTime>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <unordered_set>

namespace {

// --- names -----------------------------------------------------------------------------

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

// --- type families -----------------------------------------------------------------------

// The groups within which a declared field may bind to a file column of another type.
enum class Family {
    Text,
    WideText,
    Integer,
    LargeInt,
    LongWord,
    Float,
    Single,
    Extended,
    Bcd,
    FmtBcd,
    DateTime,
    SqlTimeStamp,
    SqlTimeStampOffset,
    Boolean,
    Blob,
    Nested,
    Array,
};

Family familyOf(FieldType t)
{
    switch (t) {
    case FieldType::Int8:
    case FieldType::Int16:
    case FieldType::Int32:
    case FieldType::UInt8:
    case FieldType::UInt16:
        return Family::Integer;
    case FieldType::Int64:
    case FieldType::UInt64:
        return Family::LargeInt;
    case FieldType::UInt32:
        return Family::LongWord;
    case FieldType::Float:
        return Family::Float;
    case FieldType::Single:
        return Family::Single;
    case FieldType::Extended:
        return Family::Extended;
    case FieldType::Bcd:
        return Family::Bcd;
    case FieldType::FmtBcd:
        return Family::FmtBcd;
    case FieldType::String:
        return Family::Text;
    case FieldType::WideString:
        return Family::WideText;
    case FieldType::Date:
    case FieldType::Time:
    case FieldType::DateTime:
        return Family::DateTime;
    case FieldType::SqlDateTime:
        return Family::SqlTimeStamp;
    case FieldType::SqlDateTimeOffset:
        return Family::SqlTimeStampOffset;
    case FieldType::Boolean:
        return Family::Boolean;
    case FieldType::Binary:
        return Family::Blob;
    case FieldType::Nested:
        return Family::Nested;
    case FieldType::IntArray:
    case FieldType::UIntArray:
        return Family::Array;
    }
    return Family::Blob;
}

bool sameText(std::string_view a, const char *b)
{
    const std::string_view bv(b);
    return a.size() == bv.size() && foldName(a) == foldName(bv);
}

// The type's name as the mismatch message gives it; the subtype refines a few.
QString typeDisplayName(FieldType t, std::string_view subtype)
{
    switch (t) {
    case FieldType::Int8:
        return QStringLiteral("ShortInt");
    case FieldType::Int16:
        return QStringLiteral("SmallInt");
    case FieldType::Int32:
        return sameText(subtype, "Autoinc") ? QStringLiteral("AutoInc") : QStringLiteral("Integer");
    case FieldType::Int64:
    case FieldType::UInt64:
        return QStringLiteral("LargeInt");
    case FieldType::UInt8:
        return QStringLiteral("Byte");
    case FieldType::UInt16:
        return QStringLiteral("Word");
    case FieldType::UInt32:
        return QStringLiteral("LongWord");
    case FieldType::Float:
        return sameText(subtype, "Money") ? QStringLiteral("Currency") : QStringLiteral("Float");
    case FieldType::Single:
        return QStringLiteral("Single");
    case FieldType::Extended:
        return QStringLiteral("Extended");
    case FieldType::Bcd:
        return QStringLiteral("BCD");
    case FieldType::FmtBcd:
        return QStringLiteral("FMTBcdField");
    case FieldType::String:
        if (sameText(subtype, "FixedChar"))
            return QStringLiteral("FixedChar");
        if (sameText(subtype, "Guid"))
            return QStringLiteral("Guid");
        return QStringLiteral("String");
    case FieldType::WideString:
        return QStringLiteral("WideString");
    case FieldType::Date:
        return QStringLiteral("Date");
    case FieldType::Time:
        return QStringLiteral("Time");
    case FieldType::DateTime:
        return QStringLiteral("DateTime");
    case FieldType::SqlDateTime:
        return QStringLiteral("SQLTimeStamp");
    case FieldType::SqlDateTimeOffset:
        return QStringLiteral("SQLTimeStampOffset");
    case FieldType::Boolean:
        return QStringLiteral("Boolean");
    case FieldType::Binary:
        if (sameText(subtype, "Text"))
            return QStringLiteral("Memo");
        if (sameText(subtype, "WideText"))
            return QStringLiteral("WideMemo");
        if (sameText(subtype, "Graphics"))
            return QStringLiteral("Graphic");
        return QStringLiteral("Blob");
    case FieldType::Nested:
        return QStringLiteral("DataSet");
    case FieldType::IntArray:
    case FieldType::UIntArray:
        return QStringLiteral("Array");
    }
    return QStringLiteral("Unknown");
}

bool isTextType(FieldType t)
{
    return t == FieldType::String || t == FieldType::WideString;
}

// --- value conversions -----------------------------------------------------------------

std::string_view trimmed(std::string_view s)
{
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
    quint64 magnitude = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), magnitude);
    if (ec != std::errc() || end != s.data() + s.size())
        return std::nullopt;
    constexpr quint64 maxPositive = quint64(std::numeric_limits<qint64>::max());
    if (magnitude > maxPositive + (negative ? 1 : 0))
        return std::nullopt;
    return negative ? qint64(0 - magnitude) : qint64(magnitude);
}

// Digits with "." as the only decimal separator, an optional sign and exponent.
std::optional<double> parseFloat(std::string_view s)
{
    s = trimmed(s);
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    if (s.empty())
        return std::nullopt;
    for (const char c : s) {
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E'))
            return std::nullopt;
    }
    double v = 0;
    const auto [end, ec] =
            std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
    if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

QDate parseDate(std::string_view s)
{
    s = trimmed(s);
    const QString text = QString::fromLatin1(s.data(), qsizetype(s.size()));
    if (s.size() == 8
        && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return QDate::fromString(text, QStringLiteral("yyyyMMdd"));
    return s.size() == 10 ? QDate::fromString(text, Qt::ISODate) : QDate();
}

std::optional<Value> parseDateTime(std::string_view s)
{
    s = trimmed(s);
    if (const QDate d = parseDate(s); d.isValid())
        return Value::dateTime(d, 0);
    const QString text = QString::fromLatin1(s.data(), qsizetype(s.size()));
    QDateTime dt = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!dt.isValid())
        dt = QDateTime::fromString(text, QStringLiteral("yyyyMMdd'T'hh:mm:ss"));
    if (!dt.isValid())
        return std::nullopt;
    return Value::dateTime(dt.date(), dt.time().msecsSinceStartOfDay());
}

QString floatText(double v)
{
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
        if (v.msecsOfDay() != 0)
            s += QTime::fromMSecsSinceStartOfDay(v.msecsOfDay())
                     .toString(QStringLiteral(" hh:mm:ss"));
        return s;
    }
    case Value::Kind::Bool:
        return v.boolValue() ? QStringLiteral("True") : QStringLiteral("False");
    case Value::Kind::Text:
        return bytesText(v.bytes());
    }
    return {};
}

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
    }
    return "Unknown";
}

[[noreturn]] void cannotConvert(const Value &v, FieldType target)
{
    throw DataError(QStringLiteral("Could not convert a value of type %1 into type %2")
                            .arg(QLatin1String(kindName(v.kind())), typeDisplayName(target, {})));
}

struct IntRange
{
    qint64 low, high;
};

IntRange rangeOf(FieldType t)
{
    switch (t) {
    case FieldType::Int8:
        return { -128, 127 };
    case FieldType::Int16:
        return { -32768, 32767 };
    case FieldType::Int32:
        return { std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max() };
    case FieldType::UInt8:
        return { 0, 255 };
    case FieldType::UInt16:
        return { 0, 65535 };
    case FieldType::UInt32:
        return { 0, std::numeric_limits<quint32>::max() };
    case FieldType::UInt64:
        return { 0, std::numeric_limits<qint64>::max() };
    default:
        return { std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max() };
    }
}

Value checkedInteger(qint64 v, FieldType t, std::string_view field)
{
    const IntRange r = rangeOf(t);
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
    if (width > 0 && bytes.size() > std::size_t(width))
        bytes = bytes.substr(0, std::size_t(width));
    while (!bytes.empty() && bytes.back() == ' ')
        bytes.remove_suffix(1);
    return bytes.empty() ? Value() : Value::text(bytes);
}

// Converts a value to what a field of the type holds; throws DataError when it does not
// convert. `width` limits text (0: no limit).
Value convertTo(FieldType type, int width, const Value &v, std::string_view field)
{
    using K = Value::Kind;
    if (v.isNull())
        return {};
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
        case K::Float: {
            // Half to even, as the default rounding mode does.
            const double r = std::nearbyint(v.floatValue());
            if (!std::isfinite(r) || r < -9.2e18 || r > 9.2e18)
                throw DataError(QStringLiteral("'%1' is not a valid integer value")
                                        .arg(floatText(v.floatValue())));
            return checkedInteger(qint64(r), type, field);
        }
        case K::Bool:
            return Value::integer(v.boolValue() ? 1 : 0);
        case K::Text: {
            if (trimmed(v.bytes()).empty())
                return {};
            const auto n = parseInteger(v.bytes());
            if (!n)
                throw DataError(QStringLiteral("'%1' is not a valid integer value")
                                        .arg(bytesText(v.bytes())));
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
            return Value::date(v.dateValue());
        case K::Text: {
            if (trimmed(v.bytes()).empty())
                return {};
            const QDate d = parseDate(v.bytes());
            if (!d.isValid())
                throw DataError(
                    QStringLiteral("'%1' is not a valid date").arg(bytesText(v.bytes())));
            return Value::date(d);
        }
        default:
            cannotConvert(v, type);
        }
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
            auto dt = parseDateTime(v.bytes());
            if (!dt)
                throw DataError(QStringLiteral("'%1' is not a valid date and time")
                                        .arg(bytesText(v.bytes())));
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
            if (folded.empty())
                return {};
            if (std::string_view("TRUE").starts_with(folded))
                return Value::boolean(true);
            if (std::string_view("FALSE").starts_with(folded))
                return Value::boolean(false);
            throw DataError(QStringLiteral("'%1' is not a valid boolean value")
                                    .arg(bytesText(v.bytes())));
        }
        default:
            cannotConvert(v, type);
        }
    case FieldType::String:
    case FieldType::WideString:
        if (v.kind() == K::Text)
            return storedText(v.bytes(), width);
        return storedText(codepage::fromUnicode(displayText(v)), width);
    case FieldType::Binary:
    case FieldType::Nested:
    case FieldType::IntArray:
    case FieldType::UIntArray:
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
    case QMetaType::ULongLong: {
        const qulonglong u = v.toULongLong();
        if (u > qulonglong(std::numeric_limits<qint64>::max()))
            return Value::real(double(u));
        return Value::integer(qint64(u));
    }
    case QMetaType::Double:
    case QMetaType::Float:
        return Value::real(v.toDouble());
    case QMetaType::QDate:
        return Value::date(v.toDate());
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        return Value::dateTime(dt.date(), dt.time().msecsSinceStartOfDay());
    }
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
    return v.kind() == Value::Kind::Int ? double(v.intValue()) : v.floatValue();
}

bool isNumber(const Value &v)
{
    return v.kind() == Value::Kind::Int || v.kind() == Value::Kind::Float;
}

template<typename T>
int threeWay(T a, T b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

// Sort order of two values of one column: nulls first, numbers by value, dates by instant,
// texts by their bytes.
int compareValues(const Value &a, const Value &b)
{
    using K = Value::Kind;
    if (a.isNull() || b.isNull())
        return threeWay(!a.isNull(), !b.isNull());
    if (a.kind() == K::Int && b.kind() == K::Int)
        return threeWay(a.intValue(), b.intValue());
    if (isNumber(a) && isNumber(b))
        return threeWay(numberOf(a), numberOf(b));
    const bool aDate = a.kind() == K::Date || a.kind() == K::DateTime;
    const bool bDate = b.kind() == K::Date || b.kind() == K::DateTime;
    if (aDate && bDate) {
        if (const int c = threeWay(a.dateValue().toJulianDay(), b.dateValue().toJulianDay()))
            return c;
        return threeWay(a.msecsOfDay(), b.msecsOfDay());
    }
    if (a.kind() == K::Bool && b.kind() == K::Bool)
        return threeWay(a.boolValue(), b.boolValue());
    if (a.kind() == K::Text && b.kind() == K::Text) {
        const int c = a.bytes().compare(b.bytes());
        return threeWay(c, 0);
    }
    return threeWay(int(a.kind()), int(b.kind()));
}

bool holds(datasetfilter::Op op, int c)
{
    using datasetfilter::Op;
    switch (op) {
    case Op::Equal:
        return c == 0;
    case Op::NotEqual:
        return c != 0;
    case Op::Less:
        return c < 0;
    case Op::Greater:
        return c > 0;
    case Op::LessEqual:
        return c <= 0;
    case Op::GreaterEqual:
        return c >= 0;
    }
    return false;
}

// Room for one more element, growing geometrically (reserve(size() + 1) would reallocate on
// every call).
template<typename V>
void reserveOneMore(V &v)
{
    if (v.size() == v.capacity())
        v.reserve(std::max<std::size_t>(16, v.capacity() * 2));
}

const Value &emptyValue()
{
    static const Value empty;
    return empty;
}

const Value &at(const std::vector<Value> &values, int column)
{
    return column >= 0 && std::size_t(column) < values.size() ? values[std::size_t(column)]
                                                               : emptyValue();
}

} // namespace

// --- internal state --------------------------------------------------------------------------

struct Dataset::FieldInfo
{
    std::string name;
    FieldType type = FieldType::String;
    int width = 0; // the text limit in bytes; 0: none
    bool calculated = false;
    QString displayFormat;
    QString editMask;
    int column = -1;   // a data field's index into the columns and every record's values
    int calcSlot = -1; // a calculated field's index into the calculated values
    int declIndex = -1;
};

struct Dataset::CalcContext
{
    const std::vector<Value> *values;
    std::vector<Value> *calc;
};

namespace {

struct RowMeta
{
    Bookmark bookmark = 0;
    bool calcValid = false;
    std::vector<Value> calc;
};

struct FilterTerm
{
    int field = -1;
    datasetfilter::Op op = datasetfilter::Op::Equal;
    enum class Mode { Number, Text, Date, Boolean } mode = Mode::Number;
    double number = 0;
    std::string bytes;
    Value date;
    bool flag = false;
};

} // namespace

struct Dataset::Impl
{
    std::vector<FieldDecl> decls;
    std::vector<FieldInfo> fields;
    std::vector<std::unique_ptr<Field>> handles; // never shrinks, so references stay valid
    std::unordered_map<std::string, int> byName;  // folded name -> field index
    int calcCount = 0;

    QString indexNames;
    std::vector<int> keyColumns; // resolved while open

    std::vector<RowMeta> meta;                       // one per record
    std::unordered_map<Bookmark, std::uint32_t> live; // bookmark -> its live record
    Bookmark nextBookmark = 1;
    std::vector<std::uint32_t> order; // live records in view order
    std::vector<std::uint32_t> view;  // those that pass the filter, while one is in force

    QString filterText;
    bool filtered = false;
    bool filterActive = false;
    std::vector<FilterTerm> terms;

    std::vector<Value> buffer;
    mutable std::vector<Value> bufferCalc;
    mutable bool bufferCalcValid = false;
    bool modified = false;
    Bookmark pendingBookmark = 0;
    std::size_t insertAt = 0; // the order position of a row being inserted without a sort
    int curBeforeInsert = -1;

    bool bof = true;
    bool eof = true;

    mutable const CalcContext *calc = nullptr;
};

// Nested scopes announce once: the outermost emits aboutToReset on entry and, on exit,
// dataReset, then the state if it changed and the current row, so that what a view reads after
// the reset is already final.
struct Dataset::ResetScope
{
    explicit ResetScope(Dataset &ds)
        : m_ds(ds), m_state(ds.m_state)
    {
        if (m_ds.m_resetDepth++ == 0) {
            m_ds.m_resetAnnounced = !m_ds.controlsDisabled();
            if (m_ds.m_resetAnnounced)
                emit m_ds.aboutToReset();
        }
    }
    ~ResetScope()
    {
        if (--m_ds.m_resetDepth != 0 || !m_ds.m_resetAnnounced)
            return;
        m_ds.m_resetAnnounced = false;
        emit m_ds.dataReset();
        if (m_ds.m_state != m_state)
            emit m_ds.stateChanged(m_ds.m_state);
        emit m_ds.currentRowChanged(m_ds.m_cur);
    }
    ResetScope(const ResetScope &) = delete;
    ResetScope &operator=(const ResetScope &) = delete;

    Dataset &m_ds;
    DatasetState m_state;
};

// --- Field -------------------------------------------------------------------------------

namespace {
const std::string &noName()
{
    static const std::string empty;
    return empty;
}
} // namespace

#define FIELD_INFO() (m_ds->d->fields[std::size_t(m_index)])
#define FIELD_VALID() (m_index >= 0 && std::size_t(m_index) < m_ds->d->fields.size())

const std::string &Field::name() const
{
    return FIELD_VALID() ? FIELD_INFO().name : noName();
}

FieldType Field::type() const
{
    return FIELD_VALID() ? FIELD_INFO().type : FieldType::String;
}

int Field::width() const
{
    return FIELD_VALID() ? FIELD_INFO().width : 0;
}

bool Field::isCalculated() const
{
    return FIELD_VALID() && FIELD_INFO().calculated;
}

QString Field::displayFormat() const
{
    return FIELD_VALID() ? FIELD_INFO().displayFormat : QString();
}

QString Field::editMask() const
{
    return FIELD_VALID() ? FIELD_INFO().editMask : QString();
}

void Field::setEditMask(const QString &mask)
{
    if (!FIELD_VALID())
        return;
    Dataset::FieldInfo &info = FIELD_INFO();
    info.editMask = mask;
    // Declared fields are laid out again at every open; the mask must survive that.
    if (info.declIndex >= 0)
        m_ds->d->decls[std::size_t(info.declIndex)].editMask = mask;
}

Value Field::value() const
{
    return m_ds->cell(m_index);
}

const Value &Field::valueRef() const
{
    return m_ds->cell(m_index);
}

QString Field::asString() const
{
    return displayText(m_ds->cell(m_index));
}

int Field::asInteger() const
{
    const Value v = convertTo(FieldType::Int32, 0, m_ds->cell(m_index), name());
    return v.isNull() ? 0 : int(v.intValue());
}

double Field::asFloat() const
{
    const Value v = convertTo(FieldType::Float, 0, m_ds->cell(m_index), name());
    return v.isNull() ? 0.0 : v.floatValue();
}

QDate Field::asDate() const
{
    return convertTo(FieldType::Date, 0, m_ds->cell(m_index), name()).dateValue();
}

QDateTime Field::asDateTime() const
{
    const Value v = convertTo(FieldType::DateTime, 0, m_ds->cell(m_index), name());
    if (v.isNull())
        return {};
    return QDateTime(v.dateValue(), QTime::fromMSecsSinceStartOfDay(v.msecsOfDay()));
}

bool Field::asBoolean() const
{
    const Value v = convertTo(FieldType::Boolean, 0, m_ds->cell(m_index), name());
    return !v.isNull() && v.boolValue();
}

QVariant Field::asVariant() const
{
    const Value &v = m_ds->cell(m_index);
    switch (v.kind()) {
    case Value::Kind::Null:
        return {};
    case Value::Kind::Int: {
        const qint64 n = v.intValue();
        if (n >= std::numeric_limits<int>::min() && n <= std::numeric_limits<int>::max())
            return QVariant(int(n));
        return QVariant(qlonglong(n));
    }
    case Value::Kind::Float:
        return QVariant(v.floatValue());
    case Value::Kind::Date:
        return QVariant(v.dateValue());
    case Value::Kind::DateTime:
        return QVariant(
                QDateTime(v.dateValue(), QTime::fromMSecsSinceStartOfDay(v.msecsOfDay())));
    case Value::Kind::Bool:
        return QVariant(v.boolValue());
    case Value::Kind::Text:
        return QVariant(bytesText(v.bytes()));
    }
    return {};
}

void Field::setValue(const Value &v)
{
    m_ds->assign(m_index, v);
}

void Field::setAsString(const QString &s)
{
    m_ds->assign(m_index, Value::text(codepage::fromUnicode(s)));
}

void Field::setAsInteger(int v)
{
    m_ds->assign(m_index, Value::integer(v));
}

void Field::setAsFloat(double v)
{
    m_ds->assign(m_index, Value::real(v));
}

void Field::setAsDate(QDate d)
{
    m_ds->assign(m_index, Value::date(d));
}

void Field::setAsDateTime(const QDateTime &dt)
{
    m_ds->assign(m_index,
        dt.isValid() ? Value::dateTime(dt.date(), dt.time().msecsSinceStartOfDay()) : Value());
}

void Field::setAsBoolean(bool b)
{
    m_ds->assign(m_index, Value::boolean(b));
}

void Field::setAsVariant(const QVariant &v)
{
    m_ds->assign(m_index, fromVariant(v));
}

void Field::clear()
{
    m_ds->assign(m_index, Value());
}

#undef FIELD_INFO
#undef FIELD_VALID

// --- Dataset: basics -------------------------------------------------------------------------

Dataset::Dataset(QString name, QObject *parent)
    : QObject(parent), m_name(std::move(name)), d(std::make_unique<Impl>())
{
}

Dataset::~Dataset() = default;

QString Dataset::prefixed(const QString &message) const
{
    return m_name + QStringLiteral(": ") + message;
}

void Dataset::fail(const QString &message) const
{
    throw DataError(prefixed(message));
}

void Dataset::requireActive() const
{
    if (m_state == DatasetState::Closed)
        fail(QStringLiteral("Cannot perform this operation on a closed dataset"));
}

const std::vector<std::uint32_t> &Dataset::rows() const
{
    return d->filterActive ? d->view : d->order;
}

void Dataset::setState(DatasetState s)
{
    if (m_state == s)
        return;
    m_state = s;
    if (!controlsDisabled() && m_resetDepth == 0) // a reset scope announces it on its exit
        emit stateChanged(s);
}

void Dataset::disableControls()
{
    ++m_disableCount;
}

void Dataset::enableControls()
{
    if (m_disableCount == 0)
        return;
    if (--m_disableCount == 0) {
        emit aboutToReset();
        emit dataReset();
    }
}

// --- fields ----------------------------------------------------------------------------------

std::vector<Dataset::FieldInfo> Dataset::declaredLayout() const
{
    std::vector<FieldInfo> out;
    out.reserve(d->decls.size());
    int column = 0, slot = 0;
    for (std::size_t i = 0; i < d->decls.size(); ++i) {
        const FieldDecl &decl = d->decls[i];
        FieldInfo f;
        f.name = decl.name;
        f.type = decl.type;
        f.width = isTextType(decl.type) ? (decl.width > 0 ? decl.width : 20) : decl.width;
        f.calculated = decl.calculated;
        f.displayFormat = decl.displayFormat;
        f.editMask = decl.editMask;
        f.declIndex = int(i);
        if (decl.calculated)
            f.calcSlot = slot++;
        else
            f.column = column++;
        out.push_back(std::move(f));
    }
    return out;
}

void Dataset::installFields(std::vector<FieldInfo> fields)
{
    d->fields = std::move(fields);
    d->byName.clear();
    d->calcCount = 0;
    for (std::size_t i = 0; i < d->fields.size(); ++i) {
        d->byName.emplace(foldName(d->fields[i].name), int(i)); // the first of a name wins
        if (d->fields[i].calculated)
            ++d->calcCount;
    }
    while (d->handles.size() < d->fields.size())
        d->handles.push_back(std::unique_ptr<Field>(new Field(this, int(d->handles.size()))));
}

void Dataset::declareFields(std::vector<FieldDecl> decls)
{
    std::unordered_set<std::string> seen;
    for (const FieldDecl &decl : decls) {
        if (decl.name.empty())
            fail(QStringLiteral("A field has no name"));
        if (!seen.insert(foldName(decl.name)).second)
            fail(QStringLiteral("Duplicate field name '%1'").arg(nameText(decl.name)));
    }
    close();
    d->decls = std::move(decls);
    installFields(declaredLayout());
}

void Dataset::clearFieldDefs()
{
    close();
    d->decls.clear();
    installFields({});
}

int Dataset::fieldCount() const
{
    return int(d->fields.size());
}

Field &Dataset::field(int i)
{
    if (i < 0 || i >= fieldCount())
        fail(QStringLiteral("Field index %1 out of range").arg(i));
    return *d->handles[std::size_t(i)];
}

const Field &Dataset::field(int i) const
{
    return const_cast<Dataset *>(this)->field(i);
}

Field *Dataset::findField(std::string_view name)
{
    const auto it = d->byName.find(foldName(name));
    return it == d->byName.end() ? nullptr : d->handles[std::size_t(it->second)].get();
}

Field &Dataset::fieldByName(std::string_view name)
{
    if (Field *f = findField(name))
        return *f;
    fail(QStringLiteral("Field '%1' not found").arg(nameText(name)));
}

// --- reading values ----------------------------------------------------------------------

void Dataset::calculate(const std::vector<Value> &values, std::vector<Value> &calc) const
{
    calc.assign(std::size_t(d->calcCount), Value());
    if (!onCalcFields || d->calcCount == 0)
        return;
    const CalcContext ctx { &values, &calc };
    const CalcContext *outer = d->calc;
    d->calc = &ctx;
    try {
        onCalcFields(const_cast<Dataset &>(*this));
    } catch (...) {
        d->calc = outer;
        throw;
    }
    d->calc = outer;
}

const std::vector<Value> &Dataset::calcValues(std::uint32_t record) const
{
    RowMeta &meta = d->meta[record];
    if (!meta.calcValid) {
        calculate(m_data.records[record].values, meta.calc);
        meta.calcValid = true;
    }
    return meta.calc;
}

const std::vector<Value> &Dataset::bufferCalcValues() const
{
    if (!d->bufferCalcValid) {
        calculate(d->buffer, d->bufferCalc);
        d->bufferCalcValid = true;
    }
    return d->bufferCalc;
}

const Value &Dataset::cell(int fieldIndex) const
{
    if (fieldIndex < 0 || std::size_t(fieldIndex) >= d->fields.size())
        return emptyValue();
    const FieldInfo &f = d->fields[std::size_t(fieldIndex)];
    if (d->calc) {
        return f.calculated ? at(*d->calc->calc, f.calcSlot) : at(*d->calc->values, f.column);
    }
    switch (m_state) {
    case DatasetState::Closed:
        return emptyValue();
    case DatasetState::Edit:
    case DatasetState::Insert:
        return f.calculated ? at(bufferCalcValues(), f.calcSlot) : at(d->buffer, f.column);
    case DatasetState::Browse:
        break;
    }
    if (m_cur < 0 || std::size_t(m_cur) >= rows().size())
        return emptyValue();
    const std::uint32_t record = rows()[std::size_t(m_cur)];
    return f.calculated ? at(calcValues(record), f.calcSlot)
                        : at(m_data.records[record].values, f.column);
}

const Value &Dataset::cellAt(std::uint32_t record, int fieldIndex) const
{
    const FieldInfo &f = d->fields[std::size_t(fieldIndex)];
    return f.calculated ? at(calcValues(record), f.calcSlot)
                        : at(m_data.records[record].values, f.column);
}

const Value &Dataset::valueAt(int row, int fieldIndex) const
{
    if (m_state == DatasetState::Closed || row < 0 || std::size_t(row) >= rows().size()
        || fieldIndex < 0 || std::size_t(fieldIndex) >= d->fields.size())
        return emptyValue();
    if (m_state == DatasetState::Edit && row == m_cur)
        return cell(fieldIndex);
    return cellAt(rows()[std::size_t(row)], fieldIndex);
}

void Dataset::invalidateCalcFields()
{
    const ResetScope reset(*this);
    for (RowMeta &m : d->meta)
        m.calcValid = false;
    d->bufferCalcValid = false;
}

// --- writing values ----------------------------------------------------------------------

void Dataset::assign(int fieldIndex, const Value &v)
{
    if (fieldIndex < 0 || std::size_t(fieldIndex) >= d->fields.size())
        fail(QStringLiteral("Field index %1 out of range").arg(fieldIndex));
    const FieldInfo &f = d->fields[std::size_t(fieldIndex)];
    if (d->calc) {
        if (!f.calculated)
            fail(QStringLiteral("Field '%1' cannot be modified while calculated fields are "
                                "computed")
                         .arg(nameText(f.name)));
        (*d->calc->calc)[std::size_t(f.calcSlot)] = convertTo(f.type, f.width, v, f.name);
        return;
    }
    if (f.calculated)
        fail(QStringLiteral("Field '%1' is calculated; only the calculation sets it")
                     .arg(nameText(f.name)));
    if (m_state != DatasetState::Edit && m_state != DatasetState::Insert)
        fail(QStringLiteral("Dataset not in edit or insert mode"));
    Value converted = convertTo(f.type, f.width, v, f.name);
    if (std::size_t(f.column) >= d->buffer.size())
        d->buffer.resize(std::size_t(f.column) + 1);
    d->buffer[std::size_t(f.column)] = std::move(converted);
    d->modified = true;
    d->bufferCalcValid = false;
    emit fieldAssigned(fieldIndex);
    notifyFieldChanged(fieldIndex);
}

void Dataset::notifyFieldChanged(int fieldIndex)
{
    if (controlsDisabled())
        return;
    const int row = m_state == DatasetState::Insert ? -1 : m_cur;
    emit fieldChanged(row, fieldIndex);
    // Calculated values follow the data they are computed from.
    if (d->calcCount == 0 || d->fields[std::size_t(fieldIndex)].calculated)
        return;
    for (std::size_t i = 0; i < d->fields.size(); ++i) {
        if (d->fields[i].calculated)
            emit fieldChanged(row, int(i));
    }
}

// --- order ---------------------------------------------------------------------------------

std::vector<int> Dataset::resolveKeys(const std::vector<FieldInfo> &fields) const
{
    std::vector<int> keys;
    const QStringList names = d->indexNames.split(u';', Qt::SkipEmptyParts);
    for (const QString &raw : names) {
        const QString trimmedName = raw.trimmed();
        if (trimmedName.isEmpty())
            continue;
        const std::string folded = foldName(codepage::fromUnicode(trimmedName));
        const auto it = std::find_if(fields.begin(), fields.end(), [&](const FieldInfo &f) {
            return foldName(f.name) == folded;
        });
        if (it == fields.end())
            fail(QStringLiteral("Field '%1' not found").arg(trimmedName));
        if (it->calculated)
            fail(QStringLiteral("Field '%1' is calculated and cannot be a sort key")
                         .arg(trimmedName));
        keys.push_back(it->column);
    }
    return keys;
}

bool Dataset::lessRow(std::uint32_t a, std::uint32_t b) const
{
    const auto &va = m_data.records[a].values;
    const auto &vb = m_data.records[b].values;
    for (const int column : d->keyColumns) {
        if (const int c = compareValues(at(va, column), at(vb, column)))
            return c < 0;
    }
    return d->meta[a].bookmark < d->meta[b].bookmark;
}

void Dataset::sortOrder()
{
    auto &order = d->order;
    if (d->keyColumns.empty()) {
        std::sort(order.begin(), order.end(), [this](std::uint32_t a, std::uint32_t b) {
            return d->meta[a].bookmark < d->meta[b].bookmark;
        });
    } else {
        std::sort(order.begin(), order.end(),
                  [this](std::uint32_t a, std::uint32_t b) { return lessRow(a, b); });
    }
}

std::size_t Dataset::orderPosition(std::uint32_t record) const
{
    const auto &order = d->order;
    if (!d->keyColumns.empty()) {
        const auto it = std::lower_bound(order.begin(), order.end(), record,
                                         [this](std::uint32_t a, std::uint32_t b) {
                                             return lessRow(a, b);
                                         });
        if (it != order.end() && *it == record)
            return std::size_t(it - order.begin());
    }
    const auto it = std::find(order.begin(), order.end(), record);
    return std::size_t(it - order.begin());
}

// Where the entry at `pos` belongs after its keys changed, as the position it goes before,
// counted with it still in place; `pos` when it stays. The rest of the order is sorted.
std::size_t Dataset::sortedPlace(std::size_t pos) const
{
    const auto &order = d->order;
    if (d->keyColumns.empty())
        return pos;
    const std::uint32_t record = order[pos];
    const auto less = [this](std::uint32_t a, std::uint32_t b) { return lessRow(a, b); };
    const auto begin = order.begin();
    if (pos > 0 && !lessRow(order[pos - 1], record))
        return std::size_t(std::upper_bound(begin, begin + std::ptrdiff_t(pos), record, less)
                           - begin);
    if (pos + 1 < order.size() && !lessRow(record, order[pos + 1]))
        return std::size_t(
                std::upper_bound(begin + std::ptrdiff_t(pos) + 1, order.end(), record, less)
                - begin);
    return pos;
}

// Moves one entry of the order; `to` as sortedPlace() gives it. Returns its new position.
std::size_t Dataset::moveInOrder(std::size_t from, std::size_t to)
{
    const auto begin = d->order.begin();
    const auto f = std::ptrdiff_t(from), t = std::ptrdiff_t(to);
    if (to < from) {
        std::rotate(begin + t, begin + f, begin + f + 1);
        return to;
    }
    std::rotate(begin + f, begin + f + 1, begin + t);
    return to - 1;
}

// Recomputes the filtered rows; returns the view index of the first visible row at or after
// the order position given (the end when none).
int Dataset::rebuildView(std::size_t trackedOrderPos)
{
    int tracked = -1;
    if (!d->filterActive) {
        d->view.clear();
        return int(std::min(trackedOrderPos, d->order.size()));
    }
    d->view.clear();
    for (std::size_t i = 0; i < d->order.size(); ++i) {
        if (tracked < 0 && i >= trackedOrderPos)
            tracked = int(d->view.size());
        if (passesFilter(d->order[i]))
            d->view.push_back(d->order[i]);
    }
    return tracked < 0 ? int(d->view.size()) : tracked;
}

int Dataset::viewIndexOf(std::uint32_t record) const
{
    if (!d->filterActive) {
        const std::size_t pos = orderPosition(record);
        return pos < d->order.size() ? int(pos) : -1;
    }
    const auto it = std::find(d->view.begin(), d->view.end(), record);
    return it == d->view.end() ? -1 : int(it - d->view.begin());
}

void Dataset::setIndexFieldNames(const QString &names)
{
    if (names == d->indexNames)
        return;
    if (m_state == DatasetState::Closed) {
        d->indexNames = names;
        return;
    }
    checkBrowseMode();
    const QString previous = d->indexNames;
    d->indexNames = names;
    try {
        d->keyColumns = resolveKeys(d->fields);
    } catch (...) {
        d->indexNames = previous;
        throw;
    }
    const Bookmark current = bookmark();
    const ResetScope reset(*this);
    sortOrder();
    rebuildView(0);
    const int row = current ? viewIndexOf(d->live[current]) : -1;
    m_cur = row >= 0 ? row : (rows().empty() ? -1 : 0);
}

QString Dataset::indexFieldNames() const
{
    return d->indexNames;
}

// --- filter ----------------------------------------------------------------------------------

void Dataset::compileFilter()
{
    std::vector<datasetfilter::Comparison> parsed;
    try {
        parsed = datasetfilter::parse(d->filterText);
    } catch (const DataError &e) {
        fail(QStringLiteral("Invalid filter \"%1\": %2").arg(d->filterText, e.message()));
    }
    std::vector<FilterTerm> terms;
    for (const auto &c : parsed) {
        const Field *f = findField(codepage::fromUnicode(c.field));
        if (!f)
            fail(QStringLiteral("Field '%1' not found").arg(c.field));
        FilterTerm t;
        t.field = f->index();
        t.op = c.op;
        const std::string literal = codepage::fromUnicode(c.text);
        auto badValue = [&] {
            fail(QStringLiteral("Invalid filter \"%1\": '%2' is not a valid value for field '%3'")
                         .arg(d->filterText, c.text, c.field));
        };
        switch (familyOf(f->type())) {
        case Family::Text:
        case Family::WideText:
            if (c.quoted) {
                t.mode = FilterTerm::Mode::Text;
                t.bytes = literal;
            } else {
                t.mode = FilterTerm::Mode::Number;
                const auto n = parseFloat(literal);
                if (!n)
                    badValue();
                t.number = *n;
            }
            break;
        case Family::DateTime:
        case Family::SqlTimeStamp:
        case Family::SqlTimeStampOffset: {
            t.mode = FilterTerm::Mode::Date;
            auto dt = c.quoted ? parseDateTime(literal) : std::nullopt;
            if (!dt) {
                const QDate shown =
                        QDate::fromString(c.text.trimmed(), QStringLiteral("dd/MM/yyyy"));
                if (shown.isValid())
                    dt = Value::dateTime(shown, 0);
            }
            if (!dt)
                badValue();
            t.date = *dt;
            break;
        }
        case Family::Boolean: {
            t.mode = FilterTerm::Mode::Boolean;
            try {
                const Value b = convertTo(FieldType::Boolean, 0, Value::text(literal), f->name());
                if (b.isNull())
                    badValue();
                t.flag = b.boolValue();
            } catch (const DataError &) {
                badValue();
            }
            break;
        }
        case Family::Blob:
        case Family::Nested:
        case Family::Array:
            t.mode = FilterTerm::Mode::Text;
            t.bytes = literal;
            break;
        default: {
            t.mode = FilterTerm::Mode::Number;
            const auto n = parseFloat(literal);
            if (!n)
                badValue();
            t.number = *n;
            break;
        }
        }
        terms.push_back(std::move(t));
    }
    d->terms = std::move(terms);
}

bool Dataset::passesFilter(std::uint32_t record) const
{
    for (const FilterTerm &t : d->terms) {
        const Value &v = cellAt(record, t.field);
        if (v.isNull())
            return false;
        int c = 0;
        switch (t.mode) {
        case FilterTerm::Mode::Number: {
            double n = 0;
            if (isNumber(v)) {
                n = numberOf(v);
            } else if (v.kind() == Value::Kind::Text) {
                const auto parsed = parseFloat(v.bytes());
                if (!parsed)
                    return false;
                n = *parsed;
            } else {
                return false;
            }
            c = threeWay(n, t.number);
            break;
        }
        case FilterTerm::Mode::Text:
            if (v.kind() != Value::Kind::Text)
                return false;
            c = threeWay(v.bytes().compare(t.bytes), 0);
            break;
        case FilterTerm::Mode::Date:
            c = compareValues(v, t.date);
            break;
        case FilterTerm::Mode::Boolean:
            if (v.kind() != Value::Kind::Bool)
                return false;
            c = threeWay(v.boolValue(), t.flag);
            break;
        }
        if (!holds(t.op, c))
            return false;
    }
    return true;
}

void Dataset::setFilter(const QString &expr)
{
    if (d->filterText == expr)
        return;
    if (!d->filtered) {
        d->filterText = expr;
        return;
    }
    if (isActive())
        checkBrowseMode();
    const QString previous = d->filterText;
    d->filterText = expr;
    try {
        compileFilter();
    } catch (...) {
        d->filterText = previous;
        throw;
    }
    d->filterActive = !d->terms.empty();
    if (isActive()) {
        const ResetScope reset(*this);
        rebuildView(0);
        m_cur = rows().empty() ? -1 : 0;
        d->bof = true;
        d->eof = rows().empty();
    }
}

QString Dataset::filter() const
{
    return d->filterText;
}

void Dataset::setFiltered(bool on)
{
    if (d->filtered == on)
        return;
    if (isActive())
        checkBrowseMode();
    if (on) {
        compileFilter();
        d->filterActive = !d->terms.empty();
    } else {
        d->terms.clear();
        d->filterActive = false;
    }
    d->filtered = on;
    if (isActive()) {
        const ResetScope reset(*this);
        rebuildView(0);
        m_cur = rows().empty() ? -1 : 0;
        d->bof = true;
        d->eof = rows().empty();
    }
}

bool Dataset::filtered() const
{
    return d->filtered;
}

// --- lifecycle -------------------------------------------------------------------------------

void Dataset::openWith(Packet &&p, std::vector<FieldInfo> fields, std::vector<int> keys)
{
    const ResetScope reset(*this);
    // Every record holds one value per column, whatever the file gave.
    for (PacketRecord &r : p.records) {
        if (r.values.size() != p.fields.size())
            r.values.resize(p.fields.size());
    }
    m_data = std::move(p);
    installFields(std::move(fields));
    d->keyColumns = std::move(keys);

    const std::size_t n = m_data.records.size();
    d->meta.assign(n, RowMeta {});
    for (std::size_t i = 0; i < n; ++i)
        d->meta[i].bookmark = Bookmark(i + 1);
    // A newer version of a row keeps the place of the version it replaced.
    for (const ChangeLogEntry &e : m_data.changeLog) {
        if (e.kind == 8 && e.record >= 1 && e.record <= n && e.replaces >= 1 && e.replaces <= n)
            d->meta[e.record - 1].bookmark = d->meta[e.replaces - 1].bookmark;
    }
    d->nextBookmark = Bookmark(n + 1);
    d->live.clear();
    d->order.clear();
    for (std::size_t i = 0; i < n; ++i) {
        if (!RowState::isLive(m_data.records[i].state))
            continue;
        if (!d->live.emplace(d->meta[i].bookmark, std::uint32_t(i)).second) {
            d->meta[i].bookmark = d->nextBookmark++;
            d->live.emplace(d->meta[i].bookmark, std::uint32_t(i));
        }
        d->order.push_back(std::uint32_t(i));
    }
    sortOrder();
    dropBuffer();
    m_logChanges = true;
    setState(DatasetState::Browse);
    rebuildView(0);
    m_cur = rows().empty() ? -1 : 0;
    d->bof = true;
    d->eof = rows().empty();
}

void Dataset::CreateDataSet()
{
    const ResetScope reset(*this); // one reset for the close and the open
    close();
    if (d->decls.empty())
        fail(QStringLiteral("Missing field definitions"));
    std::vector<FieldInfo> fields = declaredLayout();
    Packet p;
    for (const FieldInfo &f : fields) {
        if (f.calculated)
            continue;
        PacketField column;
        column.name = f.name;
        column.attrName = f.name;
        column.type = f.type;
        column.width = isTextType(f.type) ? f.width : 0;
        p.fields.push_back(std::move(column));
    }
    std::vector<int> keys = resolveKeys(fields);
    if (d->filtered) {
        installFields(fields);
        compileFilter();
        d->filterActive = !d->terms.empty();
    }
    openWith(std::move(p), std::move(fields), std::move(keys));
}

void Dataset::LoadFromFile(const QString &path)
{
    const ResetScope reset(*this); // one reset for the close and the open
    close();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw DataError(QStringLiteral("Cannot open file \"%1\". %2")
                                .arg(QDir::toNativeSeparators(path), file.errorString()));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw DataError(QStringLiteral("Cannot read file \"%1\". %2")
                                .arg(QDir::toNativeSeparators(path), file.errorString()));
    loadFromBytes(std::string_view(bytes.constData(), std::size_t(bytes.size())));
}

void Dataset::loadFromBytes(std::string_view bytes)
{
    const ResetScope reset(*this); // one reset for the close and the open
    close();
    static const QString missing = QStringLiteral("Missing data provider or data packet");
    if (bytes.empty())
        fail(missing);
    Packet p;
    try {
        p = packet::read(bytes);
    } catch (const DataError &e) {
        if (e.message() == missing)
            fail(missing);
        throw;
    }

    std::vector<FieldInfo> fields;
    if (d->decls.empty()) {
        // The file's own fields; a repeated name gets "_1", "_2", ... so each can be reached.
        // A suffixed name never takes the name of another column of the file.
        std::unordered_set<std::string> taken;
        for (const PacketField &column : p.fields)
            taken.insert(foldName(column.name));
        std::unordered_map<std::string, int> occurrences;
        for (std::size_t i = 0; i < p.fields.size(); ++i) {
            const PacketField &column = p.fields[i];
            FieldInfo f;
            f.name = column.name;
            if (int &seen = occurrences[foldName(column.name)]; seen++ > 0) {
                for (int k = seen - 1;; ++k) {
                    std::string candidate = column.name + '_' + std::to_string(k);
                    if (taken.insert(foldName(candidate)).second) {
                        f.name = std::move(candidate);
                        break;
                    }
                }
            }
            f.type = column.type;
            f.width = column.type == FieldType::WideString ? column.width / 2
                    : column.type == FieldType::String     ? column.width
                                                           : 0;
            f.column = int(i);
            fields.push_back(std::move(f));
        }
    } else {
        fields = declaredLayout();
        for (FieldInfo &f : fields) {
            if (f.calculated)
                continue;
            const std::string folded = foldName(f.name);
            const auto it = std::find_if(p.fields.begin(), p.fields.end(),
                                         [&](const PacketField &c) {
                                             return foldName(c.name) == folded;
                                         });
            if (it == p.fields.end())
                fail(QStringLiteral("Field '%1' not found").arg(nameText(f.name)));
            if (familyOf(f.type) != familyOf(it->type))
                fail(QStringLiteral("Type mismatch for field '%1', expecting: %2 actual: %3")
                             .arg(nameText(f.name), typeDisplayName(f.type, {}),
                                  typeDisplayName(it->type, it->subtype)));
            const int columnWidth = it->type == FieldType::WideString ? it->width / 2 : it->width;
            if (isTextType(f.type) && columnWidth > 0 && f.width > columnWidth)
                f.width = columnWidth;
            f.column = int(it - p.fields.begin());
        }
    }
    std::vector<int> keys = resolveKeys(fields);
    if (d->filtered) {
        installFields(fields);
        try {
            compileFilter();
        } catch (...) {
            installFields(d->decls.empty() ? std::vector<FieldInfo>() : declaredLayout());
            throw;
        }
        d->filterActive = !d->terms.empty();
    }
    openWith(std::move(p), std::move(fields), std::move(keys));
}

void Dataset::close()
{
    if (m_state == DatasetState::Closed)
        return;
    const ResetScope reset(*this);
    dropBuffer();
    m_data = Packet {};
    d->meta.clear();
    d->live.clear();
    d->order.clear();
    d->view.clear();
    d->keyColumns.clear();
    d->nextBookmark = 1;
    m_cur = -1;
    d->bof = d->eof = true;
    // Fields taken from a file go with its data; declared ones return to their own layout.
    installFields(d->decls.empty() ? std::vector<FieldInfo>() : declaredLayout());
    setState(DatasetState::Closed);
}

void Dataset::emptyDataSet()
{
    requireActive();
    const ResetScope reset(*this);
    dropBuffer();
    m_data.records.clear();
    m_data.changeLog.clear();
    d->meta.clear();
    d->live.clear();
    d->order.clear();
    d->view.clear();
    m_cur = -1;
    d->bof = d->eof = true;
    setState(DatasetState::Browse);
}

bool Dataset::SaveToFile(const QString &path, DataFormat format)
{
    checkBrowseMode();
    if (!isActive())
        return false;
    if (format == DataFormat::dfBinary && path.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive))
        format = DataFormat::dfXML;
    writeFileAtomically(path, packet::write(m_data, format, m_logChanges));
    return true;
}

std::string Dataset::saveToBytes(DataFormat format)
{
    checkBrowseMode();
    if (!isActive())
        return {};
    return packet::write(m_data, format, m_logChanges);
}

// --- change log ------------------------------------------------------------------------------

void Dataset::setLogChanges(bool on)
{
    m_logChanges = on;
}

void Dataset::cancelUpdates()
{
    if (!isActive())
        return;
    const ResetScope reset(*this);
    dropBuffer();
    setState(DatasetState::Browse);
    const Bookmark current = m_cur >= 0 && std::size_t(m_cur) < rows().size()
            ? d->meta[rows()[std::size_t(m_cur)]].bookmark
            : 0;

    auto &records = m_data.records;
    const std::size_t n = records.size();
    std::vector<char> drop(n, 0);
    // Undo the log from its end, so that a chain of versions unwinds to its first.
    for (auto it = m_data.changeLog.rbegin(); it != m_data.changeLog.rend(); ++it) {
        const bool hasRecord = it->record >= 1 && it->record <= n;
        const bool hasReplaced = it->replaces >= 1 && it->replaces <= n;
        switch (it->kind) {
        case 4:
            if (hasRecord)
                drop[it->record - 1] = 1;
            break;
        case 8:
            if (hasRecord)
                drop[it->record - 1] = 1;
            if (hasReplaced)
                records[it->replaces - 1].state &= std::uint8_t(~RowState::Superseded);
            break;
        case 2:
            if (hasRecord)
                records[it->record - 1].state &= std::uint8_t(~RowState::Deleted);
            break;
        default:
            break;
        }
    }
    m_data.changeLog.clear();

    std::size_t kept = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (drop[i])
            continue;
        if (kept != i) {
            records[kept] = std::move(records[i]);
            d->meta[kept] = std::move(d->meta[i]);
        }
        ++kept;
    }
    records.resize(kept);
    d->meta.resize(kept);

    d->live.clear();
    d->order.clear();
    for (std::size_t i = 0; i < kept; ++i) {
        if (!RowState::isLive(records[i].state))
            continue;
        if (!d->live.emplace(d->meta[i].bookmark, std::uint32_t(i)).second) {
            d->meta[i].bookmark = d->nextBookmark++;
            d->live.emplace(d->meta[i].bookmark, std::uint32_t(i));
        }
        d->order.push_back(std::uint32_t(i));
    }
    sortOrder();
    rebuildView(0);
    const auto found = d->live.find(current);
    const int row = found != d->live.end() ? viewIndexOf(found->second) : -1;
    m_cur = row >= 0 ? row : (rows().empty() ? -1 : 0);
    d->bof = d->eof = rows().empty();
}

// --- navigation ------------------------------------------------------------------------------

int Dataset::recordCount() const
{
    return m_state == DatasetState::Closed ? 0 : int(rows().size());
}

void Dataset::moveTo(int row)
{
    if (row == m_cur)
        return;
    m_cur = row;
    if (!controlsDisabled())
        emit currentRowChanged(m_cur);
}

void Dataset::checkBrowseMode()
{
    if (m_state == DatasetState::Edit || m_state == DatasetState::Insert) {
        if (d->modified)
            post();
        else
            cancel();
    }
}

void Dataset::first()
{
    requireActive();
    checkBrowseMode();
    moveTo(rows().empty() ? -1 : 0);
    d->bof = true;
    d->eof = rows().empty();
}

void Dataset::last()
{
    requireActive();
    checkBrowseMode();
    moveTo(rows().empty() ? -1 : int(rows().size()) - 1);
    d->eof = true;
    d->bof = rows().empty();
}

void Dataset::next()
{
    requireActive();
    checkBrowseMode();
    if (m_cur + 1 < int(rows().size())) {
        moveTo(m_cur + 1);
        d->bof = d->eof = false;
    } else {
        d->eof = true;
    }
}

void Dataset::prior()
{
    requireActive();
    checkBrowseMode();
    if (m_cur > 0) {
        moveTo(m_cur - 1);
        d->bof = d->eof = false;
    } else {
        d->bof = true;
    }
}

void Dataset::setRecNo(int row)
{
    requireActive();
    checkBrowseMode();
    if (rows().empty())
        return;
    moveTo(std::clamp(row, 0, int(rows().size()) - 1));
    d->bof = d->eof = false;
}

bool Dataset::eof() const
{
    return m_state == DatasetState::Closed || d->eof;
}

bool Dataset::bof() const
{
    return m_state == DatasetState::Closed || d->bof;
}

Bookmark Dataset::bookmark() const
{
    if (m_state == DatasetState::Insert)
        return d->pendingBookmark;
    if (m_state == DatasetState::Closed || m_cur < 0 || std::size_t(m_cur) >= rows().size())
        return 0;
    return d->meta[rows()[std::size_t(m_cur)]].bookmark;
}

bool Dataset::bookmarkValid(Bookmark b) const
{
    if (m_state == DatasetState::Closed)
        return false;
    const auto it = d->live.find(b);
    return it != d->live.end() && (!d->filterActive || passesFilter(it->second));
}

void Dataset::gotoBookmark(Bookmark b)
{
    requireActive();
    checkBrowseMode();
    const auto it = d->live.find(b);
    const int row = it == d->live.end() ? -1 : viewIndexOf(it->second);
    if (row < 0)
        fail(QStringLiteral("Record not found"));
    moveTo(row);
    d->bof = d->eof = false;
}

bool Dataset::locate(const QString &keyFields, const QVariantList &values, LocateOptions opt)
{
    requireActive();
    checkBrowseMode();
    const QStringList names = keyFields.split(u';', Qt::SkipEmptyParts);
    if (names.isEmpty())
        fail(QStringLiteral("No key field given to locate"));
    if (names.size() != values.size())
        fail(QStringLiteral("Locate on %1 field(s) was given %2 value(s)")
                     .arg(names.size())
                     .arg(values.size()));

    enum class Match { Null, Equal, Prefix, Star, Value };
    struct Key
    {
        int field;
        Match match;
        QString pattern; // text fields
        Value target;    // other fields, converted to the field's type
    };
    std::vector<Key> keys;
    for (qsizetype i = 0; i < names.size(); ++i) {
        const Field &f = fieldByName(codepage::fromUnicode(names[i].trimmed()));
        Key k { f.index(), Match::Null, {}, {} };
        const QVariant &v = values[i];
        if (!v.isValid() || v.isNull()) {
            k.match = Match::Null;
        } else if (isTextType(f.type())) {
            k.pattern = v.toString();
            if (!k.pattern.isEmpty())
                k.match = opt.partialKey ? Match::Prefix : Match::Equal;
            else // an empty text is stored as null; a partial match of nothing is "*" alone
                k.match = opt.partialKey ? Match::Star : Match::Null;
        } else {
            k.target = convertTo(f.type(), f.width(), fromVariant(v), f.name());
            k.match = k.target.isNull() ? Match::Null : Match::Value;
        }
        keys.push_back(std::move(k));
    }
    const Qt::CaseSensitivity cs = opt.caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;

    const auto &view = rows();
    for (std::size_t row = 0; row < view.size(); ++row) {
        bool match = true;
        for (std::size_t i = 0; i < keys.size() && match; ++i) {
            const Key &k = keys[i];
            const Value &v = cellAt(view[row], k.field);
            const bool empty = v.isNull() || (v.kind() == Value::Kind::Text && v.bytes().empty());
            switch (k.match) {
            case Match::Null:
                match = empty;
                break;
            case Match::Star:
                match = v.kind() == Value::Kind::Text && v.bytes() == "*";
                break;
            case Match::Equal:
                match = !empty && displayText(v).compare(k.pattern, cs) == 0;
                break;
            case Match::Prefix:
                match = !empty && displayText(v).startsWith(k.pattern, cs);
                break;
            case Match::Value:
                match = !empty && compareValues(v, k.target) == 0;
                break;
            }
        }
        if (match) {
            moveTo(int(row));
            d->bof = d->eof = false;
            return true;
        }
    }
    return false;
}

// --- editing ---------------------------------------------------------------------------------

bool Dataset::modified() const
{
    return (m_state == DatasetState::Edit || m_state == DatasetState::Insert) && d->modified;
}

void Dataset::dropBuffer()
{
    d->buffer.clear();
    d->bufferCalc.clear();
    d->bufferCalcValid = false;
    d->modified = false;
    d->pendingBookmark = 0;
}

void Dataset::beginInsert(bool atEnd)
{
    requireActive();
    checkBrowseMode();
    if (beforeInsert)
        beforeInsert(); // a SilentAbort here leaves everything as it was
    const std::size_t columns = m_data.fields.size();
    d->buffer.assign(columns, Value());
    d->bufferCalcValid = false;
    d->modified = false;
    d->pendingBookmark = d->nextBookmark++;
    d->curBeforeInsert = m_cur;
    if (atEnd || m_cur < 0 || std::size_t(m_cur) >= rows().size())
        d->insertAt = d->order.size();
    else
        d->insertAt = orderPosition(rows()[std::size_t(m_cur)]);
    setState(DatasetState::Insert);
    if (!controlsDisabled())
        emit currentRowChanged(m_cur);
}

void Dataset::insert()
{
    beginInsert(false);
}

void Dataset::append()
{
    beginInsert(true);
}

void Dataset::edit()
{
    requireActive();
    if (m_state == DatasetState::Edit || m_state == DatasetState::Insert)
        return;
    if (rows().empty()) {
        insert();
        return;
    }
    d->buffer = m_data.records[rows()[std::size_t(m_cur)]].values;
    d->buffer.resize(m_data.fields.size());
    d->bufferCalcValid = false;
    d->modified = false;
    setState(DatasetState::Edit);
}

void Dataset::post()
{
    requireActive();
    if (m_state != DatasetState::Edit && m_state != DatasetState::Insert)
        return;

    auto &records = m_data.records;
    // Room first: past this point nothing throws until afterPost.
    reserveOneMore(records);
    reserveOneMore(d->meta);
    reserveOneMore(d->order);
    if (m_logChanges)
        reserveOneMore(m_data.changeLog);
    d->live.reserve(d->live.size() + 1);

    const bool inserting = m_state == DatasetState::Insert;
    const int previousRow = m_cur;
    // Under a filter the row may appear or vanish anywhere: the view is built again, as a reset.
    std::optional<ResetScope> reset;
    if (d->filterActive)
        reset.emplace(*this);
    const bool rowSignals = !controlsDisabled() && !d->filterActive;

    std::uint32_t posted = 0;
    std::size_t pos = 0; // the posted row's place in the order
    if (inserting) {
        posted = std::uint32_t(records.size());
        PacketRecord r;
        r.state = m_logChanges ? RowState::Inserted : RowState::Unchanged;
        r.values = std::move(d->buffer);
        records.push_back(std::move(r));
        RowMeta meta;
        meta.bookmark = d->pendingBookmark;
        d->meta.push_back(std::move(meta));
        d->live.emplace(d->pendingBookmark, posted);
        if (m_logChanges)
            m_data.changeLog.push_back({ posted + 1, 0, 4 });
        if (d->keyColumns.empty()) {
            pos = std::min(d->insertAt, d->order.size());
        } else {
            pos = std::size_t(std::upper_bound(d->order.begin(), d->order.end(), posted,
                                               [this](std::uint32_t a, std::uint32_t b) {
                                                   return lessRow(a, b);
                                               })
                              - d->order.begin());
        }
        dropBuffer();
        m_state = DatasetState::Browse; // announced below, once the view holds the row
        if (rowSignals)
            emit rowsAboutToBeInserted(int(pos), int(pos));
        d->order.insert(d->order.begin() + std::ptrdiff_t(pos), posted);
        if (rowSignals)
            emit rowsInserted(int(pos), int(pos));
    } else {
        const std::uint32_t old = rows()[std::size_t(m_cur)];
        pos = orderPosition(old);
        if (m_logChanges) {
            // A new version; the old one stays, superseded, for the change log.
            posted = std::uint32_t(records.size());
            PacketRecord r;
            r.state = (records[old].state & RowState::Inserted)
                    ? std::uint8_t(RowState::Inserted | RowState::Modified)
                    : RowState::Modified;
            r.values = std::move(d->buffer);
            records.push_back(std::move(r));
            records[old].state |= RowState::Superseded;
            const Bookmark kept = d->meta[old].bookmark;
            RowMeta meta;
            meta.bookmark = kept;
            d->meta.push_back(std::move(meta));
            d->live[kept] = posted;
            m_data.changeLog.push_back({ posted + 1, old + 1, 8 });
        } else {
            posted = old;
            records[old].values = std::move(d->buffer);
            d->meta[old].calcValid = false;
        }
        d->order[pos] = posted;
        dropBuffer();
        m_state = DatasetState::Browse;
        if (const std::size_t to = sortedPlace(pos); to != pos) {
            if (rowSignals)
                emit rowsAboutToBeMoved(int(pos), int(to));
            const std::size_t from = pos;
            pos = moveInOrder(from, to);
            if (rowSignals)
                emit rowsMoved(int(from), int(to));
        }
    }

    int row = int(pos);
    if (d->filterActive)
        row = rebuildView(pos);
    if (row >= int(rows().size()))
        row = int(rows().size()) - 1;
    m_cur = row;
    d->bof = d->eof = false;
    reset.reset();
    if (rowSignals) {
        emit stateChanged(m_state);
        if (inserting || m_cur != previousRow)
            emit currentRowChanged(m_cur);
        if (!inserting)
            emit fieldChanged(m_cur, -1);
    }
    if (afterPost)
        afterPost();
}

void Dataset::cancel()
{
    if (m_state != DatasetState::Edit && m_state != DatasetState::Insert)
        return;
    const bool inserting = m_state == DatasetState::Insert;
    const bool changed = d->modified;
    dropBuffer();
    if (inserting)
        m_cur = d->curBeforeInsert;
    setState(DatasetState::Browse);
    if (!controlsDisabled()) {
        if (inserting)
            emit currentRowChanged(m_cur);
        else if (changed)
            emit fieldChanged(m_cur, -1);
    }
}

void Dataset::remove()
{
    requireActive();
    if (m_state == DatasetState::Insert) {
        cancel();
        return;
    }
    if (rows().empty())
        fail(QStringLiteral("Cannot perform this operation on an empty dataset"));
    if (beforeDelete)
        beforeDelete(); // a SilentAbort here leaves everything as it was
    if (m_state == DatasetState::Edit) {
        dropBuffer();
        setState(DatasetState::Browse);
    }
    const int row = m_cur;
    const std::uint32_t record = rows()[std::size_t(row)];
    const bool notify = !controlsDisabled();
    if (notify)
        emit rowsAboutToBeRemoved(row, row);
    if (m_logChanges)
        m_data.changeLog.push_back({ record + 1, 0, 2 });
    m_data.records[record].state |= RowState::Deleted;
    d->live.erase(d->meta[record].bookmark);
    const std::size_t pos = orderPosition(record);
    d->order.erase(d->order.begin() + std::ptrdiff_t(pos));
    if (d->filterActive)
        d->view.erase(d->view.begin() + row);
    if (m_cur >= int(rows().size()))
        m_cur = int(rows().size()) - 1;
    d->bof = d->eof = rows().empty();
    if (notify) {
        emit rowsRemoved(row, row);
        emit currentRowChanged(m_cur); // another row, or the same index showing another row
    }
}
