#pragma once

#include "packet.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <string>

class Dataset;

// A declared field: a data field (a column, stored in the file) or a calculated one.
struct FieldDecl
{
    std::string name;
    FieldType type = FieldType::String;
    int width = 0; // string fields; 0 means the default width of 20
    bool calculated = false;
    QString displayFormat; // numeric picture such as ",0.00"
    QString editMask;      // such as "(99) 9999-9999;0;_"
};

// A handle to one field of a dataset. Reads see the current row (the edit buffer while
// editing); a closed or empty dataset answers every read with an empty value.
class Field final
{
public:
    const std::string &name() const;
    QString displayName() const { return QString::fromLatin1(name()); }
    FieldType type() const;
    int width() const;
    bool isCalculated() const;
    int index() const { return m_index; }
    QString displayFormat() const;
    // A run-time change of the picture (the percentage modes show offers with 2 decimals).
    void setDisplayFormat(const QString &picture);
    QString editMask() const;
    void setEditMask(const QString &mask);

    Value value() const;
    // The value itself, without a copy; valid until the dataset next changes.
    const Value &valueRef() const;
    bool isNull() const { return valueRef().isNull(); }
    // Reads convert by the rules of the writes below: a text that is no number throws
    // DataError from asInteger()/asFloat(). Text shows dates as "dd/MM/yyyy" and floats with
    // "." and up to 15 significant digits.
    QString asString() const;     // empty for null
    int asInteger() const;        // 0 for null; a float rounds half to even
    double asFloat() const;       // 0 for null
    QDate asDate() const;         // invalid for null
    QDateTime asDateTime() const; // invalid for null
    bool asBoolean() const;       // false for null
    QVariant asVariant() const;   // invalid QVariant for null

    // Writes need the dataset in edit or insert state (or inside the calculation hook for a
    // calculated field) and throw DataError otherwise. The value is converted to the field's
    // type; a text that does not convert throws DataError. Text is stored without trailing
    // blanks, cut to the width, with '?' for characters Windows-1252 lacks; an empty text is
    // stored as null. Every write emits Dataset::fieldAssigned, with controls disabled too.
    // Conversions: text to integer as decimal digits with an optional sign (else "'abc' is
    // not a valid integer value"); text to float with "." only; text to date as yyyymmdd or
    // ISO; a float to an integer rounds half to even; a value beyond the type's range throws.
    void setValue(const Value &v);
    void setAsString(const QString &s);
    void setAsInteger(int v);
    void setAsFloat(double v);
    void setAsDate(QDate d);
    void setAsDateTime(const QDateTime &dt);
    void setAsBoolean(bool b);
    void setAsVariant(const QVariant &v); // invalid or null QVariant clears
    void clear();

private:
    friend class Dataset;
    Field(Dataset *ds, int index)
        : m_ds(ds)
        , m_index(index)
    { }
    Dataset *m_ds;
    int m_index;
};
