/*
 * Edits the legal representative straight in QRepresentante, the state that the whole page shares:
 * bound editors write to it, buttons change its state, and its signals lead back to
 * EstadoRepresentante(), which sets the buttons and the list. The widgets are made in the
 * constructor or on first need, so code that touches them calls ensureBuilt() or tests isBuilt()
 * first. A save writes pending text, checks the row, posts it and then rewrites the file; a
 * refusal throws and so stops the later steps.
 */
#include "representativepage.h"

#include "data/datasettablemodel.h"
#include "data/messenger.h"
#include "data/proposalstore.h"
#include "pagewidgets.h"
#include "proposal/cnpjcpf.h"
#include "widgets/dateedit.h"
#include "widgets/fieldbinder.h"
#include "widgets/maskededit.h"

#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

using namespace company;

RepresentativePage::RepresentativePage(
    ProposalStore &store, Messenger &messenger, PageBuild build, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_messenger(messenger)
{
    setObjectName(QStringLiteral("tsRepresentanteLegal"));
    // With any other value the page stays without widgets until it is shown or a handler needs
    // them.
    if (build == PageBuild::Now) {
        createControls();
        bindEditors();
    }
    // Connected even while there are no widgets: the handler returns early until they exist, and
    // build() runs it once more at its end.
    auto follow = [this] { EstadoRepresentante(); };
    Dataset &rep = m_store.QRepresentante;
    connect(&rep, &Dataset::stateChanged, this, follow);
    connect(&rep, &Dataset::dataReset, this, follow);
    connect(&rep, &Dataset::rowsInserted, this, follow);
    connect(&rep, &Dataset::rowsRemoved, this, follow);
    MascaraRepresentante();
    EstadoRepresentante();
}

// Defined here because the header only declares FieldBinder, and unique_ptr needs the complete
// type to delete it.
RepresentativePage::~RepresentativePage() = default;

void RepresentativePage::ensureBuilt()
{
    // isBuilt() turns true only in bindEditors(), after createControls() has made every widget. A
    // dataset signal arriving in between therefore finds the page unbuilt and touches no null
    // pointer.
    if (isBuilt())
        return;
    build();
    emit built();
}

// The page shows now: its widgets are there before the first paint.
void RepresentativePage::showEvent(QShowEvent *event)
{
    ensureBuilt();
    QWidget::showEvent(event);
}

// The widgets as the creation would have built them, then the states that the window and the
// dataset gave the page meanwhile.
void RepresentativePage::build()
{
    makeInCreationFont(*this, [this] {
        createControls();
        bindEditors();
    });
    // A setEditable() call made before the build could only store its flag; it reaches the editors
    // here.
    if (m_editableGiven)
        lockEditors(*m_binder, *Panel3, !m_editable);
    // The constructor made these two calls too, but without widgets the first set only the field's
    // mask and the second did nothing.
    MascaraRepresentante();
    EstadoRepresentante();
    showMadeLate(*this, { Panel3, tvRep });
}

// --- building ------------------------------------------------------------------------------

void RepresentativePage::createControls()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    Panel3 = new QWidget(this);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    // The lowest editors start at 183 and are 21 high, so they end at 204, inside the 209. The
    // widest row ends with edtCargoRep at 553 + 268 = 821, inside the 830.
    Panel3->setFixedHeight(209);
    Panel3->setMinimumWidth(830);
    layout->addWidget(Panel3);
    QWidget *top = Panel3;
    Dataset &rep = m_store.QRepresentante;

    btnNovoRep = commandButton(top, "btnNovoRep", Command::Novo, QStringLiteral("Novo"), 5,
        m_messenger, [this] { btnNovoRepClick(); });
    btnEditarRep = commandButton(top, "btnEditarRep", Command::Editar, QStringLiteral("Editar"), 35,
        m_messenger, [this] { btnEditarRepClick(); });
    btnCancelarRep = commandButton(top, "btnCancelarRep", Command::Cancelar,
        QStringLiteral("Cancelar"), 65, m_messenger, [this] { btnCancelarRepClick(); });
    // The window's Ctrl+G runs this page's save while a representative is being typed.
    btnGravarRep = commandButton(top, "btnGravarRep", Command::Gravar,
        QStringLiteral("Gravar (Ctrl + G)"), 95, m_messenger, [this] { btnGravarRepClick(); });
    btnExcluirRep = commandButton(top, "btnExcluirRep", Command::Excluir, QStringLiteral("Excluir"),
        125, m_messenger, [this] { btnExcluirRepClick(); });

    edtCPFRep = new MaskedLineEdit(top);
    edtCPFRep->setObjectName(QStringLiteral("edtCPFRep"));
    edtCPFRep->setGeometry(5, 61, 118, 21);
    caption(top, "Label58", QStringLiteral("CNPJ/CPF"), 5, 46, edtCPFRep);

    // Each editor gets the width that the dataset declares for its field, so a width changed there
    // is followed here. The caption shares the editor's left edge, but its top is given apart
    // because neighbours differ by a pixel: 46 for RG, 45 for Órgão Emissor.
    auto text = [&](const char *name, const char *field, QRect geometry, const char *label,
                    const QString &captionText, int labelTop) {
        QLineEdit *edit = textEditor(top, name, rep.fieldByName(field).width(), geometry);
        caption(top, label, captionText, geometry.left(), labelTop, edit);
        return edit;
    };
    edtRGRep = text("edtRGRep", "RG", QRect(129, 61, 118, 21), "Label59", QStringLiteral("RG"), 46);
    edtOrgaoRep = text("edtOrgaoRep", "ORGAOEMISSOR", QRect(253, 60, 69, 21), "Label60",
        QStringLiteral("Órgão Emissor"), 45);
    edtNomeRep
        = text("edtNomeRep", "NOME", QRect(5, 101, 542, 21), "Label61", QStringLiteral("Nome"), 86);
    edtCargoRep = text(
        "edtCargoRep", "CARGO", QRect(553, 101, 268, 21), "Label62", QStringLiteral("Cargo"), 85);
    edtTelefoneResRep = text("edtTelefoneResRep", "TELEFONERESIDENCIAL", QRect(5, 142, 131, 21),
        "Label63", QStringLiteral("Telefone Residencial"), 127);
    edtTelefoneComRep = text("edtTelefoneComRep", "TELEFONECOMERCIAL", QRect(142, 142, 131, 21),
        "Label64", QStringLiteral("Telefone Comercial"), 127);
    edtTelefoneCelRep = text("edtTelefoneCelRep", "TELEFONECELULAR", QRect(279, 142, 131, 21),
        "Label65", QStringLiteral("Telefone Celular"), 127);
    edtFoneFax = text("edtFoneFax", "TELEFONEFAX", QRect(416, 142, 131, 21), "Label66",
        QStringLiteral("Fax"), 127);
    edtEmailRep = text(
        "edtEmailRep", "EMAIL", QRect(5, 183, 267, 21), "Label67", QStringLiteral("E-Mail"), 168);
    edtHomePageRep = text("edtHomePageRep", "HOMEPAGE", QRect(279, 183, 267, 21), "Label68",
        QStringLiteral("Home Page"), 168);

    edtDataRep = new DateEdit(top);
    edtDataRep->setObjectName(QStringLiteral("edtDataRep"));
    edtDataRep->setGeometry(553, 183, 109, 21);
    QLabel *dataCaption
        = caption(top, "Label69", QStringLiteral("Data Junta Comercial"), 553, 167, edtDataRep);
    // The buddy names the composite; the line edit inside, which has the focus, needs it too.
    edtDataRep->lineEdit()->setAccessibleName(dataCaption->text());

    // Twelve widgets give eleven setTabOrder() calls, each placing a widget after the one before
    // it, so they must run in list order. edtCargoRep is visited last although it stands beside
    // edtNomeRep.
    const QList<QWidget *> chain { edtCPFRep, edtRGRep, edtOrgaoRep, edtNomeRep, edtTelefoneResRep,
        edtTelefoneComRep, edtTelefoneCelRep, edtFoneFax, edtEmailRep, edtHomePageRep,
        edtDataRep->lineEdit(), edtCargoRep };
    for (qsizetype i = 1; i < chain.size(); ++i)
        setTabOrder(chain.at(i - 1), chain.at(i));

    tvRep = new QTableView(this);
    tvRep->setObjectName(QStringLiteral("tvRep"));
    setUpList(tvRep);
    // The CPF as its editor lays it out.
    auto cpf = [](int, const QString &shown) {
        // A blank value is handed back as it came; any other goes through RetiraMascara before it
        // is formatted.
        return shown.trimmed().isEmpty() ? shown
                                         : FormataCNPJ_CPF(naturalPersonType, RetiraMascara(shown));
    };
    m_model = new DatasetTableModel(rep,
        { { QStringLiteral("CPF"), QStringLiteral("CPF"), 110, {}, false },
            { QStringLiteral("NOME"), QStringLiteral("Nome"), -1, {}, false } },
        m_messenger, this);
    m_model->setColumnLayout(0, cpf);
    tvRep->setModel(m_model);
    tvRep->setColumnWidth(0, 110);
    tvRep->setAccessibleName(QStringLiteral("Representante Legal"));
    // Must follow setModel(), which gives the view a new selection model; one fetched earlier
    // would no longer be the view's.
    m_model->followSelection(tvRep->selectionModel());
    layout->addWidget(tvRep, 1);
}

void RepresentativePage::bindEditors()
{
    // From here on isBuilt() is true, so the widgets used by the state methods must already exist.
    m_binder = std::make_unique<FieldBinder>(m_store.QRepresentante, m_messenger);
    FieldBinder &b = *m_binder;
    // Unlike the other editors this one is also read-only in Edit: the number can be typed only
    // while a representative is being inserted.
    b.bind(new MaskedEditAdapter(edtCPFRep, &RetiraMascara), QStringLiteral("CPF"))
        .readOnlyIn({ DatasetState::Browse, DatasetState::Edit });
    const std::initializer_list<DatasetState> browse { DatasetState::Browse };
    // Each editor must be paired with the field whose width it was given in createControls().
    for (auto [edit, field] :
        { std::pair { edtRGRep, "RG" }, { edtOrgaoRep, "ORGAOEMISSOR" }, { edtNomeRep, "NOME" },
            { edtCargoRep, "CARGO" }, { edtTelefoneResRep, "TELEFONERESIDENCIAL" },
            { edtTelefoneComRep, "TELEFONECOMERCIAL" }, { edtTelefoneCelRep, "TELEFONECELULAR" },
            { edtFoneFax, "TELEFONEFAX" }, { edtEmailRep, "EMAIL" },
            { edtHomePageRep, "HOMEPAGE" } })
        b.bind(edit, QString::fromLatin1(field)).readOnlyIn(browse);
    b.bind(new DateEditAdapter(edtDataRep), QStringLiteral("DATAJUNTACOMERCIAL"))
        .readOnlyIn(browse)
        .onExit([this] { checkDate(); });
}

void RepresentativePage::setEditable(bool editable)
{
    // Stored before the isBuilt() test, so that a call made ahead of the build is not lost.
    m_editable = editable;
    m_editableGiven = true;
    if (!isBuilt())
        return;
    lockEditors(*m_binder, *Panel3, !editable);
    EstadoRepresentante();
}

// --- states --------------------------------------------------------------------------------

void RepresentativePage::EstadoRepresentante()
{
    if (!isBuilt())
        return;
    const Dataset &rep = m_store.QRepresentante;
    const DatasetState s = rep.state();
    // The last argument tells whether there is a row to work on; it is false for a closed dataset
    // as well as for an empty one.
    followState({ btnNovoRep, btnEditarRep, btnCancelarRep, btnGravarRep, btnExcluirRep },
        m_editable, s, rep.isActive() && rep.recordCount() > 0);
    tvRep->setEnabled(s != DatasetState::Insert && s != DatasetState::Edit);
}

void RepresentativePage::MascaraRepresentante()
{
    // The field's mask is set with or without widgets; the editor's template waits for the build.
    Field &cpf = m_store.QRepresentante.fieldByName("CPF");
    cpf.setEditMask(cpfTemplate.toString());
    if (isBuilt())
        edtCPFRep->setEditTemplate(cpfTemplate, cpf.width());
}

bool RepresentativePage::representativeBeingTyped() const
{
    const DatasetState s = m_store.QRepresentante.state();
    // A page that is not editable answers false whatever state the dataset is in.
    return m_editable && (s == DatasetState::Insert || s == DatasetState::Edit);
}

// --- commands ------------------------------------------------------------------------------

void RepresentativePage::btnNovoRepClick()
{
    ensureBuilt();
    Dataset &rep = m_store.QRepresentante;
    // Tested before append(), so a refusal leaves the dataset as it was. This one returns normally
    // instead of throwing SilentAbort.
    if (rep.recordCount() >= 1) {
        m_messenger.warning(
            QStringLiteral("Não é Permitido Mais de um Representante por Fornecedor!"));
        return;
    }
    rep.append();
    EstadoRepresentante();
    edtCPFRep->setFocus(Qt::OtherFocusReason);
}

void RepresentativePage::btnEditarRepClick()
{
    ensureBuilt();
    Dataset &rep = m_store.QRepresentante;
    if (rep.isEmpty())
        return;
    rep.edit();
    EstadoRepresentante();
    // The focus skips the CPF, which is read-only in Edit.
    edtRGRep->setFocus(Qt::OtherFocusReason);
}

void RepresentativePage::btnGravarRepClick()
{
    ensureBuilt();
    Dataset &rep = m_store.QRepresentante;
    // Outside Insert and Edit there is no pending row to post, so the click does nothing.
    if (rep.state() != DatasetState::Insert && rep.state() != DatasetState::Edit)
        return;
    // The order matters: ValidaRepresentante() reads the dataset, not the editors, so text still
    // pending would escape its checks. When either call throws, the row is not posted and the file
    // is not rewritten.
    commitEditors();
    ValidaRepresentante();
    rep.post();
    EstadoRepresentante();
    m_store.SalvaRepresentante();
    // Reached only when the save returned without throwing.
    m_messenger.status(QStringLiteral("Representante gravado."));
}

void RepresentativePage::btnExcluirRepClick()
{
    ensureBuilt();
    Dataset &rep = m_store.QRepresentante;
    // A row still being typed is not deleted here; btnCancelarRepClick() is the way to drop it.
    if (rep.isEmpty() || rep.state() != DatasetState::Browse)
        return;
    // The row leaves the dataset before the save, so that the file is rewritten without it.
    rep.remove();
    EstadoRepresentante();
    m_store.SalvaRepresentante();
}

void RepresentativePage::btnCancelarRepClick()
{
    ensureBuilt();
    m_store.QRepresentante.cancel();
    EstadoRepresentante();
}

void RepresentativePage::commitEditors()
{
    ensureBuilt();
    // Comes before the flush, so an unreadable date is refused with its own message before the
    // pending text is written.
    checkDate();
    // The buttons take no focus: the text still being typed is written here.
    if (!m_binder->flush())
        throw SilentAbort {};
}

void RepresentativePage::checkDate()
{
    ensureBuilt();
    // Runs when the date editor is left and again on saving, since a button click does not move
    // the focus out of it.
    if (!edtDataRep->hasValidText())
        refuse(QStringLiteral("Data inválida. Informe a data como dd/mm/aaaa."),
            edtDataRep->lineEdit());
}

void RepresentativePage::refuse(const QString &message, QWidget *focus)
{
    // The namespace is needed: a plain refuse would find this two-argument member and not the free
    // function.
    company::refuse(m_messenger, message, focus);
}

void RepresentativePage::ValidaRepresentante()
{
    ensureBuilt();
    Dataset &rep = m_store.QRepresentante;
    // Spaces alone count as blank.
    auto blank = [&rep](const char *field) {
        return rep.fieldByName(field).asString().trimmed().isEmpty();
    };
    const QString cpfInvalido
        = QStringLiteral("CPF do Representante Legal Inválido! Verifique Antes de Gravar");
    // refuse() never returns, so each check below runs only when those above it passed. A blank
    // CPF and a wrong one get the same message.
    if (blank("CPF") || !ValidaCPF(rep.fieldByName("CPF").asString()))
        refuse(cpfInvalido, edtCPFRep);
    if (blank("NOME"))
        refuse(QStringLiteral("Nome no Representante Legal Inválido! Verifique Antes de Gravar"),
            edtNomeRep);
    // One number of any kind is enough: with only TELEFONEFAX filled in, the last test is false
    // and the row passes. When all four are blank the focus goes to the first.
    if (blank("TELEFONERESIDENCIAL") && blank("TELEFONECOMERCIAL") && blank("TELEFONECELULAR")
        && blank("TELEFONEFAX"))
        refuse(QStringLiteral("Informe pelo Menos um Telefone para Contato! Verifique Antes de "
                              "Gravar"),
            edtTelefoneResRep);
}
