/*
 * Lays out the fixed form of the commercial proposal as five bands: title, lot header, item row,
 * lot footer and closing summary. The constructor fills each band with captions, lines and data
 * items bound by field name to the item rows or the header row. Items that need a text or a change
 * later are kept as handles, and several of them start out empty. Positions are millimetres from
 * the band's corner, across the 277 mm left on landscape A4 (297 less two 10 mm margins).
 */
#include "commercialtemplate.h"

namespace report {

using namespace bands;

namespace {

// One-letter aliases keep each item on a line or two, so that columns can be compared by eye; the
// unnamed namespace keeps them out of other sources.
constexpr Source C = Source::Comercial;
constexpr Source H = Source::Cabecalho;
constexpr HAlign L = HAlign::Left;
constexpr HAlign Ce = HAlign::Center;
constexpr HAlign R = HAlign::Right;

} // namespace

// Builds the bands from top to bottom of the report. Each item gives its name, its text or source
// and field, then left, top, width, height and font; alignment follows where it is stated. Nothing
// is read from a dataset here, so the template can be built before the rows are looked at.
CommercialTemplate::CommercialTemplate()
{
    // Appends the item, then makes a handle from the band and the item's index. The push must come
    // first: size() - 1 is the new item's place only afterwards, and on an empty band it would
    // wrap round. An index also keeps its meaning as more items are appended, whereas inserting or
    // removing earlier ones would make saved handles point at a neighbour.
    const auto add = [](BandDef &band, ItemDef item) {
        band.items.push_back(std::move(item));
        return ItemHandle(band, band.items.size() - 1);
    };

    // The lowest title row starts at 48.7 and is 4.2 high, so it ends at 52.9 and leaves 3.7
    // before the first lot. A row added below needs a larger height.
    title.height = 56.6;
    heading = add(title,
        centred(label("QRLabel1", QStringLiteral("PROPOSTA COMERCIAL"), 108.0, 8.2, 61.1, 6.1,
            Times14B, Ce, true)));
    // Starts empty, so the line stays blank unless a text is set through the handle.
    licitacao = add(
        title, centred(label("QRLLicitacao", QString(), 0.3, 18.3, 276.5, 5.3, Times10B, Ce)));
    entity = add(
        title, centred(data("QRDBText4", H, "NOMEENTIDADE", 1.6, 1.1, 273.8, 6.1, Times14B, Ce)));
    // Captions and values share a row by arithmetic alone: this value runs from 20.1 for 154.8 and
    // ends at 174.9, exactly where "Contato:" begins. Widening one box means moving those to its
    // right.
    add(title, label("QRLabel7", QStringLiteral("Endereço:"), 1.9, 29.1, 17.7, 4.2, Times10B));
    add(title, data("QRDBText7", H, "ENDERECO", 20.1, 29.1, 154.8, 4.2, Times10));
    add(title,
        label("QRLabel2", QStringLiteral("Fornecedor:"), 1.9, 24.1, 17.7, 4.2, Times10B, Ce, true));
    add(title, data("QRDBText1", H, "NOME_CONTATO", 187.9, 29.1, 48.7, 4.2, Times10));
    add(title, label("QRLabel6", QStringLiteral("Contato:"), 174.9, 29.1, 12.7, 4.2, Times10B));
    add(title, data("QRDBText2", H, "TELEFONE", 250.8, 29.1, 25.9, 4.2, Times10));
    add(title, label("QRLabel23", QStringLiteral("Telefone:"), 236.5, 29.1, 14.0, 4.2, Times10B));
    add(title, data("QRDBText3", H, "NOME_FORNECEDOR", 20.1, 24.3, 151.9, 4.2, Times10));
    add(title, label("QRLabel22", QStringLiteral("CNPJ/CPF:"), 172.0, 24.1, 18.0, 4.2, Times10B));
    add(title, data("QRDBText5", H, "CNPJ_CPF", 190.5, 24.1, 34.1, 4.2, Times10));
    add(title,
        label("QRLabel24", QStringLiteral("Insc. Estadual:"), 225.4, 24.1, 21.4, 4.2, Times10B));
    add(title, data("QRDBText18", H, "INSC_ESTADUAL", 247.1, 24.1, 28.8, 4.2, Times10));
    add(title, label("QRLabel14", QStringLiteral("Banco:"), 1.9, 34.1, 17.7, 4.2, Times10B));
    add(title, data("QRDBText23", H, "BANCO", 20.1, 34.1, 154.8, 4.2, Times10));
    add(title, label("QRLabel16", QStringLiteral("Agência:"), 1.9, 39.2, 17.7, 4.2, Times10B));
    add(title, data("QRDBText24", H, "AGENCIA", 20.1, 39.2, 20.4, 4.2, Times10));
    add(title, label("QRLabel28", QStringLiteral("Conta:"), 42.1, 39.2, 10.3, 4.2, Times10B));
    add(title, data("QRDBText25", H, "CONTA", 52.9, 39.2, 20.4, 4.2, Times10));
    add(title,
        label("QRLabel29", QStringLiteral("Representante:"), 1.9, 43.9, 24.1, 4.2, Times10B));
    add(title, data("QRDBText26", H, "RESPONSAVEL", 26.7, 43.9, 120.9, 4.2, Times10));
    add(title, label("QRLabel30", QStringLiteral("Cargo:"), 1.9, 48.7, 17.7, 4.2, Times10B));
    add(title, data("QRDBText27", H, "CARGO", 20.1, 48.7, 127.5, 4.2, Times10));

    groupHeader.height = 10.1;
    add(groupHeader, label("QRLabel8", QStringLiteral("Lote :"), 2.1, 0.8, 9.5, 4.5, Times10B));
    add(groupHeader, line("QRShape2", 0.3, 0.3, 276.2, 0.3));
    add(groupHeader,
        label("QRLabel10", QStringLiteral("Ordem"), 2.1, 5.6, 10.1, 3.7, Times8B, L, true));
    add(groupHeader,
        label("QRLabel11", QStringLiteral("Item"), 13.2, 5.6, 6.6, 3.7, Times8B, L, true));
    add(groupHeader, label("QRLabel9", QStringLiteral("Unidade:"), 101.9, 5.6, 22.5, 3.7, Times8B));
    add(groupHeader,
        label("QRLabel12", QStringLiteral("Quantidade"), 130.4, 5.6, 17.7, 3.7, Times8B));
    // The handles on this heading, the offer heading and the brand heading let a run change a
    // column without searching the band for it. The maximum and brand columns also have a handle
    // on their item below, so heading and value can be changed together.
    maximumHeading = add(groupHeader,
        label("QRLabel13", QStringLiteral("Valor Máximo"), 150.5, 5.6, 20.4, 3.7, Times8B));
    // Has the same left edge and width as VALORPROPOSTA in the item row (170.9, 22.5) and is also
    // right-aligned, so both end at 193.4. Move the two together.
    offerHeading = add(groupHeader,
        label("QRlblVlrProposta", QStringLiteral("Valor Proposta"), 170.9, 5.6, 22.5, 3.7, Times8B,
            R));
    add(groupHeader,
        label("QRLabel15", QStringLiteral("Valor Total"), 201.3, 5.6, 15.6, 3.7, Times8B, L, true));
    brandHeading = add(groupHeader,
        label("QRlblMarcaEsp", QStringLiteral("Marca/Especificação"), 218.8, 5.6, 30.4, 3.7,
            Times8B));
    add(groupHeader, data("QRDBText6", C, "LOTE", 10.8, 1.1, 13.5, 4.0, Arial8, L, true));
    add(groupHeader,
        label("QRLabel26", QStringLiteral("Descrição :"), 25.9, 0.8, 17.7, 4.5, Times10B));
    add(groupHeader, data("QRDBText17", C, "DESCLOTE", 43.9, 1.3, 102.9, 4.0, Arial8, L, true));
    add(groupHeader,
        label("QRLabel27", QStringLiteral("Dt. Validade"), 257.7, 5.6, 19.3, 3.7, Times8B));

    // Exactly as high as its items, so consecutive rows follow without a gap. The items are not
    // added in column order; the left positions decide the columns. For example, DESCITEM runs
    // from 11.4 to 101.9, just short of UNIDADE at 102.1.
    detail.height = 4.0;
    add(detail, data("QRDBText12", C, "QUANTIDADE", 125.4, 0.0, 22.2, 4.0, Times8, R));
    maximum = add(detail, data("QRDBText13", C, "VALORMAXIMO", 147.9, 0.0, 22.5, 4.0, Times8, R));
    add(detail, data("QRDBText14", C, "VALORPROPOSTA", 170.9, 0.0, 22.5, 4.0, Times8, R));
    add(detail, data("QRDBText15", C, "VALORITEM", 194.2, 0.0, 22.5, 4.0, Times8, R));
    brand = add(detail, data("QRDBText16", C, "OBSPROPOSTA", 218.8, 0.0, 38.1, 4.0, Times8));
    add(detail, data("QRDBText9", C, "ORDEM", 2.1, 0.0, 8.7, 4.0, Times8, Ce));
    add(detail, data("QRDBText11", C, "UNIDADE", 102.1, 0.0, 22.5, 4.0, Times8));
    add(detail, data("QRDBText10", C, "DESCITEM", 11.4, 0.0, 90.5, 4.0, Arial8, L, true));
    add(detail, data("QRDBText21", C, "DATAVALIDADE", 257.7, 0.0, 19.3, 4.0, Times8));

    groupFooter.height = 6.3;
    lotCaption = add(groupFooter,
        label("QRLabel17", QStringLiteral("Lote = "), 188.4, 1.1, 11.9, 4.5, Arial10B, L, true));
    lotNumber = add(groupFooter, data("QRDBText8", C, "LOTE", 201.1, 1.1, 6.6, 4.5, Times10));
    lotValueCaption = add(groupFooter,
        label("QRLabel3", QStringLiteral("Valor:"), 207.4, 1.1, 10.3, 4.5, Arial10B, L, true));
    // A label rather than a data item: no field supplies the lot's value, so its text has to be
    // set through the handle.
    lotValue = add(groupFooter, label("QRLabel4", QString(), 218.8, 1.1, 48.2, 4.5, Arial10B));

    // Takes 113.5 of the 190 mm between the page margins, so it needs more than half a page. Its
    // lowest caption ends at 110.6.
    summary.height = 113.5;
    totalCaption = add(summary,
        label("QRLabel18", QStringLiteral("Valor Total = "), 188.4, 26.2, 27.8, 5.3, Arial12B));
    add(summary,
        label("QRLPraxoMaxMaterialCaption",
            QStringLiteral("Prazo máximo de Entrega dos Materiais ofertados: "), 2.1, 48.9, 86.3,
            4.5, Arial10B, L, true));
    add(summary,
        label("QRLPrazoMaxValidadeCaption",
            QStringLiteral("Prazo máximo de Validade da Proposta: "), 2.1, 53.2, 69.6, 4.5,
            Arial10B, L, true));
    add(summary,
        label("QRLCondPagCaption", QStringLiteral("Condições de Pagamento:"), 2.1, 57.4, 44.5, 4.5,
            Arial10B, L, true));
    // Follows its caption, which ends at 71.7. Like the other empty labels of this band, it prints
    // nothing until a text is set.
    validUntil = add(
        summary, label("QRLPrazoMaxValidade", QString(), 72.0, 53.2, 17.2, 4.5, Arial10, L, true));
    add(summary,
        label("QRLabel19", QStringLiteral("Validade Proposta:"), 2.1, 80.7, 32.3, 4.5, Arial10B, L,
            true));
    add(summary,
        label("QRLabel20", QStringLiteral("Data Proposta:"), 2.1, 84.9, 24.9, 4.5, Arial10B, L,
            true));
    validity = add(summary, label("QRLdtvalidade", QString(), 35.5, 80.7, 68.3, 4.5, Arial10));
    proposalDate = add(summary, label("QRLdtProposta", QString(), 27.8, 84.9, 68.8, 4.5, Arial10));
    add(summary, line("QRShape1", 32.5, 102.1, 70.6, 0.3));
    add(summary, line("QRShape3", 169.3, 102.1, 70.6, 0.3));
    add(summary,
        label("QRLabel21", QStringLiteral("Assinatura"), 169.3, 102.7, 70.9, 4.5, Arial10, Ce));
    total = add(summary, label("QRLabel5", QString(), 217.0, 26.2, 59.8, 5.3, Arial12B));
    deliveryTerm
        = add(summary, label("QRLPrazoMaxMaterial", QString(), 89.2, 48.9, 80.2, 4.5, Arial10));
    add(summary, data("QRDBText19", H, "CNPJ_CPF", 67.5, 106.1, 40.5, 4.2, Times10));
    // The signature block repeats fields of the title from the same header row, so supplier name
    // and CNPJ/CPF agree in both places.
    add(summary, data("QRDBText20", H, "NOME_FORNECEDOR", 15.3, 102.4, 107.2, 4.2, Times10, Ce));
    add(summary,
        label("QRLabel25", QStringLiteral("Carimbo CNPJ:"), 41.0, 106.1, 25.7, 4.5, Arial10B, L,
            true));
    // The box ends at 79.6, only 1.1 above "Validade Proposta:", so a longer text cannot fit
    // without moving what follows.
    paymentTerms = add(summary, label("qrFormaPagto", QString(), 48.2, 57.4, 225.2, 22.2, Arial10));
    // The payment condition wraps within its box, which grows (pushing down the signatures)
    // when the text needs more lines.
    paymentTerms->stretch = true;
    add(summary, data("QRDBText22", H, "RESPONSAVEL", 169.3, 106.1, 70.9, 4.2, Times10, Ce));
}

} // namespace report
