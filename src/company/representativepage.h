#pragma once

#include "company/pagebuild.h"

#include <QWidget>

#include <memory>

class DateEdit;
class DatasetTableModel;
class FieldBinder;
class MaskedLineEdit;
class Messenger;
class ProposalStore;
class QLineEdit;
class QTableView;
class QToolButton;

// The legal representative page (tsRepresentanteLegal): editors bound straight to
// QRepresentante through a FieldBinder, and the list of its rows. The dataset's own state
// drives the page: browse (the selected row shown, nothing editable), insert (a new
// representative; there is at most one), edit (the selected one, its CPF fixed). The save
// checks the row, posts it and rewrites the representative file; deleting rewrites it too.
// While a row is being inserted or changed the list is disabled, so that moving to another
// row cannot post it past the checks and the save.
//
// The page follows the dataset by itself, so its states are right from its creation. The
// handlers are the buttons' (each runs inside guarded() there); called directly they throw
// SilentAbort after a refusal that was shown, and what the dataset and the save throw.
class RepresentativePage final : public QWidget
{
    Q_OBJECT
public:
    RepresentativePage(ProposalStore &store, Messenger &messenger, PageBuild build = PageBuild::Now,
        QWidget *parent = nullptr);
    ~RepresentativePage() override;

    // Builds the widgets if they are not yet: the handlers below do it themselves.
    void ensureBuilt();
    bool isBuilt() const { return m_binder != nullptr; }

    // False once the representative file failed to load: the page then offers no change.
    bool isEditable() const { return m_editable; }
    void setEditable(bool editable);

    // Refused with "Não é Permitido Mais de um Representante por Fornecedor!" when a
    // representative exists.
    void btnNovoRepClick();
    // A representative is being typed or changed, not yet saved.
    bool representativeBeingTyped() const;
    void btnEditarRepClick();
    void btnGravarRepClick();
    void btnExcluirRepClick();
    void btnCancelarRepClick();

    // Enabled and read-only states of the representative editors, buttons and list.
    void EstadoRepresentante();
    // The representative's number is a CPF: its editor shows the template, the field keeps
    // the digits. Needs QRepresentante's fields (declared with the store).
    void MascaraRepresentante();
    // Checks the row in its fixed order; the first failure is shown as a warning, the focus
    // goes to its editor, and SilentAbort is thrown.
    void ValidaRepresentante();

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
    void commitEditors();
    void checkDate();
    [[noreturn]] void refuse(const QString &message, QWidget *focus);

    ProposalStore &m_store;
    Messenger &m_messenger;
    std::unique_ptr<FieldBinder> m_binder;
    bool m_editable = true;
    bool m_editableGiven = false; // setEditable() was called, maybe before the build

    QWidget *Panel3 = nullptr;
    QToolButton *btnNovoRep = nullptr;
    QToolButton *btnEditarRep = nullptr;
    QToolButton *btnCancelarRep = nullptr;
    QToolButton *btnGravarRep = nullptr;
    QToolButton *btnExcluirRep = nullptr;
    MaskedLineEdit *edtCPFRep = nullptr;
    QLineEdit *edtRGRep = nullptr;
    QLineEdit *edtOrgaoRep = nullptr;
    QLineEdit *edtNomeRep = nullptr;
    QLineEdit *edtCargoRep = nullptr;
    QLineEdit *edtTelefoneResRep = nullptr;
    QLineEdit *edtTelefoneComRep = nullptr;
    QLineEdit *edtTelefoneCelRep = nullptr;
    QLineEdit *edtFoneFax = nullptr;
    QLineEdit *edtEmailRep = nullptr;
    QLineEdit *edtHomePageRep = nullptr;
    DateEdit *edtDataRep = nullptr;
    QTableView *tvRep = nullptr;
    DatasetTableModel *m_model = nullptr;
};
