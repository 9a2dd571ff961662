/*
 * Gives callers access to one field through a dataset pointer and an index, looking everything up
 * anew on each call. Description getters test the index and fall back to a neutral answer, while
 * value access hands it untested to Dataset::cell or Dataset::assign. Typed reads run the cell
 * through convertTo before unpacking it; writes wrap their argument in a Value and leave the rest
 * to assign.
 */
#include "datasetprivate.h"

#include "codepage.h"
#include "errors.h"
#include "fieldtypes.h"
#include "valueconversion.h"

#include <QTime>

using namespace conversion;

// Field handles: a field's description, and reads and writes of its current value.

namespace {
// Static because name() returns a reference: a temporary string would be gone before the caller
// could read it.
const std::string &noName()
{
    static const std::string empty;
    return empty;
}
} // namespace

// Does no range check, so FIELD_VALID() has to hold first. The index is a position in the current
// layout, not tied to a particular field.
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

void Field::setDisplayFormat(const QString &picture)
{
    if (!FIELD_VALID())
        return;
    // Taken by reference, so that the change lands in the dataset's own layout and not in a copy.
    Dataset::FieldInfo &info = FIELD_INFO();
    info.displayFormat = picture;
    // Declared fields are laid out again at every open; the picture must survive that.
    if (info.declIndex >= 0)
        m_ds->d->decls[std::size_t(info.declIndex)].displayFormat = picture;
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
    // Converted to Int32 whatever the field's own type, so the cast to int cannot cut a wider
    // value. A float cell of 2.5 gives 2, one of 3.5 gives 4.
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
    // Null and a stored false look the same here; isNull() tells them apart.
    return !v.isNull() && v.boolValue();
}

QVariant Field::asVariant() const
{
    return toVariant(m_ds->cell(m_index));
}

void Field::setValue(const Value &v)
{
    m_ds->assign(m_index, v);
}

void Field::setAsString(const QString &s)
{
    // A wide field holds the characters themselves; any other text goes to the code page.
    if (type() == FieldType::WideString)
        m_ds->assign(m_index,
            Value::wideText(std::u16string_view(
                reinterpret_cast<const char16_t *>(s.utf16()), std::size_t(s.size()))));
    else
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
    // Date and time are taken as dt shows them and its time zone is dropped: noon is stored as
    // 43200000 ms. An invalid dt becomes null.
    m_ds->assign(m_index,
        dt.isValid() ? Value::dateTime(dt.date(), dt.time().msecsSinceStartOfDay()) : Value());
}

void Field::setAsBoolean(bool b)
{
    m_ds->assign(m_index, Value::boolean(b));
}

void Field::setAsVariant(const QVariant &v)
{
    // A string for a wide field goes by way of setAsString, which keeps its UTF-16 units as they
    // are.
    if (type() == FieldType::WideString && v.metaType().id() == QMetaType::QString)
        setAsString(v.toString());
    else
        m_ds->assign(m_index, fromVariant(v));
}

void Field::clear()
{
    m_ds->assign(m_index, Value());
}

#undef FIELD_INFO
#undef FIELD_VALID
