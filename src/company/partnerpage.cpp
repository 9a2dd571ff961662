/*
 * Edits the partners of the list QQuadro one at a time through the buffer QQuadroAux. New and Edit
 * fill the buffer, the bound editors write into it, and saving checks it, copies it to the list
 * and asks the store to save. The buffer's state is the page's mode: Insert for a new partner,
 * Edit for a listed one. The widgets may be made as late as the first show, so code that touches
 * them builds them first or skips them while they are missing. A failed check warns and throws
 * SilentAbort before the list is changed.
 */
#include "partnerpage.h"

#include "data/datasettablemodel.h"
#include "data/messenger.h"
#include "data/proposalstore.h"
#include "pagewidgets.h"
#include "partnerrules.h"
#include "proposal/cnpjcpf.h"
#include "widgets/dateedit.h"
#include "widgets/fieldbinder.h"
#include "widgets/maskededit.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

using namespace company;

namespace {

// The buffer's values go into the list as they are; an empty one stays empty, so that the
// checks keep asking for it.
void copyText(const Field &from, Field &to)
{
    to.setAsString(from.asString());
}

void copyInteger(const Field &from, Field &to)
{
    // Null is passed on as null: read as an integer it would arrive as an ordinary number, and the
    // blank checks of ValidaSocio() would let a missing function or registration type through.
    if (from.isNull())
        to.clear();
    else
        to.setAsInteger(from.asInteger());
}

void copyDate(const Field &from, Field &to)
{
    if (from.isNull())
        to.clear();
    else
        to.setAsDate(from.asDate());
}

bool isBlank(const Field &f)
{
    // Tests the field's text form, so it serves integer and date fields as well as text; a value
    // of spaces alone counts as blank.
    return f.asString().trimmed().isEmpty();
}

} // namespace

PartnerPage::PartnerPage(
    ProposalStore &store, Messenger &messenger, PageBuild build, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_messenger(messenger)
{
    setObjectName(QStringLiteral("TabQuadroSocio"));
    // With any other choice the widgets wait for ensureBuilt(), called by the first show or by a
    // command.
    if (build == PageBuild::Now) {
        createControls();
        bindEditors();
    }

    // The buttons follow the buffer and the list however they change (start-up, commands).
    auto follow = [this] { EstadoQuadroSocio(); };
    // Connected whether or not the widgets exist: EstadoQuadroSocio() returns early without them,
    // and build() calls it again once they are made.
    connect(&m_store.QQuadroAux, &Dataset::stateChanged, this, follow);
    connect(&m_store.QQuadroAux, &Dataset::dataReset, this, follow);
    connect(&m_store.QQuadro, &Dataset::dataReset, this, follow);
    connect(&m_store.QQuadro, &Dataset::rowsInserted, this, follow);
    connect(&m_store.QQuadro, &Dataset::rowsRemoved, this, follow);
    // Any assignment to the type changes the mask, whether it comes from the radio buttons or from
    // a command filling the buffer.
    connect(&m_store.QQuadroAux, &Dataset::fieldAssigned, this, [this](int fieldIndex) {
        if (m_store.QQuadroAux.field(fieldIndex).name() == "TIPOPESSOA")
            MascaraSocio();
    });
    // Called once by hand, because the datasets may have reached their present state before the
    // connections were made. The number field gets its mask here even when the page has no widgets
    // yet.
    MascaraSocio();
    EstadoQuadroSocio();
}

// Defaulted here, where FieldBinder is a complete type, as destroying m_binder requires.
PartnerPage::~PartnerPage() = default;

void PartnerPage::ensureBuilt()
{
    // Later calls do nothing, so each handler can call this freely, and built() is emitted only
    // after the widgets are made, bound and brought up to date.
    if (isBuilt())
        return;
    build();
    emit built();
}

// The page shows now: its widgets are there before the first paint.
void PartnerPage::showEvent(QShowEvent *event)
{
    ensureBuilt();
    QWidget::showEvent(event);
}

// The widgets as the creation would have built them, then the states that the window and the
// datasets gave the page meanwhile.
void PartnerPage::build()
{
    makeInCreationFont(*this, [this] {
        createControls();
        bindEditors();
    });
    // setEditable() had no binder to lock while the page was unbuilt and only kept its answer,
    // which is applied now. If it was never called, the editors stay as the binder left them.
    if (m_editableGiven)
        lockEditors(*m_binder, *pnlQuadroSocTop, !m_editable);
    // Signals that came before the widgets could not reach them, so the mask and the buttons are
    // set from the datasets' present state.
    MascaraSocio();
    EstadoQuadroSocio();
    showMadeLate(*this, { pnlQuadroSocTop, tvSocio });
}

// --- building ------------------------------------------------------------------------------

void PartnerPage::createControls()
{
    // The panel on top has a fixed height and places its children by coordinates; the list below
    // takes all the height that is left.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    pnlQuadroSocTop = new QWidget(this);
    pnlQuadroSocTop->setObjectName(QStringLiteral("pnlQuadroSocTop"));
    pnlQuadroSocTop->setFixedHeight(209);
    pnlQuadroSocTop->setMinimumWidth(670);
    layout->addWidget(pnlQuadroSocTop);
    QWidget *top = pnlQuadroSocTop;

    // The buttons are 30 pixels wide and start at 5, 35, 65, 95 and 125, so they stand side by
    // side without gaps. A new one between them means moving those to its right.
    btnNovoQuadro = commandButton(top, "btnNovoQuadro", Command::Novo, QStringLiteral("Novo"), 5,
        m_messenger, [this] { btnNovoQuadroClick(); });
    btnEditarQuadro = commandButton(top, "btnEditarQuadro", Command::Editar,
        QStringLiteral("Editar"), 35, m_messenger, [this] { btnEditarQuadroClick(); });
    btnCancelQuadro = commandButton(top, "btnCancelQuadro", Command::Cancelar,
        QStringLiteral("Cancelar"), 65, m_messenger, [this] { btnCancelQuadroClick(); });
    // The window's Ctrl+G runs this page's save while a partner is being typed.
    btnGravarSocio = commandButton(top, "btnGravarSocio", Command::Gravar,
        QStringLiteral("Gravar (Ctrl + G)"), 95, m_messenger, [this] { btnGravarSocioClick(); });
    btnExcluirQuadro = commandButton(top, "btnExcluirQuadro", Command::Excluir,
        QStringLiteral("Excluir"), 125, m_messenger, [this] { btnExcluirQuadroClick(); });

    edtTipoSocio = new QGroupBox(QStringLiteral("Tipo Pessoa"), top);
    edtTipoSocio->setObjectName(QStringLiteral("edtTipoSocio"));
    // A little taller than drawn for the platform's 33 pixels: Qt's frame and title need it.
    edtTipoSocio->setGeometry(5, 40, 176, 39);
    auto *radios = new QHBoxLayout(edtTipoSocio);
    radios->setContentsMargins(8, 0, 8, 0);
    auto *fisica = new QRadioButton(QStringLiteral("Fisica"), edtTipoSocio);
    fisica->setObjectName(QStringLiteral("rbFisica"));
    auto *juridica = new QRadioButton(QStringLiteral("Juridica"), edtTipoSocio);
    juridica->setObjectName(QStringLiteral("rbJuridica"));
    radios->addWidget(fisica, 1);
    radios->addWidget(juridica, 1);
    m_tipoButtons = new QButtonGroup(this);
    // The ids 0 and 1 follow the order of the values given to the binder in bindEditors(), natural
    // person first and legal entity second. Keep the two orders in step.
    m_tipoButtons->addButton(fisica, 0);
    m_tipoButtons->addButton(juridica, 1);

    // No mask is set here: MascaraSocio() gives the editor its template once the widgets exist,
    // and again whenever the type changes.
    edtCnpjCpfSocio = new MaskedLineEdit(top);
    edtCnpjCpfSocio->setObjectName(QStringLiteral("edtCnpjCpfSocio"));
    edtCnpjCpfSocio->setGeometry(5, 96, 118, 21);
    caption(top, "lblCNPJ", QStringLiteral("CNPJ/CPF"), 5, 81, edtCnpjCpfSocio);

    // The length limit is the width of the buffer's field, so a change of the field's width
    // reaches the editor by itself.
    edtNomeSocio = textEditor(top, "edtNomeSocio", m_store.QQuadroAux.fieldByName("NOME").width(),
        QRect(129, 96, 532, 21));
    caption(top, "Label53", QStringLiteral("Nome"), 129, 81, edtNomeSocio);

    edtFuncaoSocio = new QComboBox(top);
    edtFuncaoSocio->setObjectName(QStringLiteral("edtFuncaoSocio"));
    edtFuncaoSocio->setGeometry(5, 137, 280, 21);
    // The number stored with each item is the one its text begins with; the two must be changed
    // together, as the fields FUNCAO and TIPOREGISTRO are copied as integers.
    edtFuncaoSocio->addItem(QStringLiteral("1 - Representante Legal"), 1);
    edtFuncaoSocio->addItem(QStringLiteral("2 - Demais Membros do Quadro Societário"), 2);
    caption(top, "Label54", QStringLiteral("Função"), 5, 123, edtFuncaoSocio);

    edtTipoRegistroSocio = new QComboBox(top);
    edtTipoRegistroSocio->setObjectName(QStringLiteral("edtTipoRegistroSocio"));
    edtTipoRegistroSocio->setGeometry(291, 137, 371, 21);
    edtTipoRegistroSocio->addItem(
        QStringLiteral("1 - Cartório de Registro, Títulos e Documentos"), 1);
    edtTipoRegistroSocio->addItem(QStringLiteral("2 - Junta Cormercial"), 2);
    edtTipoRegistroSocio->addItem(QStringLiteral("3 - Micro Empreendedor Individual - MEI"), 3);
    caption(top, "Label55", QStringLiteral("Tipo Registro"), 291, 123, edtTipoRegistroSocio);

    edtDataRegistroSocio = new DateEdit(top);
    edtDataRegistroSocio->setObjectName(QStringLiteral("edtDataRegistroSocio"));
    edtDataRegistroSocio->setGeometry(5, 180, 102, 21);
    QLabel *dataCaption
        = caption(top, "Label56", QStringLiteral("Data Registro"), 5, 164, edtDataRegistroSocio);
    // The buddy names the composite; the line edit inside, which has the focus, needs it too.
    edtDataRegistroSocio->lineEdit()->setAccessibleName(dataCaption->text());

    edtNumeroRegistroSocio = textEditor(top, "edtNumeroRegistroSocio",
        m_store.QQuadroAux.fieldByName("NUMEROREGISTRO").width(), QRect(113, 180, 201, 21));
    caption(top, "Label57", QStringLiteral("Número Registro"), 113, 164, edtNumeroRegistroSocio);

    // Without this chain Tab would follow the order of creation, which starts with the radio
    // buttons; here they come last, after the registration number. The date editor takes part
    // through its inner line edit, the widget that receives the focus.
    const QList<QWidget *> chain { edtCnpjCpfSocio, edtNomeSocio, edtFuncaoSocio,
        edtTipoRegistroSocio, edtDataRegistroSocio->lineEdit(), edtNumeroRegistroSocio, fisica,
        juridica };
    for (qsizetype i = 1; i < chain.size(); ++i)
        setTabOrder(chain.at(i - 1), chain.at(i));

    tvSocio = new QTableView(this);
    tvSocio->setObjectName(QStringLiteral("tvSocio"));
    setUpList(tvSocio);
    // The number as its editor lays it out, by the partner's own person type.
    Dataset &partners = m_store.QQuadro;
    // The type is read from the row being shown, not from the current record, so a person and a
    // company in neighbouring rows each get their own layout. When the layout comes out blank, the
    // text is shown as it was, so a number does not vanish from the list. The dataset is captured
    // by reference and must outlive the model.
    auto number = [&partners](int row, const QString &shown) {
        const Field *type = partners.findField("TIPOPESSOA");
        const QString tipo = type ? partners.valueAt(row, type->index()).toString() : QString();
        const QString laidOut = FormataCNPJ_CPF(tipo, RetiraMascara(shown));
        return laidOut.trimmed().isEmpty() ? shown : laidOut;
    };
    m_model = new DatasetTableModel(partners,
        { { QStringLiteral("CNPJ_CPF"), QStringLiteral("CNPJ/CPF"), 130, {}, false },
            { QStringLiteral("NOME"), QStringLiteral("Nome"), -1, {}, false } },
        m_messenger, this);
    // Column 0 is CNPJ_CPF, the first in the list above; reordering the columns means changing
    // this index and the width set below.
    m_model->setColumnLayout(0, number);
    tvSocio->setModel(m_model);
    tvSocio->setColumnWidth(0, 130);
    tvSocio->setAccessibleName(QStringLiteral("Quadro Societário"));
    // Must come after setModel(), which gives the view a new selection model; one fetched earlier
    // would not be the one the view uses.
    m_model->followSelection(tvSocio->selectionModel());
    layout->addWidget(tvSocio, 1);
}

void PartnerPage::bindEditors()
{
    // Bound to the buffer, not to the list, so what is typed does not touch the listed partner
    // until GravaSocio() copies it.
    m_binder = std::make_unique<FieldBinder>(m_store.QQuadroAux, m_messenger);
    FieldBinder &b = *m_binder;
    // These are the states in which an editor is read-only. The type and the number, given
    // `whileNew`, can be typed only in Insert; the other fields, given `whileEditing`, are closed
    // only in Browse. A listed partner's number therefore cannot be changed by editing it.
    const std::initializer_list<DatasetState> whileNew { DatasetState::Browse, DatasetState::Edit };
    const std::initializer_list<DatasetState> whileEditing { DatasetState::Browse };
    // The mask follows the type as soon as it is picked, so the number can be typed whole.
    // The lists and the radio group keep their focus while read-only, as the text editors do.
    b.bind(m_tipoButtons, QStringLiteral("TIPOPESSOA"), { naturalPersonType, legalEntityType })
        .keepFocusWhenReadOnly()
        .readOnlyIn(whileNew)
        .commitOnChange()
        .onExit([this] { edtTipoSocioExit(); });
    b.bind(new MaskedEditAdapter(edtCnpjCpfSocio, &RetiraMascara), QStringLiteral("CNPJ_CPF"))
        .readOnlyIn(whileNew)
        .onExit([this] { edtCnpjCpfSocioExit(); });
    b.bind(edtNomeSocio, QStringLiteral("NOME")).readOnlyIn(whileEditing);
    b.bind(edtFuncaoSocio, QStringLiteral("FUNCAO"))
        .keepFocusWhenReadOnly()
        .readOnlyIn(whileEditing);
    b.bind(edtTipoRegistroSocio, QStringLiteral("TIPOREGISTRO"))
        .keepFocusWhenReadOnly()
        .readOnlyIn(whileEditing);
    // Leaving the editor with a text that is not a date is refused at once, and commitEditors()
    // repeats the check for a save made with the focus still there.
    b.bind(new DateEditAdapter(edtDataRegistroSocio), QStringLiteral("DATAREGISTRO"))
        .readOnlyIn(whileEditing)
        .onExit([this] { checkDate(); });
    b.bind(edtNumeroRegistroSocio, QStringLiteral("NUMEROREGISTRO")).readOnlyIn(whileEditing);
}

void PartnerPage::setEditable(bool editable)
{
    // Kept even when the page is unbuilt: build() applies it later, and partnerBeingTyped() reads
    // it without any widgets.
    m_editable = editable;
    m_editableGiven = true;
    if (!isBuilt())
        return;
    lockEditors(*m_binder, *pnlQuadroSocTop, !editable);
    EstadoQuadroSocio();
}

// --- states --------------------------------------------------------------------------------

void PartnerPage::EstadoQuadroSocio()
{
    if (!isBuilt())
        return;
    const Dataset &aux = m_store.QQuadroAux;
    const Dataset &list = m_store.QQuadro;
    // The mode comes from the buffer and the presence of rows from the list. A closed list makes
    // the page unusable whatever m_editable says, and an open but empty one leaves Edit and Delete
    // disabled.
    followState(
        { btnNovoQuadro, btnEditarQuadro, btnCancelQuadro, btnGravarSocio, btnExcluirQuadro },
        m_editable && list.isActive(), aux.state(), list.isActive() && list.recordCount() > 0);
}

void PartnerPage::MascaraSocio()
{
    Dataset &aux = m_store.QQuadroAux;
    // Anything but a natural person gets the CNPJ mask, including an empty type and a closed
    // buffer. ValidaSocio() divides the types the same way, so the mask and the check agree.
    const bool cpf
        = aux.isActive() && aux.fieldByName("TIPOPESSOA").asString() == naturalPersonType;
    Field &numero = aux.fieldByName("CNPJ_CPF");
    numero.setEditMask((cpf ? cpfTemplate : cnpjTemplate).toString());
    // For a CNPJ the editor takes a template of its own, different from the field's; for a CPF
    // both use the same one.
    if (isBuilt())
        edtCnpjCpfSocio->setEditTemplate(cpf ? cpfTemplate : cnpjEditTemplate, numero.width());
}

bool PartnerPage::partnerBeingTyped() const
{
    const DatasetState s = m_store.QQuadroAux.state();
    // False on a page that may not be changed, even if the buffer was left in Insert or Edit.
    return m_editable && (s == DatasetState::Insert || s == DatasetState::Edit);
}

// --- commands ------------------------------------------------------------------------------

void PartnerPage::btnNovoQuadroClick()
{
    ensureBuilt();
    Dataset &aux = m_store.QQuadroAux;
    // Emptied before each insert, so the buffer holds one partner at most and nothing remains of
    // the one before.
    aux.emptyDataSet();
    aux.insert();
    // A new partner starts as a natural person; the assignment also triggers the handler that sets
    // the mask.
    aux.fieldByName("TIPOPESSOA").setAsString(naturalPersonType);
    m_editedRow.reset();
    MascaraSocio();
    EstadoQuadroSocio();
    // The number can be typed only in Insert, so typing starts there; btnEditarQuadroClick() goes
    // to the name instead, because the number is then read-only.
    edtCnpjCpfSocio->setFocus(Qt::OtherFocusReason);
}

void PartnerPage::btnEditarQuadroClick()
{
    ensureBuilt();
    Dataset &list = m_store.QQuadro;
    // A negative record number means that no row is current, so there is nothing to copy.
    if (list.isEmpty() || list.recNo() < 0)
        return;
    Dataset &aux = m_store.QQuadroAux;
    aux.emptyDataSet();
    // The copy is made in Insert, then posted and reopened in Edit. The final state matters: it
    // makes the type and number read-only and sends GravaSocio() back to the bookmarked row. Left
    // in Insert, the partner would be refused as a duplicate of itself by edtCnpjCpfSocioExit().
    aux.insert();
    copyText(list.fieldByName("TIPOPESSOA"), aux.fieldByName("TIPOPESSOA"));
    copyText(list.fieldByName("CNPJ_CPF"), aux.fieldByName("CNPJ_CPF"));
    copyText(list.fieldByName("NOME"), aux.fieldByName("NOME"));
    copyInteger(list.fieldByName("FUNCAO"), aux.fieldByName("FUNCAO"));
    copyInteger(list.fieldByName("TIPOREGISTRO"), aux.fieldByName("TIPOREGISTRO"));
    copyDate(list.fieldByName("DATAREGISTRO"), aux.fieldByName("DATAREGISTRO"));
    copyText(list.fieldByName("NUMEROREGISTRO"), aux.fieldByName("NUMEROREGISTRO"));
    aux.post();
    aux.edit();
    // Remembers which row is being edited, so that selecting another one in the list before saving
    // does not send the changes to the wrong partner.
    m_editedRow = list.bookmark();
    MascaraSocio();
    EstadoQuadroSocio();
    edtNomeSocio->setFocus(Qt::OtherFocusReason);
}

void PartnerPage::btnGravarSocioClick()
{
    ensureBuilt();
    const DatasetState s = m_store.QQuadroAux.state();
    // The save can also be asked for by keyboard, when no partner is being typed; nothing is done
    // then.
    if (s != DatasetState::Insert && s != DatasetState::Edit)
        return;
    // The order matters: the editors are written to the buffer, the buffer is checked, and only
    // then is the list changed. Each of the first two steps leaves by an exception when it
    // refuses, so GravaSocio() is not reached.
    commitEditors();
    ValidaSocio();
    GravaSocio();
    EstadoQuadroSocio();
}

void PartnerPage::btnExcluirQuadroClick()
{
    ensureBuilt();
    Dataset &list = m_store.QQuadro;
    // No removal while a partner is being typed: the row taken out could be the one that
    // m_editedRow points to.
    if (list.isEmpty() || m_store.QQuadroAux.state() != DatasetState::Browse)
        return;
    list.remove();
    EstadoQuadroSocio();
    m_store.SalvaQuadroSocio();
}

void PartnerPage::btnCancelQuadroClick()
{
    ensureBuilt();
    // Dropping the buffer is enough to cancel, since the list has not been touched since New or
    // Edit.
    m_store.QQuadroAux.emptyDataSet();
    m_editedRow.reset();
    EstadoQuadroSocio();
}

void PartnerPage::edtCnpjCpfSocioExit()
{
    ensureBuilt();
    Dataset &aux = m_store.QQuadroAux;
    // Tested only in Insert, because a partner being edited is already in the list and would
    // always be found. A row number of 0 or more is a match, so the first row counts too.
    if (aux.state() == DatasetState::Insert
        && findPartner(m_store.QQuadro, aux.fieldByName("CNPJ_CPF").asString()) >= 0) {
        m_messenger.notice(QStringLiteral("CNPJ/CPF Já Existe!. Verifique. !"));
        edtCnpjCpfSocio->setFocus(Qt::OtherFocusReason);
        // The exception also stops a save under way, since commitEditors() calls this handler.
        throw SilentAbort {};
    }
    EstadoQuadroSocio();
}

void PartnerPage::edtTipoSocioExit()
{
    MascaraSocio();
}

void PartnerPage::commitEditors()
{
    ensureBuilt();
    // Comes before the flush, so an invalid date is reported with its own message before any
    // pending text is written.
    checkDate();
    // The buttons take no focus: the text still being typed is written here, and a new
    // number is tested against the list as leaving its editor would.
    if (!m_binder->flush())
        throw SilentAbort {};
    if (m_store.QQuadroAux.state() == DatasetState::Insert)
        edtCnpjCpfSocioExit();
}

void PartnerPage::checkDate()
{
    ensureBuilt();
    // Judges only the text in the editor; a date missing from the buffer is caught by
    // ValidaSocio().
    if (edtDataRegistroSocio->hasValidText())
        return;
    refuse(
        QStringLiteral("Data do Registro no Quadro Societário Inválido! Verifique Antes de Gravar"),
        edtDataRegistroSocio->lineEdit());
}

void PartnerPage::refuse(const QString &message, QWidget *focus)
{
    // The qualification is needed: inside the class this member hides the function of the same
    // name that the using directive brings in.
    company::refuse(m_messenger, message, focus);
}

void PartnerPage::ValidaSocio()
{
    ensureBuilt();
    // Reads the buffer, not the editors, so commitEditors() must have run. The checks stop at the
    // first failure, so one save gives one message: with both the name and the function blank,
    // only the name is reported.
    Dataset &aux = m_store.QQuadroAux;
    const QString numero = aux.fieldByName("CNPJ_CPF").asString();
    if (numero.trimmed().isEmpty())
        refuse(QStringLiteral("CNPJ/CPF do Quadro Societário Inválido! Verifique Antes de Gravar"),
            edtCnpjCpfSocio);
    if (aux.fieldByName("TIPOPESSOA").asString() == naturalPersonType) {
        // An empty number was refused above, so this check and the CNPJ one decide only on numbers
        // that were typed.
        if (!ValidaCPF(numero))
            refuse(QStringLiteral("CPF do Quadro Societário Inválido! Verifique Antes de Gravar"),
                edtCnpjCpfSocio);
    } else if (!ValidaCNPJ(numero)) {
        refuse(QStringLiteral("CNPJ do Quadro Societário Inválido! Verifique Antes de Gravar"),
            edtCnpjCpfSocio);
    }
    if (isBlank(aux.fieldByName("NOME")))
        refuse(QStringLiteral("Nome no Quadro Societário Inválido! Verifique Antes de Gravar"),
            edtNomeSocio);
    if (isBlank(aux.fieldByName("NUMEROREGISTRO")))
        refuse(QStringLiteral("Número no Quadro Societário Inválido! Verifique Antes de Gravar"),
            edtNumeroRegistroSocio);
    if (isBlank(aux.fieldByName("DATAREGISTRO")))
        refuse(QStringLiteral(
                   "Data do Registro no Quadro Societário Inválido! Verifique Antes de Gravar"),
            edtDataRegistroSocio->lineEdit());
    // The lists hold integers, but an unset choice has stayed null and reads as blank text, so the
    // same test serves here and for the registration type.
    if (isBlank(aux.fieldByName("FUNCAO")))
        refuse(QStringLiteral("Função no Quadro Societário Inválido! Verifique Antes de Gravar"),
            edtFuncaoSocio);
    if (isBlank(aux.fieldByName("TIPOREGISTRO")))
        refuse(QStringLiteral(
                   "Tipo Registro no Quadro Societário Inválido! Verifique Antes de Gravar"),
            edtTipoRegistroSocio);
}

void PartnerPage::GravaSocio()
{
    Dataset &aux = m_store.QQuadroAux;
    Dataset &list = m_store.QQuadro;
    bool found = false;
    // An edited partner goes back to its own row by bookmark. If that row is gone, or the partner
    // is new, the number is looked up instead, and a partner found neither way is inserted. For a
    // new one the lookup normally finds nothing, as commitEditors() has already refused a listed
    // number.
    if (aux.state() == DatasetState::Edit && m_editedRow && list.bookmarkValid(*m_editedRow)) {
        list.gotoBookmark(*m_editedRow);
        found = true;
    } else if (const int row = findPartner(list, aux.fieldByName("CNPJ_CPF").asString());
               row >= 0) {
        list.setRecNo(row);
        found = true;
    }
    if (found) {
        // A listed partner keeps its type, its number and the entity's identifiers.
        list.edit();
    } else {
        // Only a new row receives the type and the number; the fields copied below are written in
        // both cases.
        list.insert();
        copyText(aux.fieldByName("TIPOPESSOA"), list.fieldByName("TIPOPESSOA"));
        copyText(aux.fieldByName("CNPJ_CPF"), list.fieldByName("CNPJ_CPF"));
    }
    copyText(aux.fieldByName("NOME"), list.fieldByName("NOME"));
    copyInteger(aux.fieldByName("FUNCAO"), list.fieldByName("FUNCAO"));
    copyInteger(aux.fieldByName("TIPOREGISTRO"), list.fieldByName("TIPOREGISTRO"));
    copyDate(aux.fieldByName("DATAREGISTRO"), list.fieldByName("DATAREGISTRO"));
    copyText(aux.fieldByName("NUMEROREGISTRO"), list.fieldByName("NUMEROREGISTRO"));
    list.post();
    // The buffer is emptied only after the row is posted, since the copies read from it. This also
    // ends the Insert or Edit state, so the page is no longer typing a partner when the store
    // saves.
    aux.emptyDataSet();
    m_editedRow.reset();
    m_store.SalvaQuadroSocio();
    // Comes last, so it is not shown if saving leaves by an exception.
    m_messenger.status(QStringLiteral("Sócio gravado."));
}
