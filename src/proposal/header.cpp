/*
 * Moves the supplier data between the one-row header dataset and the first item row, and builds
 * display texts from a row. Loading copies the item row into a new header row; posting that row
 * leads to ReplicaDados(), which copies it back and posts the item row, and that post saves the
 * files. Both directions match fields by name and first move the items to their first row.
 */
#include "header.h"

#include "cnpjcpf.h"
#include "data/proposalstore.h"

namespace {

bool sameName(const std::string &a, std::string_view b)
{
    return QByteArrayView(a).compare(QByteArrayView(b), Qt::CaseInsensitive) == 0;
}

// The read side of a lookup by name, for datasets seen through a const reference.
QString textOf(const Dataset &ds, std::string_view name)
{
    for (int i = 0; i < ds.fieldCount(); ++i) {
        const Field &f = ds.field(i);
        if (sameName(f.name(), name))
            return f.asString();
    }
    return QString();
}

// Copies each field of `from` that `to` also names, value for value.
void copySharedFields(Dataset &from, Dataset &to)
{
    for (int i = 0; i < from.fieldCount(); ++i) {
        Field &source = from.field(i);
        // A calculated field is worked out from other fields, so it is not data to carry over.
        if (source.isCalculated())
            continue;
        if (Field *target = to.findField(source.name()))
            target->setValue(source.value());
    }
}

} // namespace

void CarregaCabecalho(ProposalStore &store, const std::function<void()> &partnerStates,
    const std::function<void()> &representativeStates)
{
    Dataset &items = store.QComercial;
    Dataset &header = store.QCabecalho;
    if (!items.isActive() || items.isEmpty())
        return;
    items.first();
    header.CreateDataSet();
    if (partnerStates)
        partnerStates();
    if (representativeStates)
        representativeStates();

    // Declared after the callbacks, which therefore run with the controls still active. It covers
    // append, copy and post, and ends with the scope even when one of them throws.
    const ControlsSuspended suspended(header);
    header.append();
    copySharedFields(items, header);
    header.post(); // QCabecalhoAfterPost replicates and saves
}

void ReplicaDados(ProposalStore &store)
{
    Dataset &items = store.QComercial;
    Dataset &header = store.QCabecalho;
    if (!items.isActive() || items.isEmpty() || !header.isActive() || header.isEmpty())
        return;

    // Taken before first() changes the current row. The post and its save hook run before the way
    // back, so the bookmark is tested again before it is used.
    const Bookmark remembered = items.bookmark();
    items.first();
    if (items.state() != DatasetState::Edit)
        items.edit();
    copySharedFields(header, items);
    items.post(); // QComercialAfterPost saves the item files
    if (items.bookmarkValid(remembered))
        items.gotoBookmark(remembered);
}

QString bannerText(const Dataset &row, const QString &fcnpjCpf)
{
    // Separators do not depend on the fields: with number and year both empty, " / " still stands
    // in the text.
    const QChar cr(13);
    return textOf(row, "NOMEENTIDADE") + cr + textOf(row, "DESCTIPOLICITACAO")
        + QStringLiteral("   ") + textOf(row, "NUMEROLICITACAO") + QStringLiteral(" / ")
        + textOf(row, "EXERCICIO") + cr + cr + fcnpjCpf + QStringLiteral("  -  ")
        + textOf(row, "NOME_FORNECEDOR") + cr + QStringLiteral("Contato: ")
        + textOf(row, "NOME_CONTATO");
}

QString startupCnpjCpf(const Dataset &row)
{
    return FormataCNPJ_CPF(textOf(row, "TIPOPESSOA"), textOf(row, "CNPJ_CPF"));
}
