/*
 * Measures and wraps text for the layout, and finishes pages whose items are already in place.
 * TextMeasure keeps one Metrics per distinct font, built on a fixed-resolution image, and each of
 * these remembers the widths of texts, so that wrap() can ask for the same words repeatedly at
 * little cost. Of the page functions, numberPage() appends an item, while dropHiddenText() empties
 * texts but keeps their boxes.
 */
#include "reportdocument.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>

#include <memory>

namespace report {

namespace {

// Text is measured as on a 1200 dpi device, the resolution the PDF is written at.
constexpr int MeasureDpi = 1200;
constexpr double MmPerPixel = 25.4 / MeasureDpi;

QString twinFamily(FontFace face)
{
    return face == FontFace::Arial ? QStringLiteral("Liberation Sans")
                                   : QStringLiteral("Liberation Serif");
}

} // namespace

QString namedFamily(FontFace face)
{
    return face == FontFace::Arial ? QStringLiteral("Arial") : QStringLiteral("Times New Roman");
}

QString installedFamily(FontFace face)
{
    // Read once per process; a font added to the application later is not seen here.
    static const QStringList families = QFontDatabase::families();
    const auto has
        = [](const QString &name) { return families.contains(name, Qt::CaseInsensitive); };
    if (has(namedFamily(face)))
        return namedFamily(face);
    if (has(twinFamily(face)))
        return twinFamily(face);
    return namedFamily(face);
}

QFont qfont(const FontSpec &font)
{
    QFont f(installedFamily(font.face));
    f.setPointSizeF(font.pointSize);
    f.setBold(font.bold);
    // Without kerning or hinting, the advances of words and blanks add up to the width of the
    // line, which wrap() counts on.
    f.setKerning(false);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

// The metrics of one font in millimetres, with the width of a blank and the line height worked out
// once.
struct TextMeasure::Metrics
{
    explicit Metrics(const QFont &font, QPaintDevice *device)
        : fm(font, device)
        , space(fm.horizontalAdvance(QLatin1Char(' ')) * MmPerPixel)
        , height(fm.height() * MmPerPixel)
    { }
    // Shaping a word costs far more than looking it up, and a long report measures the same
    // words over and over; the advance of a text does not change, so a remembered one is the
    // same number the font would give again.
    double advance(const QString &text)
    {
        if (const auto it = widths.constFind(text); it != widths.cend())
            return *it;
        // The table is emptied whole at 131072 texts, which bounds its memory; forgotten widths
        // are simply measured again.
        if (widths.size() >= MaxRemembered)
            widths.clear();
        const double w = fm.horizontalAdvance(text) * MmPerPixel;
        widths.insert(text, w);
        return w;
    }
    static constexpr qsizetype MaxRemembered = 1 << 17;
    QFontMetricsF fm;
    double space;
    double height;
    QHash<QString, double> widths;
};

namespace {

// A single pixel is enough, as only its resolution matters: 1200 / 0.0254 rounds to 47244 dots per
// metre.
QPaintDevice *measureDevice()
{
    static QImage image = [] {
        QImage i(1, 1, QImage::Format_ARGB32);
        const int dpm = qRound(MeasureDpi / 0.0254);
        i.setDotsPerMeterX(dpm);
        i.setDotsPerMeterY(dpm);
        return i;
    }();
    return &image;
}

} // namespace

TextMeasure::TextMeasure() = default;

// Finds the font by a linear search and adds it on first use. The metrics sit behind a pointer, so
// a reference given out stays valid when m_cache grows.
TextMeasure::Metrics &TextMeasure::metrics(const FontSpec &font) const
{
    for (const auto &[key, m] : m_cache)
        if (key == font)
            return *m;
    m_cache.emplace_back(font, std::make_shared<Metrics>(qfont(font), measureDevice()));
    return *m_cache.back().second;
}

double TextMeasure::width(const FontSpec &font, const QString &text) const
{
    return metrics(font).advance(text);
}

double TextMeasure::lineHeight(const FontSpec &font) const
{
    return metrics(font).height;
}

// Fills each line greedily. With a width of 50, blanks of 1 and three words of 20, the first line
// holds two (41) and the third starts another, as 62 would not fit. Runs of blanks count as one,
// and an empty paragraph or an empty text gives one empty line, so the list is never empty.
QStringList TextMeasure::wrap(
    const FontSpec &font, const QString &text, double width, bool breakWords) const
{
    Metrics &m = metrics(font);
    const auto advance = [&](QStringView s) { return m.advance(s.toString()); };
    QStringList lines;
    // Paragraphs split at CR LF, CR or LF.
    QString normal = text;
    // CR LF goes first, or it would end up as two breaks.
    normal.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    for (const QString &paragraph : normal.split(u'\n')) {
        QString line;
        double lineWidth = 0;
        const auto flush = [&] {
            lines << line;
            line.clear();
            lineWidth = 0;
        };
        const QStringList words = paragraph.split(u' ', Qt::SkipEmptyParts);
        if (words.isEmpty()) {
            lines << QString();
            continue;
        }
        for (const QString &word : words) {
            double w = advance(word);
            if (!line.isEmpty() && lineWidth + m.space + w <= width) {
                line += u' ';
                line += word;
                lineWidth += m.space + w;
                continue;
            }
            if (!line.isEmpty())
                flush();
            if (w <= width || !breakWords) {
                line = word;
                lineWidth = w;
                continue;
            }
            // A word wider than the box: as many characters as fit on each line.
            QString rest = word;
            while (!rest.isEmpty()) {
                // At least one character per line, so that the loop ends even in a box narrower
                // than a character.
                qsizetype n = 1;
                while (n < rest.size() && advance(QStringView(rest).left(n + 1)) <= width)
                    ++n;
                line = rest.left(n);
                rest = rest.mid(n);
                lineWidth = advance(line);
                // The last piece stays open, so the next word can follow it on the same line.
                if (!rest.isEmpty())
                    flush();
            }
        }
        flush();
    }
    return lines;
}

void numberPage(Page &page, int index, int total, double pageWidth, double pageHeight)
{
    static const FontSpec font { FontFace::Arial, 8, false };
    static const double lineHeight = TextMeasure().lineHeight(font);
    // The content ends 10 mm above the paper's edge; the number sits in that margin.
    PageItem item;
    item.name = QStringLiteral("PageNumber");
    // On a page 210 mm high the box runs from 201.5 to 205.7 mm.
    item.rect = QRectF(10, pageHeight - 10 + 1.5, pageWidth - 20, 4.2);
    item.text = QStringLiteral("Página %1 de %2").arg(index + 1).arg(total);
    item.lines = { item.text };
    item.lineHeight = lineHeight;
    item.font = font;
    item.align = HAlign::Right;
    page.items.push_back(std::move(item));
}

void numberPages(Document &doc)
{
    const int total = int(doc.pages.size());
    for (int i = 0; i < total; ++i)
        numberPage(doc.pages[std::size_t(i)], i, total, doc.pageWidth, doc.pageHeight);
}

void dropHiddenText(Page &page)
{
    constexpr double Epsilon = 0.05;
    // Items of one band are drawn together: a box is only ever covered by one drawn soon after.
    constexpr std::size_t Reach = 64;
    std::vector<PageItem> &items = page.items;
    for (std::size_t i = 0; i < items.size(); ++i) {
        PageItem &item = items[i];
        if (item.kind != PageItem::Kind::Text || item.lines.isEmpty())
            continue;
        bool hidden = item.color == QColor(Qt::white);
        for (std::size_t j = i + 1; !hidden && j < items.size() && j <= i + Reach; ++j) {
            const PageItem &later = items[j];
            // Only text boxes are opaque, so a Line item hides nothing. The tolerance lets a box
            // that sticks out by 0.03 mm still count as covered.
            if (later.kind == PageItem::Kind::Text
                && later.rect.adjusted(-Epsilon, -Epsilon, Epsilon, Epsilon).contains(item.rect))
                hidden = true;
        }
        if (hidden) {
            item.lines.clear();
            item.text.clear();
        }
    }
}

void dropHiddenText(Document &doc)
{
    for (Page &page : doc.pages)
        dropHiddenText(page);
}

} // namespace report
