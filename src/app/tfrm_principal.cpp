#include "tfrm_principal.h"

#include "catalogue/cataloguecommands.h"
#include "company/partnerpage.h"
#include "company/representativepage.h"
#include "data/messenger.h"
#include "proposal/savecommand.h"
#include "proposal/ui/headerpanel.h"
#include "proposal/ui/headersaveform.h"
#include "proposal/ui/itemgridpage.h"
#include "report/commercialreport.h"
#include "report/reportpreview.h"
#include "search/itemsearch.h"
#include "search/tfrm_pesquisa.h"
#include "sheetcommands.h"
#include "technical/technicalpage.h"
#include "tfrm_sobre.h"
#include "userguide.h"
#include "widgets/dateedit.h"
#include "widgets/digitsedit.h"
#include "widgets/fieldbinder.h"
#include "widgets/maskededit.h"
#include "widgets/pictures.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScreen>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace {

// The window is drawn for 96 dots per inch in pixel sizes and is not scaled.
QFont pixelFont(std::initializer_list<const char *> families, int pixelSize, bool bold = false)
{
    QStringList names;
    for (const char *f : families)
        names << QLatin1String(f);
    QFont font;
    font.setFamilies(names);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

// An editor of text keeps the keys it edits with (Ctrl+Del deletes the next word, Ctrl+Z takes
// back what was typed); the window's commands take only the keys it leaves. A read-only one
// edits nothing and leaves them all.
bool isTextEditor(const QWidget *w)
{
    if (const auto *e = qobject_cast<const QLineEdit *>(w))
        return !e->isReadOnly();
    if (const auto *e = qobject_cast<const QTextEdit *>(w))
        return !e->isReadOnly();
    if (const auto *e = qobject_cast<const QPlainTextEdit *>(w))
        return !e->isReadOnly();
    if (const auto *e = qobject_cast<const QAbstractSpinBox *>(w))
        return !e->isReadOnly();
    return false;
}

// The keys a text editor edits with that are also the window's commands.
bool isEditingKey(const QKeyEvent &key)
{
    return key.matches(QKeySequence::DeleteEndOfWord) || key.matches(QKeySequence::Undo);
}

// A drop-down list, or the line edit inside an editable one.
bool insideComboBox(const QWidget *w)
{
    return qobject_cast<const QComboBox *>(w)
        || (w->parentWidget() && qobject_cast<const QComboBox *>(w->parentWidget()));
}

void setTextColour(QWidget *w, const QColor &colour)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, colour);
    pal.setColor(QPalette::ButtonText, colour);
    w->setPalette(pal);
}

} // namespace

TFrm_Principal::TFrm_Principal(Messenger &messenger, ProposalStore &store, QWidget *parent)
    : QMainWindow(parent)
    , m_messenger(messenger)
    , m_store(store)
{
    setObjectName(QStringLiteral("Frm_Principal"));
    setWindowTitle(QStringLiteral("Digitação de Propostas Comercial e Técnica"));
    setFont(pixelFont({ "Tahoma", "Liberation Sans", "DejaVu Sans" }, 11));

    auto *client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    auto *bands = new QVBoxLayout(client);
    bands->setContentsMargins(0, 0, 0, 0);
    bands->setSpacing(0);
    setCentralWidget(client);

    createPanel1();
    // The pages before the tool bar, whose spreadsheet commands lead to them.
    createPages();
    createPanel2();
    createReadOnlyLine();
    bands->addWidget(Panel1);
    bands->addWidget(Panel2);
    bands->addWidget(TabGeral->lotPanel());
    bands->addWidget(lblSomenteLeitura);
    bands->addWidget(PageControl1, 1);
    createMenu();
    chainBands();
    m_saveForm = std::make_unique<HeaderSaveForm>(*m_header, *PageControl1, *TabGeral);
    m_save = std::make_unique<SaveCommand>(m_store, m_messenger, *m_saveForm);

    // The client area is 884 x 563; the menu bar comes on top of it.
    // The tool bar may be higher than described, for its print options: the pages keep their
    // room.
    // What a command did is said in the status bar under the pages.
    statusBar()->setSizeGripEnabled(false);
    resize(884,
        563 + (Panel2->height() - 39) + menuBar()->sizeHint().height()
            + statusBar()->sizeHint().height());
    centreOnScreen();

    // Enter moves on like Tab, in this window only: the filter sees the keys of every
    // window and keeps to this one's widgets.
    qApp->installEventFilter(this);

    FormCreate();
}

TFrm_Principal::~TFrm_Principal()
{
    qApp->removeEventFilter(this);
}

// --- building the window ---------------------------------------------------------------------

void TFrm_Principal::createPanel1()
{
    // The supplier header is the band; the banner spans its width over the editors.
    m_header = new HeaderPanel(m_store, m_messenger);
    Panel1 = m_header;
    Label1 = new QLabel(Panel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setTextFormat(Qt::PlainText);
    Label1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    Label1->setFixedHeight(39);
    Label1->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    Label1->setFont(pixelFont({ "Arial", "Liberation Sans", "DejaVu Sans" }, 16, true));
    Label1->setAutoFillBackground(true);
    QPalette pal = Label1->palette();
    pal.setColor(QPalette::Window, QColor(192, 192, 192));
    pal.setColor(QPalette::WindowText, Qt::black);
    Label1->setPalette(pal);
    m_header->placeBanner(Label1);
}

void TFrm_Principal::createReadOnlyLine()
{
    lblSomenteLeitura = new QLabel;
    lblSomenteLeitura->setObjectName(QStringLiteral("lblSomenteLeitura"));
    lblSomenteLeitura->setTextFormat(Qt::PlainText);
    lblSomenteLeitura->setWordWrap(true);
    lblSomenteLeitura->setContentsMargins(8, 3, 8, 3);
    lblSomenteLeitura->setFont(pixelFont({ "Tahoma", "Liberation Sans", "DejaVu Sans" }, 11, true));
    lblSomenteLeitura->setAutoFillBackground(true);
    QPalette pal = lblSomenteLeitura->palette();
    pal.setColor(QPalette::Window, QColor(255, 244, 196));
    pal.setColor(QPalette::WindowText, QColor(128, 0, 0));
    lblSomenteLeitura->setPalette(pal);
    lblSomenteLeitura->setVisible(false);
}

void TFrm_Principal::createPanel2()
{
    Panel2 = new QWidget;
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFixedHeight(39);
    auto *row = new QHBoxLayout(Panel2);
    row->setContentsMargins(8, 0, 4, 0);
    row->setSpacing(4);

    // The date and validity editors and their captions are the header's, bound to its row.
    row->addWidget(m_header->dateCaption());
    row->addWidget(m_header->dateEditor());
    row->addSpacing(6);
    row->addWidget(m_header->validityCaption());
    row->addWidget(m_header->validityEditor());
    row->addWidget(m_header->daysLabel());
    for (QWidget *w : { static_cast<QWidget *>(m_header->dateCaption()),
             static_cast<QWidget *>(m_header->dateEditor()),
             static_cast<QWidget *>(m_header->validityCaption()),
             static_cast<QWidget *>(m_header->validityEditor()),
             static_cast<QWidget *>(m_header->daysLabel()) })
        w->show();
    row->addSpacing(6);

    const QSize buttonSize(30, 28);
    // The command buttons side by side, as the spreadsheet strip's, so that the bar keeps
    // to the window's width.
    auto *commands = new QHBoxLayout;
    commands->setContentsMargins(0, 0, 0, 0);
    commands->setSpacing(0);
    row->addLayout(commands);
    commands->addWidget(createCommand({ "Gravar", "actGravar", QStringLiteral("Gravar"),
        QStringLiteral("Gravar (Ctrl + G)"), QKeySequence(Qt::CTRL | Qt::Key_G),
        &TFrm_Principal::GravarClick, pictures::Tool::Gravar, buttonSize }));
    commands->addWidget(createCommand({ "Cancelar", "actCancelar", QStringLiteral("Cancelar"),
        QStringLiteral("Cancelar (Ctrl + R)"), QKeySequence(Qt::CTRL | Qt::Key_R),
        &TFrm_Principal::CancelarClick, pictures::Tool::Cancelar, buttonSize }));
    commands->addWidget(createCommand({ "Apagar", "actApagar", QStringLiteral("Apagar"),
        QStringLiteral("Apagar (Ctrl + Del)"), QKeySequence(Qt::CTRL | Qt::Key_Delete),
        &TFrm_Principal::ApagarClick, pictures::Tool::Apagar, buttonSize }));
    commands->addWidget(createCommand({ "Desfazer", "actDesfazer", QStringLiteral("Desfazer"),
        QStringLiteral("Desfazer a última alteração em lote (Ctrl + Z)"),
        QKeySequence(Qt::CTRL | Qt::Key_Z), &TFrm_Principal::DesfazerClick,
        pictures::Tool::Desfazer, buttonSize }));
    commands->addWidget(createCommand({ "Pesquisar", "actPesquisar", QStringLiteral("Pesquisar"),
        QStringLiteral("Procurar (Ctrl + P)"), QKeySequence(Qt::CTRL | Qt::Key_P),
        &TFrm_Principal::PesquisarClick, pictures::Tool::Pesquisar, buttonSize }));
    spbImprimir = createCommand({ "spbImprimir", "actImprimir", QStringLiteral("Gravar e Emitir"),
        QStringLiteral("Gravar e Emitir"), QKeySequence(), &TFrm_Principal::spbImprimirClick,
        pictures::Tool::Imprimir, buttonSize });
    commands->addWidget(spbImprimir);
    // The spreadsheet commands and the check of the whole proposal.
    m_sheetCommands = new SheetCommands(
        *this, { *PageControl1, *m_header, *TabGeral, *tabTecnica, &m_undo }, m_store, m_messenger);
    row->addWidget(m_sheetCommands->createButtons(Panel2));
    row->addSpacing(4);

    // The print options: clicked, never reached with Tab.
    auto *options = new QGridLayout;
    options->setContentsMargins(0, 0, 0, 0);
    options->setVerticalSpacing(2);
    const QFont small = pixelFont({ "Tahoma", "Liberation Sans", "DejaVu Sans" }, 10);
    auto option = [&](const char *name, const QString &text) {
        auto *box = new QCheckBox(text, Panel2);
        box->setObjectName(QLatin1String(name));
        box->setFocusPolicy(Qt::ClickFocus);
        box->setFont(small);
        box->setFixedHeight(std::max(13, box->sizeHint().height()));
        setTextColour(box, QColor(0, 0, 128));
        return box;
    };
    ckOmiti = option("ckOmiti", QStringLiteral("Omitir o nome da entidade na impressão."));
    ckImpItemComCotacao
        = option("ckImpItemComCotacao", QStringLiteral("Imprimir somente itens com valor"));
    ckImprimirDadosBanco
        = option("ckImprimirDadosBanco", QStringLiteral("Imprimir dados bancários"));
    options->addWidget(ckOmiti, 0, 0);
    options->addWidget(ckImpItemComCotacao, 1, 0);
    options->addWidget(ckImprimirDadosBanco, 2, 0);
    row->addLayout(options);
    row->addStretch(1);
    // The band as high as the three options need, one above the other with room between them.
    Panel2->setFixedHeight(std::max(39, options->sizeHint().height() + 4));

    row->addWidget(createCommand({ "Fechar", "actFechar", QStringLiteral("Fechar"),
        QStringLiteral("Fechar (F4)"), QKeySequence(Qt::Key_F4), &TFrm_Principal::FecharClick,
        pictures::Tool::Fechar, QSize(39, 24) }));
}

QToolButton *TFrm_Principal::createCommand(const Command &c)
{
    auto *command = new QAction(c.text, this);
    command->setObjectName(QLatin1String(c.action));
    command->setToolTip(c.hint);
    command->setIcon(pictures::toolIcon(c.picture));
    command->setShortcut(c.key);
    command->setShortcutContext(Qt::WindowShortcut);
    // Added to the window itself, so that the key works while the button is hidden.
    addAction(command);
    connect(command, &QAction::triggered, this, c.handler);

    auto *button = new QToolButton(Panel2);
    button->setObjectName(QLatin1String(c.button));
    button->setDefaultAction(command);
    button->setAutoRaise(true);
    // A button that took the focus would commit the focused editor as a side effect.
    button->setFocusPolicy(Qt::NoFocus);
    button->setFixedSize(c.size);
    button->setIconSize(QSize(20, 20));
    button->setToolTip(c.hint);
    button->setAccessibleName(c.hint);
    return button;
}

void TFrm_Principal::createPages()
{
    PageControl1 = new QTabWidget;
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    TabGeral = new ItemGridPage(m_store, m_messenger);
    tabTecnica = new TechnicalPage(m_store, m_messenger);
    // The window opens on another tab: the partner and representative pages build their
    // widgets when first shown, and join the tab order then.
    TabQuadroSocio = new PartnerPage(m_store, m_messenger, PageBuild::OnFirstShow);
    tsRepresentanteLegal = new RepresentativePage(m_store, m_messenger, PageBuild::OnFirstShow);
    connect(TabQuadroSocio, &PartnerPage::built, this, &TFrm_Principal::chainBands);
    connect(tsRepresentanteLegal, &RepresentativePage::built, this, &TFrm_Principal::chainBands);
    TabGeral->setBulkUndo(&m_undo);
    // Zero-all clears the technical marks too: the option buttons show the rows as they are.
    connect(TabGeral, &ItemGridPage::technicalProposalReset, tabTecnica, &TechnicalPage::reloaded);
    TabGeral->setNumberEditorFocus([this] { m_header->focusNumberEditor(); });
    PageControl1->addTab(TabGeral, QStringLiteral("Proposta Comercial"));
    PageControl1->addTab(tabTecnica, QStringLiteral("Proposta Técnica"));
    PageControl1->addTab(TabQuadroSocio, QStringLiteral("Quadro Societário"));
    PageControl1->addTab(tsRepresentanteLegal, QStringLiteral("Representante Legal"));
    connect(PageControl1, &QTabWidget::currentChanged, this, &TFrm_Principal::showPrintCommand);
}

void TFrm_Principal::createMenu()
{
    // The supplier's catalogue: a menu, and its buttons at the menu bar's right end, since
    // the tool bar has no room left at the window's width.
    m_catalogueCommands
        = new CatalogueCommands(*this, { *TabGeral, *m_header, &m_undo }, m_store, m_messenger);
    QMenu *catalogue = menuBar()->addMenu(QStringLiteral("&Catálogo"));
    catalogue->setObjectName(QStringLiteral("mnuCatalogo"));
    auto *strip = new QWidget(menuBar());
    strip->setObjectName(QStringLiteral("pnlCatalogo"));
    auto *buttons = new QHBoxLayout(strip);
    buttons->setContentsMargins(0, 0, 4, 0);
    buttons->setSpacing(0);
    const int height = menuBar()->sizeHint().height();
    for (const Command &c : { Command { "spbPreencherCatalogo", "actPreencherCatalogo",
                                  QStringLiteral("Preencher pelo catálogo"),
                                  QStringLiteral("Preencher pelo catálogo os itens sem preço"),
                                  QKeySequence(), &TFrm_Principal::PreencherCatalogoClick,
                                  pictures::Tool::PreencherCatalogo, QSize(24, height) },
             Command { "spbImportarProposta", "actImportarProposta",
                 QStringLiteral("Importar de outra proposta"),
                 QStringLiteral("Importar de outra proposta os preços dos itens sem preço"),
                 QKeySequence(), &TFrm_Principal::ImportarPropostaClick,
                 pictures::Tool::ImportarProposta, QSize(24, height) },
             Command { "spbCatalogo", "actCatalogo", QStringLiteral("Catálogo"),
                 QStringLiteral("Catálogo de preços"), QKeySequence(),
                 &TFrm_Principal::CatalogoClick, pictures::Tool::Catalogo, QSize(24, height) } }) {
        QToolButton *button = createCommand(c);
        button->setParent(strip);
        button->setIconSize(QSize(16, 16));
        catalogue->addAction(button->defaultAction());
        buttons->addWidget(button);
    }
    menuBar()->setCornerWidget(strip, Qt::TopRightCorner);
    QMenu *help = menuBar()->addMenu(QStringLiteral("Sobre"));
    help->setObjectName(QStringLiteral("Help1"));
    QAction *guide = help->addAction(QStringLiteral("Guia do usuário"));
    guide->setObjectName(QStringLiteral("GuiaDoUsuario"));
    guide->setShortcut(QKeySequence(Qt::Key_F1));
    connect(guide, &QAction::triggered, this, [this] {
        UserGuide help(this);
        help.exec();
    });
    QAction *about = help->addAction(QStringLiteral("Sobre"));
    about->setObjectName(QStringLiteral("Sobre1"));
    connect(about, &QAction::triggered, this, &TFrm_Principal::Sobre1Click);
}

// Tab order by bands: Panel1, Panel2, PageControl1, then pnlLote, each band keeping its own
// order. Pages built later call this again once their controls exist.
void TFrm_Principal::chainBands()
{
    QList<QWidget *> chain;
    for (QWidget *band :
        { Panel1, Panel2, static_cast<QWidget *>(PageControl1), TabGeral->lotPanel() }) {
        for (QWidget *w = nextInFocusChain(); w != this; w = w->nextInFocusChain()) {
            if ((w == band || band->isAncestorOf(w)) && (w->focusPolicy() & Qt::TabFocus)
                && !w->focusProxy())
                chain << w;
        }
    }
    for (qsizetype i = 1; i < chain.size(); ++i)
        setTabOrder(chain[i - 1], chain[i]);
}

// --- tabs ------------------------------------------------------------------------------------

QWidget *TFrm_Principal::page(StartupPage p) const
{
    switch (p) {
    case StartupPage::Items:
        return TabGeral;
    case StartupPage::Technical:
        return tabTecnica;
    case StartupPage::Partners:
        return TabQuadroSocio;
    case StartupPage::Representative:
        return tsRepresentanteLegal;
    }
    return nullptr;
}

void TFrm_Principal::showPage(StartupPage p, bool makeCurrent)
{
    const int index = PageControl1->indexOf(page(p));
    // Showing a tab while the current one is hidden makes the shown one current; otherwise
    // the current tab stays unless asked.
    PageControl1->setTabVisible(index, true);
    if (makeCurrent)
        PageControl1->setCurrentIndex(index);
    showPrintCommand();
}

void TFrm_Principal::hidePage(StartupPage p)
{
    PageControl1->setTabVisible(PageControl1->indexOf(page(p)), false);
    showPrintCommand();
}

// Hiding the current tab lets the tab bar pick a neighbour; pick the first visible tab
// instead, and leave the area empty when none is.
void TFrm_Principal::keepCurrentTabVisible()
{
    if (PageControl1->isTabVisible(PageControl1->currentIndex()))
        return;
    for (int i = 0; i < PageControl1->count(); ++i) {
        if (PageControl1->isTabVisible(i)) {
            PageControl1->setCurrentIndex(i);
            return;
        }
    }
}

void TFrm_Principal::applyWritableFiles()
{
    const DataFile commercial = m_store.commercialFile().value_or(DataFile::Comercial);
    TabGeral->setEditable(m_store.writable(commercial));
    tabTecnica->setEditable(m_store.writable(DataFile::Tecnica));
    TabQuadroSocio->setEditable(m_store.writable(DataFile::QuadroSocio));
    tsRepresentanteLegal->setEditable(m_store.writable(DataFile::Representante));
    m_sheetCommands->updateState();
}

void TFrm_Principal::applyReadOnly()
{
    const std::optional<QString> &reason = m_store.readOnlyReason();
    if (!reason)
        return;
    m_header->setEditable(false);
    // Every command that changes the items or saves; the search, the print, the export and
    // the catalogue's own window only read.
    static const QStringList changing { QStringLiteral("actGravar"), QStringLiteral("actCancelar"),
        QStringLiteral("actApagar"), QStringLiteral("actDesfazer"),
        QStringLiteral("actPreencherCatalogo"), QStringLiteral("actImportarProposta") };
    for (QAction *command : actions())
        if (changing.contains(command->objectName()))
            command->setEnabled(false);
    // Nothing is saved before the report: it shows what the files hold.
    spbImprimir->setToolTip(QStringLiteral("Emitir"));
    lblSomenteLeitura->setText(
        QStringLiteral("Os arquivos desta proposta não podem ser gravados (somente leitura): %1. "
                       "A proposta está aberta apenas para consulta.")
            .arg(*reason));
    lblSomenteLeitura->setVisible(true);
}

// --- start-up --------------------------------------------------------------------------------

void TFrm_Principal::FormCreate()
{
    m_FCNPJ_CPF = runStartup(m_store, m_messenger, *this);
    applyWritableFiles();
    applyReadOnly();
}

void TFrm_Principal::FormShow()
{
    if (m_formShowDone)
        return;
    m_formShowDone = true;
    finishStartup(m_store, m_messenger, *this);
    keepCurrentTabVisible();
    // The default person type leaves the item row in edit. A move posts it, as a move posts
    // any pending edit, but the files are written only once the user has changed something;
    // a close that follows nothing typed drops it.
    Dataset &items = m_store.QComercial;
    if (items.state() == DatasetState::Edit) {
        const auto only = std::make_shared<bool>(true);
        m_startupDefaultOnly = only;
        connect(&items, &Dataset::fieldAssigned, this, [only] { *only = false; });
        // Holds nothing of the window: the store, and so the hook, may outlive it.
        items.afterPost = [only, save = std::move(items.afterPost)] {
            if (*only) {
                *only = false;
                return;
            }
            if (save)
                save();
        };
    }
    focusFirstEditable();
}

// The focus starts in the first editor of the tab chain that the user can change, not in a
// locked one (the supplier's number once it is stored).
void TFrm_Principal::focusFirstEditable()
{
    auto locked = [](const QWidget *w) {
        if (const auto *edit = qobject_cast<const QLineEdit *>(w); edit && edit->isReadOnly())
            return true;
        for (const QWidget *p = w; p; p = p->parentWidget())
            if (p->property("readOnly").toBool())
                return true;
        return false;
    };
    QWidget *w = nextInFocusChain();
    for (int n = 0; w && w != this && n < 1000; w = w->nextInFocusChain(), ++n) {
        if ((w->focusPolicy() & Qt::TabFocus) && !w->focusProxy() && w->isEnabled()
            && w->isVisibleTo(this) && w->window() == this && !locked(w)) {
            w->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

void TFrm_Principal::setBanner(const QString &text)
{
    // Lines are separated by a lone carriage return.
    QString shown = text;
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    Label1->setText(shown);
    // Every line of the banner is read: the header grows with it, and so does the window.
    if (const int grown = m_header->fitBanner(); grown != 0 && !isMaximized() && !isFullScreen()) {
        resize(width(), height() + grown);
        if (!isVisible())
            centreOnScreen();
    }
}

void TFrm_Principal::centreOnScreen()
{
    if (const QScreen *screen = this->screen()) {
        QRect frame(QPoint(0, 0), size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

// The start-up hides the print command when the technical page comes in front; what it
// shows follows the page in front from then on.
void TFrm_Principal::setPrintVisible(bool)
{
    showPrintCommand();
}

// The print command and its check boxes belong to the commercial proposal: hidden only while
// the technical page is in front, so that a purchase with both files can still be printed.
void TFrm_Principal::showPrintCommand()
{
    // By index: the tab bar's current index moves as tabs are hidden, the stack's page may not.
    const int technical = PageControl1->indexOf(tabTecnica);
    const bool shown
        = PageControl1->currentIndex() != technical || !PageControl1->isTabVisible(technical);
    spbImprimir->setVisible(shown);
    for (QCheckBox *box : { ckOmiti, ckImpItemComCotacao, ckImprimirDadosBanco })
        box->setVisible(shown);
}

void TFrm_Principal::technicalLoaded()
{
    tabTecnica->Lote();
    tabTecnica->ComboBox1Change();
}

void TFrm_Principal::representativesCreated()
{
    tsRepresentanteLegal->MascaraRepresentante();
}

void TFrm_Principal::EstadoQuadroSocio()
{
    TabQuadroSocio->EstadoQuadroSocio();
}

void TFrm_Principal::EstadoRepresentante()
{
    tsRepresentanteLegal->EstadoRepresentante();
}

void TFrm_Principal::showAsQuotation()
{
    TabGeral->hideMaximumPrice();
    const bool technicalWasCurrent = PageControl1->currentWidget() == tabTecnica;
    hidePage(StartupPage::Technical);
    if (technicalWasCurrent)
        PageControl1->setCurrentWidget(TabGeral);
    m_header->setQuotationCaptions();
    PageControl1->setTabText(PageControl1->indexOf(TabGeral), QStringLiteral("Cotação"));
}

void TFrm_Principal::setUpPricing()
{
    TabGeral->setUpPricing();
}

void TFrm_Principal::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    FormShow();
}

// --- the Enter key ----------------------------------------------------------------------------

bool TFrm_Principal::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride && watched->isWidgetType()
        && static_cast<QWidget *>(watched)->window() == this) {
        const auto *w = static_cast<QWidget *>(watched);
        auto *key = static_cast<QKeyEvent *>(event);
        // F4 opens a drop-down list, as on Windows; anywhere else it closes the window.
        if (key->keyCombination() == QKeyCombination(Qt::Key_F4) && insideComboBox(w)) {
            key->accept();
            return true;
        }
        // A text editor keeps its editing keys, accepted here for it since it does not
        // always claim them itself.
        if (isTextEditor(w) && isEditingKey(*key)) {
            key->accept();
            return true;
        }
        // Other widgets would keep keys such as Ctrl+Del for themselves (a grid, a list);
        // the window's commands named in the button hints win over them.
        if (isCommandKey(*key))
            return true;
    }
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()
        && FormKeyPress(static_cast<QWidget *>(watched), *static_cast<QKeyEvent *>(event)))
        return true;
    return QMainWindow::eventFilter(watched, event);
}

bool TFrm_Principal::isCommandKey(const QKeyEvent &key) const
{
    const QKeySequence pressed(key.keyCombination());
    for (const QAction *command : actions())
        if (command->isEnabled() && command->shortcut() == pressed)
            return true;
    return false;
}

// Enter moves to the next control as Tab would, except in the item grid. Only the key as
// the focused control receives it counts, not its way up to the parents of a control that
// ignored it. Dialogs, message boxes, pop-ups and calendars are windows of their own.
bool TFrm_Principal::FormKeyPress(const QWidget *receiver, const QKeyEvent &key)
{
    if ((key.key() != Qt::Key_Return && key.key() != Qt::Key_Enter)
        || (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
        return false;
    if (receiver != QApplication::focusWidget() || receiver->window() != this
        || TabGeral->insideGrid(receiver))
        return false;
    focusNextChild();
    return true;
}

// --- commands --------------------------------------------------------------------------------

// The tool buttons take no focus: a value still being typed is written into its field here,
// so that a command sees what the user sees. A refused value throws SilentAbort.
void TFrm_Principal::commitEditors()
{
    TabGeral->commitEditor();
    m_header->flush();
}

// The save command: the pending edits committed, the checks, one more save. On the partner
// and representative pages, while a row is being typed there, it is that page's save with its
// checks: the proposal's message would say saved of a row that is not.
void TFrm_Principal::GravarClick()
{
    guarded(m_messenger, [this] {
        QWidget *current = PageControl1->currentWidget();
        if (current == TabQuadroSocio && TabQuadroSocio->partnerBeingTyped()) {
            TabQuadroSocio->btnGravarSocioClick();
            return;
        }
        if (current == tsRepresentanteLegal && tsRepresentanteLegal->representativeBeingTyped()) {
            tsRepresentanteLegal->btnGravarRepClick();
            return;
        }
        commitEditors();
        m_save->GravaProposta(true);
    });
}

// The item and technical files read again; a failure names itself "Problemas ao cancelar. ".
void TFrm_Principal::CancelarClick()
{
    guarded(m_messenger, [this] {
        // What is being typed in a cell belongs to the rows about to be replaced.
        TabGeral->discardEditor();
        // The technical page shows the rows read again, or none when their reload failed.
        try {
            m_store.reload();
        } catch (...) {
            tabTecnica->reloaded();
            throw;
        }
        tabTecnica->reloaded();
        m_messenger.status(QStringLiteral("Arquivos recarregados."));
    });
}

// Zeroes every offer (and the technical answers when that page is shown), after asking.
void TFrm_Principal::ApagarClick()
{
    guarded(m_messenger, [this] {
        commitEditors();
        TabGeral->ApagarClick(PageControl1->isTabVisible(PageControl1->indexOf(TabGeral)),
            PageControl1->isTabVisible(PageControl1->indexOf(tabTecnica)));
    });
}

// The item files put back as they were before the last bulk change, after asking; the rows
// are read again as the reload does.
void TFrm_Principal::setCatalogue(SupplierCatalogue &catalogue)
{
    m_catalogueCommands->setCatalogue(&catalogue);
}

void TFrm_Principal::PreencherCatalogoClick()
{
    m_catalogueCommands->fillFromCatalogue();
}

void TFrm_Principal::ImportarPropostaClick()
{
    m_catalogueCommands->importFromProposal();
}

void TFrm_Principal::CatalogoClick()
{
    m_catalogueCommands->openCatalogue();
}

void TFrm_Principal::DesfazerClick()
{
    guarded(m_messenger, [this] {
        if (!m_undo.canUndo()) {
            m_messenger.notice(QStringLiteral("Não há alteração em lote para desfazer."));
            return;
        }
        if (!m_messenger.confirmDestructive(
                QStringLiteral("Desfazer a última alteração em lote? Os itens voltam a ser como "
                               "eram antes dela, e o que foi digitado depois dela será perdido.")))
            return;
        TabGeral->discardEditor();
        try {
            m_undo.restore(m_store);
        } catch (...) {
            tabTecnica->reloaded();
            throw;
        }
        tabTecnica->reloaded();
        m_messenger.status(QStringLiteral("A última alteração em lote foi desfeita."));
    });
}

// The item search dialog, over the items from the first page and over the technical
// options of the selected technical item from any other.
void TFrm_Principal::PesquisarClick()
{
    guarded(m_messenger, [this] {
        commitEditors();
        TFrm_Pesquisa search(searchDataset(m_store, searchSourceFor(PageControl1->currentIndex())),
            m_messenger, this);
        search.exec();
    });
}

// Saves, then previews the commercial proposal with the print options of the tool bar.
void TFrm_Principal::spbImprimirClick()
{
    guarded(m_messenger, [this] {
        commitEditors();
        if (!m_store.readOnly())
            m_save->GravaProposta(false);
        const report::ReportOptions options { ckOmiti->isChecked(),
            ckImpItemComCotacao->isChecked(), ckImprimirDadosBanco->isChecked() };
        report::runCommercialReport(m_store, options, this, m_messenger);
    });
}

void TFrm_Principal::FecharClick()
{
    guarded(m_messenger, [this] { close(); });
}

void TFrm_Principal::Sobre1Click()
{
    guarded(m_messenger, [this] {
        TFrm_Sobre about(this);
        about.exec();
    });
}

void TFrm_Principal::closeEvent(QCloseEvent *event)
{
    if (!saveCompanyRowsBeingTyped()) {
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
}

// A partner or representative still being typed is not dropped without a word: each is asked
// about on its page. "Sim" saves it with its page's checks, "Não" lets it go, "Cancelar" keeps
// the window open; so does a save that its checks refuse.
bool TFrm_Principal::saveCompanyRowsBeingTyped()
{
    struct Pending
    {
        QWidget *page;
        bool typed;
        QString question;
        std::function<void()> save;
    };
    const Pending pending[] {
        { TabQuadroSocio, TabQuadroSocio->partnerBeingTyped(),
            QStringLiteral("O sócio que está sendo digitado no Quadro Societário ainda não foi "
                           "gravado. Deseja gravá-lo antes de fechar?"),
            [this] { TabQuadroSocio->btnGravarSocioClick(); } },
        { tsRepresentanteLegal, tsRepresentanteLegal->representativeBeingTyped(),
            QStringLiteral("O Representante Legal que está sendo digitado ainda não foi "
                           "gravado. Deseja gravá-lo antes de fechar?"),
            [this] { tsRepresentanteLegal->btnGravarRepClick(); } },
    };
    for (const Pending &p : pending) {
        if (!p.typed)
            continue;
        PageControl1->setCurrentWidget(p.page);
        switch (m_messenger.ask(p.question)) {
        case Messenger::Answer::Sim:
            if (!guarded(m_messenger, p.save))
                return false;
            break;
        case Messenger::Answer::Nao:
            break;
        case Messenger::Answer::Cancelar:
            return false;
        }
    }
    return true;
}

void TFrm_Principal::FormClose()
{
    // The item grid and the header keep what the user typed, as if the user had moved on:
    // the focused editor is committed and their pending edits posted, which saves them.
    guarded(m_messenger, [this] {
        TabGeral->commitEditor();
        // Nothing typed since the start-up's default person type: that edit is not posted.
        Dataset &items = m_store.QComercial;
        if (m_startupDefaultOnly && *m_startupDefaultOnly && items.state() == DatasetState::Edit)
            items.cancel();
        TabGeral->postPendingEdit();
        if (items.state() == DatasetState::Edit) {
            if (items.modified())
                items.post();
            else
                items.cancel();
        }
    });
    guarded(m_messenger, [this] { m_header->postOnClose(); });
    // A partner or representative still being edited was asked about: the user let it go.
    m_store.qAux.close();
    m_store.QQuadroAux.close();
    m_store.QQuadro.close();
    m_store.QRepresentante.close();
}

// --- the supplier header ---------------------------------------------------------------------

void TFrm_Principal::BloqueiaIdentificacao(const QString &tipoPessoa, const QString &cnpjCpf)
{
    m_header->BloqueiaIdentificacao(tipoPessoa, cnpjCpf);
}

void TFrm_Principal::FormatarCPFCNPJ()
{
    m_header->FormatarCPFCNPJ();
}
