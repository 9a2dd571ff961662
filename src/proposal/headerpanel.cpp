/*
 * Shows the supplier header row in editors and writes what the user enters back to QCabecalho.
 * Each editor is bound to a field and a kind: dataset signals lead to show(), which fills editors,
 * and leaving an editor leads to commit(), which sets the field only when the value differs.
 * commit() leaves the row in edit; leaving the CNPJ/CPF editor also checks the number and posts
 * the row, and the after-post method copies it to the items. The person type drives the number's
 * template and two captions.
 */
#include "headerpanel.h"

#include "cnpjcpf.h"
#include "data/messenger.h"
#include "data/proposalstore.h"
#include "dateedit.h"
#include "digitsedit.h"
#include "header.h"
#include "maskededit.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalBlocker>

namespace {

const QString tipoFisico = QStringLiteral("F");
const QString tipoJuridico = QStringLiteral("J");

QFont captionFont()
{
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPointSize(8);
    f.setBold(true);
    return f;
}

// Sets three colour roles because line edits draw with Text, while check boxes and radio buttons
// use WindowText or ButtonText depending on the style.
void styleEditor(QWidget *w)
{
    QFont f = w->font();
    f.setBold(true);
    w->setFont(f);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Text, QColor(0, 0, 128));
    pal.setColor(QPalette::WindowText, QColor(0, 0, 128));
    pal.setColor(QPalette::ButtonText, QColor(0, 0, 128));
    w->setPalette(pal);
}

bool holdsDigitOrLetter(const QString &s)
{
    // Punctuation and blanks do not count, so a number that is only an empty layout holds nothing.
    for (QChar c : s)
        if ((c >= u'0' && c <= u'9') || (c.toUpper() >= u'A' && c.toUpper() <= u'Z'))
            return true;
    return false;
}

bool isInside(const QWidget *w, const QWidget *container)
{
    // A composite editor such as the type group or the date editor has the focus in a child, so
    // the ancestors count too. A null widget is inside nothing.
    return w && container && (w == container || container->isAncestorOf(w));
}

} // namespace

HeaderPanel::HeaderPanel(ProposalStore &store, Messenger &messenger, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_messenger(messenger)
{
    setObjectName(QStringLiteral("Panel1"));
    setFixedHeight(205);
    setMinimumWidth(880);
    // QCabecalho's fields must exist by now, even while it is closed, since their widths limit the
    // editors. The bindings made here are what connectDataset() and showAll() work on, so this
    // comes first.
    createEditors();
    chainTabOrder();
    connectDataset();
    // One application-wide signal serves all editors, including those whose focus sits in a child
    // widget; focusChanged() sorts out the moves that concern this panel.
    connect(qApp, &QApplication::focusChanged, this, &HeaderPanel::focusChanged);
    // Before showAll(), so that the number editor has its template when its value is set.
    FormatarCPFCNPJ();
    showAll();
}

HeaderPanel::~HeaderPanel() = default;

// --- building ------------------------------------------------------------------------------

QLabel *HeaderPanel::caption(
    const QString &text, const char *name, int left, int top, QWidget *buddy)
{
    auto *label = new QLabel(text, this);
    label->setObjectName(QString::fromLatin1(name));
    label->setFont(captionFont());
    // `top` is the top of the editor, not of the label: an editor at 64 gets its caption at 48.
    label->move(left, top - 16);
    label->adjustSize();
    label->setBuddy(buddy);
    return label;
}

QLineEdit *HeaderPanel::textEditor(const char *name, const char *field, int left, int top,
    int width)
{
    auto *edit = new QLineEdit(this);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setGeometry(left, top, width, 21);
    // Typing stops at the field's width, so the text fits the field when commit() assigns it.
    edit->setMaxLength(m_store.QCabecalho.fieldByName(field).width());
    styleEditor(edit);
    bind(edit, field, Kind::Text);
    return edit;
}

void HeaderPanel::createEditors()
{
    DBRadioGroup1 = new QGroupBox(QStringLiteral("Tipo Fornecedor"), this);
    DBRadioGroup1->setObjectName(QStringLiteral("DBRadioGroup1"));
    DBRadioGroup1->setFont(captionFont());
    DBRadioGroup1->setGeometry(16, 48, 211, 37);
    auto *radios = new QHBoxLayout(DBRadioGroup1);
    radios->setContentsMargins(8, 0, 8, 0);
    m_fisico = new QRadioButton(QStringLiteral("Fisico"), DBRadioGroup1);
    m_fisico->setObjectName(QStringLiteral("rbFisico"));
    m_juridico = new QRadioButton(QStringLiteral("Juridico"), DBRadioGroup1);
    m_juridico->setObjectName(QStringLiteral("rbJuridico"));
    for (QRadioButton *b : { m_fisico, m_juridico }) {
        styleEditor(b);
        radios->addWidget(b, 1);
        // Lets eventFilter() hold back clicks and keys once the type is locked.
        b->installEventFilter(this);
    }
    // An explicit group, because setTypeChoice() has to switch exclusivity off for a moment.
    m_typeButtons = new QButtonGroup(this);
    m_typeButtons->addButton(m_fisico);
    m_typeButtons->addButton(m_juridico);
    bind(DBRadioGroup1, "TIPOPESSOA", Kind::Type);

    DBEdit1 = new MaskedLineEdit(this);
    DBEdit1->setObjectName(QStringLiteral("DBEdit1"));
    DBEdit1->setGeometry(240, 64, 171, 21);
    styleEditor(DBEdit1);
    // Kept in a member, as Label14 is, because FormatarCPFCNPJ() changes its text with the person
    // type. The template of DBEdit1 is set there as well.
    lblTipoPessoa = caption(QStringLiteral("CNPJ"), "lblTipoPessoa", 240, 64, DBEdit1);
    bind(DBEdit1, "CNPJ_CPF", Kind::Masked);

    DBEdit2 = new DigitsLineEdit(m_store.QCabecalho.fieldByName("INSC_ESTADUAL").width(), this);
    DBEdit2->setObjectName(QStringLiteral("DBEdit2"));
    DBEdit2->setGeometry(416, 64, 142, 21);
    styleEditor(DBEdit2);
    Label14 = caption(QStringLiteral("Inscrição Estadual"), "Label14", 416, 64, DBEdit2);
    bind(DBEdit2, "INSC_ESTADUAL", Kind::Text);

    lblInfo = new QLabel(QStringLiteral("As informações pertinentes aos dados da empresa serão "
                                        "atualizadas apenas pela entidade. "),
        this);
    lblInfo->setObjectName(QStringLiteral("lblInfo"));
    lblInfo->setFont(captionFont());
    lblInfo->setWordWrap(true);
    lblInfo->setGeometry(564, 57, 300, 30);

    DBEdit3 = textEditor("DBEdit3", "NOME_FORNECEDOR", 18, 104, 488);
    caption(QStringLiteral("RazãoSocial /Nome"), "Label3", 18, 104, DBEdit3);
    DBEdit4 = textEditor("DBEdit4", "NOME_CONTATO", 509, 104, 188);
    caption(QStringLiteral("Contato Nome"), "Label5", 509, 104, DBEdit4);

    DBEdit6 = new MaskedLineEdit(this);
    DBEdit6->setObjectName(QStringLiteral("DBEdit6"));
    DBEdit6->setGeometry(701, 104, 124, 21);
    DBEdit6->setEditTemplates(
        telephoneTemplates(), m_store.QCabecalho.fieldByName("TELEFONE").width());
    styleEditor(DBEdit6);
    caption(QStringLiteral("Contato Telefone"), "Label7", 701, 104, DBEdit6);
    bind(DBEdit6, "TELEFONE", Kind::Masked);

    DBEdit5 = textEditor("DBEdit5", "ENDERECO", 18, 144, 317);
    caption(QStringLiteral("Endereço"), "Label4", 18, 144, DBEdit5);
    DBEdit11 = textEditor("DBEdit11", "BANCO", 341, 144, 163);
    caption(QStringLiteral("Banco"), "Label29", 341, 144, DBEdit11);
    DBEdit7 = textEditor("DBEdit7", "AGENCIA", 509, 144, 96);
    caption(QStringLiteral("Agência"), "Label27", 509, 144, DBEdit7);
    DBEdit8 = textEditor("DBEdit8", "CONTA", 611, 144, 96);
    caption(QStringLiteral("Conta"), "Label28", 611, 144, DBEdit8);

    fMicro = new QCheckBox(QStringLiteral("MicroEmpresa (EPP-ME-MEI)"), this);
    fMicro->setObjectName(QStringLiteral("fMicro"));
    fMicro->setGeometry(714, 146, 160, 17);
    const QString microHint =
        QStringLiteral("Marcar se a empresa declarou como Microempresa / Empresa de Pequeno Porte");
    fMicro->setToolTip(microHint);
    fMicro->setAccessibleDescription(microHint);
    styleEditor(fMicro);
    bind(fMicro, "MICROPEQUENA", Kind::Micro);

    DBEdit9 = textEditor("DBEdit9", "RESPONSAVEL", 18, 184, 488);
    caption(QStringLiteral("Responsável"), "lblResponsavel", 18, 184, DBEdit9);
    DBEdit10 = textEditor("DBEdit10", "CARGO", 509, 184, 316);
    caption(QStringLiteral("Cargo"), "Label30", 509, 184, DBEdit10);

    // The tool-bar editors: children of the panel until the window places them.
    lData = new QLabel(QStringLiteral("Data Proposta:"), this);
    lData->setObjectName(QStringLiteral("lData"));
    edtData = new DateEdit(this);
    edtData->setObjectName(QStringLiteral("edtData"));
    edtData->setFixedWidth(100);
    lData->setBuddy(edtData);
    bind(edtData, "DATAPROPOSTA", Kind::Date);
    // A picked date is committed at once, without waiting for the focus to leave; the commit on
    // leaving then finds the same date and does nothing. bindingOf() is dereferenced untested, so
    // edtData must stay bound.
    connect(edtData, &DateEdit::datePicked, this, [this] {
        guarded(m_messenger, [this] { commit(*bindingOf(edtData)); });
    });

    lValidade = new QLabel(QStringLiteral("Validade Proposta:"), this);
    lValidade->setObjectName(QStringLiteral("lValidade"));
    // VALIDADEPROPOSTA is a 32-bit integer: nine digits always fit.
    edtValidadeProposta = new DigitsLineEdit(9, this);
    edtValidadeProposta->setObjectName(QStringLiteral("edtValidadeProposta"));
    edtValidadeProposta->setFixedWidth(40);
    lValidade->setBuddy(edtValidadeProposta);
    bind(edtValidadeProposta, "VALIDADEPROPOSTA", Kind::Integer);
    lDias = new QLabel(QStringLiteral("Dias"), this);
    lDias->setObjectName(QStringLiteral("Label6"));
    // Hidden but bound: showAll() and flush() reach these editors too. The bindings go by pointer,
    // so they still hold when an editor gets another parent.
    for (QWidget *w : { static_cast<QWidget *>(lData), static_cast<QWidget *>(edtData),
             static_cast<QWidget *>(lValidade), static_cast<QWidget *>(edtValidadeProposta),
             static_cast<QWidget *>(lDias) })
        w->hide();
}

void HeaderPanel::chainTabOrder()
{
    // Follows the rows on screen from top to bottom, which is not quite the order of creation:
    // DBEdit6 ends the row at 104 and DBEdit5 begins the one at 144. setTabOrder() links two
    // widgets at a time, so the pairs must be set in sequence.
    const QList<QWidget *> chain { m_fisico, m_juridico, DBEdit1, DBEdit2, DBEdit3, DBEdit4,
        DBEdit6, DBEdit5, DBEdit11, DBEdit7, DBEdit8, fMicro, DBEdit9, DBEdit10 };
    for (int i = 1; i < chain.size(); ++i)
        setTabOrder(chain.at(i - 1), chain.at(i));
}

void HeaderPanel::placeBanner(QLabel *banner)
{
    m_banner = banner;
    // The panel becomes the banner's parent and thus its owner. setParent() also hides a widget,
    // hence the show() below.
    banner->setParent(this);
    // A banner without a height gets 39 pixels, which end above the first captions at 48.
    banner->setGeometry(0, 0, width(), banner->height() > 0 ? banner->height() : 39);
    banner->show();
    // Behind the editors, so that a taller banner does not cover them.
    banner->lower();
    // The panel filters its own events: the banner is in no layout, and eventFilter() gives it the
    // new width on each resize.
    installEventFilter(this);
}

// --- binding ---------------------------------------------------------------------------------

void HeaderPanel::bind(QWidget *editor, const char *field, Kind kind)
{
    m_bindings.push_back({ editor, field, kind });
}

void HeaderPanel::connectDataset()
{
    Dataset &cab = m_store.QCabecalho;
    // Going into edit changes no value, and must not overwrite what an editor holds.
    connect(&cab, &Dataset::stateChanged, this, [this](DatasetState state) {
        if (state == DatasetState::Edit || state == DatasetState::Insert)
            return;
        showAll();
    });
    connect(&cab, &Dataset::currentRowChanged, this, [this] { showAll(); });
    connect(&cab, &Dataset::dataReset, this, [this] { showAll(); });
    connect(&cab, &Dataset::rowDataChanged, this, [this] { showAll(); });
    // Redraws only the editors of the changed field, so text typed elsewhere and not yet committed
    // stays. This also runs after the panel's own commit(), and a changed person type then
    // switches the number's layout.
    connect(&cab, &Dataset::fieldChanged, this, [this](int fieldIndex) {
        const Field &f = m_store.QCabecalho.field(fieldIndex);
        for (const Binding &b : m_bindings)
            if (QByteArrayView(b.field).compare(QByteArrayView(f.name()), Qt::CaseInsensitive)
                == 0)
                show(b);
        if (QByteArrayView(f.name()).compare("TIPOPESSOA", Qt::CaseInsensitive) == 0)
            QCabecalhoTIPOPESSOAChange();
    });
}

void HeaderPanel::showAll()
{
    const bool active = m_store.QCabecalho.isActive();
    for (const Binding &b : m_bindings) {
        // A locked type or number stays locked here, because the lock works through read-only
        // state and the event filter, not through disabling.
        b.editor->setEnabled(active);
        show(b);
    }
}

void HeaderPanel::show(const Binding &b)
{
    const Dataset &cab = m_store.QCabecalho;
    // A row being inserted counts as a row even while the dataset still reports itself empty.
    // Without a row, the editors are cleared.
    const bool hasRow = cab.isActive() && (!cab.isEmpty() || cab.state() == DatasetState::Insert);
    Field *f = hasRow ? m_store.QCabecalho.findField(b.field) : nullptr;
    const QString text = f ? f->asString() : QString();
    // Filling an editor must not look like input: its signals are held back until the function
    // returns.
    const QSignalBlocker blocker(b.editor);
    switch (b.kind) {
    case Kind::Text:
    case Kind::Integer:
        static_cast<QLineEdit *>(b.editor)->setText(text);
        break;
    case Kind::Masked:
        static_cast<MaskedLineEdit *>(b.editor)->setValue(text);
        break;
    case Kind::Date:
        static_cast<DateEdit *>(b.editor)->setDate(f ? f->asDate() : QDate());
        break;
    case Kind::Type:
        setTypeChoice(text);
        break;
    case Kind::Micro:
        // Null, "N" and any other text all show as unticked; commit() relies on the field, not the
        // box, to tell null from "N".
        static_cast<QCheckBox *>(b.editor)->setChecked(text == u"S");
        break;
    }
}

void HeaderPanel::commit(const Binding &b)
{
    // Takes the value from the editor and sets the field without posting, so the change stays
    // pending in the row. Without a row there is nothing to write to.
    Dataset &cab = m_store.QCabecalho;
    if (!cab.isActive() || (cab.isEmpty() && cab.state() != DatasetState::Insert))
        return;
    Field &f = cab.fieldByName(b.field);
    QString text;
    switch (b.kind) {
    case Kind::Text:
    case Kind::Integer:
        text = static_cast<QLineEdit *>(b.editor)->text();
        break;
    case Kind::Masked:
        text = static_cast<MaskedLineEdit *>(b.editor)->value();
        break;
    case Kind::Date: {
        const auto *d = static_cast<DateEdit *>(b.editor);
        if (!d->hasValidText())
            return; // checkDate() tells the user
        const QDate date = d->date();
        // An unchanged date returns before edit(), so looking at the editor does not open the row.
        if (f.asDate() == date)
            return;
        if (cab.state() == DatasetState::Browse)
            cab.edit();
        if (date.isValid())
            f.setAsDate(date);
        else
            f.clear();
        return;
    }
    case Kind::Type:
        text = typeChoice();
        if (text.isEmpty())
            return; // no choice made: the stored type stays
        break;
    case Kind::Micro:
        text = static_cast<QCheckBox *>(b.editor)->isChecked() ? QStringLiteral("S")
                                                                : QStringLiteral("N");
        if (f.isNull() && text == u"N")
            return; // untouched: an unticked box over no value writes nothing
        break;
    }
    // Compared as text, so tabbing through unchanged editors leaves the dataset in Browse. An
    // integer typed as "030" over a stored 30 differs here and is assigned as 30 again.
    if (f.asString() == text)
        return;
    // In Edit or Insert the row is already open, and the value joins the changes pending there.
    if (cab.state() == DatasetState::Browse)
        cab.edit();
    // An emptied editor stores null, not an empty text or a 0.
    if (text.isEmpty())
        f.clear();
    else if (b.kind == Kind::Integer)
        f.setAsInteger(text.toInt());
    else
        f.setAsString(text);
}

const HeaderPanel::Binding *HeaderPanel::bindingOf(const QWidget *w) const
{
    // Accepts the editor itself or a child of it, so a radio button leads to the binding of its
    // group. The result points into m_bindings, which is complete once createEditors() has run.
    for (const Binding &b : m_bindings)
        if (isInside(w, b.editor))
            return &b;
    return nullptr;
}

void HeaderPanel::focusChanged(QWidget *old, QWidget *now)
{
    // Only a move to another control of the same window leaves an editor: a message box, a
    // pop-up calendar or another application takes the focus and gives it back.
    if (!old || !now || old->window() != now->window())
        return;
    const Binding *b = bindingOf(old);
    // Moving within one editor, as from one radio button to the other, is not leaving it; the type
    // is committed when the focus leaves the group.
    if (!b || isInside(now, b->editor))
        return;
    leaving(*b);
}

void HeaderPanel::leaving(const Binding &b)
{
    // The order matters: the date text is checked before commit(), which would skip an invalid one
    // silently, and DBEdit1Exit() reads the number from the field that commit() has just set. An
    // exception skips the steps that remain.
    guarded(m_messenger, [&] {
        if (b.kind == Kind::Date)
            checkDate();
        commit(b);
        if (b.editor == DBEdit1)
            DBEdit1Exit();
    });
}

void HeaderPanel::checkDate()
{
    // Looks at edtData directly, the one editor bound as Date. Text it accepts, whether or not it
    // gives a date, passes without a message.
    if (edtData->hasValidText())
        return;
    m_messenger.warning(QStringLiteral("Data inválida. Informe a data como dd/mm/aaaa."));
    edtData->setFocus();
    // Thrown after the message, so the caller stops without having to report anything itself.
    throw SilentAbort {};
}

void HeaderPanel::flush()
{
    // Checked before the loop, so an invalid date stops the flush with no editor committed.
    // SilentAbort goes on to the caller.
    checkDate();
    // Only sets fields: the number's check digits are not tested here and nothing is posted. The
    // type is bound before the number and so is committed first.
    for (const Binding &b : m_bindings)
        commit(b);
}

void HeaderPanel::setTypeChoice(const QString &tipo)
{
    const QSignalBlocker blocker(m_typeButtons);
    // An exclusive group does not let its checked button be unchecked, so neither choice could be
    // shown after one had been. For a type other than "F" and "J" both end up off; typeChoice() is
    // then empty and commit() keeps the stored type.
    m_typeButtons->setExclusive(false);
    m_fisico->setChecked(tipo == tipoFisico);
    m_juridico->setChecked(tipo == tipoJuridico);
    m_typeButtons->setExclusive(true);
}

QString HeaderPanel::typeChoice() const
{
    if (m_fisico->isChecked())
        return tipoFisico;
    if (m_juridico->isChecked())
        return tipoJuridico;
    return QString();
}

bool HeaderPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == this && event->type() == QEvent::Resize && m_banner)
        m_banner->resize(width(), m_banner->height());
    // A locked type selector shows its choice but takes no change.
    if (m_locked && (watched == m_fisico || watched == m_juridico)) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            // Among the events listed, only the press of Tab goes through, so the keyboard can
            // still move on from a locked selector. Returning true drops the others before the
            // button sees them.
            if (event->type() != QEvent::KeyPress
                || static_cast<QKeyEvent *>(event)->key() != Qt::Key_Tab)
                return true;
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// --- the header's own rules ------------------------------------------------------------------

bool HeaderPanel::identificacaoBloqueia(const QString &tipo, const QString &cnpjCpf)
{
    // Only the presence of a character counts, not a valid number: "F" with "123" locks, "F" with
    // blanks and punctuation does not.
    return (tipo == tipoFisico || tipo == tipoJuridico) && holdsDigitOrLetter(cnpjCpf);
}

void HeaderPanel::BloqueiaIdentificacao(const QString &tipo, const QString &cnpjCpf)
{
    // Arguments that do not lock leave an earlier lock as it is; they do not release it.
    if (!identificacaoBloqueia(tipo, cnpjCpf))
        return;
    // eventFilter() goes by this flag, not by the property set on the group.
    m_locked = true;
    DBRadioGroup1->setProperty("readOnly", true);
    DBEdit1->setReadOnly(true);
}

void HeaderPanel::FormatarCPFCNPJ()
{
    Dataset &cab = m_store.QCabecalho;
    // Tested first because the type is read only when there is a row; without one the CNPJ layout
    // applies.
    const bool hasRow = cab.isActive() && (!cab.isEmpty() || cab.state() == DatasetState::Insert);
    const bool cpf = hasRow && cab.fieldByName("TIPOPESSOA").asString() == tipoFisico;
    // Needed with or without a row, since the mask and the width belong to the field and not to a
    // value.
    Field &numero = cab.fieldByName("CNPJ_CPF");
    numero.setEditMask((cpf ? cpfTemplate : cnpjTemplate).toString());
    // The editor's own CNPJ template also takes the letters of the alphanumeric CNPJ.
    DBEdit1->setEditTemplate(cpf ? cpfTemplate : cnpjEditTemplate, numero.width());
    lblTipoPessoa->setText(cpf ? QStringLiteral("CPF") : QStringLiteral("CNPJ"));
    // The label is placed by hand, so its size has to follow the new text.
    lblTipoPessoa->adjustSize();
    Label14->setText(cpf ? QStringLiteral("RG") : QStringLiteral("Inscrição Estadual"));
    Label14->adjustSize();
}

void HeaderPanel::DBEdit1Exit()
{
    Dataset &cab = m_store.QCabecalho;
    if (!cab.isActive() || (cab.isEmpty() && cab.state() != DatasetState::Insert))
        return;
    // Read from the field, where leaving() has already committed the editor. The throw below comes
    // before post(), so this method does not post an invalid number.
    const QString numero = cab.fieldByName("CNPJ_CPF").asString();
    // A blank number is allowed and goes straight to the post.
    if (!numero.trimmed().isEmpty()) {
        // Checked as the layout shows it: "F" a CPF, anything else a CNPJ.
        const bool cpf = cab.fieldByName("TIPOPESSOA").asString() == tipoFisico;
        // Eleven digits under "J" fail at once, since ValidaCNPJ() wants 14 characters.
        if (cpf ? !ValidaCPF(numero) : !ValidaCNPJ(numero)) {
            m_messenger.warning(cpf ? QStringLiteral("CPF Inválido!")
                                    : QStringLiteral("CNPJ Inválido!"));
            // A locked number cannot be corrected here: let the focus go.
            if (!DBEdit1->isReadOnly())
                DBEdit1->setFocus();
            throw SilentAbort {};
        }
    }
    // In Browse nothing is pending, so merely passing through the editor posts nothing.
    if (cab.state() == DatasetState::Edit || cab.state() == DatasetState::Insert) {
        cab.post(); // the after-post hook replicates and saves
        // Opens the row again after the post, so that later commits continue in the same edit.
        cab.edit();
        ReplicaDados(m_store);
    }
}

void HeaderPanel::QCabecalhoAfterPost()
{
    // ReplicaDados() posts QComercial and not QCabecalho, so this after-post step does not trigger
    // itself.
    ReplicaDados(m_store);
}

void HeaderPanel::QCabecalhoTIPOPESSOAChange()
{
    // Reached from the fieldChanged connection, so a type set by loading the header switches the
    // layout just as a choice by the user does.
    FormatarCPFCNPJ();
}
