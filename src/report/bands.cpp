#include "bands.h"

#include "data/valueconversion.h"
#include "reportformat.h"

#include <QStringList>

#include <algorithm>

namespace report::bands {

BandText BandText::number(double value, QString picture)
{
    BandText t(std::move(picture));
    t.value = Value::real(value);
    t.kind = Kind::Number;
    return t;
}

BandText BandText::date(QDate day)
{
    BandText t;
    t.value = Value::date(day); // null when invalid
    t.kind = Kind::Date;
    return t;
}

BandText BandText::stored(const Value &value)
{
    BandText t;
    t.value = value;
    t.kind = Kind::Stored;
    return t;
}

QString BandText::shown(const QLocale &locale) const
{
    switch (kind) {
    case Kind::Number:
        return display::formatNumber(value.floatValue(), text, locale);
    case Kind::Date:
        return display::formatDate(value.isNull() ? QDate() : value.dateValue(), locale);
    case Kind::Stored:
        return conversion::displayText(value);
    case Kind::Text:
        break;
    }
    return text;
}

namespace {

template <class F>
BandTexts textsOf(const BandDef &band, const F &textOf)
{
    BandTexts texts(band.items.size());
    for (std::size_t i = 0; i < band.items.size(); ++i) {
        const ItemDef &def = band.items[i];
        if (def.left >= BandWidth || def.source == Source::Line)
            continue;
        texts[i] = def.source == Source::Label ? BandText(def.caption) : BandText(textOf(def));
    }
    return texts;
}

} // namespace

BandTexts bandTexts(const BandDef &band, const TextOf &textOf)
{
    return textsOf(band, textOf);
}

BandTexts deferredBandTexts(const BandDef &band, const DeferredTextOf &textOf)
{
    return textsOf(band, textOf);
}

void appendDeferredBandTexts(
    const BandDef &band, const DeferredTextOf &textOf, std::vector<BandText> &out)
{
    const std::size_t at = out.size();
    out.resize(at + band.items.size());
    for (std::size_t i = 0; i < band.items.size(); ++i) {
        const ItemDef &def = band.items[i];
        if (def.left >= BandWidth || def.source == Source::Line)
            continue;
        out[at + i] = def.source == Source::Label ? BandText(def.caption) : textOf(def);
    }
}

LaidBand layOutBand(const BandDef &band, const TextOf &textOf, const TextMeasure &measure)
{
    // Every text is made already: no locale is asked for.
    return layOutBand(band, bandTexts(band, textOf), measure, QLocale::c());
}

// Stretching boxes grow to their text and push down what lies below them; fixed boxes
// wrap and keep the lines that fit; what ends below the band is not printed.
LaidBand layOutBand(const BandDef &band, std::span<const BandText> texts,
    const TextMeasure &measure, const QLocale &locale)
{
    struct Pending
    {
        const ItemDef *def;
        QString text;
        QStringList lines;
        double left, width, height;
        double hScale = 1;
    };
    std::vector<Pending> pending;
    pending.reserve(band.items.size());
    for (std::size_t index = 0; index < band.items.size(); ++index) {
        const ItemDef &def = band.items[index];
        if (def.left >= BandWidth)
            continue; // moved off the page
        Pending p { &def, QString(), {}, def.left, def.width, def.height };
        if (def.source != Source::Line) {
            p.text = texts[index].shown(locale);
            if (def.autoSize) {
                p.width = std::min(measure.width(def.font, p.text), BandWidth);
                if (def.centredOnBand)
                    p.left = (BandWidth - p.width) / 2;
                else if (def.align == HAlign::Center)
                    p.left = def.left + (def.width - p.width) / 2;
                else if (def.align == HAlign::Right)
                    p.left = def.left + def.width - p.width;
                if (!p.text.isEmpty())
                    p.lines << p.text;
            } else {
                if (def.centredOnBand)
                    p.left = (BandWidth - def.width) / 2;
                // A caption is one line, unless its box grows; data text wraps at blanks, and
                // only a growing box breaks a word that is wider than the box.
                if (def.source == Source::Label && !def.stretch && !p.text.isEmpty())
                    p.lines << p.text;
                else if (!p.text.isEmpty())
                    p.lines = measure.wrap(def.font, p.text, p.width, def.stretch);
                const double lh = measure.lineHeight(def.font);
                if (def.stretch) {
                    p.height = std::max(def.height, lh * double(p.lines.size()));
                } else {
                    const auto fit = std::max<qsizetype>(1, qsizetype((def.height + Epsilon) / lh));
                    if (p.lines.size() > fit)
                        p.lines.resize(fit);
                    // What is still wider than the box is condensed into it, so that
                    // neither the box's edge nor the next item cuts it.
                    double widest = 0;
                    for (const QString &l : std::as_const(p.lines))
                        widest = std::max(widest, measure.width(def.font, l));
                    if (widest > p.width + Epsilon)
                        p.hScale = p.width / widest;
                }
            }
            if (p.width <= 0)
                continue; // a box of no width prints nothing
        }
        pending.push_back(std::move(p));
    }

    // What a grown box pushes: everything that starts at or below its designed bottom.
    double growth = 0;
    std::vector<double> shift(pending.size(), 0.0);
    for (const Pending &g : pending) {
        const double grown = g.height - g.def->height;
        if (grown <= Epsilon)
            continue;
        growth = std::max(growth, grown);
        const double bottom = g.def->top + g.def->height;
        for (std::size_t i = 0; i < pending.size(); ++i)
            if (pending[i].def->top >= bottom - Epsilon)
                shift[i] = std::max(shift[i], grown);
    }

    LaidBand out;
    out.height = band.height + growth;
    out.items.reserve(pending.size());
    for (std::size_t i = 0; i < pending.size(); ++i) {
        Pending &p = pending[i];
        const double top = p.def->top + shift[i];
        if (top + p.height > out.height + Epsilon)
            continue; // beyond the band's height
        PageItem item;
        item.kind = p.def->source == Source::Line ? PageItem::Kind::Line : PageItem::Kind::Text;
        item.name = p.def->name;
        item.rect = QRectF(Margin + p.left, top, p.width, p.height);
        item.text = std::move(p.text);
        item.lines = std::move(p.lines);
        item.font = p.def->font;
        item.hScale = p.hScale;
        item.lineHeight = item.kind == PageItem::Kind::Text ? measure.lineHeight(item.font) : 0;
        item.align = p.def->align;
        item.color = p.def->color;
        out.items.push_back(std::move(item));
    }
    return out;
}

} // namespace report::bands
