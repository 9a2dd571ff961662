/*
 * Turns product descriptions written by different entities into comparable word lists and scores
 * how alike two of them are. Text passes through plain(), pieces() and words(); a WordTable then
 * numbers the words, and a WordProfile keeps the sorted numbers, the leading noun and the amounts
 * before units. The likeness functions walk two such profiles, while LikenessQuery sets one
 * description against many through an array indexed by word number; both end in likenessFrom(), so
 * the penalties are the same. Numbers mean something only within the table that gave them, so
 * profiles that are compared must come from one WordTable, or from an ExtraWords laid over it.
 */
#include "descriptionwords.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <array>

namespace catalogue {

namespace {

// Abbreviations and spellings entities use, written out once; words are compared after
// accents and case are gone, and before plurals are cut.
const QHash<QString, QString> &spelledOut()
{
    // Keys must be written as plain() leaves them, lower case without accents, or they are never
    // found. words() looks here twice, before and after cutting the plural, so a plural needs its
    // own key only when singular() does not lead to one already here.
    static const QHash<QString, QString> table {
        { QStringLiteral("fl"), QStringLiteral("folha") },
        { QStringLiteral("fls"), QStringLiteral("folha") },
        { QStringLiteral("flhs"), QStringLiteral("folha") },
        { QStringLiteral("cx"), QStringLiteral("caixa") },
        { QStringLiteral("cxa"), QStringLiteral("caixa") },
        { QStringLiteral("cxs"), QStringLiteral("caixa") },
        { QStringLiteral("un"), QStringLiteral("unidade") },
        { QStringLiteral("und"), QStringLiteral("unidade") },
        { QStringLiteral("unid"), QStringLiteral("unidade") },
        { QStringLiteral("unids"), QStringLiteral("unidade") },
        { QStringLiteral("uni"), QStringLiteral("unidade") },
        { QStringLiteral("pc"), QStringLiteral("pacote") },
        { QStringLiteral("pct"), QStringLiteral("pacote") },
        { QStringLiteral("pcte"), QStringLiteral("pacote") },
        { QStringLiteral("pcts"), QStringLiteral("pacote") },
        { QStringLiteral("pac"), QStringLiteral("pacote") },
        { QStringLiteral("rs"), QStringLiteral("resma") },
        { QStringLiteral("rm"), QStringLiteral("resma") },
        { QStringLiteral("rsm"), QStringLiteral("resma") },
        { QStringLiteral("gr"), QStringLiteral("g") },
        { QStringLiteral("grs"), QStringLiteral("g") },
        { QStringLiteral("grama"), QStringLiteral("g") },
        { QStringLiteral("gramas"), QStringLiteral("g") },
        { QStringLiteral("gramatura"), QStringLiteral("g") },
        { QStringLiteral("kilo"), QStringLiteral("kg") },
        { QStringLiteral("quilo"), QStringLiteral("kg") },
        { QStringLiteral("quilos"), QStringLiteral("kg") },
        { QStringLiteral("kgs"), QStringLiteral("kg") },
        { QStringLiteral("quilograma"), QStringLiteral("kg") },
        { QStringLiteral("lt"), QStringLiteral("l") },
        { QStringLiteral("lts"), QStringLiteral("l") },
        { QStringLiteral("litro"), QStringLiteral("l") },
        { QStringLiteral("litros"), QStringLiteral("l") },
        { QStringLiteral("mililitro"), QStringLiteral("ml") },
        { QStringLiteral("mililitros"), QStringLiteral("ml") },
        { QStringLiteral("mt"), QStringLiteral("m") },
        { QStringLiteral("mts"), QStringLiteral("m") },
        { QStringLiteral("metro"), QStringLiteral("m") },
        { QStringLiteral("metros"), QStringLiteral("m") },
        { QStringLiteral("centimetro"), QStringLiteral("cm") },
        { QStringLiteral("centimetros"), QStringLiteral("cm") },
        { QStringLiteral("milimetro"), QStringLiteral("mm") },
        { QStringLiteral("milimetros"), QStringLiteral("mm") },
        { QStringLiteral("esf"), QStringLiteral("esferografica") },
        { QStringLiteral("esferog"), QStringLiteral("esferografica") },
        { QStringLiteral("transp"), QStringLiteral("transparente") },
        { QStringLiteral("peq"), QStringLiteral("pequeno") },
        { QStringLiteral("med"), QStringLiteral("medio") },
        { QStringLiteral("gde"), QStringLiteral("grande") },
        { QStringLiteral("qtd"), QStringLiteral("quantidade") },
        { QStringLiteral("qtde"), QStringLiteral("quantidade") },
        { QStringLiteral("ref"), QStringLiteral("referencia") },
        { QStringLiteral("aprox"), QStringLiteral("aproximadamente") },
        { QStringLiteral("reg"), QStringLiteral("registro") },
        { QStringLiteral("desc"), QStringLiteral("descartavel") },
        { QStringLiteral("descart"), QStringLiteral("descartavel") },
        { QStringLiteral("sulf"), QStringLiteral("sulfite") },
        { QStringLiteral("plast"), QStringLiteral("plastico") },
        { QStringLiteral("emb"), QStringLiteral("embalagem") },
        { QStringLiteral("auto"), QStringLiteral("automatico") },
        { QStringLiteral("autom"), QStringLiteral("automatico") },
        { QStringLiteral("tam"), QStringLiteral("tamanho") },
        { QStringLiteral("clip"), QStringLiteral("clipe") },
        // Colours in one gender: "caneta vermelha", "lápis vermelho".
        { QStringLiteral("vermelha"), QStringLiteral("vermelho") },
        { QStringLiteral("vermelhas"), QStringLiteral("vermelho") },
        { QStringLiteral("preta"), QStringLiteral("preto") },
        { QStringLiteral("pretas"), QStringLiteral("preto") },
        { QStringLiteral("branca"), QStringLiteral("branco") },
        { QStringLiteral("brancas"), QStringLiteral("branco") },
        { QStringLiteral("amarela"), QStringLiteral("amarelo") },
        { QStringLiteral("amarelas"), QStringLiteral("amarelo") },
        { QStringLiteral("roxa"), QStringLiteral("roxo") },
        { QStringLiteral("roxas"), QStringLiteral("roxo") },
    };
    return table;
}

// Words that join others and tell nothing of the product.
const QSet<QString> &joiningWords()
{
    // Tested after spelling out and cutting plurals, so one entry covers several spellings: "qtd"
    // and "qtde" arrive as "quantidade", "aprox" as "aproximadamente", "cores" as "cor". "nº"
    // folds to "no" and goes too, and the "x" of "10 x 15" leaves only the two numbers.
    static const QSet<QString> set { QStringLiteral("de"), QStringLiteral("da"),
        QStringLiteral("do"), QStringLiteral("das"), QStringLiteral("dos"), QStringLiteral("d"),
        QStringLiteral("e"), QStringLiteral("com"), QStringLiteral("para"), QStringLiteral("em"),
        QStringLiteral("o"), QStringLiteral("a"), QStringLiteral("os"), QStringLiteral("as"),
        QStringLiteral("por"), QStringLiteral("um"), QStringLiteral("uma"), QStringLiteral("na"),
        QStringLiteral("no"), QStringLiteral("nas"), QStringLiteral("nos"), QStringLiteral("ao"),
        QStringLiteral("x"), QStringLiteral("tipo"), QStringLiteral("cor"),
        QStringLiteral("contendo"), QStringLiteral("medindo"), QStringLiteral("aproximadamente"),
        QStringLiteral("minimo"), QStringLiteral("maximo"), QStringLiteral("ate"),
        QStringLiteral("sendo"), QStringLiteral("cada"), QStringLiteral("quantidade"),
        QStringLiteral("n"), QStringLiteral("numero") };
    return set;
}

// Words that name one product among many alike: a size of paper, a colour, a size. Two
// descriptions that each hold one the other lacks name different products.
enum class Kind { Number, Size, Colour, Measure, Other };

// Looked up with words as words() leaves them, which is why one form of a colour is enough:
// "vermelhas" has already become "vermelho", and "cxs" has become "caixa".
const QHash<QString, Kind> &kinds()
{
    static const QHash<QString, Kind> table = [] {
        QHash<QString, Kind> t;
        for (const char *w :
            { "a0", "a1", "a2", "a3", "a4", "a5", "a6", "oficio", "carta", "pequeno", "medio",
                "grande", "extragrande", "pp", "gg", "xg", "infantil", "adulto", "mini", "jumbo" })
            t.insert(QLatin1String(w), Kind::Size);
        for (const char *w :
            { "azul", "vermelho", "preto", "branco", "verde", "amarelo", "roxo", "rosa", "laranja",
                "cinza", "marrom", "lilas", "bege", "dourado", "prata", "violeta", "natural" })
            t.insert(QLatin1String(w), Kind::Colour);
        // Units and packaging: they follow the numbers that matter and weigh little alone.
        for (const char *w :
            { "unidade", "caixa", "pacote", "resma", "folha", "g", "kg", "mg", "ml", "l", "m", "cm",
                "mm", "m2", "embalagem", "frasco", "rolo", "fardo", "galao", "peca", "jogo", "kit",
                "conjunto", "par", "bloco", "tubo", "lata", "saco", "garrafa", "refil" })
            t.insert(QLatin1String(w), Kind::Measure);
        return t;
    }();
    return table;
}

Kind kindOf(const QString &w)
{
    // front() and back() below need at least one character.
    if (w.isEmpty())
        return Kind::Other;
    // Must come before the test for digits anywhere, which would otherwise take "75" and "0,7" for
    // sizes.
    if (w.front().isDigit())
        return Kind::Number;
    // A model or size code ("CF283A", "ABNT2", "A4") names one product.
    if (w.back().isDigit() || std::any_of(w.begin(), w.end(), [](QChar c) { return c.isDigit(); }))
        return Kind::Size;
    // words() glues a size letter to "tamanho", so "tam. M" arrives as "tamanhom" and is a size.
    // "tamanho" alone has exactly 7 letters and falls through to Other.
    if (w.startsWith(QLatin1String("tamanho")) && w.size() > 7)
        return Kind::Size;
    // A word the table lacks is Other, the kind from which a leading noun is taken.
    return kinds().value(w, Kind::Other);
}

// Units of measure that a number before them quantifies: "5 kg" and "1 kg" are two products.
bool isPhysicalUnit(const QString &w)
{
    // Narrower than Kind::Measure: "caixa" or "folha" after a number gives a count, not an amount,
    // so "500 folhas" makes no entry in a profile's quantities. Words such as "w" and "gb" are
    // units here although kinds() does not list them.
    static const QSet<QString> units { QStringLiteral("g"), QStringLiteral("kg"),
        QStringLiteral("mg"), QStringLiteral("ml"), QStringLiteral("l"), QStringLiteral("m"),
        QStringLiteral("cm"), QStringLiteral("mm"), QStringLiteral("w"), QStringLiteral("v"),
        QStringLiteral("gb"), QStringLiteral("mah") };
    return units.contains(w);
}

// Plurals cut to the singular, so that "folhas", "azuis" and "canetas" meet "folha",
// "azul" and "caneta". Words of three letters or fewer are left alone.
QString singular(const QString &w)
{
    // Every plural ends in "s".
    if (w.size() <= 3 || w.front().isDigit() || w.back() != u's')
        return w;
    // "botoes" becomes "botao" and "paes" becomes "pao"; accents are already gone, so the ending
    // is plain "ao".
    if (w.endsWith(QLatin1String("oes")) || w.endsWith(QLatin1String("aes")))
        return w.left(w.size() - 3) + QStringLiteral("ao");
    // "azuis" loses two letters and gains "l", giving "azul"; "papeis" gives "papel" in the same
    // way.
    if (w.endsWith(QLatin1String("ais")) || w.endsWith(QLatin1String("eis"))
        || w.endsWith(QLatin1String("ois")) || w.endsWith(QLatin1String("uis")))
        return w.left(w.size() - 2) + u'l';
    // Must precede the general rule, which would cut only the "s" and leave "colhere" for
    // "colheres" instead of "colher".
    if (w.endsWith(QLatin1String("res")) || w.endsWith(QLatin1String("zes")))
        return w.left(w.size() - 2);
    // The endings left out belong to words that are singular as they stand, such as "lapis" or
    // "onibus", which return whole.
    if (w.endsWith(u's') && !w.endsWith(QLatin1String("ss")) && !w.endsWith(QLatin1String("us"))
        && !w.endsWith(QLatin1String("is")))
        return w.left(w.size() - 1);
    return w;
}

// Decimal digits without the zeros that add nothing: "0,70" is "0,7", "1,0" is "1".
QString number(QString whole, QString decimals)
{
    // Stops at one digit so that zero itself survives: "007" becomes "7", but the "0" of "0,70"
    // stays.
    while (whole.size() > 1 && whole.front() == u'0')
        whole.remove(0, 1);
    while (!decimals.isEmpty() && decimals.back() == u'0')
        decimals.chop(1);
    // The comma is the only separator written, whichever one the text used, so "0.7" and "0,70"
    // both end as "0,7" and get one number in a WordTable.
    return decimals.isEmpty() ? whole : whole + u',' + decimals;
}

// Lower case, accents dropped; compatibility forms folded ("²" is "2", "º" is "o").
QString plainOf(QStringView text)
{
    // Decomposition splits "ã" into "a" and a combining tilde; the loop then drops the tilde by
    // its category and keeps the letter.
    const QString decomposed = text.toString().normalized(QString::NormalizationForm_KD);
    QString out;
    out.reserve(decomposed.size());
    for (QChar c : decomposed) {
        if (c.category() == QChar::Mark_NonSpacing)
            continue;
        out += c.toLower();
    }
    return out;
}

// The same, read piece by piece, since the decomposition of a text is that of its pieces cut
// before a character that combines with none before it: ASCII is kept as it is (lower case),
// a Latin-1 letter followed by such a character taken from a table read once, anything else
// decomposed up to the next ASCII.
QString plain(const QString &text)
{
    // Filled on the first call and only read afterwards. The entries are strings because one
    // character can unfold into several: "½" becomes a "1", a fraction slash and a "2".
    static const std::array<QString, 128> latin1 = [] {
        std::array<QString, 128> table;
        for (int c = 0x80; c <= 0xFF; ++c)
            table[std::size_t(c - 0x80)] = plainOf(QString(QChar(c)));
        return table;
    }();
    // Characters before the combining marks' blocks combine with none before them.
    auto starter = [](QChar c) { return c.unicode() < 0x300; };
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = text.at(i);
        if (c.unicode() < 0x80) {
            // In ASCII the small letter lies 32 above its capital. A combining mark after the
            // letter starts a run of its own in the last branch, where plainOf() drops it, so the
            // letter need not wait for it.
            out += c >= u'A' && c <= u'Z' ? QChar(c.unicode() + 32) : c;
            ++i;
        } else if (c.unicode() <= 0xFF && (i + 1 == n || starter(text.at(i + 1)))) {
            out += latin1[std::size_t(c.unicode() - 0x80)];
            ++i;
        } else {
            // Takes the whole run up to the next ASCII character, so a letter stays with the marks
            // that follow it and a surrogate pair, both halves of which are above 0x80, is never
            // split.
            qsizetype j = i + 1;
            while (j < n && text.at(j).unicode() >= 0x80)
                ++j;
            out += plainOf(QStringView(text).mid(i, j - i));
            i = j;
        }
    }
    return out;
}

bool isLetter(QChar c)
{
    return c.isLetter();
}
// ASCII digits only, unlike QChar::isDigit(); plain() has already folded compatibility forms such
// as "²" into them.
bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// The raw pieces of the text: runs of letters (with the digits glued after them, as in
// "A4", when they start a word), runs of digits (with their decimal part).
QStringList pieces(const QString &s)
{
    QStringList out;
    const qsizetype n = s.size();
    qsizetype i = 0;
    // True only while the previous character ended a number. It makes letters touching a number a
    // unit: in "210x297" the "x" stays alone and does not swallow 297. A word or any other
    // character clears it.
    bool afterDigits = false;
    while (i < n) {
        const QChar c = s.at(i);
        if (isDigit(c)) {
            qsizetype j = i;
            while (j < n && isDigit(s.at(j)))
                ++j;
            QString whole = s.mid(i, j - i);
            QString decimals;
            // "1.000" groups thousands; "0,7" and "1.5" carry decimals.
            while (j + 1 < n && (s.at(j) == u'.' || s.at(j) == u',') && isDigit(s.at(j + 1))) {
                qsizetype k = j + 1;
                while (k < n && isDigit(s.at(k)))
                    ++k;
                // A point followed by exactly three digits groups thousands, but only before any
                // decimals: "1.000,50" gives the whole "1000" and decimals "50", hence "1000,5". A
                // comma never groups, so "1,500" is read as "1,5".
                const bool thousands = s.at(j) == u'.' && k - (j + 1) == 3 && decimals.isEmpty();
                if (thousands)
                    whole += s.mid(j + 1, k - j - 1);
                else if (decimals.isEmpty())
                    decimals = s.mid(j + 1, k - j - 1);
                else
                    break;
                // Moves past the group just taken. A second decimal part breaks out before this,
                // leaving its separator for the outer loop: "1.5.2" gives "1,5" and then "2".
                j = k;
            }
            out << number(whole, decimals);
            afterDigits = true;
            i = j;
            continue;
        }
        if (isLetter(c)) {
            qsizetype j = i;
            while (j < n && isLetter(s.at(j)))
                ++j;
            QString word = s.mid(i, j - i);
            // "c/", "s/", "p/" at the start of a word.
            if (!afterDigits && j < n && s.at(j) == u'/' && word.size() == 1
                && (word == u"c" || word == u"s" || word == u"p")) {
                // words() later drops "com" and "para" as joining words but keeps "sem", so "c/
                // pauta" becomes "pauta" while "s/ pauta" stays "sem", "pauta" and the two remain
                // distinct.
                out << (word == u"c"   ? QStringLiteral("com")
                        : word == u"s" ? QStringLiteral("sem")
                                       : QStringLiteral("para"));
                i = j + 1;
                afterDigits = false;
                continue;
            }
            // A size such as "A4" or "CR2032" keeps its digits; "210x297" and "75g" do not.
            if (!afterDigits && j < n && isDigit(s.at(j))) {
                qsizetype k = j;
                while (k < n && isDigit(s.at(k)))
                    ++k;
                word += s.mid(j, k - j);
                j = k;
            }
            out << word;
            afterDigits = false;
            i = j;
            continue;
        }
        // Anything neither letter nor digit only separates. Clearing the flag here means that in
        // "5 A4" the blank lets "A4" start a word and keep its digit.
        afterDigits = false;
        ++i;
    }
    return out;
}

} // namespace

// The order of the steps matters: accents and case go first because the tables are keyed without
// them, then spelling and plural, then joining words, and last the rules that look at the word
// before. Those rules see only kept words, so a joining word between two others does not keep them
// apart.
QStringList words(const QString &description)
{
    const QStringList raw = pieces(plain(description));
    QStringList out;
    out.reserve(raw.size());
    const QHash<QString, QString> &table = spelledOut();
    const QSet<QString> &joining = joiningWords();
    for (const QString &piece : raw) {
        const auto spelled = table.constFind(piece);
        // "fls" is found at once as "folha". "clips" is not, but its singular "clip" is a key, and
        // the second lookup below turns it into "clipe".
        QString w = singular(spelled == table.cend() ? piece : *spelled);
        // Looked up again only when it changed: a piece the table lacks, kept whole, is not
        // in it either.
        if (spelled != table.cend() || w.size() != piece.size())
            w = table.value(w, w);
        if (joining.contains(w))
            continue;
        // "g/m²": the area adds nothing to the grams.
        if (w == u"m2" && !out.isEmpty() && out.back() == u"g")
            continue;
        // "tam. M": the letter is a size, not metres.
        static const QSet<QString> sizeLetters { QStringLiteral("p"), QStringLiteral("m"),
            QStringLiteral("g"), QStringLiteral("pp"), QStringLiteral("gg"), QStringLiteral("xg"),
            QStringLiteral("eg") };
        if (!out.isEmpty() && out.back() == u"tamanho" && sizeLetters.contains(w)) {
            // Merged into the previous word instead of added, so "tam. M" becomes the single word
            // "tamanhom", which kindOf() takes for a size. Left apart, "m" would be numbered as a
            // measure and weigh little.
            out.back() += w;
            continue;
        }
        // "marca texto" is the marker's other name.
        if (w == u"texto" && !out.isEmpty() && out.back() == u"marca")
            out.back() = QStringLiteral("marcador");
        // "texto" itself is still added after its neighbour is renamed, so "marca texto" and
        // "marcador de texto" both give "marcador", "texto".
        out << w;
    }
    return out;
}

// Only the first word counts, so a unit that also tells its contents is still matched by its
// packaging: "CX C/ 10" gives "caixa".
QString unitKey(const QString &unit)
{
    const QStringList w = words(unit);
    return w.isEmpty() ? QString() : w.front();
}

namespace {

// The seed is fixed and the result cut to 32 bits. id() and find() must both hash through here,
// since the stored hash is compared and reused when the slots grow.
quint32 hashOf(QStringView word)
{
    return quint32(qHash(word, 0));
}

} // namespace

// The slot holding `word`, or the empty one where it would go.
std::size_t WordTable::slotOf(QStringView word, quint32 hash) const
{
    // The mask works as a remainder only because the number of slots is a power of two, and the
    // loop ends only because an empty slot exists. Callers must therefore not come here with no
    // slots at all; find() tests for that and id() grows first.
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
        const Slot &slot = m_slots[at];
        if (slot.id < 0)
            return at;
        // Different words may share a run of slots, so the probe moves on at a different hash. The
        // text is compared only when hashes agree, since two words can still have the same one.
        if (slot.hash != hash)
            continue;
        const std::size_t start = std::size_t(m_start[std::size_t(slot.id)]);
        const std::size_t length = std::size_t(m_start[std::size_t(slot.id) + 1]) - start;
        if (length == std::size_t(word.size())
            && std::equal(
                word.utf16(), word.utf16() + word.size(), m_text.begin() + qsizetype(start)))
            return at;
    }
}

// Starts at 64 slots and doubles, which keeps the count a power of two. Slots move but word
// numbers do not, so profiles already made stay valid.
void WordTable::grow()
{
    const std::size_t size = std::max<std::size_t>(64, m_slots.size() * 2);
    const std::vector<Slot> old = std::exchange(m_slots, std::vector<Slot>(size));
    const std::size_t mask = m_slots.size() - 1;
    for (const Slot &slot : old) {
        if (slot.id < 0)
            continue;
        // No texts are compared here: the words are known to be distinct, so each needs only the
        // first free slot from its stored hash.
        std::size_t at = slot.hash & mask;
        while (m_slots[at].id >= 0)
            at = (at + 1) & mask;
        m_slots[at] = slot;
    }
}

int WordTable::id(QStringView word)
{
    // Done before the slot is looked up, because growing replaces the slot array and would leave
    // the reference below dangling. With 64 slots, a call made when 32 words are held has 33 * 2 =
    // 66 > 64 and grows to 128.
    if ((m_kinds.size() + 1) * 2 > m_slots.size())
        grow();
    const quint32 hash = hashOf(word);
    Slot &slot = m_slots[slotOf(word, hash)];
    if (slot.id >= 0)
        return slot.id;
    // The number is the count of words so far, so numbers run from 0 without gaps and serve as
    // indexes. The text, start, kind and physical arrays must each be extended here, or later
    // words would read their neighbours' data.
    const int id = int(m_kinds.size());
    slot = { hash, id };
    m_text.insert(m_text.end(), word.utf16(), word.utf16() + word.size());
    // Marks the end of this word and the start of the next: after a first word "papel", m_start
    // holds 0 and 5. It thus has one element more than there are words.
    m_start.push_back(int(m_text.size()));
    const QString text = word.toString();
    m_kinds.push_back(quint8(kindOf(text)));
    m_physical.push_back(isPhysicalUnit(text));
    return id;
}

int WordTable::find(QStringView word) const
{
    if (m_slots.empty())
        return -1;
    // A missing word leads to an empty slot, whose id is already -1, so no separate test is
    // needed.
    return m_slots[slotOf(word, hashOf(word))].id;
}

// The shared table is asked first, so a word it knows has the same number here and in the entries'
// profiles. Others count on from its size: over a table of 100 words the first unknown is 100, the
// next 101. If the table grew meanwhile, these numbers would clash with its new words.
int ExtraWords::id(QStringView word)
{
    if (const int known = m_table.find(word); known >= 0)
        return known;
    for (qsizetype i = 0; i < m_words.size(); ++i)
        if (m_words[i] == word)
            return m_table.size() + int(i);
    m_words.append(word.toString());
    m_kinds.append(quint8(kindOf(m_words.back())));
    m_physical.append(isPhysicalUnit(m_words.back()));
    return m_table.size() + int(m_words.size()) - 1;
}

// Numbers below the table's size belong to the table; the rest index this object's own lists and
// hold only until clear().
quint8 ExtraWords::kind(int id) const
{
    return id < m_table.size() ? m_table.kind(id) : m_kinds[id - m_table.size()];
}

bool ExtraWords::physical(int id) const
{
    return id < m_table.size() ? m_table.physical(id) : m_physical[id - m_table.size()];
}

namespace {

// The likeness from what two descriptions share and lack: `common` and `total` the weights
// shared and in all, `missing` the kinds of the words each lacks, `leads` when each lacks the
// other's leading noun.
double likenessFrom(double common, double total, const bool *missingA, const bool *missingB,
    bool leads, std::span<const QPair<int, int>> quantitiesA,
    std::span<const QPair<int, int>> quantitiesB)
{
    // `common` counts a shared word once for each side, as `total` does, so identical descriptions
    // give 1. "papel a4" and "papel a3" share 3 + 3 out of 12, which is 0.5, and the differing
    // sizes then halve it to 0.25.
    double score = total > 0 ? common / total : 0;
    // Both sides measure in one unit, and no amount of it is the same: "5 kg" and "1 kg".
    bool amountsDiffer = false;
    // Catches what the word sets alone cannot: "caixa 12 x 1 kg" and "caixa 1 x 12 kg" hold the
    // same words, but the amounts before "kg" are 1 and 12. One amount in common is enough for a
    // unit to agree, and a unit only one side has is no difference.
    for (const auto &[number, unit] : quantitiesA) {
        bool sameUnit = false, sameAmount = false;
        for (const auto &[n1, u1] : quantitiesA)
            for (const auto &[n2, u2] : quantitiesB)
                if (u1 == unit && u2 == unit) {
                    sameUnit = true;
                    sameAmount = sameAmount || n1 == n2;
                }
        amountsDiffer = amountsDiffer || (sameUnit && !sameAmount);
    }
    auto qualifies = [](const bool *missing) {
        return missing[int(Kind::Other)] || missing[int(Kind::Colour)] || missing[int(Kind::Size)];
    };
    // A conflict needs both sides to lack something of the same kind. When only one does, the
    // entry is merely more detailed: "papel a4" against "papel sulfite a4" keeps 12/13, about
    // 0.92.
    const bool conflict = (missingA[int(Kind::Number)] && missingB[int(Kind::Number)])
        || (missingA[int(Kind::Size)] && missingB[int(Kind::Size)])
        || (missingA[int(Kind::Colour)] && missingB[int(Kind::Colour)]) || leads;
    // Either factor keeps the result under LikenessThreshold: halving gives at most 0.5, and the
    // 0.6 below applies only when both sides lack a word, so the overlap it multiplies is already
    // less than 1.
    if (conflict || amountsDiffer)
        score *= 0.5;
    else if (qualifies(missingA) && qualifies(missingB))
        score *= 0.6; // each side says something of the product that the other does not
    return std::min(1.0, score);
}

// The weights are multiples of 0.5, which a double holds exactly. LikenessQuery adds them in
// another order than likenessOf() and relies on this to reach equal results, so a weight such as
// 0.3 could make the two differ.
double weightOf(Kind kind, bool leading)
{
    switch (kind) {
    case Kind::Number:
    case Kind::Size:
    case Kind::Colour:
        return 3.0;
    case Kind::Measure:
        return 0.5;
    case Kind::Other:
        return leading ? 3.0 : 1.0;
    }
    return 1.0;
}

// `Words` is a WordTable or ExtraWords: what a word number is.
template <class Words>
WordProfile profileOfIds(const QList<int> &seq, const Words &table)
{
    WordProfile p;
    // Runs before the sort because it depends on the order of the words. "arroz 5 kg" gives the
    // leading "arroz" and the amount (5, kg); a description that opens with a number, size, colour
    // or measure has no leading noun and keeps -1.
    for (qsizetype i = 0; i < seq.size(); ++i) {
        if (i == 0 && Kind(table.kind(seq[0])) == Kind::Other)
            p.leading = seq[0];
        if (i + 1 < seq.size() && Kind(table.kind(seq[i])) == Kind::Number
            && table.physical(seq[i + 1]))
            p.quantities.append({ seq[i], seq[i + 1] });
    }
    // Sorted and without repeats, as the walk in likenessOf() requires; a word written twice
    // therefore weighs once.
    p.ids = seq;
    std::sort(p.ids.begin(), p.ids.end());
    p.ids.erase(std::unique(p.ids.begin(), p.ids.end()), p.ids.end());
    return p;
}

template <class Words>
double likenessOf(const WordProfile &a, const WordProfile &b, const Words &table)
{
    // Nothing can be said of a description without words, so it is like no other, not even another
    // empty one.
    if (a.ids.isEmpty() || b.ids.isEmpty())
        return 0;
    auto kind = [&](int id) { return Kind(table.kind(id)); };
    auto weight = [&](int id, bool leading) { return weightOf(kind(id), leading); };
    double common = 0, total = 0;
    bool missingA[5] = {}, missingB[5] = {};
    bool leadA = false, leadB = false;
    qsizetype i = 0, j = 0;
    // Both lists are sorted: one walk finds what they share and what each lacks.
    while (i < a.ids.size() || j < b.ids.size()) {
        // The smaller number cannot appear further on in the other sorted list, so its word is
        // missing there. Once one list ends, the rest of the other is missing too.
        if (j == b.ids.size() || (i < a.ids.size() && a.ids[i] < b.ids[j])) {
            const int w = a.ids[i++];
            total += weight(w, w == a.leading);
            missingA[int(kind(w))] = true;
            leadA = leadA || w == a.leading;
        } else if (i == a.ids.size() || b.ids[j] < a.ids[i]) {
            const int w = b.ids[j++];
            total += weight(w, w == b.leading);
            missingB[int(kind(w))] = true;
            leadB = leadB || w == b.leading;
        } else {
            const int w = a.ids[i++];
            ++j;
            // Weighed for each side, since a word may lead one description and not the other: an
            // Other word then adds 3 + 1, and counts as missing for neither.
            const double wa = weight(w, w == a.leading);
            const double wb = weight(w, w == b.leading);
            total += wa + wb;
            common += wa + wb;
        }
    }
    return likenessFrom(
        common, total, missingA, missingB, leadA && leadB, a.quantities, b.quantities);
}

} // namespace

WordProfile profileOf(const QStringList &words, WordTable &table)
{
    QList<int> seq;
    seq.reserve(words.size());
    for (const QString &w : words)
        seq << table.id(w);
    return profileOfIds(seq, table);
}

// Splitting at blanks restores the list exactly, because the words themselves hold only letters,
// digits and ",".
WordProfile profileOfJoined(QStringView words, WordTable &table)
{
    QList<int> seq;
    for (QStringView w : words.tokenize(u' ', Qt::SkipEmptyParts))
        seq << table.id(w);
    return profileOfIds(seq, table);
}

int appendProfileOfJoined(QStringView words, WordTable &table, std::vector<int> &sequence,
    std::vector<int> &ids, std::vector<QPair<int, int>> &quantities)
{
    // `sequence` is working space for one call, while `ids` and `quantities` gather many entries.
    // The caller must note their sizes beforehand to know where this entry's part begins.
    sequence.clear();
    for (QStringView w : words.tokenize(u' ', Qt::SkipEmptyParts))
        sequence.push_back(table.id(w));
    // As profileOfIds() reads a sequence.
    int leading = -1;
    for (std::size_t i = 0; i < sequence.size(); ++i) {
        if (i == 0 && Kind(table.kind(sequence[0])) == Kind::Other)
            leading = sequence[0];
        if (i + 1 < sequence.size() && Kind(table.kind(sequence[i])) == Kind::Number
            && table.physical(sequence[i + 1]))
            quantities.push_back({ sequence[i], sequence[i + 1] });
    }
    // The amounts and the leading noun are taken by now, since sorting loses the order of the
    // words. After this `sequence` no longer holds the description as it was written.
    std::sort(sequence.begin(), sequence.end());
    ids.insert(ids.end(), sequence.begin(), std::unique(sequence.begin(), sequence.end()));
    return leading;
}

WordProfile profileAgainst(const QStringList &words, ExtraWords &extra)
{
    // Makes the numbers given to the previous description's unknown words meaningless, so a
    // profile must be compared before the same `extra` is used for another.
    extra.clear();
    QList<int> seq;
    seq.reserve(words.size());
    for (const QString &w : words)
        seq << extra.id(w);
    return profileOfIds(seq, extra);
}

double likeness(const WordProfile &a, const WordProfile &b, const WordTable &table)
{
    return likenessOf(a, b, table);
}

// An entry's numbers all lie in the table, so a word numbered in `extra` matches none of them and
// counts as lacking from the entry, with its proper kind and weight.
double likeness(const WordProfile &a, const WordProfile &b, const ExtraWords &extra)
{
    return likenessOf(a, b, extra);
}

// The array is sized here once. A word added to the table later would index past its end, hence
// the rule that the table must not grow.
LikenessQuery::LikenessQuery(const WordTable &table)
    : m_table(table)
    , m_at(std::size_t(table.size()), -1)
{ }

void LikenessQuery::reset(const WordProfile &query, const ExtraWords &extra)
{
    // Only the places the last description set are put back to -1, which costs a few writes
    // instead of one for every word of the table. It must come before m_query is replaced, as that
    // is the only record of them.
    for (int id : m_query.ids)
        if (id < m_table.size())
            m_at[std::size_t(id)] = -1;
    m_query = query;
    m_weights.clear();
    m_total = 0;
    std::fill(std::begin(m_count), std::end(m_count), 0);
    for (qsizetype i = 0; i < query.ids.size(); ++i) {
        const int id = query.ids[i];
        const Kind kind = Kind(extra.kind(id));
        // Weight, total and count take in words the table lacks as well; only the place in m_at is
        // left out for them. They thus enlarge the total and show up as missing against every
        // entry.
        m_weights.push_back(weightOf(kind, id == query.leading));
        m_total += m_weights.back();
        ++m_count[int(kind)];
        if (id < m_table.size())
            m_at[std::size_t(id)] = int(i);
    }
}

double LikenessQuery::operator()(const WordProfile &entry) const
{
    // The view borrows the entry's lists for the length of this call and copies nothing.
    return (*this)(ProfileView { entry.ids, entry.leading, entry.quantities });
}

// The sums are of halves and units, exact in any order: the same values as the walk of
// likenessOf().
double LikenessQuery::operator()(const ProfileView &b) const
{
    const WordProfile &a = m_query;
    if (a.ids.isEmpty() || b.ids.empty())
        return 0;
    // Starts from the description's whole weight, so the loop needs to visit only the entry's
    // words. Each of them must be a number of the table, since it indexes m_at directly.
    double common = 0, total = m_total;
    bool missingA[5] = {}, missingB[5] = {};
    int shared[5] = {};
    bool leadShared = false, leadB = false;
    for (int w : b.ids) {
        const Kind kind = Kind(m_table.kind(w));
        const double wb = weightOf(kind, w == b.leading);
        total += wb;
        if (const int i = m_at[std::size_t(w)]; i >= 0) {
            common += m_weights[std::size_t(i)] + wb;
            ++shared[int(kind)];
            leadShared = leadShared || w == a.leading;
        } else {
            missingB[int(kind)] = true;
            leadB = leadB || w == b.leading;
        }
    }
    // The description lacks a match for some word of a kind when it holds more of them than were
    // shared: with two numbers of which the entry has one, 2 > 1. The comparison works because
    // neither list repeats a word.
    for (int k = 0; k < 5; ++k)
        missingA[k] = m_count[k] > shared[k];
    // A description without a leading noun has -1 and never counts as differing in it. An entry's
    // -1 equals no word number, so leadB stays false in the same way.
    const bool leadA = a.leading >= 0 && !leadShared;
    return likenessFrom(
        common, total, missingA, missingB, leadA && leadB, a.quantities, b.quantities);
}

double likeness(const QStringList &a, const QStringList &b)
{
    // Both lists go through one table made for this call, so equal words get equal numbers. That
    // builds a table for each pair; LikenessQuery avoids it when one description meets many
    // entries.
    WordTable table;
    const WordProfile pa = profileOf(a, table);
    const WordProfile pb = profileOf(b, table);
    return likeness(pa, pb, table);
}

} // namespace catalogue
