#pragma once

#include <QString>

class Messenger;
class ProposalStore;

// What the save checks need of the window: the header editors as the user sees them, the
// commercial page's visibility, and the focus moves after a failed check.
class SaveForm
{
public:
    // DBRadioGroup1 (the supplier type), DBEdit1 (CNPJ or CPF), DBEdit3 (name).
    enum class Editor { TipoFornecedor, CnpjCpf, Nome };

    virtual ~SaveForm() = default;
    // The selected item of the type selector: 0 "Fisico", 1 "Juridico", -1 none.
    virtual int supplierTypeIndex() const = 0;
    // The number editor's value without punctuation, or the name editor's text.
    virtual QString editorText(Editor editor) const = 0;
    // True when the commercial tab is shown (an item file was loaded).
    virtual bool commercialPageShown() const = 0;
    // Moves the focus to the editor when it can take it; leaving another editor runs its
    // exit handler as any focus move does.
    virtual void focusEditor(Editor editor) = 0;
};

// The save command and its checks. Every failed check shows its message and throws
// SilentAbort; what was posted or saved before it stays.
class SaveCommand final
{
public:
    SaveCommand(ProposalStore &store, Messenger &messenger, SaveForm &form);

    // The save (the body of Gravar; the print command passes false): the item dataset to its
    // first row (which posts a pending item edit), ValidaProposta, SalvarArquivo, then, when
    // `showSuccess`, the information "Informações salvas com sucesso !". A failure of the
    // save or of the message throws EVaskException "Erro ao salvar arquivo físico" CR and the
    // failure's message; the checks' SilentAbort and the errors of the first move pass as
    // they are.
    // A folder without an item file but with the technical proposal has no header to check:
    // the checks are skipped and the technical file is saved and confirmed the same way.
    void GravaProposta(bool showSuccess);

    // In order: the item dataset to its first row; the stored number of a type "F" by
    // ValidaCPF ("CPF inválido! Verifique antes de gravar", a warning) and of a type "J" by
    // ValidaCNPJ ("CNPJ inválido! Verifique antes de gravar"); a header being edited posted
    // (which replicates and saves); then, as notices with the focus moved to the editor: no
    // type chosen "Informe o Tipo do Fornecedor !", a number of fewer than 8 characters
    // "Informe o CNPJ ou CPF !", an empty name "Informe o Nome ou Razão Social !"; then, with
    // the commercial page shown, ValidaMarcaEspecificacao when VALIDAMARCAESP of the first
    // item row is true and ValidaLotes when its FORMAAPURACAO is "G".
    void ValidaProposta();

    // Every item priced above 0 has a brand (OBSPROPOSTA) that is not blank; otherwise the
    // notice "Itens Sem Marca/Especificação. !". Walks every row with the controls
    // suspended and ends on the first row.
    void ValidaMarcaEspecificacao();

    // No lot of more than one item is partly priced (an offer of 0 or less, or none, counts
    // as unpriced); otherwise the notice "No(s) Lote(s) " + each such lot followed by "," +
    // " Existem Item(s) Sem Valor Preenchido(s). Verifique. !". The lots are counted in
    // qAux, emptied first. Ends on the first item row.
    void ValidaLotes();

private:
    [[noreturn]] void fail(const QString &message, SaveForm::Editor focus);

    ProposalStore &m_store;
    Messenger &m_messenger;
    SaveForm &m_form;
};
