#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <vector>

// Pages of positioned items: what a report run lays out, and what the painter draws. All
// lengths are millimetres from the paper's top-left corner.
namespace report {

enum class FontFace { Arial, TimesNewRoman };

struct FontSpec
{
    FontFace face = FontFace::Arial;
    double pointSize = 10;
    bool bold = false;
    bool operator==(const FontSpec &) const = default;
};

// The family the template names ("Arial", "Times New Roman").
QString namedFamily(FontFace face);
// The family drawn: the named one when installed, else its metric twin (Liberation Sans,
// Liberation Serif), else the named one for the system to substitute.
QString installedFamily(FontFace face);
QFont qfont(const FontSpec &font);

enum class HAlign { Left, Center, Right };

struct PageItem
{
    enum class Kind { Text, Line };
    Kind kind = Kind::Text;
    QString name;      // the template's item name ("QRDBText10")
    QRectF rect;       // the box; every text box has an opaque white background
    QString text;      // the whole text, before wrapping
    QStringList lines; // the lines drawn, from the top of the box
    double lineHeight = 0;
    double hScale = 1; // below 1: the lines are condensed to fit a fixed box
    FontSpec font;
    HAlign align = HAlign::Left;
    QColor color = Qt::black;
};

struct Page
{
    std::vector<PageItem> items; // in drawing order: a later item covers an earlier one
};

struct Document
{
    double pageWidth = 297;
    double pageHeight = 210;
    std::vector<Page> pages;
};

// "Página N de M" at the foot of every page, in the bottom margin below the content, so that
// a proposal read on paper can be checked whole.
void numberPages(Document &doc);
// The same for one page, `index` from 0, of a document of `total` pages.
void numberPage(Page &page, int index, int total, double pageWidth, double pageHeight);

// Text that would not be seen is not drawn, so that no reader of the file can select it: white
// text on the white boxes, and a text box wholly covered by a later opaque box. Their boxes
// stay, white, as they were painted.
void dropHiddenText(Document &doc);
// The same for one page; a page's hidden text depends on nothing else.
void dropHiddenText(Page &page);

// Measures text in millimetres with the fonts the painter uses, at a fixed resolution, so
// that a layout does not depend on the screen. Needs a QGuiApplication.
class TextMeasure final
{
public:
    TextMeasure();
    double width(const FontSpec &font, const QString &text) const;
    double lineHeight(const FontSpec &font) const;
    // Breaks at blanks so that every line fits `width`; a word wider than the box is broken
    // between characters when `breakWords`, else left whole on its line. Line breaks in the
    // text are kept.
    QStringList wrap(
        const FontSpec &font, const QString &text, double width, bool breakWords = true) const;

private:
    struct Metrics;
    Metrics &metrics(const FontSpec &font) const;
    mutable std::vector<std::pair<FontSpec, std::shared_ptr<Metrics>>> m_cache;
};

} // namespace report
