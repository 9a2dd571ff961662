/*
 * Decides which records are visible and finds a row by key values. The filter text is parsed and
 * compiled into terms bound to field indexes, with literals already converted, so that testing a
 * record needs no name lookup. Changing the text or the switch compiles first and rebuilds the
 * view afterwards; while the switch is off the text is merely stored. Locating is separate from
 * the terms: it prepares its own keys once, then scans the visible rows.
 */
#include "datasetprivate.h"

#include "codepage.h"
#include "errors.h"
#include "fieldtypes.h"
#include "valueconversion.h"

using namespace conversion;

// Filters (compiled against the fields, applied per record) and locate.

namespace {

// Only the sign of c counts: negative when the record's value is below the literal, 0 when equal,
// positive when above.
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

} // namespace

// --- filter ----------------------------------------------------------------------------------

void Dataset::compileFilter()
{
    std::vector<datasetfilter::Comparison> parsed;
    try {
        parsed = datasetfilter::parse(d->filterText);
    } catch (const DataError &e) {
        fail(QStringLiteral("Invalid filter \"%1\": %2").arg(d->filterText, e.message()));
    }
    std::vector<datasetfilter::Term> terms;
    for (const auto &c : parsed) {
        // Looks among the fields installed at this moment, so a new layout has to be installed
        // before the filter is compiled, and the indexes stored in the terms hold for that layout
        // only.
        const Field *f = findField(codepage::fromUnicode(c.field));
        if (!f)
            fail(QStringLiteral("Field '%1' not found").arg(c.field));
        datasetfilter::Term t;
        t.field = f->index();
        t.op = c.op;
        const std::string literal = codepage::fromUnicode(c.text);
        auto badValue = [&] {
            fail(QStringLiteral("Invalid filter \"%1\": '%2' is not a valid value for field '%3'")
                     .arg(d->filterText, c.text, c.field));
        };
        // The field's family picks the kind of comparison. Quoting matters just for text and date
        // fields.
        switch (fieldtypes::familyOf(f->type())) {
        case fieldtypes::Family::Text:
        case fieldtypes::Family::WideText:
            // On a text field, = '10' compares bytes, while = 10 makes passesFilter parse each
            // stored text as a number.
            if (c.quoted) {
                t.mode = datasetfilter::Term::Mode::Text;
                t.bytes = literal;
            } else {
                t.mode = datasetfilter::Term::Mode::Number;
                const auto n = parseFloat(literal);
                if (!n)
                    badValue();
                t.number = *n;
            }
            break;
        case fieldtypes::Family::DateTime:
        case fieldtypes::Family::SqlTimeStamp:
        case fieldtypes::Family::SqlTimeStampOffset: {
            t.mode = datasetfilter::Term::Mode::Date;
            // An unquoted number skips parseDateTime and cannot fit the day/month/year pattern
            // either, so it ends in badValue. A quoted '25/12/2024' that parseDateTime refuses
            // becomes that day with time 0.
            auto dt = c.quoted ? parseDateTime(literal) : std::nullopt;
            if (!dt) {
                const QDate shown
                    = QDate::fromString(c.text.trimmed(), QStringLiteral("dd/MM/yyyy"));
                if (shown.isValid())
                    dt = Value::dateTime(shown, 0);
            }
            if (!dt)
                badValue();
            t.date = *dt;
            break;
        }
        case fieldtypes::Family::Boolean: {
            t.mode = datasetfilter::Term::Mode::Boolean;
            try {
                const Value b = convertTo(FieldType::Boolean, 0, Value::text(literal), f->name());
                if (b.isNull())
                    badValue();
                // The literal goes through the same conversion as a field value; a refusal is
                // reported with the filter's own message instead of the converter's.
                t.flag = b.boolValue();
            } catch (const DataError &) {
                badValue();
            }
            break;
        }
        case fieldtypes::Family::Blob:
        case fieldtypes::Family::Nested:
        case fieldtypes::Family::Array:
            t.mode = datasetfilter::Term::Mode::Text;
            t.bytes = literal;
            break;
        // Quotes are not looked at here, so '10' and 10 mean the same on a numeric field.
        default: {
            t.mode = datasetfilter::Term::Mode::Number;
            const auto n = parseFloat(literal);
            if (!n)
                badValue();
            t.number = *n;
            break;
        }
        }
        terms.push_back(std::move(t));
    }
    // Assigned last, so an error above leaves the previous terms in place. setFilter relies on
    // this when it restores only the text.
    d->terms = std::move(terms);
}

bool Dataset::passesFilter(std::uint32_t record) const
{
    for (const datasetfilter::Term &t : d->terms) {
        const Value &v = cellAt(record, t.field);
        // A null fails whatever the operator: NOME <> 'X' also hides the rows without a NOME.
        if (v.isNull())
            return false;
        int c = 0;
        switch (t.mode) {
        case datasetfilter::Term::Mode::Number: {
            double n = 0;
            if (isNumber(v)) {
                n = numberOf(v);
            } else if (v.kind() == Value::Kind::Text) {
                // Text that is no number hides the row, even under <>.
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
        case datasetfilter::Term::Mode::Text:
            if (v.kind() != Value::Kind::Text)
                return false;
            // Compares the stored bytes, so upper and lower case differ. The result is reduced to
            // a sign for holds().
            c = threeWay(v.bytes().compare(t.bytes), 0);
            break;
        case datasetfilter::Term::Mode::Date:
            c = compareValues(v, t.date);
            break;
        case datasetfilter::Term::Mode::Boolean:
            if (v.kind() != Value::Kind::Bool)
                return false;
            c = threeWay(v.boolValue(), t.flag);
            break;
        }
        // The terms are joined by AND, so the first failure decides. With no terms at all every
        // record passes.
        if (!holds(t.op, c))
            return false;
    }
    return true;
}

void Dataset::setFilter(const QString &expr)
{
    if (d->filterText == expr)
        return;
    // Nothing is checked while the filter is off; a mistake in the text shows up when it is
    // switched on or when a dataset opens with it on.
    if (!d->filtered) {
        d->filterText = expr;
        return;
    }
    if (isActive())
        checkBrowseMode();
    // compileFilter reads the member, so the new text must be in place before it runs and the old
    // one is put back if it throws.
    const QString previous = d->filterText;
    d->filterText = expr;
    try {
        compileFilter();
    } catch (...) {
        d->filterText = previous;
        throw;
    }
    // A blank text gives no terms: filtered() stays true, but all rows show.
    d->filterActive = !d->terms.empty();
    if (isActive())
        refilterView();
}

// Returns to the first visible row instead of looking for the record that was current.
void Dataset::refilterView()
{
    const ResetScope reset(*this);
    rebuildView(0);
    m_cur = rows().empty() ? -1 : 0;
    d->bof = true;
    d->eof = rows().empty();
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
        // Compiled before the switch is set, so a bad text throws and leaves the filter off.
        compileFilter();
        d->filterActive = !d->terms.empty();
    } else {
        d->terms.clear();
        d->filterActive = false;
    }
    d->filtered = on;
    if (isActive())
        refilterView();
}

bool Dataset::filtered() const
{
    return d->filtered;
}

// --- locate ----------------------------------------------------------------------------------

bool Dataset::locate(const QString &keyFields, const QVariantList &values, LocateOptions opt)
{
    requireActive();
    checkBrowseMode();
    // Empty parts are skipped, so "LOTE;ORDEM;" gives two names and needs two values.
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
        } else if (fieldtypes::isText(f.type())) {
            k.pattern = v.toString();
            if (!k.pattern.isEmpty())
                k.match = opt.partialKey ? Match::Prefix : Match::Equal;
            else // an empty text is stored as null; a partial match of nothing is "*" alone
                k.match = opt.partialKey ? Match::Star : Match::Null;
        } else {
            // Converted once, before the scan; a value the field cannot take is refused here, with
            // the current row unmoved.
            k.target = convertTo(f.type(), f.width(), fromVariant(v), f.name());
            k.match = k.target.isNull() ? Match::Null : Match::Value;
        }
        keys.push_back(std::move(k));
    }
    const Qt::CaseSensitivity cs = opt.caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;

    const auto &view = rows();
    // Scans from the first visible row, not from the current one, so repeating a call finds the
    // same row again. Rows hidden by the filter are not found.
    for (std::size_t row = 0; row < view.size(); ++row) {
        bool match = true;
        for (std::size_t i = 0; i < keys.size() && match; ++i) {
            const Key &k = keys[i];
            const Value &v = cellAt(view[row], k.field);
            // Null and empty text count as the same, on the stored side as well as in the keys.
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
            // With partialKey, "Mar" finds "Maria"; "mar" does so only with caseInsensitive as
            // well.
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
    // The current row stays where it was, though an edit open at the call has already been posted
    // or cancelled.
    return false;
}
