// The declared structure of the eight proposal datasets. The files are the entity's contract:
// names, order, types and widths are theirs.

#include "proposalstore.h"

namespace {

// Each builder fills FieldDecl by position: name, type, width, calculated flag, display format,
// mask. A member added or moved in FieldDecl means revisiting all six builders, since format and
// mask both take strings and a swap of the two could still compile.
FieldDecl integer(const char *name)
{
    return FieldDecl { name, FieldType::Int32, 0, false, {}, {} };
}

// Text alone carries a width; the other builders pass 0. The mask is optional, and most text
// fields go without one.
FieldDecl text(const char *name, int width, QString mask = {})
{
    return FieldDecl { name, FieldType::String, width, false, {}, std::move(mask) };
}

FieldDecl real(const char *name, QString displayFormat = {})
{
    return FieldDecl { name, FieldType::Float, 0, false, std::move(displayFormat), {} };
}

FieldDecl date(const char *name)
{
    return FieldDecl { name, FieldType::Date, 0, false, {}, {} };
}

FieldDecl dateTime(const char *name)
{
    return FieldDecl { name, FieldType::DateTime, 0, false, {}, {} };
}

FieldDecl boolean(const char *name)
{
    return FieldDecl { name, FieldType::Boolean, 0, false, {}, {} };
}

// Takes the declaration by value and returns it flagged, so it wraps another builder and keeps its
// type and format, as VALORITEM does. copyInto() skips flagged fields: a VALORITEM column in the
// file is ignored and the value is computed at the post.
FieldDecl calculated(FieldDecl f)
{
    f.calculated = true;
    return f;
}

// Both formats are set up at program start. A ProposalStore must therefore not be a global object
// of another source file: its constructor reaches comercialFields(), possibly before these strings
// exist.
const QString quantityFormat = QStringLiteral(",0.00");
const QString priceFormat = QStringLiteral("#,####0.0000");

// One list serves both commercial files: CarregaComercial() fills QComercial from one of them, and
// SalvarArquivo() writes it to each that is writable. copyInto() pairs columns by name, so
// renaming a field here drops that column at the next load without an error, and the next save
// writes the file without it.
std::vector<FieldDecl> comercialFields()
{
    return {
        integer("FORNECEDOR"),
        integer("ENTIDADE"),
        text("NOMEENTIDADE", 100),
        integer("EXERCICIO"),
        integer("TIPOLICITACAO"),
        text("LICITACAO", 10),
        text("FORMAAPURACAO", 1),
        text("DESCTIPOLICITACAO", 100),
        integer("LOTE"),
        integer("ORDEM"),
        text("DESCITEM", 4000),
        text("UNIDADE", 6),
        real("QUANTIDADE", quantityFormat),
        real("VALORMAXIMO", priceFormat),
        real("VALORPROPOSTA", priceFormat),
        text("OBSPROPOSTA", 200),
        integer("NUMEROLICITACAO"),
        calculated(real("VALORITEM", quantityFormat)),
        text("TIPOPESSOA", 1),
        text("NOME_FORNECEDOR", 80),
        text("NOME_CONTATO", 60),
        text("CNPJ_CPF", 20),
        text("INSC_ESTADUAL", 20),
        text("ENDERECO", 500),
        text("FORMAPAGTO", 1000),
        integer("PRAZOENTREGA"),
        integer("VALIDADE"),
        text("TELEFONE", 20, QStringLiteral("(99) 9999-9999;0;_")),
        integer("VALIDADEPROPOSTA"),
        date("DATAPROPOSTA"),
        integer("TIPO"),
        text("DESCLOTE", 2000),
        boolean("VALIDAMARCAESP"),
        text("MICROPEQUENA", 1),
        date("DATAVALIDADE"),
        text("PERCENTUAL", 1),
        text("AGENCIA", 10),
        text("CONTA", 25),
        text("RESPONSAVEL", 400),
        text("CARGO", 50),
        text("BANCO", 20),
    };
}

// Every field here also stands in comercialFields() with the same type and width, so change both
// together; only the TELEFONE mask differs.
std::vector<FieldDecl> cabecalhoFields()
{
    return {
        text("TIPOPESSOA", 1),
        text("NOME_FORNECEDOR", 80),
        text("NOME_CONTATO", 60),
        text("CNPJ_CPF", 20), // its mask follows the person type at run time
        text("ENDERECO", 500),
        text("INSC_ESTADUAL", 20),
        integer("VALIDADE"),
        text("TELEFONE", 20, QStringLiteral("(99) 9999-9999;0")),
        integer("VALIDADEPROPOSTA"),
        date("DATAPROPOSTA"),
        text("NOMEENTIDADE", 100),
        text("MICROPEQUENA", 1),
        text("AGENCIA", 10),
        text("CONTA", 25),
        text("RESPONSAVEL", 400),
        text("CARGO", 50),
        text("BANCO", 20),
    };
}

// These rows do not pass through copyInto(): loadFile() gives QTecnica the whole file, with no
// pairing by name and no post per row.
std::vector<FieldDecl> tecnicaFields()
{
    // Two names differ from the commercial list: NUMEROLICITACAO is text here and an integer
    // there, and DESCITEM is 2000 wide against 4000.
    return {
        integer("FORNECEDOR"),
        integer("ENTIDADE"),
        integer("EXERCICIO"),
        integer("TIPOLICITACAO"),
        text("LICITACAO", 10),
        text("FORMAAPURACAO", 1),
        text("DESCTIPOLICITACAO", 100),
        integer("LOTE"),
        integer("ORDEM"),
        text("DESCITEM", 2000),
        integer("GRUPO"),
        text("DESCGRUPO", 100),
        integer("ITEMTECNICA"),
        integer("PONTUACAO"),
        text("DESCPONTUACAO", 200),
        integer("PONTOS"),
        text("DESCITEMTECNICA", 200),
        text("MARCADA", 1),
        text("NOMEENTIDADE", 100),
        text("NUMEROLICITACAO", 10),
        text("CNPJ_CPF", 20),
        text("TIPOPESSOA", 1),
        text("NOME_FORNECEDOR", 80),
        text("NOME_CONTATO", 60),
    };
}

std::vector<FieldDecl> quadroFields()
{
    return {
        real("PESSOA"),
        real("CODIGOPESSOA"),
        real("SEQUENCIA"),
        text("NOME", 60),
        text("TIPOPESSOA", 1),
        text("CNPJ_CPF", 20),
        real("FUNCAO"),
        real("TIPOREGISTRO"),
        date("DATAREGISTRO"),
        text("NUMEROREGISTRO", 30),
    };
}

// CPF has room for the 11 digits alone; with its punctuation (000.000.000-00) it takes 14
// characters.
std::vector<FieldDecl> representanteFields()
{
    return {
        real("PESSOA"),
        real("SEQUENCIA"),
        text("NOME", 60),
        text("TELEFONERESIDENCIAL", 20),
        text("TELEFONECOMERCIAL", 20),
        text("TELEFONEFAX", 20),
        text("TELEFONECELULAR", 20),
        text("EMAIL", 100),
        text("HOMEPAGE", 100),
        text("CPF", 11), // its mask is set by the representative page
        text("REPRESENTANTELEGAL", 1),
        real("REPRESENTANTE"),
        text("RG", 20),
        text("ORGAOEMISSOR", 20),
        dateTime("DATAJUNTACOMERCIAL"),
        text("NACIONALIDADE", 1),
        text("CARGO", 50),
    };
}

std::vector<FieldDecl> auxFields()
{
    return { integer("LOTE"), integer("QTDE"), integer("QTDE_INVALIDO") };
}

} // namespace

// Run by the constructor, so the fields are in place before a load method calls CreateDataSet().
void ProposalStore::declareDatasets()
{
    QComercial.declareFields(comercialFields());
    // Fields come first, then the index that names them. LOTE and ORDEM are integers, so item 2
    // sorts before item 10; as text it would come after.
    QComercial.setIndexFieldNames(QStringLiteral("lote;ordem"));

    QCabecalho.declareFields(cabecalhoFields());

    QTecnica.declareFields(tecnicaFields());
    QTecnica.setIndexFieldNames(QStringLiteral("LOTE;ORDEM;GRUPO;ITEMTECNICA;PONTUACAO"));

    QQuadro.declareFields(quadroFields());
    QQuadro.setIndexFieldNames(QStringLiteral("CNPJ_CPF"));
    // The same declaration as QQuadro, so a row of one fits the other field by field. Only QQuadro
    // is loaded from and saved to the QuadroSocio file.
    QQuadroAux.declareFields(quadroFields());
    QQuadroAux.setIndexFieldNames(QStringLiteral("CNPJ_CPF"));

    QRepresentante.declareFields(representanteFields());

    qAux.declareFields(auxFields());
    qAux.setIndexFieldNames(QStringLiteral("lote"));
    // qAuxDados declares nothing: it takes each file's own columns.
}
