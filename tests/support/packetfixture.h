/*
 * Composes data packets as XML bytes from column definitions and rows, and keeps them in a
 * temporary folder for the test. The row functions return a Row filled with sample attributes,
 * which a test adjusts before handing it to a PacketBuilder. The builder only collects; escaping
 * and layout happen in bytes(), and DataFolder writes the result to disk. Rows are not checked
 * against the columns, so a test can compose a packet whose rows and fields disagree.
 */
#pragma once

// Sample data packet files for tests. The text is composed here by hand, in the files' own
// form, so that a fixture never depends on the packet writer under test.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <utility>

namespace fixture {

// An aggregate with the width last, so { "LOTE", "i4" } is complete and gives a FIELD without
// WIDTH.
struct Column
{
    QByteArray name;
    QByteArray type; // "i4", "string", "r8", "date", "dateTime", "boolean", ...
    int width = 0;   // written as WIDTH when not 0
};

// One ROW: attribute values as text in the order given (a value absent here is null).
class Row
{
public:
    Row() = default;
    // Takes the pairs as they are, without merging repeated names as set() does; a name given
    // twice would be written twice, which is not well-formed XML.
    Row(std::initializer_list<std::pair<QByteArray, QString>> values)
        : m_values(values)
    { }

    // Replaces the value of that attribute, or adds it.
    Row &set(const QByteArray &name, const QString &value)
    {
        // A replaced value keeps its place among the attributes, while a new one goes to the end.
        // The reference returned is to this row, so the result of a chain that starts on a
        // temporary has to be copied, not held by reference.
        for (auto &v : m_values)
            if (v.first == name) {
                v.second = value;
                return *this;
            }
        m_values.append({ name, value });
        return *this;
    }
    Row &unset(const QByteArray &name)
    {
        // Removing the attribute makes the value null; set(name, "") would write an empty
        // attribute instead. A name that is not there is ignored.
        m_values.removeIf([&](const auto &v) { return v.first == name; });
        return *this;
    }
    Row &state(int rowState)
    {
        // Written as the number given; 0 means that no RowState attribute is written.
        m_state = rowState;
        return *this;
    }
    const QList<std::pair<QByteArray, QString>> &values() const { return m_values; }
    int rowState() const { return m_state; }

private:
    // A list rather than a map, because the attributes are written in this order.
    QList<std::pair<QByteArray, QString>> m_values;
    int m_state = 0;
};

// Text in the files' single-byte code page, with the writer's escapes.
inline QByteArray escaped(const QString &text)
{
    QByteArray out;
    // Each character becomes one byte, so "São" takes three. Characters outside Latin-1 cannot be
    // represented and are lost here, so fixture values must keep to that set.
    for (char c : text.toLatin1()) {
        switch (c) {
        case '<':
            out += "&lt;";
            break;
        // XML would allow a bare '>' in a value, but splitPacket in questionnaire.h finds the end
        // of a row by the first '>', so it has to be escaped.
        case '>':
            out += "&gt;";
            break;
        // The text is gone through once and the output is never read again, so an ampersand made
        // by another escape is not escaped twice: a<b&c becomes a&lt;b&amp;c.
        case '&':
            out += "&amp;";
            break;
        case '\'':
            out += "&apos;";
            break;
        case '"':
            out += "&quot;";
            break;
        // A parser turns bare line breaks and tabs in an attribute into spaces; as character
        // references they survive reading.
        case '\r':
            out += "&#013;";
            break;
        case '\n':
            out += "&#010;";
            break;
        case '\t':
            out += "&#009;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Columns and rows are written in the order they were added. Only row values are escaped: column
// names, types, attribute names and the change log go out as given, so they must already be fit
// for XML.
class PacketBuilder
{
public:
    PacketBuilder &column(const QByteArray &name, const QByteArray &type, int width = 0)
    {
        m_columns.append({ name, type, width });
        return *this;
    }
    PacketBuilder &columns(const QList<Column> &cols)
    {
        // Adds to the columns already there, so a call to column() after it puts an extra field at
        // the end.
        m_columns += cols;
        return *this;
    }
    PacketBuilder &row(const Row &r)
    {
        // Stores a copy; changing the row afterwards does not alter the packet.
        m_rows.append(r);
        return *this;
    }
    // CHANGE_LOG as written in the file, e.g. "1 0 4 2 0 4".
    PacketBuilder &changeLog(const QByteArray &log)
    {
        // Replaces any earlier log, and an empty one gives a plain PARAMS element. The numbers are
        // not checked against the rows.
        m_changeLog = log;
        return *this;
    }
    const QList<Column> &columnList() const { return m_columns; }

    QByteArray bytes() const
    {
        // Everything is on one line, with two spaces after the declaration and none between
        // elements. Tests that compare bytes depend on this layout.
        QByteArray s = "<?xml version=\"1.0\" standalone=\"yes\"?>  "
                       "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>";
        for (const Column &c : m_columns) {
            s += "<FIELD attrname=\"" + c.name + "\" fieldtype=\"" + c.type + '"';
            if (c.width)
                s += " WIDTH=\"" + QByteArray::number(c.width) + '"';
            s += "/>";
        }
        s += "</FIELDS>";
        s += m_changeLog.isEmpty() ? QByteArray("<PARAMS/>")
                                   : "<PARAMS CHANGE_LOG=\"" + m_changeLog + "\"/>";
        s += "</METADATA><ROWDATA>";
        for (const Row &r : m_rows) {
            // RowState, when present, comes before the values. A row with neither is written
            // without the space after ROW that splitPacket looks for, so that function would not
            // count it.
            s += "<ROW";
            if (r.rowState())
                s += " RowState=\"" + QByteArray::number(r.rowState()) + '"';
            // The order is the row's own, not that of the columns, and an attribute without a
            // column is written all the same.
            for (const auto &[name, value] : r.values())
                s += ' ' + name + "=\"" + escaped(value) + '"';
            s += "/>";
        }
        s += "</ROWDATA></DATAPACKET>";
        return s;
    }

private:
    QList<Column> m_columns;
    QList<Row> m_rows;
    QByteArray m_changeLog;
};

// The columns the program stores for each file, in its declaration order.
inline QList<Column> comercialColumns()
{
    // Not interchangeable with tecnicaColumns() even where names agree: here NUMEROLICITACAO is an
    // i4 and DESCITEM is 4000 wide, there they are a string of 10 and 2000 wide.
    return {
        { "FORNECEDOR", "i4" },
        { "ENTIDADE", "i4" },
        { "NOMEENTIDADE", "string", 100 },
        { "EXERCICIO", "i4" },
        { "TIPOLICITACAO", "i4" },
        { "LICITACAO", "string", 10 },
        { "FORMAAPURACAO", "string", 1 },
        { "DESCTIPOLICITACAO", "string", 100 },
        { "LOTE", "i4" },
        { "ORDEM", "i4" },
        { "DESCITEM", "string", 4000 },
        { "UNIDADE", "string", 6 },
        { "QUANTIDADE", "r8" },
        { "VALORMAXIMO", "r8" },
        { "VALORPROPOSTA", "r8" },
        { "OBSPROPOSTA", "string", 200 },
        { "NUMEROLICITACAO", "i4" },
        { "TIPOPESSOA", "string", 1 },
        { "NOME_FORNECEDOR", "string", 80 },
        { "NOME_CONTATO", "string", 60 },
        { "CNPJ_CPF", "string", 20 },
        { "INSC_ESTADUAL", "string", 20 },
        { "ENDERECO", "string", 500 },
        { "FORMAPAGTO", "string", 1000 },
        { "PRAZOENTREGA", "i4" },
        { "VALIDADE", "i4" },
        { "TELEFONE", "string", 20 },
        { "VALIDADEPROPOSTA", "i4" },
        { "DATAPROPOSTA", "date" },
        { "TIPO", "i4" },
        { "DESCLOTE", "string", 2000 },
        { "VALIDAMARCAESP", "boolean" },
        { "MICROPEQUENA", "string", 1 },
        { "DATAVALIDADE", "date" },
        { "PERCENTUAL", "string", 1 },
        { "AGENCIA", "string", 10 },
        { "CONTA", "string", 25 },
        { "RESPONSAVEL", "string", 400 },
        { "CARGO", "string", 50 },
        { "BANCO", "string", 20 },
    };
}

inline QList<Column> tecnicaColumns()
{
    return {
        { "FORNECEDOR", "i4" },
        { "ENTIDADE", "i4" },
        { "EXERCICIO", "i4" },
        { "TIPOLICITACAO", "i4" },
        { "LICITACAO", "string", 10 },
        { "FORMAAPURACAO", "string", 1 },
        { "DESCTIPOLICITACAO", "string", 100 },
        { "LOTE", "i4" },
        { "ORDEM", "i4" },
        { "DESCITEM", "string", 2000 },
        { "GRUPO", "i4" },
        { "DESCGRUPO", "string", 100 },
        { "ITEMTECNICA", "i4" },
        { "PONTUACAO", "i4" },
        { "DESCPONTUACAO", "string", 200 },
        { "PONTOS", "i4" },
        { "DESCITEMTECNICA", "string", 200 },
        { "MARCADA", "string", 1 },
        { "NOMEENTIDADE", "string", 100 },
        { "NUMEROLICITACAO", "string", 10 },
        { "CNPJ_CPF", "string", 20 },
        { "TIPOPESSOA", "string", 1 },
        { "NOME_FORNECEDOR", "string", 80 },
        { "NOME_CONTATO", "string", 60 },
    };
}

inline QList<Column> quadroColumns()
{
    // The codes are r8 and not i4 in this layout, which is why socioRow writes them with a
    // trailing point.
    return {
        { "PESSOA", "r8" },
        { "CODIGOPESSOA", "r8" },
        { "SEQUENCIA", "r8" },
        { "NOME", "string", 60 },
        { "TIPOPESSOA", "string", 1 },
        { "CNPJ_CPF", "string", 20 },
        { "FUNCAO", "r8" },
        { "TIPOREGISTRO", "r8" },
        { "DATAREGISTRO", "date" },
        { "NUMEROREGISTRO", "string", 30 },
    };
}

inline QList<Column> representanteColumns()
{
    // CPF is 11 wide, room for the bare digits without punctuation; nothing in the builder
    // shortens a longer value.
    return {
        { "PESSOA", "r8" },
        { "SEQUENCIA", "r8" },
        { "NOME", "string", 60 },
        { "TELEFONERESIDENCIAL", "string", 20 },
        { "TELEFONECOMERCIAL", "string", 20 },
        { "TELEFONEFAX", "string", 20 },
        { "TELEFONECELULAR", "string", 20 },
        { "EMAIL", "string", 100 },
        { "HOMEPAGE", "string", 100 },
        { "CPF", "string", 11 },
        { "REPRESENTANTELEGAL", "string", 1 },
        { "REPRESENTANTE", "r8" },
        { "RG", "string", 20 },
        { "ORGAOEMISSOR", "string", 20 },
        { "DATAJUNTACOMERCIAL", "dateTime" },
        { "NACIONALIDADE", "string", 1 },
        { "CARGO", "string", 50 },
    };
}

// An item of a small purchase, supplier "J" 11.444.777/0001-61; LOTE and ORDEM as given.
inline Row itemRow(int lote, int ordem)
{
    // itemRow(2, 3) gives LOTE 2, ORDEM 3 and "Item 2.3". Columns not named here, VALORPROPOSTA
    // among them, are null, so a test that needs a priced item has to set it. Whole r8 values end
    // in a point, as in "10.".
    return Row {
        { "FORNECEDOR", "7" },
        { "ENTIDADE", "3" },
        { "NOMEENTIDADE", QStringLiteral("Prefeitura Municipal de São João") },
        { "EXERCICIO", "2024" },
        { "TIPOLICITACAO", "5" },
        { "LICITACAO", "PP 12/2024" },
        { "FORMAAPURACAO", "I" },
        { "DESCTIPOLICITACAO", QStringLiteral("Pregão Presencial") },
        { "LOTE", QString::number(lote) },
        { "ORDEM", QString::number(ordem) },
        { "DESCITEM", QStringLiteral("Item %1.%2").arg(lote).arg(ordem) },
        { "UNIDADE", "UN" },
        { "QUANTIDADE", "10." },
        { "VALORMAXIMO", "25.5" },
        { "NUMEROLICITACAO", "12" },
        { "TIPOPESSOA", "J" },
        { "NOME_FORNECEDOR", QStringLiteral("Construções Silva Ltda") },
        { "NOME_CONTATO", QStringLiteral("José") },
        { "CNPJ_CPF", "11444777000161" },
        { "TIPO", "0" },
        { "VALIDAMARCAESP", "FALSE" },
        { "PERCENTUAL", "N" },
    };
}

inline PacketBuilder comercialPacket(const QList<Row> &rows)
{
    // The builder is returned rather than its bytes, so a test can still add a change log or more
    // columns. With no rows the packet has all its fields and an empty ROWDATA.
    PacketBuilder b;
    b.columns(comercialColumns());
    for (const Row &r : rows)
        b.row(r);
    return b;
}

// A technical option of lot 1, item 1, criterion `item`, option `pontuacao`.
inline Row tecnicaRow(int item, int pontuacao, const QString &marcada = QString())
{
    // tecnicaRow(2, 3) gives ITEMTECNICA 2 with "Critério 2", and PONTUACAO 3 with "Opção 3" and
    // 30 points. Lot, item and group are always 1; optionRow in questionnaire.h overrides them.
    Row r {
        { "FORNECEDOR", "7" },
        { "ENTIDADE", "3" },
        { "EXERCICIO", "2024" },
        { "TIPOLICITACAO", "5" },
        { "LICITACAO", "PP 12/2024" },
        { "FORMAAPURACAO", "I" },
        { "DESCTIPOLICITACAO", QStringLiteral("Pregão Presencial") },
        { "LOTE", "1" },
        { "ORDEM", "1" },
        { "DESCITEM", "Item 1.1" },
        { "GRUPO", "1" },
        { "DESCGRUPO", "Qualidade" },
        { "ITEMTECNICA", QString::number(item) },
        { "PONTUACAO", QString::number(pontuacao) },
        { "DESCPONTUACAO", QStringLiteral("Opção %1").arg(pontuacao) },
        { "PONTOS", QString::number(pontuacao * 10) },
        { "DESCITEMTECNICA", QStringLiteral("Critério %1").arg(item) },
        { "NOMEENTIDADE", QStringLiteral("Prefeitura Municipal de São João") },
        { "NUMEROLICITACAO", "12" },
        { "CNPJ_CPF", "11444777000161" },
        { "TIPOPESSOA", "J" },
        { "NOME_FORNECEDOR", QStringLiteral("Construções Silva Ltda") },
        { "NOME_CONTATO", QStringLiteral("José") },
    };
    // Without a mark the attribute is left out, so it reads as null and not as an empty string.
    if (!marcada.isEmpty())
        r.set("MARCADA", marcada);
    return r;
}

inline PacketBuilder tecnicaPacket(const QList<Row> &rows)
{
    PacketBuilder b;
    b.columns(tecnicaColumns());
    for (const Row &r : rows)
        b.row(r);
    return b;
}

inline Row socioRow(int sequencia, const QString &nome, const QString &cnpjCpf)
{
    // TIPOPESSOA is "F" whatever number is passed, so a partner that is a company needs
    // set("TIPOPESSOA", "J"). A sequencia of 2 is written as "2.".
    return Row { { "PESSOA", "1." }, { "CODIGOPESSOA", "5." },
        { "SEQUENCIA", QString::number(sequencia) + '.' }, { "NOME", nome }, { "TIPOPESSOA", "F" },
        { "CNPJ_CPF", cnpjCpf }, { "FUNCAO", "2." }, { "TIPOREGISTRO", "1." },
        { "DATAREGISTRO", "20150320" }, { "NUMEROREGISTRO", "JUCESC 123" } };
}

inline Row representanteRow(int sequencia, const QString &nome, const QString &cpf)
{
    // The telephone, e-mail and RG columns are left null. The CPF goes in as given, without any
    // check of its digits.
    return Row { { "PESSOA", "1." }, { "SEQUENCIA", QString::number(sequencia) + '.' },
        { "NOME", nome }, { "CPF", cpf }, { "REPRESENTANTELEGAL", "S" }, { "REPRESENTANTE", "1." },
        { "DATAJUNTACOMERCIAL", "20150320" }, { "NACIONALIDADE", "B" }, { "CARGO", "Diretor" } };
}

// A folder of data files that goes away with the test.
class DataFolder
{
public:
    // To be checked before the folder is used; when the directory could not be made, the paths
    // below lead nowhere useful.
    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const
    {
        return QDir::toNativeSeparators(m_dir.filePath(name));
    }

    [[nodiscard]] bool write(const QString &name, const QByteArray &bytes) const
    {
        QFile f(filePath(name));
        // Truncating keeps no tail of a longer earlier file. The result is false when the file
        // cannot be opened or fewer bytes are taken than given.
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
    }
    [[nodiscard]] bool write(const QString &name, const PacketBuilder &packet) const
    {
        return write(name, packet.bytes());
    }
    // Copies a file of tests/fixtures into the folder under `name`.
    [[nodiscard]] bool copyFixture(const QString &fixturePath, const QString &name) const
    {
        // QFile::copy refuses to overwrite, so an earlier file of that name goes first; there may
        // be none, so the result is not looked at.
        QFile::remove(filePath(name));
        // The copy takes the permissions of its source, and a fixture from a read-only source tree
        // would otherwise stay read-only.
        return QFile::copy(fixturePath, filePath(name)) && setWritable(name);
    }
    QByteArray read(const QString &name) const
    {
        QFile f(filePath(name));
        // A missing file and an empty one both give an empty array; exists() tells them apart.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    bool exists(const QString &name) const { return QFile::exists(filePath(name)); }
    bool remove(const QString &name) const { return QFile::remove(filePath(name)); }
    // Takes every write permission bit away.
    bool setReadOnly(const QString &name) const
    {
        // Only the file changes, not the folder, so on Unix it can still be deleted or replaced by
        // a rename, and root can write to it anyway. ReadOnlyMount covers the case where every
        // write must fail.
        return QFile::setPermissions(filePath(name),
            QFile::ReadOwner | QFile::ReadUser | QFile::ReadGroup | QFile::ReadOther);
    }
    bool setWritable(const QString &name) const
    {
        // Sets the whole permission mask rather than adding to it: the owner reads and writes, the
        // others only read.
        return QFile::setPermissions(filePath(name),
            QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser
                | QFile::ReadGroup | QFile::ReadOther);
    }
    // Names in the folder, sorted, hidden files included (temporary files are hidden).
    QStringList entries() const
    {
        // Subfolders are not listed. Without the Hidden flag a temporary file left behind by a
        // save would go unnoticed.
        return QDir(path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

private:
    QTemporaryDir m_dir;
};

} // namespace fixture
