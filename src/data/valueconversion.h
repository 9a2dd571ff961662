#pragma once

#include "packet.h"

#include <QDate>
#include <QString>
#include <QVariant>

#include <optional>
#include <string>
#include <string_view>

// How values change kind: what a field of a type stores when it is given another kind of
// value, how text reads as numbers and dates, how a value shows as text, and how two values
// of one column compare.
namespace conversion {

// Field names match without regard to case on ASCII letters; other bytes pass unchanged.
std::string foldName(std::string_view name);
QString nameText(std::string_view name);   // a name as Windows-1252 bytes, for messages
QString bytesText(std::string_view bytes); // Windows-1252 bytes as text

std::string_view trimmed(std::string_view s); // without leading and trailing bytes 1-32
// Decimal digits with an optional sign, blanks around; empty when not an integer in range.
std::optional<qint64> parseInteger(std::string_view s);
// Digits with "." as the only decimal separator, an optional sign and exponent.
std::optional<double> parseFloat(std::string_view s);
QDate parseDate(std::string_view s);                    // yyyymmdd or ISO; invalid when neither
std::optional<Value> parseDateTime(std::string_view s); // a date, or ISO date and time
QString floatText(double v); // up to 15 significant digits, "." as separator

// The text a value shows as (asString, and text assigned from another kind).
QString displayText(const Value &v);

// What a field of the type holds for the value; throws DataError when it does not convert
// or lies beyond the type's range (`field` names the field in that message). `width` limits
// text (0: no limit); text is stored without trailing blanks, an empty text as null.
Value convertTo(FieldType type, int width, const Value &v, std::string_view field);

Value fromVariant(const QVariant &v); // an invalid or null QVariant gives null
QVariant toVariant(const Value &v);   // null gives an invalid QVariant

bool isNumber(const Value &v);
double numberOf(const Value &v); // an Int or Float as double

template <typename T>
int threeWay(T a, T b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

// Sort order of two values of one column: nulls first, numbers by value, dates by instant,
// texts by their bytes.
int compareValues(const Value &a, const Value &b);

} // namespace conversion
