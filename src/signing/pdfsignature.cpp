/*
 * Appends one signed revision to a PDF and keeps its existing bytes. Document follows the
 * cross-reference tables back from the last startxref and hands out objects that Parser has turned
 * into Value trees; signPdf edits copies of those it must change, and write turns them back into
 * text. The order in signPdf is strict: the update is laid out with fixed-width placeholders, then
 * the byte range is filled in, then the digest is taken, and the CMS goes last into the gap the
 * digest skipped.
 */
#include "pdfsignature.h"

#include <openssl/evp.h>

#include <map>
#include <memory>
#include <optional>

namespace signing {

namespace {

[[noreturn]] void notUnderstood(const char *what)
{
    throw SigningError(
        QStringLiteral("O PDF não pôde ser assinado: %1.").arg(QString::fromLatin1(what)));
}

// A PDF object as far as the update needs it: the report's catalog, page tree, pages and
// annotation arrays. Strings and numbers keep their source text so that they are written
// back unchanged.
struct Entry;

struct Value
{
    enum class Kind { Token, Name, Array, Dict, Ref };
    Kind kind = Kind::Token;
    QByteArray text; // a token's or a name's source text (a name without its '/')
    int number = 0;  // a reference's object number
    int generation = 0;
    std::vector<Value> items;   // an array's
    std::vector<Entry> entries; // a dictionary's, in order

    const Value *get(QByteArrayView key) const;
    void set(const QByteArray &key, Value v);
    static Value ref(int n);
    static Value token(QByteArray t);
    static Value name(QByteArray t);
};

// A dictionary's key and value, defined once Value is complete: a pair naming a type still
// being defined is refused by some standard libraries.
struct Entry
{
    QByteArray key;
    Value value;
};

// Linear search; with a duplicate key the first entry wins. The pointer goes into entries, so a
// later set that adds a key can leave it dangling: copy the value before changing the same
// dictionary.
const Value *Value::get(QByteArrayView key) const
{
    for (const auto &[k, v] : entries)
        if (k == key)
            return &v;
    return nullptr;
}

void Value::set(const QByteArray &key, Value v)
{
    for (auto &[k, old] : entries)
        if (k == key) {
            old = std::move(v);
            return;
        }
    entries.push_back({ key, std::move(v) });
}

Value Value::ref(int n)
{
    Value v;
    v.kind = Kind::Ref;
    v.number = n;
    return v;
}

Value Value::token(QByteArray t)
{
    Value v;
    v.text = std::move(t);
    return v;
}

Value Value::name(QByteArray t)
{
    Value v;
    v.kind = Kind::Name;
    v.text = std::move(t);
    return v;
}

bool isWhite(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}
bool isDelimiter(char c)
{
    return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{'
        || c == '}' || c == '/' || c == '%';
}

// A cursor over bytes it does not own, so the buffer must outlive it. Reads skip white space and
// comments first and stop just past what they took.
class Parser
{
public:
    Parser(QByteArrayView bytes, qsizetype pos)
        : m_b(bytes)
        , m_pos(pos)
    { }

    qsizetype pos() const { return m_pos; }

    void skipWhite()
    {
        while (m_pos < m_b.size()) {
            if (isWhite(m_b[m_pos])) {
                ++m_pos;
            } else if (m_b[m_pos] == '%') {
                while (m_pos < m_b.size() && m_b[m_pos] != '\n' && m_b[m_pos] != '\r')
                    ++m_pos;
            } else {
                break;
            }
        }
    }

    // Returns an empty array at a delimiter or at the end of the data. value depends on that to
    // refuse a stray ')' or '}' instead of looping on it.
    QByteArray word()
    {
        skipWhite();
        const qsizetype start = m_pos;
        while (m_pos < m_b.size() && !isWhite(m_b[m_pos]) && !isDelimiter(m_b[m_pos]))
            ++m_pos;
        return m_b.sliced(start, m_pos - start).toByteArray();
    }

    // On failure the position goes back, so the caller can read the same bytes as something else:
    // the word trailer after the last table row, or 12.5 as a plain token. Leading zeros are
    // accepted: 0000000017 is 17.
    std::optional<long long> integer()
    {
        const qsizetype start = m_pos;
        const QByteArray w = word();
        bool ok = false;
        const long long n = w.toLongLong(&ok);
        if (!ok) {
            m_pos = start;
            return std::nullopt;
        }
        return n;
    }

    // Picks the kind of object by its first character and calls itself for nested ones. Of a
    // stream object only the dictionary comes back, since reading ends at its ">>".
    Value value(int depth = 0)
    {
        // Bounds the recursion, so that deeply nested input ends in an error and not in a stack
        // overflow.
        if (depth > 64)
            notUnderstood("objetos aninhados demais");
        skipWhite();
        if (m_pos >= m_b.size())
            notUnderstood("o arquivo termina no meio de um objeto");
        const char c = m_b[m_pos];
        if (c == '<' && m_pos + 1 < m_b.size() && m_b[m_pos + 1] == '<') {
            m_pos += 2;
            Value d;
            d.kind = Value::Kind::Dict;
            for (;;) {
                skipWhite();
                if (m_b.sliced(m_pos).startsWith(">>")) {
                    m_pos += 2;
                    return d;
                }
                if (m_pos >= m_b.size() || m_b[m_pos] != '/')
                    notUnderstood("um dicionário sem nome de chave");
                ++m_pos;
                QByteArray key = word();
                d.entries.push_back({ std::move(key), value(depth + 1) });
            }
        }
        if (c == '[') {
            ++m_pos;
            Value a;
            a.kind = Value::Kind::Array;
            for (;;) {
                skipWhite();
                if (m_pos < m_b.size() && m_b[m_pos] == ']') {
                    ++m_pos;
                    return a;
                }
                a.items.push_back(value(depth + 1));
            }
        }
        if (c == '/') {
            ++m_pos;
            return Value::name(word());
        }
        if (c == '(') {
            const qsizetype start = m_pos;
            // Counts unescaped parentheses, as balanced ones may stand inside a string: in (a(b)c)
            // the count goes 1, 2, 1, 0 and the token ends there. After a backslash the next
            // character is skipped and does not count.
            int nesting = 0;
            for (; m_pos < m_b.size(); ++m_pos) {
                if (m_b[m_pos] == '\\') {
                    ++m_pos;
                } else if (m_b[m_pos] == '(') {
                    ++nesting;
                } else if (m_b[m_pos] == ')' && --nesting == 0) {
                    ++m_pos;
                    return Value::token(m_b.sliced(start, m_pos - start).toByteArray());
                }
            }
            notUnderstood("um texto sem fim");
        }
        if (c == '<') {
            const qsizetype end = m_b.indexOf('>', m_pos);
            if (end < 0)
                notUnderstood("um texto sem fim");
            const qsizetype start = m_pos;
            m_pos = end + 1;
            return Value::token(m_b.sliced(start, m_pos - start).toByteArray());
        }
        // A number and a reference begin alike, so up to three words are read ahead. "12 0 R"
        // gives a reference to object 12, generation 0. In "[12 0 5]" the third word is 5, so the
        // position returns to just after 12, which becomes the token, and 0 and 5 are read by
        // later calls.
        const qsizetype start = m_pos;
        if (auto n = integer()) {
            const qsizetype afterFirst = m_pos;
            if (auto g = integer()) {
                if (word() == "R") {
                    Value r = Value::ref(int(*n));
                    r.generation = int(*g);
                    return r;
                }
            }
            m_pos = afterFirst;
            return Value::token(m_b.sliced(start, afterFirst - start).toByteArray());
        }
        QByteArray w = word();
        if (w.isEmpty())
            notUnderstood("um caractere inesperado");
        return Value::token(std::move(w));
    }

private:
    QByteArrayView m_b;
    qsizetype m_pos;
};

// The inverse of Parser::value, recursing through arrays and dictionaries. Comments and the
// original spacing between the parts are not kept.
void write(QByteArray &out, const Value &v)
{
    switch (v.kind) {
    case Value::Kind::Token:
        out += v.text;
        break;
    case Value::Kind::Name:
        out += '/';
        out += v.text;
        break;
    case Value::Kind::Ref:
        out += QByteArray::number(v.number) + ' ' + QByteArray::number(v.generation) + " R";
        break;
    case Value::Kind::Array:
        out += '[';
        for (std::size_t i = 0; i < v.items.size(); ++i) {
            if (i)
                out += ' ';
            write(out, v.items[i]);
        }
        out += ']';
        break;
    case Value::Kind::Dict:
        out += "<<";
        for (const auto &[k, item] : v.entries) {
            out += " /" + k + ' ';
            write(out, item);
        }
        out += " >>";
        break;
    }
}

// The file's objects by number, from its cross-reference tables (the newest revision wins).
class Document
{
public:
    // Reads the tables once; objects are parsed afresh on each request. The PDF bytes must outlive
    // the Document.
    explicit Document(QByteArrayView pdf)
        : m_pdf(pdf)
    {
        // A PDF that was updated before holds several of these; the last belongs to the newest
        // revision.
        const qsizetype at = pdf.lastIndexOf("startxref");
        if (at < 0)
            notUnderstood("não há referência cruzada");
        Parser p(pdf, at + 9);
        const auto xref = p.integer();
        if (!xref)
            notUnderstood("não há referência cruzada");
        m_lastXref = *xref;
        // Follows /Prev back through older revisions until a trailer has none. The limit of 64
        // tables also ends a chain that points back to itself.
        for (long long offset = *xref, hops = 0; offset >= 0 && hops < 64; ++hops)
            offset = readSection(offset);
        if (!m_size || !m_root.get(QByteArrayView("Root")))
            notUnderstood("o trailer não indica o catálogo");
    }

    long long lastXref() const { return m_lastXref; }
    int size() const { return m_size; }
    const Value &trailer() const { return m_root; }

    // Checks that the object's header stands at the recorded offset before parsing, so a wrong
    // table entry raises an error instead of yielding another object. The result is a copy the
    // caller may change.
    Value object(int number) const
    {
        const auto it = m_offsets.find(number);
        if (it == m_offsets.end())
            notUnderstood("falta um objeto");
        Parser p(m_pdf, qsizetype(it->second));
        const auto n = p.integer();
        const auto g = p.integer();
        if (!n || !g || *n != number || p.word() != "obj")
            notUnderstood("a referência cruzada não aponta o objeto");
        return p.value();
    }

    Value resolve(const Value &v) const
    {
        return v.kind == Value::Kind::Ref ? object(v.number) : v;
    }

private:
    // Reads the table at `offset`; returns the previous table's offset, or -1.
    long long readSection(long long offset)
    {
        if (offset >= m_pdf.size())
            notUnderstood("a referência cruzada aponta fora do arquivo");
        Parser p(m_pdf, qsizetype(offset));
        // A cross-reference stream begins with an object number instead, so a file built that way
        // is refused here.
        if (p.word() != "xref")
            notUnderstood("a referência cruzada não é uma tabela");
        for (;;) {
            const qsizetype mark = p.pos();
            const auto first = p.integer();
            if (!first) {
                Parser t(m_pdf, mark);
                if (t.word() != "trailer")
                    notUnderstood("a tabela de referência cruzada está incompleta");
                const Value trailer = t.value();
                if (trailer.kind != Value::Kind::Dict)
                    notUnderstood("o trailer não é um dicionário");
                // Tables are read newest first, so the newest trailer supplies /Root and /Size;
                // once those are set, older trailers add just their offsets and /Prev.
                if (!m_size) {
                    m_root = trailer;
                    const Value *size = trailer.get("Size");
                    m_size = size ? size->text.toInt() : 0;
                }
                const Value *prev = trailer.get("Prev");
                return prev ? prev->text.toLongLong() : -1;
            }
            const auto count = p.integer();
            if (!count || *count < 0)
                notUnderstood("a tabela de referência cruzada está incompleta");
            for (long long i = 0; i < *count; ++i) {
                const auto at = p.integer();
                const auto gen = p.integer();
                const QByteArray kind = p.word();
                if (!at || !gen || (kind != "n" && kind != "f"))
                    notUnderstood("a tabela de referência cruzada está incompleta");
                if (kind == "n" && *at >= 0 && *at < m_pdf.size())
                    m_offsets.try_emplace(int(*first + i), *at);
            }
        }
    }

    QByteArrayView m_pdf;
    std::map<int, long long> m_offsets;
    Value m_root;
    int m_size = 0;
    long long m_lastXref = -1;
};

// The last page's object number, walking the page tree from the catalog.
int lastPage(const Document &doc, const Value &catalog)
{
    const Value *pages = catalog.get("Pages");
    if (!pages || pages->kind != Value::Kind::Ref)
        notUnderstood("o catálogo não tem páginas");
    int number = pages->number;
    // Each round goes down one level through the last kid, until it meets a node of type Page. The
    // limit also stops a tree whose kids lead back to a parent.
    for (int depth = 0; depth < 32; ++depth) {
        const Value node = doc.object(number);
        const Value *type = node.get("Type");
        if (type && type->text == "Page")
            return number;
        const Value *kids = node.get("Kids");
        const Value list = kids ? doc.resolve(*kids) : Value();
        if (list.kind != Value::Kind::Array || list.items.empty()
            || list.items.back().kind != Value::Kind::Ref)
            notUnderstood("o documento não tem páginas");
        number = list.items.back().number;
    }
    notUnderstood("a árvore de páginas é funda demais");
}

// A hexadecimal UTF-16 string with its byte order mark: "Sé" becomes <FEFF005300E9>. It can
// contain no parenthesis or slash, so nothing needs escaping and signPdf can search for /ByteRange
// and /Contents past the name and reason. Characters beyond U+FFFF are written as their two
// surrogates.
QByteArray utf16Text(const QString &text)
{
    QByteArray hex = "<FEFF";
    for (const QChar c : text)
        hex += QByteArray::number(c.unicode(), 16).rightJustified(4, '0').toUpper();
    return hex + '>';
}

// Converted to UTC first, so that the fixed offset +00'00' is true: 09:30 at three hours behind
// UTC is written as 123000.
QByteArray pdfDate(const QDateTime &time)
{
    return "(D:" + time.toUTC().toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1() + "+00'00')";
}

QByteArray objectText(int number, const QByteArray &body)
{
    return QByteArray::number(number) + " 0 obj\n" + body + "\nendobj\n";
}

} // namespace

QByteArray signPdf(const QByteArray &pdf, SigningKey &key, const SignatureDetails &details,
    const SignaturePolicy &policy)
{
    const Document doc(pdf);
    const Value *rootRef = doc.trailer().get("Root");
    if (rootRef->kind != Value::Kind::Ref)
        notUnderstood("o trailer não indica o catálogo");
    Value catalog = doc.object(rootRef->number);
    // The new form set below would take the place of an existing one and drop its fields.
    if (catalog.get("AcroForm"))
        notUnderstood("o documento já tem um formulário");
    const int pageNumber = lastPage(doc, catalog);

    // /Size is one more than the highest object number, so it is the first free one: with /Size 42
    // the widget is 42, the signature 43, and the new trailer says 44.
    const int widget = doc.size();
    const int signature = widget + 1;
    std::vector<std::pair<int, QByteArray>> objects; // number, body

    // The field and its widget in one object, on the last page, with no area: nothing of the
    // pages' look changes. Flags: printed (4) and locked (128).
    Value field;
    field.kind = Value::Kind::Dict;
    field.set("Type", Value::name("Annot"));
    field.set("Subtype", Value::name("Widget"));
    field.set("FT", Value::name("Sig"));
    field.set("T", Value::token(utf16Text(QStringLiteral("Assinatura do fornecedor"))));
    field.set("F", Value::token("132"));
    field.set("Rect", Value::token("[0 0 0 0]"));
    field.set("P", Value::ref(pageNumber));
    field.set("V", Value::ref(signature));
    QByteArray fieldText;
    write(fieldText, field);
    objects.emplace_back(widget, fieldText);

    // The page's annotations with the widget added: the array object itself where the page
    // refers to one (as the report's writer does), else the page.
    Value page = doc.object(pageNumber);
    const Value *annots = page.get("Annots");
    if (annots && annots->kind == Value::Kind::Ref) {
        Value list = doc.object(annots->number);
        if (list.kind != Value::Kind::Array)
            notUnderstood("as anotações da página não são uma lista");
        list.items.push_back(Value::ref(widget));
        QByteArray text;
        write(text, list);
        objects.emplace_back(annots->number, text);
    } else {
        Value list;
        list.kind = Value::Kind::Array;
        // annots points into page, so the inline array is copied out before page.set overwrites
        // it. With no /Annots the list holds just the widget.
        if (annots && annots->kind == Value::Kind::Array)
            list = *annots;
        list.items.push_back(Value::ref(widget));
        page.set("Annots", list);
        QByteArray text;
        write(text, page);
        objects.emplace_back(pageNumber, text);
    }

    Value form;
    form.kind = Value::Kind::Dict;
    Value fields;
    fields.kind = Value::Kind::Array;
    fields.items.push_back(Value::ref(widget));
    form.set("Fields", fields);
    form.set("SigFlags", Value::token("3"));
    catalog.set("AcroForm", form);
    QByteArray catalogText;
    write(catalogText, catalog);
    objects.emplace_back(rootRef->number, catalogText);

    // The signature dictionary, its /ByteRange and /Contents kept as placeholders of fixed
    // width that are filled in once the offsets and the signature are known.
    const qsizetype hexRoom = 2 * detachedSignatureBound(key);
    // Room for three numbers of up to ten digits: the widest range takes 36 characters and the
    // holder has 37.
    const QByteArray rangeHolder = "[0 " + QByteArray(3 * 11, ' ') + ']';
    QByteArray signatureText
        = "<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /ETSI.CAdES.detached";
    signatureText += " /Name " + utf16Text(details.name);
    if (!details.reason.isEmpty())
        signatureText += " /Reason " + utf16Text(details.reason);
    signatureText += " /M " + pdfDate(details.time);
    signatureText += " /ByteRange " + rangeHolder;
    signatureText += " /Contents <" + QByteArray(hexRoom, '0') + "> >>";

    QByteArray update;
    // Keeps the first new object from being joined to the file's last line.
    if (!pdf.endsWith('\n') && !pdf.endsWith('\r'))
        update += '\n';
    std::map<int, qsizetype> offsets;
    qsizetype rangeAt = -1;
    qsizetype contentsAt = -1;
    for (const auto &[number, body] : objects) {
        offsets[number] = pdf.size() + update.size();
        update += objectText(number, body);
    }
    offsets[signature] = pdf.size() + update.size();
    {
        const QByteArray text = objectText(signature, signatureText);
        const qsizetype base = pdf.size() + update.size();
        // 11 is the length of the searched text, so rangeAt is at the '['; 10 is one less, so
        // contentsAt is at the '<' and not at the first digit.
        rangeAt = base + text.indexOf("/ByteRange ") + 11;
        contentsAt = base + text.indexOf("/Contents <") + 10;
        update += text;
    }
    const qsizetype xrefAt = pdf.size() + update.size();
    update += "xref\n";
    // Each object gets a subsection of its own, so gaps between the numbers do not matter. An
    // entry must be exactly 20 bytes: ten digits, a space, five digits, a space, the n, a space
    // and the line end.
    for (const auto &[number, at] : offsets) {
        update += QByteArray::number(number) + " 1\n";
        update += QByteArray::number(at).rightJustified(10, '0') + " 00000 n \n";
    }
    Value trailer;
    trailer.kind = Value::Kind::Dict;
    trailer.set("Size", Value::token(QByteArray::number(signature + 1)));
    trailer.set("Root", *rootRef);
    if (const Value *info = doc.trailer().get("Info"))
        trailer.set("Info", *info);
    if (const Value *id = doc.trailer().get("ID"))
        trailer.set("ID", *id);
    // Links back to the previous table, where readers find the objects that were not rewritten.
    trailer.set("Prev", Value::token(QByteArray::number(doc.lastXref())));
    update += "trailer\n";
    write(update, trailer);
    update += "\nstartxref\n" + QByteArray::number(xrefAt) + "\n%%EOF\n";

    QByteArray out;
    out.reserve(pdf.size() + update.size());
    out += pdf;
    out += update;

    // The gap includes both angle brackets. With contentsAt 1000 and hexRoom 16000 it ends at
    // 17002, so the digest takes bytes 0 to 999 and everything from 17002 on.
    const qsizetype contentsEnd = contentsAt + hexRoom + 2;
    const QByteArray range = "[0 " + QByteArray::number(contentsAt) + ' '
        + QByteArray::number(contentsEnd) + ' ' + QByteArray::number(out.size() - contentsEnd)
        + ']';
    // Padded to the holder's width, so nothing after it moves. It has to be in place before the
    // digest, since these bytes are themselves signed.
    out.replace(rangeAt, rangeHolder.size(), range.leftJustified(rangeHolder.size(), ' '));

    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int mdLength = 0;
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1
        || EVP_DigestUpdate(ctx.get(), out.constData(), size_t(contentsAt)) != 1
        || EVP_DigestUpdate(
               ctx.get(), out.constData() + contentsEnd, size_t(out.size() - contentsEnd))
            != 1
        || EVP_DigestFinal_ex(ctx.get(), md, &mdLength) != 1)
        throw SigningError(QStringLiteral("O PDF não pôde ser assinado: falha no resumo SHA-256."));
    const QByteArray cms = detachedSignature(
        key, QByteArray(reinterpret_cast<const char *>(md), int(mdLength)), policy);
    const QByteArray hex = cms.toHex();
    // A longer signature would run over the '>' and the signed bytes after it.
    if (hex.size() > hexRoom)
        notUnderstood("a assinatura não coube no espaço reservado");
    // Starts one past the '<'. A shorter signature leaves the remaining zeros as padding, so the
    // file's length and offsets stay as they were.
    std::copy(hex.begin(), hex.end(), out.begin() + contentsAt + 1);
    return out;
}

} // namespace signing
