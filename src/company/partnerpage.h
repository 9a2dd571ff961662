#pragma once

#include "company/pagebuild.h"
#include "data/recordstore.h"

#include <optional>

#include <QWidget>

#include <memory>

class DateEdit;
class DatasetTableModel;
class FieldBinder;
class MaskedLineEdit;
class Messenger;
class ProposalStore;
class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QTableView;
class QToolButton;

// The partner board (TabQuadroSocio). A partner is typed or changed in the one-row buffer
// QQuadroAux, whose editors are bound through a FieldBinder; the save checks the buffer,
// copies it into the list QQuadro (the partner being changed, or a new one), empties the
// buffer and rewrites the partner file. Deleting a partner rewrites it too.
//
// The buffer's state drives the page: browse (empty, nothing being edited), insert (a new
// partner), edit (a copy of a listed partner). The page follows the datasets by itself, so
// its read-only and enabled states are right from its creation, whatever the start-up did.
//
// The handlers are the buttons' and the editors' (each runs inside guarded() there); called
// directly they throw SilentAbort after a refusal that was shown, and what the dataset and
// the save throw.
class PartnerPage final : public QWidget
{
    Q_OBJECT
public:
    PartnerPage(ProposalStore &store, Messenger &messenger, PageBuild build = PageBuild::Now,
        QWidget *parent = nullptr);
    ~PartnerPage() override;

    // Builds the widgets if they are not yet: the handlers below do it themselves.
    void ensureBuilt();
    bool isBuilt() const { return m_binder != nullptr; }

    // False once the partner file failed to load: the page then offers no change.
    bool isEditable() const { return m_editable; }
    void setEditable(bool editable);

    // A partner is being typed or changed in the buffer, not yet saved.
    bool partnerBeingTyped() const;

    void btnNovoQuadroClick();
    void btnEditarQuadroClick();
    void btnGravarSocioClick();
    void btnExcluirQuadroClick();
    void btnCancelQuadroClick();
    // Leaving the number: a number the list already holds is refused while a new partner is
    // typed ("CNPJ/CPF Já Existe!. Verifique. !", the focus back). A changed partner keeps
    // its own number, so there is nothing to test then.
    void edtCnpjCpfSocioExit();
    void edtTipoSocioExit();

    // Copies the buffer into the list and saves: into the partner being changed, else into
    // the listed partner of the same number, else as a new partner (without the entity's
    // identifiers). Empty values stay empty.
    void GravaSocio();
    // The number's template by the buffer's person type: "F" the CPF, anything else the CNPJ,
    // whose editor also takes the letters of the alphanumeric CNPJ.
    void MascaraSocio();
    // Enabled states of the buttons, from the buffer's state and the number of partners. The
    // editors' read-only states follow the buffer's state through the binder.
    void EstadoQuadroSocio();
    // Checks the buffer in its fixed order; the first failure is shown as a warning, the
    // focus goes to its editor, and SilentAbort is thrown.
    void ValidaSocio();

    FieldBinder &binder()
    {
        ensureBuilt();
        return *m_binder;
    }
    DatasetTableModel *listModel()
    {
        ensureBuilt();
        return m_model;
    }

signals:
    // The widgets were built after the page's creation: the window puts them in its tab order.
    void built();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void build();
    void createControls();
    void bindEditors();
    // Writes the focused editor's pending text, as leaving it would; throws SilentAbort when
    // that write or its check refused.
    void commitEditors();
    void checkDate();
    [[noreturn]] void refuse(const QString &message, QWidget *focus);

    ProposalStore &m_store;
    Messenger &m_messenger;
    std::unique_ptr<FieldBinder> m_binder;
    bool m_editable = true;
    bool m_editableGiven = false; // setEditable() was called, maybe before the build
    std::optional<Bookmark>
        m_editedRow; // the listed partner the buffer is a copy of, in edit state

    QWidget *pnlQuadroSocTop = nullptr;
    QToolButton *btnNovoQuadro = nullptr;
    QToolButton *btnEditarQuadro = nullptr;
    QToolButton *btnCancelQuadro = nullptr;
    QToolButton *btnGravarSocio = nullptr;
    QToolButton *btnExcluirQuadro = nullptr;
    QGroupBox *edtTipoSocio = nullptr;
    QButtonGroup *m_tipoButtons = nullptr;
    MaskedLineEdit *edtCnpjCpfSocio = nullptr;
    QLineEdit *edtNomeSocio = nullptr;
    QComboBox *edtFuncaoSocio = nullptr;
    QComboBox *edtTipoRegistroSocio = nullptr;
    DateEdit *edtDataRegistroSocio = nullptr;
    QLineEdit *edtNumeroRegistroSocio = nullptr;
    QTableView *tvSocio = nullptr;
    DatasetTableModel *m_model = nullptr;
};
