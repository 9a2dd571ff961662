#pragma once

#include "value.h"

#include <QLocale>
#include <QString>
#include <QStringView>

#include <vector>

// The locale of what the supplier reads (the grid, the report, the CSV): Brazilian Portuguese,
// "." grouping thousands, "," before the decimals, dates as dd/mm/aaaa, whatever the system's
// locale. The purchase and its documents are Brazilian; a file format's own numbers never
// use any locale.
QLocale documentLocale();

// A numeric picture as the program's display formats write them (",0.00", "#,####0.0000",
// " ,0.00 %"), applied in a locale. Grids, lists and the report all show numbers through it.
//
// Picture rules: up to three sections separated by ";" (positive, negative, zero; an empty or
// missing negative section shows the positive one with the locale's minus sign). Within a
// section `0` is a digit always shown, `#` a digit shown only when significant, the first `.`
// is the decimal point, a `,` anywhere before it asks for thousands groups of three, text in
// single or double quotes and every other character are copied as they are. After the point,
// `0` positions are always shown and `#` positions only when not a trailing zero.
//
// Rounding is half away from zero on the number's shortest decimal form, so 2.675 shown with
// two decimals is "2,68", as a person reading the value would round it. A value that rounds
// to zero shows no minus sign. An empty picture shows the number with up to 15 significant
// digits and no groups.
class NumberPicture final
{
public:
    NumberPicture() = default;
    explicit NumberPicture(QStringView picture);

    bool isEmpty() const { return m_sections.empty(); }
    QString format(double value, const QLocale &locale = QLocale()) const;

private:
    struct Token
    {
        enum class Kind { Digit, Optional, Point, Literal } kind;
        QString text; // Literal only
    };
    struct Section
    {
        std::vector<Token> tokens;
        bool thousands = false;
        int integerPlaces = 0; // digit positions before the point
        int minInteger = 0;    // from the first `0` before the point
        int decimals = 0;      // digit positions after the point
        int minDecimals = 0;   // up to the last `0` after the point
    };
    static Section parse(QStringView text);
    static QString render(const Section &s, bool negative, const QString &intDigits,
        const QString &fracDigits, const QLocale &locale);

    std::vector<Section> m_sections; // 1 to 3; empty for an empty picture
};

// The text a value shows as in a grid or a report: numbers through the picture (plain when
// it is empty), dates as dd/MM/yyyy, date-times with " hh:mm:ss" when the time is not
// midnight, booleans as "True"/"False", texts decoded; null shows as nothing.
QString displayText(
    const Value &value, const NumberPicture &picture, const QLocale &locale = QLocale());
// One-off form; parses the picture on every call.
QString displayText(const Value &value, QStringView picture, const QLocale &locale = QLocale());
