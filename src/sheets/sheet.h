#pragma once

#include <QDate>
#include <QList>
#include <QString>

#include <optional>

// One cell of a spreadsheet as the import and export see it: what a spreadsheet program
// shows, reduced to text, a number or a date.
struct SheetCell
{
    // Formula: a formula whose result the file does not hold (a workbook written by a
    // program that does not calculate); it is no value, and the import says so.
    enum class Kind { Empty, Text, Number, Date, Formula };
    Kind kind = Kind::Empty;
    QString text;      // Text; Formula: the formula
    double number = 0; // Number
    QDate date;        // Date

    static SheetCell fromText(const QString &t)
    {
        SheetCell c;
        if (!t.isEmpty()) {
            c.kind = Kind::Text;
            c.text = t;
        }
        return c;
    }
    static SheetCell fromNumber(double v)
    {
        SheetCell c;
        c.kind = Kind::Number;
        c.number = v;
        return c;
    }
    static SheetCell fromDate(QDate d)
    {
        SheetCell c;
        if (d.isValid()) {
            c.kind = Kind::Date;
            c.date = d;
        }
        return c;
    }
    static SheetCell fromFormula(const QString &f)
    {
        SheetCell c;
        c.kind = Kind::Formula;
        c.text = f;
        return c;
    }
    bool isEmpty() const { return kind == Kind::Empty; }
};

// A row with the line number a spreadsheet program shows for it (from 1).
struct SheetRow
{
    int line = 0;
    QList<SheetCell> cells;
};

// The first sheet of a workbook, or a CSV file. Number formats travel only as far as the
// writer needs them: the kind of value of a column.
struct Sheet
{
    QList<SheetRow> rows;
};

// How a written column shows its numbers.
enum class SheetFormat { Text, Integer, Decimals2, Decimals4, Date };

struct SheetColumn
{
    QString caption;
    SheetFormat format = SheetFormat::Text;
    double width = 12; // in characters, for the XLSX writer
};

// A sheet to write: a caption row, then the data rows (cells in column order).
struct SheetOut
{
    QList<SheetColumn> columns;
    QList<QList<SheetCell>> rows;
};

// The spreadsheet letters of a column counted from 0: 0 is "A", 26 is "AA".
QString columnLetters(int column);

// What an import reads at most, so that its memory stays a small multiple of the sheet: a
// CSV file or a part of a workbook (the worksheet, its shared texts) of at most
// MaxSheetBytes, uncompressed; at most MaxSheetCells cells kept, counted from column A to the
// last cell of each row that holds a value (empty cells after it and empty rows cost nothing).
constexpr qint64 MaxSheetBytes = 64ll * 1024 * 1024;
constexpr qsizetype MaxSheetCells = 1'000'000;
// Their messages, for the readers.
QString tooLarge(const QString &path, qint64 bytes);
QString tooManyCells();

// Numbers typed as text. One rule reads both the Brazilian form ("1.234,56": "." groups
// thousands in threes, "," before the decimals) and the plain form ("1234.56": no grouping,
// "." before the decimals): the text is read both ways, and it is accepted when exactly one
// reading succeeds or both give the same value. "1.234" reads 1234 in the Brazilian form and
// 1.234 in the plain one, so it is refused as ambiguous; "1,234.56" is neither form and is
// refused as unreadable. A leading "-" or "+" is allowed; blanks around the text are ignored.
enum class NumberReading { Ok, Empty, Ambiguous, Unreadable };
struct ParsedNumber
{
    NumberReading reading = NumberReading::Unreadable;
    double value = 0;
    int decimals = 0; // digits after the decimal separator, as typed
};
ParsedNumber parseSheetNumber(const QString &text);

// Dates typed as text: "dd/mm/aaaa" (day and month of one or two digits) or "aaaa-mm-dd".
// Anything else, two-digit years included, gives an invalid date.
QDate parseSheetDate(const QString &text);
