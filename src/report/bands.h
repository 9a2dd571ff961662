#pragma once

#include "reportdocument.h"

#include "data/value.h"

#include <QColor>
#include <QDate>
#include <QLocale>
#include <QString>

#include <functional>
#include <span>
#include <vector>

// The bands and items of the report as its template holds them, and the layout of one band
// into positioned items: what the run of the commercial proposal builds its pages from.
namespace report::bands {

// The template's positions are in 1/96 inch; its run-time values too.
inline constexpr double mmFromUnits(double units)
{
    return units * 25.4 / 96.0;
}

inline constexpr double PaperWidth = 297;
inline constexpr double PaperHeight = 210;
inline constexpr double Margin = 10;
inline constexpr double BandWidth = PaperWidth - 2 * Margin; // 277
inline constexpr double ContentTop = Margin;
inline constexpr double ContentBottom = PaperHeight - Margin;
inline constexpr double Epsilon = 0.05;

enum class Source { Label, Comercial, Cabecalho, Line };

struct ItemDef
{
    QString name;
    Source source = Source::Label;
    QString caption; // labels
    const char *field = nullptr;
    double left = 0, top = 0, width = 0, height = 0;
    FontSpec font;
    HAlign align = HAlign::Left;
    bool autoSize = false; // the box fits the text
    bool centredOnBand = false;
    bool stretch = false; // grows downwards, and its band with it
    QColor color = Qt::black;
};

struct BandDef
{
    double height = 0;
    std::vector<ItemDef> items;
};

inline const FontSpec Arial8 { FontFace::Arial, 8, false };
inline const FontSpec Arial10 { FontFace::Arial, 10, false };
inline const FontSpec Arial10B { FontFace::Arial, 10, true };
inline const FontSpec Arial12B { FontFace::Arial, 12, true };
inline const FontSpec Times8 { FontFace::TimesNewRoman, 8, false };
inline const FontSpec Times8B { FontFace::TimesNewRoman, 8, true };
inline const FontSpec Times10 { FontFace::TimesNewRoman, 10, false };
inline const FontSpec Times10B { FontFace::TimesNewRoman, 10, true };
inline const FontSpec Times14B { FontFace::TimesNewRoman, 14, true };

inline ItemDef label(const char *name, const QString &caption, double l, double t, double w,
    double h, FontSpec f, HAlign a = HAlign::Left, bool fits = false)
{
    ItemDef d;
    d.name = QString::fromLatin1(name);
    d.source = Source::Label;
    d.caption = caption;
    d.left = l;
    d.top = t;
    d.width = w;
    d.height = h;
    d.font = f;
    d.align = a;
    d.autoSize = fits;
    return d;
}

inline ItemDef data(const char *name, Source s, const char *field, double l, double t, double w,
    double h, FontSpec f, HAlign a = HAlign::Left, bool stretch = false)
{
    ItemDef d = label(name, QString(), l, t, w, h, f, a);
    d.source = s;
    d.field = field;
    d.stretch = stretch;
    return d;
}

inline ItemDef line(const char *name, double l, double t, double w, double h)
{
    ItemDef d = label(name, QString(), l, t, w, h, Arial10);
    d.source = Source::Line;
    return d;
}

// Centred on the band rather than at its left position.
inline ItemDef centred(ItemDef d)
{
    d.centredOnBand = true;
    return d;
}

// One band as printed: its items relative to the band's top, and its height.
struct LaidBand
{
    double height = 0;
    std::vector<PageItem> items;
};

using TextOf = std::function<QString(const ItemDef &)>;

// A band item's text as a run takes it: the text itself, or a number, a date or a stored value
// whose text is made only when the band is measured, since formatting and decoding every
// row's values up front is most of what reading a long purchase costs.
struct BandText
{
    enum class Kind : quint8 { Text, Number, Date, Stored };
    BandText() = default;
    BandText(QString t) // NOLINT: a text is a band text
        : text(std::move(t))
    { }
    static BandText number(double value, QString picture);
    static BandText date(QDate day);
    // A value as its field's asString() shows it (a text decoded from the files' code page).
    static BandText stored(const Value &value);
    // What prints: the text, or the number by its picture, or the date, in `locale`, or the
    // stored value's text.
    QString shown(const QLocale &locale) const;

    QString text; // the text, or a number's picture
    Value value;  // the number, the date or the stored value
    Kind kind = Kind::Text;
};

// The texts of a band's items, one per item in the band's order, as they print at this
// moment of a run: a label's caption, a data item's text from `textOf`. Lines and items moved
// off the page get none.
using BandTexts = std::vector<BandText>;
BandTexts bandTexts(const BandDef &band, const TextOf &textOf);
using DeferredTextOf = std::function<BandText(const ItemDef &)>;
BandTexts deferredBandTexts(const BandDef &band, const DeferredTextOf &textOf);
// The same texts appended to `out`, one per item of the band: many rows' texts in one vector.
void appendDeferredBandTexts(
    const BandDef &band, const DeferredTextOf &textOf, std::vector<BandText> &out);

// Stretching boxes grow to their text and push down what lies below them; fixed boxes
// wrap and keep the lines that fit; what ends below the band is not printed.
LaidBand layOutBand(const BandDef &band, const TextOf &textOf, const TextMeasure &measure);
// The same from texts taken earlier (bandTexts), so that a band can be measured after the run
// that gave its texts has moved on.
LaidBand layOutBand(const BandDef &band, std::span<const BandText> texts,
    const TextMeasure &measure, const QLocale &locale);

} // namespace report::bands
