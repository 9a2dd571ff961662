#pragma once

#include "proposal/savecommand.h"

#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class DateEdit;
class FieldBinder;
class DigitsLineEdit;
class MaskedLineEdit;
class Messenger;
class ProposalStore;
class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;

// The supplier header: the band of editors bound to the one-row QCabecalho, plus the two
// editors of the tool bar (proposal date, validity in days), which the panel creates and the
// window places. 205 pixels high; the top 39 are the window's banner (placeBanner()).
//
// The editors are bound to QCabecalho through a FieldBinder: they write their field when
// they are left and on flush(), and show QCabecalho's changes at once. While QCabecalho is
// closed every editor is disabled.
class HeaderPanel final : public QWidget
{
    Q_OBJECT
public:
    HeaderPanel(ProposalStore &store, Messenger &messenger, QWidget *parent = nullptr);
    ~HeaderPanel() override;

    // Puts the window's banner label over the editors, across the panel's width.
    void placeBanner(QLabel *banner);
    // Gives the banner the height its lines of text need (at least the described 39 pixels),
    // moving the editors down (or up) with it; returns how much the panel grew.
    int fitBanner();

    // The tool-bar editors and their captions, children of the panel until the window
    // reparents them into its tool bar (their bindings stay).
    QLabel *dateCaption() const { return lData; }
    DateEdit *dateEditor() const { return edtData; }
    QLabel *validityCaption() const { return lValidade; }
    DigitsLineEdit *validityEditor() const { return edtValidadeProposta; }
    QLabel *daysLabel() const { return lDias; }
    // A price quotation names them "Data Cotação:" and "Validade Cotação:".
    void setQuotationCaptions();

    // True when the person type and the number lock: a type "F" or "J" and a number holding
    // at least one digit or letter (a type alone, or the type "S" the selector cannot show,
    // must stay editable, or the save could never pass its checks).
    static bool identificationLocks(const QString &tipo, const QString &cnpjCpf);
    // Start-up: locks the type selector and the number editor when identificationLocks()
    // holds for the row read at start. Never lifted.
    void BloqueiaIdentificacao(const QString &tipo, const QString &cnpjCpf);
    bool identificationLocked() const { return m_locked; }
    // A read-only purchase: every editor, the tool-bar ones included, shows its field and
    // takes no change. The identification lock stays as it was.
    void setEditable(bool editable);
    bool isEditable() const { return m_editable; }

    // The number template and the captions by QCabecalho's TIPOPESSOA: "F" the CPF layout,
    // "CPF" and "RG"; anything else the CNPJ layout, "CNPJ" and "Inscrição Estadual".
    void FormatarCPFCNPJ();

    // Focus left the number editor (its text already written): checks a non-empty number by
    // the layout shown; an invalid one gives the warning "CPF Inválido!" or "CNPJ Inválido!",
    // puts the focus back (unless the editor is locked, so the user is not trapped) and
    // throws SilentAbort. Otherwise a row being edited is posted, put back into edit state
    // and replicated once more. Throws what the posts and saves throw.
    void DBEdit1Exit();

    // Closing: the editors' pending values are written and a changed header posted, which
    // replicates it into the first item row and so saves it; nothing is asked. A number that
    // fails its check is not posted: the number goes back to what it was when the edit
    // began, and the rest of what was typed is kept. Throws what the post and save throw.
    void postOnClose();

    // QCabecalho.TIPOPESSOA changed.
    void QCabecalhoTIPOPESSOAChange();

    // Writes every editor's pending change into its field (the save and print commands
    // call it first). A change that cannot be written, or a date that names no day, is
    // refused with a message, the focus goes to its editor, and SilentAbort is thrown.
    void flush();

    FieldBinder &binder() const { return *m_binder; }

    // What the save checks read of the editors, and where they send the focus
    // (HeaderSaveForm serves them to the save command).
    // The type selector's choice: 0 "Fisico", 1 "Juridico", -1 none.
    int supplierTypeIndex() const;
    // The number editor's value without punctuation, or the name editor's text.
    QString editorText(SaveForm::Editor editor) const;
    // Moves the focus to the editor when it can take it; the editor left runs its exit
    // handler, as any focus move does. The type selector takes it on its chosen button, or on
    // its first.
    void focusEditor(SaveForm::Editor editor);
    // Where an item click without a supplier number sends the focus.
    void focusNumberEditor();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void placeInfo();
    void createEditors();
    QLabel *caption(const QString &text, const char *name, int left, int top, QWidget *buddy);
    QLineEdit *textEditor(const char *name, const char *field, int left, int top, int width);
    void chainTabOrder();
    void bindEditors();
    void checkDate();
    // True for an empty number and for one valid by the layout shown.
    bool numberPasses();

    ProposalStore &m_store;
    Messenger &m_messenger;
    std::unique_ptr<FieldBinder> m_binder;
    bool m_locked = false;
    // The number as stored when the header row went into edit (std::nullopt: null).
    std::optional<QString> m_numberAtEdit;
    bool m_editable = true;

    QGroupBox *DBRadioGroup1 = nullptr;
    QButtonGroup *m_typeButtons = nullptr;
    QRadioButton *m_fisico = nullptr;
    QRadioButton *m_juridico = nullptr;
    QLabel *lblTipoPessoa = nullptr;
    MaskedLineEdit *DBEdit1 = nullptr;
    QLabel *Label14 = nullptr;
    DigitsLineEdit *DBEdit2 = nullptr;
    QLineEdit *DBEdit3 = nullptr;
    QLineEdit *DBEdit4 = nullptr;
    MaskedLineEdit *DBEdit6 = nullptr;
    QLineEdit *DBEdit5 = nullptr;
    QLineEdit *DBEdit11 = nullptr;
    QLineEdit *DBEdit7 = nullptr;
    QLineEdit *DBEdit8 = nullptr;
    QCheckBox *fMicro = nullptr;
    QLineEdit *DBEdit9 = nullptr;
    QLineEdit *DBEdit10 = nullptr;
    QLabel *lblInfo = nullptr;
    QLabel *m_banner = nullptr;

    QLabel *lData = nullptr;
    DateEdit *edtData = nullptr;
    QLabel *lValidade = nullptr;
    DigitsLineEdit *edtValidadeProposta = nullptr;
    QLabel *lDias = nullptr;
};
