#pragma once

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <span>
#include <vector>

// How the supplier's catalogue reads an item's description: the same product written by
// different entities ("Papel A4 75g resma 500 fls", "Papel sulfite A4, 75 g/m², resma com 500
// folhas") must come out as nearly the same words, and two products that share most words
// ("Papel A4" and "Papel A3") must still be told apart.
namespace catalogue {

// The description's words, in their order, as the catalogue indexes and compares them:
// lower case without accents; numbers cut from the units glued to them ("75g" is "75" "g",
// while a size such as "A4" stays one word); decimal commas and points read as one number
// ("0,70" and "0.7" are "0,7"), thousands points dropped ("1.000" is "1000"); "c/", "s/" and
// "p/" read as "com", "sem" and "para"; abbreviations written out ("fls" is "folha", "cx"
// "caixa", "un" "unidade"); plurals reduced to the singular and colours to one gender; joining
// words ("de", "com", "para") dropped. The words hold letters, digits and "," only.
QStringList words(const QString &description);

// The unit as one word ("UN", "Und." and "Unidade" are "unidade"); empty when the unit holds
// no word.
QString unitKey(const QString &unit);

// How much alike two descriptions are, read as words(), from 0 to 1: a weighted overlap of
// their words (numbers, sizes, colours and the leading noun weigh most; units and packaging
// least), halved when both sides hold a number, a size, a colour or a leading noun the other
// lacks, since those name another product.
double likeness(const QStringList &a, const QStringList &b);

// The same likeness over words numbered once, for comparing one description with many: a
// table gives each word a number and remembers its kind.
class WordTable final
{
public:
    int id(QStringView word);         // numbers a new word
    int find(QStringView word) const; // -1 when the table lacks it
    int size() const { return int(m_kinds.size()); }
    quint8 kind(int id) const { return m_kinds[std::size_t(id)]; }
    bool physical(int id) const { return m_physical[std::size_t(id)]; }

private:
    // Looked up for every word of every entry and description: the words' texts in one
    // array, found through a table of their hashes (open addressing, at most half full).
    struct Slot
    {
        quint32 hash = 0;
        int id = -1;
    };
    std::size_t slotOf(QStringView word, quint32 hash) const;
    void grow();
    std::vector<char16_t> m_text;
    std::vector<int> m_start { 0 }; // word i is m_text[m_start[i] .. m_start[i + 1])
    std::vector<Slot> m_slots;
    std::vector<quint8> m_kinds;
    std::vector<bool> m_physical;
};

// A description's words as numbers: each word once, sorted; the leading noun; the amounts
// before physical units (number, unit).
struct WordProfile
{
    QList<int> ids;
    int leading = -1;
    QList<QPair<int, int>> quantities;
};

// The same profile held elsewhere, as many are held in one array.
struct ProfileView
{
    std::span<const int> ids;
    int leading = -1;
    std::span<const QPair<int, int>> quantities;
};

// Numbers the words in `table` (new words added).
WordProfile profileOf(const QStringList &words, WordTable &table);
// From words() joined by blanks: the words in their order put in `sequence`, the profile's
// ids (sorted, each once) and amounts appended to `ids` and `quantities`; returns the leading
// noun. Nothing is allocated once the arrays have grown.
int appendProfileOfJoined(QStringView words, WordTable &table, std::vector<int> &sequence,
    std::vector<int> &ids, std::vector<QPair<int, int>> &quantities);
// The same from words() joined by blanks, as the catalogue stores them.
WordProfile profileOfJoined(QStringView words, WordTable &table);
double likeness(const WordProfile &a, const WordProfile &b, const WordTable &table);

// The words of one description that a shared table lacks, numbered after the table's own, so
// that many descriptions can be read against one table at once without changing it.
class ExtraWords final
{
public:
    explicit ExtraWords(const WordTable &table)
        : m_table(table)
    { }
    int id(QStringView word);
    void clear() { m_words.clear(), m_kinds.clear(), m_physical.clear(); }
    quint8 kind(int id) const;
    bool physical(int id) const;

private:
    const WordTable &m_table;
    QList<QString> m_words; // a description's few: searched in a row
    QList<quint8> m_kinds;
    QList<bool> m_physical;
};

// The same profile and likeness as above, `table` left as it is: numbered alike, the words it
// lacks numbered in `extra` (cleared first).
WordProfile profileAgainst(const QStringList &words, ExtraWords &extra);
double likeness(const WordProfile &a, const WordProfile &b, const ExtraWords &extra);

// One description's likeness to many profiles numbered in one table, what it needs of the
// description worked out once: the same values as likeness(). The table must not grow while
// it is used.
class LikenessQuery final
{
public:
    explicit LikenessQuery(const WordTable &table);
    // The description, numbered against the table with `extra`.
    void reset(const WordProfile &query, const ExtraWords &extra);
    double operator()(const WordProfile &entry) const;
    double operator()(const ProfileView &entry) const;

private:
    const WordTable &m_table;
    std::vector<int> m_at; // per word of the table: its place in the description, or -1
    WordProfile m_query;
    std::vector<double> m_weights; // per word of the description
    double m_total = 0;
    int m_count[5] = {}; // the description's words of each kind
};

// A proposal is made only from this likeness up.
inline constexpr double LikenessThreshold = 0.6;

} // namespace catalogue
