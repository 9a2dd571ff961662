#pragma once

#include "data/proposalstore.h"
#include "proposal/bulkundo.h"
#include "proposal/startup.h"
#include "widgets/pictures.h"

#include <QKeySequence>
#include <QList>
#include <QMainWindow>
#include <QSize>
#include <QString>

#include <memory>

class HeaderPanel;
class ItemGridPage;
class Messenger;
class PartnerPage;
class QCheckBox;
class QKeyEvent;
class QLabel;
class QTabWidget;
class QToolButton;
class RepresentativePage;
class SaveCommand;
class SaveForm;
class SheetCommands;
class CatalogueCommands;
class SupplierCatalogue;
class TechnicalPage;

// The main window over one store of data files, whose proposal rules are installed.
// Creating it loads the files (FormCreate, runStartup); its first show finishes the start-up
// (FormShow, finishStartup). It composes the pages of the subsystems and keeps the bands, the
// tool bar, the tabs and the commands.
//
// Layout, top to bottom: Panel1 (banner and supplier header), Panel2 (tool bar), pnlLote
// (the item page's lot percentage band, hidden unless a purchase asks for it),
// lblSomenteLeitura (the line that says why a read-only purchase takes no change, hidden
// otherwise), PageControl1 (the four pages).
class TFrm_Principal final : public QMainWindow, private StartupSteps
{
    Q_OBJECT
public:
    TFrm_Principal(Messenger &messenger, ProposalStore &store, QWidget *parent = nullptr);
    ~TFrm_Principal() override;

    ProposalStore &store() { return m_store; }
    HeaderPanel *headerPanel() const { return m_header; }
    ItemGridPage *itemGridPage() const { return TabGeral; }
    TechnicalPage *technicalPage() const { return tabTecnica; }
    PartnerPage *partnerPage() const { return TabQuadroSocio; }
    RepresentativePage *representativePage() const { return tsRepresentanteLegal; }
    // What takes back the last bulk change of the items: a command that applies one calls
    // its remember() right before (BulkUndo).
    BulkUndo &bulkUndo() { return m_undo; }
    // The supplier's catalogue: its commands work and every save of the items is recorded
    // into it. Without one the commands say it is not available.
    void setCatalogue(SupplierCatalogue &catalogue);
    CatalogueCommands *catalogueCommands() const { return m_catalogueCommands; }

    // The supplier's CNPJ or CPF as read at start, formatted; empty without a data file.
    const QString &FCNPJ_CPF() const { return m_FCNPJ_CPF; }

    // The show handler. Runs once: on the first show, or earlier when called directly.
    void FormShow();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // --- building the window ---------------------------------------------------------------
    void createPanel1();
    void createPanel2();
    void createReadOnlyLine();
    void createPages();
    void createMenu();
    // A command of the tool bar: its button, and the action that carries its key.
    struct Command
    {
        const char *button;
        const char *action;
        QString text;
        QString hint;
        QKeySequence key;
        void (TFrm_Principal::*handler)();
        pictures::Tool picture;
        QSize size;
    };
    QToolButton *createCommand(const Command &command);
    void chainBands();
    void centreOnScreen();
    void focusFirstEditable();

    // --- tabs ----------------------------------------------------------------------------------
    QWidget *page(StartupPage p) const;
    void keepCurrentTabVisible();
    // A page whose file failed to load stays visible but offers no change, since that file
    // is never written again in this run.
    void applyWritableFiles();
    // A purchase whose files cannot be written: every page as applyWritableFiles leaves a
    // failed one, the header and the commands that change or save disabled, and the line
    // that says why. The report still prints what the files hold.
    void applyReadOnly();

    // --- the start-up's steps (runStartup, finishStartup) ---------------------------------------
    void FormCreate();
    void setBanner(const QString &text) override;
    void hidePage(StartupPage p) override;
    void showPage(StartupPage p, bool makeCurrent) override;
    void setPrintVisible(bool visible) override;
    void showPrintCommand();
    void technicalLoaded() override;
    void representativesCreated() override;
    void EstadoQuadroSocio() override;
    void EstadoRepresentante() override;
    void showAsQuotation() override;
    void setUpPricing() override;
    // The supplier header's steps, forwarded to the header panel.
    void BloqueiaIdentificacao(const QString &tipoPessoa, const QString &cnpjCpf) override;
    void FormatarCPFCNPJ() override;

    // --- commands ----------------------------------------------------------------------------
    void commitEditors();
    void GravarClick();
    void CancelarClick();
    void ApagarClick();
    void DesfazerClick();
    void PreencherCatalogoClick();
    void ImportarPropostaClick();
    void CatalogoClick();
    void PesquisarClick();
    void spbImprimirClick();
    void FecharClick();
    void Sobre1Click();
    void FormClose();
    bool saveCompanyRowsBeingTyped();

    bool FormKeyPress(const QWidget *receiver, const QKeyEvent &key);
    bool isCommandKey(const QKeyEvent &key) const;

    Messenger &m_messenger;
    ProposalStore &m_store;
    BulkUndo m_undo;
    QString m_FCNPJ_CPF;
    bool m_formShowDone = false;
    // True while the item row holds the start-up's default person type and nothing the user
    // changed; shared with the item dataset's after-post hook.
    std::shared_ptr<bool> m_startupDefaultOnly;

    QWidget *Panel1 = nullptr;
    HeaderPanel *m_header = nullptr; // Panel1 itself
    QLabel *Label1 = nullptr;
    QWidget *Panel2 = nullptr;
    QToolButton *spbImprimir = nullptr;
    QCheckBox *ckOmiti = nullptr;
    QCheckBox *ckImpItemComCotacao = nullptr;
    QCheckBox *ckImprimirDadosBanco = nullptr;
    QLabel *lblSomenteLeitura = nullptr;
    QTabWidget *PageControl1 = nullptr;
    ItemGridPage *TabGeral = nullptr;
    TechnicalPage *tabTecnica = nullptr;
    PartnerPage *TabQuadroSocio = nullptr;
    RepresentativePage *tsRepresentanteLegal = nullptr;
    std::unique_ptr<SaveForm> m_saveForm;
    std::unique_ptr<SaveCommand> m_save;
    // The spreadsheet commands and the check of the whole proposal (sheetcommands.h).
    SheetCommands *m_sheetCommands = nullptr;
    // The supplier's catalogue commands (cataloguecommands.h).
    CatalogueCommands *m_catalogueCommands = nullptr;
};
