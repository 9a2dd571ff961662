#pragma once

#include "data/proposalstore.h"
#include "pictures.h"

#include <QKeySequence>
#include <QMainWindow>
#include <QSize>
#include <QString>

class Messenger;
class QCheckBox;
class QDateEdit;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QTabWidget;
class QToolButton;

// The main window over one folder of data files. Creating it loads the files (FormCreate);
// its first show finishes the start-up (FormShow). It owns the proposal datasets, through
// the store, and composes the pages of the subsystems.
//
// Layout, top to bottom: Panel1 (banner and supplier header), Panel2 (tool bar), pnlLote
// (lot percentage, hidden unless a purchase asks for it), PageControl1 (the four pages).
class TFrm_Principal final : public QMainWindow
{
    Q_OBJECT
public:
    TFrm_Principal(Messenger &messenger, QString dataFolder, QWidget *parent = nullptr);
    ~TFrm_Principal() override;

    ProposalStore &store() { return m_store; }

    // The supplier's CNPJ or CPF as read at start, formatted; empty without a data file.
    const QString &FCNPJ_CPF() const { return m_FCNPJ_CPF; }

    // The show handler. Runs once: on the first show, or earlier when called directly.
    void FormShow();

    // False for the page of a file whose load failed: the page stays visible but offers no
    // change, since that file is never written again in this run.
    bool pageEditable(const QWidget *page) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    enum class Page { Geral, Tecnica, QuadroSocio, Representante };

    // --- building the window ---------------------------------------------------------------
    void createPanel1();
    void createPanel2();
    void createLotPanel();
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

    // --- start-up ----------------------------------------------------------------------------
    void FormCreate();
    void carregaComercial();
    void carregaTecnica();
    void carregaQuadroSocio();
    void carregaRepresentante();
    template <class F> void guardedLoad(const QString &prefix, F &&block);
    void setBanner(const QString &text);
    QWidget *page(Page p) const;
    void showTab(Page p, bool makeCurrent);
    void hideTab(Page p);
    void keepCurrentTabVisible();
    void applyWritableFiles();
    void setPageEditable(Page p, bool editable);

    // --- places where the subsystems plug into the start-up and the commands ---------------
    void BloqueiaIdentificacao(const QString &cnpjCpf);
    void FormatarCPFCNPJ();
    void EstadoQuadroSocio();
    void EstadoRepresentante();
    void MascaraRepresentante();
    void Lote();
    void ComboBox1Change();
    void ocultaValorMaximo();
    void configuraPrecificacao();
    void postaAoFechar();
    void pageEditableChanged(Page p, bool editable);

    // --- commands ----------------------------------------------------------------------------
    void GravarClick();
    void CancelarClick();
    void ApagarClick();
    void PesquisarClick();
    void spbImprimirClick();
    void FecharClick();
    void Sobre1Click();
    void FormClose();

    bool FormKeyPress(const QWidget *receiver, const QKeyEvent &key);
    bool isCommandKey(const QKeyEvent &key) const;
    bool insideItemGrid(const QWidget *w) const;

    Messenger &m_messenger;
    ProposalStore m_store;
    QString m_FCNPJ_CPF;
    bool m_formShowDone = false;
    bool m_editable[4] = { true, true, true, true };

    QWidget *Panel1 = nullptr;
    QLabel *Label1 = nullptr;
    QWidget *Panel2 = nullptr;
    QLabel *lData = nullptr;
    QDateEdit *edtData = nullptr;
    QLabel *lValidade = nullptr;
    QLineEdit *edtValidadeProposta = nullptr;
    QToolButton *spbImprimir = nullptr;
    QCheckBox *ckOmiti = nullptr;
    QCheckBox *ckImpItemComCotacao = nullptr;
    QCheckBox *ckImprimirDadosBanco = nullptr;
    QWidget *pnlLote = nullptr;
    QTabWidget *PageControl1 = nullptr;
    QWidget *TabGeral = nullptr;
    QWidget *tabTecnica = nullptr;
    QWidget *TabQuadroSocio = nullptr;
    QWidget *tsRepresentanteLegal = nullptr;
};
