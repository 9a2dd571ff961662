/*
 * Saves the proposal after checking it. GravaProposta() drives the sequence: ValidaProposta()
 * checks the header and, when the commercial page is shown, the brand and lot rules, and then the
 * store writes its files. A failed check unwinds the whole save by throwing SilentAbort once its
 * message has been shown. The checks read through the datasets' current row, so each walk over the
 * items has to end on the first row, where the next step expects to be.
 */
#include "savecommand.h"

#include "data/messenger.h"
#include "data/proposalstore.h"
#include "saverules.h"

namespace {

bool isEditing(const Dataset &ds)
{
    return ds.state() == DatasetState::Edit || ds.state() == DatasetState::Insert;
}

// The rows of `ds` from the first, in its order; ends past the last row.
template <class F>
void forEachRow(Dataset &ds, F &&visit)
{
    // Moves the dataset's current row, so callers read through Field references and reposition
    // afterwards. A negative row number ends the walk as well as the end of the data.
    for (ds.first(); !ds.eof() && ds.recNo() >= 0; ds.next())
        visit();
}

} // namespace

SaveCommand::SaveCommand(ProposalStore &store, Messenger &messenger, SaveForm &form)
    : m_store(store)
    , m_messenger(messenger)
    , m_form(form)
{ }

void SaveCommand::GravaProposta(bool showSuccess)
{
    // Without an item file there is no header to check, but the technical answers must
    // still reach their file.
    const bool technicalOnly = !m_store.QComercial.isActive() && m_store.QTecnica.isActive();
    if (!technicalOnly) {
        m_store.QComercial.first();
        ValidaProposta();
    }
    const QString prefix = QStringLiteral("Erro ao salvar arquivo físico") + QChar(13);
    // The success message is inside the try, so its failure is reported as a save failure too. The
    // checks stay outside, which lets their SilentAbort through without the prefix.
    try {
        m_store.SalvarArquivo();
        if (showSuccess)
            m_messenger.information(QStringLiteral("Informações salvas com sucesso !"));
    } catch (const AppError &e) {
        throw EVaskException(prefix + e.message());
    } catch (const std::exception &e) {
        throw EVaskException(prefix + QString::fromLocal8Bit(e.what()));
    }
}

void SaveCommand::fail(const QString &message, SaveForm::Editor focus)
{
    // Message and focus come before the throw, as nothing after it would run. Callers rely on this
    // never returning and do not test for it.
    m_messenger.notice(message);
    m_form.focusEditor(focus);
    throw SilentAbort {};
}

void SaveCommand::ValidaProposta()
{
    Dataset &items = m_store.QComercial;
    Dataset &header = m_store.QCabecalho;
    items.first();

    // The stored values: text still pending in an editor is stored by the post below.
    const QString tipo = header.fieldByName("TIPOPESSOA").asString();
    const QString numero = header.fieldByName("CNPJ_CPF").asString();
    // A type other than "F" or "J" passes here, so a missing type gets its own notice further
    // down. For the same reason the second message can only concern type "J".
    if (!saverules::numberValidForType(tipo, numero)) {
        m_messenger.warning(tipo == u"F"
                ? QStringLiteral("CPF inválido! Verifique antes de gravar")
                : QStringLiteral("CNPJ inválido! Verifique antes de gravar"));
        throw SilentAbort {};
    }
    // Posted only after the stored number has passed, since the post copies the header into the
    // item row and saves.
    if (isEditing(header))
        header.post(); // replicates into the first item row, which saves

    using Editor = SaveForm::Editor;
    // From here the checks read the editors through the form, not the dataset, and stop at the
    // first one that fails.
    if (m_form.supplierTypeIndex() < 0)
        fail(QStringLiteral("Informe o Tipo do Fornecedor !"), Editor::TipoFornecedor);
    if (saverules::numberMissing(m_form.editorText(Editor::CnpjCpf)))
        fail(QStringLiteral("Informe o CNPJ ou CPF !"), Editor::CnpjCpf);
    if (saverules::nameMissing(m_form.editorText(Editor::Nome)))
        fail(QStringLiteral("Informe o Nome ou Razão Social !"), Editor::Nome);

    if (!m_form.commercialPageShown())
        return;
    // The entity switches the two rules on through the first item row.
    items.first();
    if (items.fieldByName("VALIDAMARCAESP").asBoolean())
        ValidaMarcaEspecificacao();
    items.first();
    // Read from the first row again, because the brand check may have walked the items in between.
    if (items.fieldByName("FORMAAPURACAO").asString() == u"G")
        ValidaLotes();
}

void SaveCommand::ValidaMarcaEspecificacao()
{
    Dataset &items = m_store.QComercial;
    bool missingBrand = false;
    {
        // The suspension ends with this block, before any notice is shown, so the controls are
        // live again while the user reads it. The return to the first row happens inside it.
        const ControlsSuspended suspended(items);
        const Field &valor = items.fieldByName("VALORPROPOSTA");
        const Field &marca = items.fieldByName("OBSPROPOSTA");
        forEachRow(items, [&] {
            if (saverules::brandMissing(valor.asFloat(), marca.asString()))
                missingBrand = true;
        });
        items.first();
    }
    if (missingBrand) {
        m_messenger.notice(QStringLiteral("Itens Sem Marca/Especificação. !"));
        throw SilentAbort {};
    }
}

void SaveCommand::ValidaLotes()
{
    Dataset &items = m_store.QComercial;
    Dataset &lots = m_store.qAux;
    // The counting dataset is created on first use and emptied on later saves; leftover rows would
    // add to the new counts.
    if (lots.isActive())
        lots.emptyDataSet();
    else
        lots.CreateDataSet();

    {
        const ControlsSuspended suspended(items);
        const Field &lote = items.fieldByName("LOTE");
        const Field &valor = items.fieldByName("VALORPROPOSTA");
        Field &auxLote = lots.fieldByName("LOTE");
        Field &qtde = lots.fieldByName("QTDE");
        Field &invalidos = lots.fieldByName("QTDE_INVALIDO");
        forEachRow(items, [&] {
            const bool semValor = valor.asFloat() <= 0;
            // A successful locate makes the lot's row current, and the edit below then changes
            // that row's counts. Items of one lot therefore need not be adjacent.
            if (lots.locate(QStringLiteral("LOTE"), { lote.asVariant() })) {
                lots.edit();
                qtde.setAsInteger(qtde.asInteger() + 1);
                if (semValor)
                    invalidos.setAsInteger(invalidos.asInteger() + 1);
            } else {
                lots.append();
                auxLote.setValue(lote.value());
                qtde.setAsInteger(1);
                // For a priced first item the count is left unset; the later sums and comparisons
                // read it through asInteger() as none.
                if (semValor)
                    invalidos.setAsInteger(1);
            }
            lots.post();
        });
        items.first();
    }

    // A lot is reported when some, not all, of its items lack an offer.
    QString collected;
    const Field &auxLote = lots.fieldByName("LOTE");
    const Field &qtde = lots.fieldByName("QTDE");
    const Field &invalidos = lots.fieldByName("QTDE_INVALIDO");
    forEachRow(lots, [&] {
        // With three items of which one is unpriced, 3 > 1, 3 differs from 1 and 1 > 0, so the lot
        // is listed. Three unpriced out of three are equal and pass, as does a single unpriced
        // item. Lots 3 and 5 give "3,5,".
        if (qtde.asInteger() > 1 && qtde.asInteger() != invalidos.asInteger()
            && invalidos.asInteger() > 0)
            collected += auxLote.asString() + u',';
    });
    if (!collected.isEmpty()) {
        m_messenger.notice(QStringLiteral("No(s) Lote(s) ") + collected
            + QStringLiteral(" Existem Item(s) Sem Valor Preenchido(s). Verifique. !"));
        throw SilentAbort {};
    }
}
