/*
 * Builds the supplier header as a panel with a fixed layout and ties its editors to the current
 * row of QCabecalho through a FieldBinder. The constructor creates the editors first and binds
 * them afterwards; from then on the dataset's signals keep the captions and the number's template
 * in step with the supplier type. The date and the number are checked when their editors are left,
 * and a refused value shows a message and throws SilentAbort, which stops whatever was under way.
 * Leaving the number editor with a good number posts the row and reopens it for editing, while
 * closing goes through postOnClose(), which puts a refused number back instead of stopping. Two
 * flags, m_locked and m_editable, record why editors are closed to typing.
 */
#include "headerpanel.h"

#include "data/codepage.h"
#include "data/messenger.h"
#include "data/proposalstore.h"
#include "proposal/cnpjcpf.h"
#include "proposal/header.h"
#include "widgets/dateedit.h"
#include "widgets/digitsedit.h"
#include "widgets/editoradapters.h"
#include "widgets/fieldbinder.h"
#include "widgets/maskededit.h"

#include <algorithm>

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
#include <QValidator>

namespace {

// The room kept between the rightmost captions and the panel's edge.
constexpr int RightMargin = 6;

QFont captionFont()
{
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPointSize(8);
    f.setBold(true);
    return f;
}

// Sets the colour in three palette roles because the widgets passed here draw their text with
// different ones: line edits use Text, radio buttons and check boxes WindowText or ButtonText,
// depending on the style.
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

// Tells a number that has been filled in from one that holds just the mask's punctuation: "  .   .
// /    -  " gives false, "1 .   .   /    -  " gives true.
bool holdsDigitOrLetter(const QString &s)
{
    for (QChar c : s)
        if ((c >= u'0' && c <= u'9') || (c.toUpper() >= u'A' && c.toUpper() <= u'Z'))
            return true;
    return false;
}

// The data files are Windows-1252: a character they cannot hold is refused as it is typed,
// rather than turned into "?" when it is written.
class Cp1252Validator final : public QValidator
{
public:
    using QValidator::QValidator;
    // Returns Invalid rather than Intermediate, because QLineEdit drops a keystroke or paste that
    // leads to Invalid, while it would let Intermediate text stand.
    State validate(QString &input, int &) const override
    {
        return codepage::canEncode(input) ? Acceptable : Invalid;
    }
};

} // namespace

// The order of the calls matters: createEditors() reads field widths, so the store's QCabecalho
// must already have its fields; the tab chain and the bindings need the editors to exist;
// FormatarCPFCNPJ() comes last as it writes to DBEdit1 and two captions. The dataset may still be
// without a row, in which case the CNPJ layout is shown.
HeaderPanel::HeaderPanel(ProposalStore &store, Messenger &messenger, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_messenger(messenger)
{
    setObjectName(QStringLiteral("Panel1"));
    // The bottom row of editors starts at 184 and is 21 high, which ends exactly at 205.
    // fitBanner() raises this height when the banner needs more room.
    setFixedHeight(205);
    setMinimumWidth(880);
    createEditors();
    chainTabOrder();
    bindEditors();
    FormatarCPFCNPJ();
}

// Defined here, where FieldBinder is a complete type, as deleting the binder held by m_binder
// requires.
HeaderPanel::~HeaderPanel() = default;

// --- building ------------------------------------------------------------------------------

QLabel *HeaderPanel::caption(
    const QString &text, const char *name, int left, int top, QWidget *buddy)
{
    auto *label = new QLabel(text, this);
    label->setObjectName(QString::fromLatin1(name));
    label->setFont(captionFont());
    // `top` is the top of the editor, not of the caption: for an editor at 64 the caption is
    // placed at 48.
    label->move(left, top - 16);
    label->adjustSize();
    label->setBuddy(buddy);
    return label;
}

// Creates a one-line editor limited to what its field can store. The dataset field is used just
// for its width here; the connection to its value is made later, in bindEditors(), which must name
// the same field.
QLineEdit *HeaderPanel::textEditor(
    const char *name, const char *field, int left, int top, int width)
{
    auto *edit = new QLineEdit(this);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setGeometry(left, top, width, 21);
    // Windows-1252 takes one byte per character, so with the validator below a limit in characters
    // is a limit in bytes too.
    edit->setMaxLength(m_store.QCabecalho.fieldByName(field).width());
    edit->setValidator(new Cp1252Validator(edit));
    styleEditor(edit);
    return edit;
}

// Creates the editors at fixed positions, without a layout, so a widget whose size depends on its
// text or font has to be sized by hand. Parts that use another widget's geometry, such as
// placeInfo(), must come after that widget has been placed.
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
    }
    // The ids follow the order of the two values given to the binder in bindEditors() and the
    // result of supplierTypeIndex(): 0 for Fisico, 1 for Juridico. Change them together.
    m_typeButtons = new QButtonGroup(this);
    m_typeButtons->addButton(m_fisico, 0);
    m_typeButtons->addButton(m_juridico, 1);

    DBEdit1 = new MaskedLineEdit(this);
    DBEdit1->setObjectName(QStringLiteral("DBEdit1"));
    DBEdit1->setGeometry(240, 64, 171, 21);
    styleEditor(DBEdit1);
    lblTipoPessoa = caption(QStringLiteral("CNPJ"), "lblTipoPessoa", 240, 64, DBEdit1);

    DBEdit2 = new DigitsLineEdit(m_store.QCabecalho.fieldByName("INSC_ESTADUAL").width(), this);
    DBEdit2->setObjectName(QStringLiteral("DBEdit2"));
    DBEdit2->setGeometry(416, 64, 142, 21);
    styleEditor(DBEdit2);
    Label14 = caption(QStringLiteral("Inscrição Estadual"), "Label14", 416, 64, DBEdit2);

    // Gets no geometry here, since its place depends on DBEdit2 and on the panel's width;
    // placeInfo() computes it.
    lblInfo = new QLabel(QStringLiteral("As informações pertinentes aos dados da empresa serão "
                                        "atualizadas apenas pela entidade. "),
        this);
    lblInfo->setObjectName(QStringLiteral("lblInfo"));
    lblInfo->setFont(captionFont());
    lblInfo->setWordWrap(true);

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
    const QString microHint = QStringLiteral(
        "Marcar se a empresa declarou como Microempresa / Empresa de Pequeno Porte");
    fMicro->setToolTip(microHint);
    fMicro->setAccessibleDescription(microHint);
    styleEditor(fMicro);
    // Wide and high enough for its caption in the editor font; the panel (and the window) as
    // wide as it needs, so that the window's edge does not cut it.
    fMicro->resize(qMax(160, fMicro->sizeHint().width()), qMax(17, fMicro->sizeHint().height()));
    // QRect::right() is x + width - 1, hence the + 1. At the least width of 160 this gives 714 +
    // 160 + 6 = 880, the minimum the constructor set; a caption 200 wide raises it to 920.
    setMinimumWidth(std::max(minimumWidth(), fMicro->geometry().right() + 1 + RightMargin));
    // Needs DBEdit2 in place and the label's font and word wrap set, because the height is worked
    // out from them.
    placeInfo();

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
    // The buddy names the composite; the line edit inside, which has the focus, needs it too.
    edtData->lineEdit()->setAccessibleName(lData->text());

    lValidade = new QLabel(QStringLiteral("Validade Proposta:"), this);
    lValidade->setObjectName(QStringLiteral("lValidade"));
    // VALIDADEPROPOSTA is a 32-bit integer: nine digits always fit.
    edtValidadeProposta = new DigitsLineEdit(9, this);
    edtValidadeProposta->setObjectName(QStringLiteral("edtValidadeProposta"));
    edtValidadeProposta->setFixedWidth(40);
    lValidade->setBuddy(edtValidadeProposta);
    lDias = new QLabel(QStringLiteral("Dias"), this);
    lDias->setObjectName(QStringLiteral("Label6"));
    // Hidden explicitly, as Qt would otherwise show them with the panel, in its top left corner.
    for (QWidget *w : { static_cast<QWidget *>(lData), static_cast<QWidget *>(edtData),
             static_cast<QWidget *>(lValidade), static_cast<QWidget *>(edtValidadeProposta),
             static_cast<QWidget *>(lDias) })
        w->hide();
}

void HeaderPanel::setQuotationCaptions()
{
    lData->setText(QStringLiteral("Data Cotação:"));
    lValidade->setText(QStringLiteral("Validade Cotação:"));
    // The accessible name is a copy of the caption's text, so it has to be set again when the
    // caption changes.
    edtData->lineEdit()->setAccessibleName(lData->text());
}

// Follows the rows as they appear on screen, not the numbers in the names: DBEdit6 comes before
// DBEdit5. Each setTabOrder() call puts its second widget right after its first, so the pairs must
// be linked from front to back. The tool-bar editors are not part of the chain.
void HeaderPanel::chainTabOrder()
{
    const QList<QWidget *> chain { m_fisico, m_juridico, DBEdit1, DBEdit2, DBEdit3, DBEdit4,
        DBEdit6, DBEdit5, DBEdit11, DBEdit7, DBEdit8, fMicro, DBEdit9, DBEdit10 };
    for (int i = 1; i < chain.size(); ++i)
        setTabOrder(chain.at(i - 1), chain.at(i));
}

// Takes over a banner label made elsewhere; as its new parent, the panel also deletes it. A banner
// without a height gets 39. setParent() hides a widget, so show() is needed, and lower() keeps the
// banner behind the editors.
void HeaderPanel::placeBanner(QLabel *banner)
{
    m_banner = banner;
    banner->setParent(this);
    banner->setGeometry(0, 0, width(), banner->height() > 0 ? banner->height() : 39);
    banner->show();
    banner->lower();
    // The panel watches its own resizing from here on, to keep the banner as wide as itself and
    // the note wrapped to the space left.
    installEventFilter(this);
}

// Makes the banner as high as its lines of text and moves everything below it by the difference,
// which is returned (0 when nothing changed, negative when the text got shorter). With a line
// spacing of 16, three lines need 3 * 16 + 6 = 54, so a banner of 39 grows by 15 and the panel
// from 205 to 220. Lines are counted by line breaks; wrapping is not considered.
int HeaderPanel::fitBanner()
{
    if (!m_banner)
        return 0;
    const int lines = m_banner->text().isEmpty() ? 1 : int(m_banner->text().count(u'\n')) + 1;
    const int needed = std::max(39, lines * m_banner->fontMetrics().lineSpacing() + 6);
    const int delta = needed - m_banner->height();
    if (delta == 0)
        return 0;
    // The children have fixed positions, so each must be moved. The banner itself stays at the
    // top, and child windows such as dialogs have screen positions of their own.
    for (QObject *child : children()) {
        auto *w = qobject_cast<QWidget *>(child);
        if (w && w != m_banner && !w->isWindow())
            w->move(w->x(), w->y() + delta);
    }
    m_banner->setFixedHeight(needed);
    setFixedHeight(height() + delta);
    return delta;
}

// --- binding ---------------------------------------------------------------------------------

void HeaderPanel::bindEditors()
{
    m_binder = std::make_unique<FieldBinder>(m_store.QCabecalho, m_messenger);
    FieldBinder &b = *m_binder;
    // Browse is in the list so that the editors are enabled while the row is merely shown, not
    // just once it is being edited.
    const std::initializer_list<DatasetState> open { DatasetState::Browse, DatasetState::Edit,
        DatasetState::Insert };
    // The values are in the order of the button ids, 0 then 1.
    b.bind(m_typeButtons, QStringLiteral("TIPOPESSOA"), { naturalPersonType, legalEntityType })
        .enabledIn(open);
    b.bind(new MaskedEditAdapter(DBEdit1), QStringLiteral("CNPJ_CPF"))
        .enabledIn(open)
        .onExit([this] { DBEdit1Exit(); });
    b.bind(DBEdit2, QStringLiteral("INSC_ESTADUAL")).enabledIn(open);
    b.bind(DBEdit3, QStringLiteral("NOME_FORNECEDOR")).enabledIn(open);
    b.bind(DBEdit4, QStringLiteral("NOME_CONTATO")).enabledIn(open);
    b.bind(new MaskedEditAdapter(DBEdit6), QStringLiteral("TELEFONE")).enabledIn(open);
    b.bind(DBEdit5, QStringLiteral("ENDERECO")).enabledIn(open);
    b.bind(DBEdit11, QStringLiteral("BANCO")).enabledIn(open);
    b.bind(DBEdit7, QStringLiteral("AGENCIA")).enabledIn(open);
    b.bind(DBEdit8, QStringLiteral("CONTA")).enabledIn(open);
    b.bind(fMicro, QStringLiteral("MICROPEQUENA"), QStringLiteral("S"), QStringLiteral("N"))
        .enabledIn(open);
    b.bind(DBEdit9, QStringLiteral("RESPONSAVEL")).enabledIn(open);
    b.bind(DBEdit10, QStringLiteral("CARGO")).enabledIn(open);
    b.bind(new DateEditAdapter(edtData), QStringLiteral("DATAPROPOSTA"))
        .enabledIn(open)
        .onExit([this] { checkDate(); });
    b.bind(edtValidadeProposta, QStringLiteral("VALIDADEPROPOSTA")).enabledIn(open);

    // Assigning the type, from the radio buttons or from code, changes the number's layout at
    // once, before the row is posted.
    connect(&m_store.QCabecalho, &Dataset::fieldAssigned, this, [this](int fieldIndex) {
        const Field &f = m_store.QCabecalho.field(fieldIndex);
        if (QByteArrayView(f.name()).compare("TIPOPESSOA", Qt::CaseInsensitive) == 0)
            QCabecalhoTIPOPESSOAChange();
    });
    // Remembers the number as it stood when the edit began, for postOnClose() to put back. A null
    // number is kept as nullopt, so that it can be restored as null and not as an empty string.
    connect(&m_store.QCabecalho, &Dataset::stateChanged, this, [this](DatasetState s) {
        if (s != DatasetState::Edit && s != DatasetState::Insert)
            return;
        const Field &numero = m_store.QCabecalho.fieldByName("CNPJ_CPF");
        m_numberAtEdit = numero.isNull() ? std::nullopt : std::optional(numero.asString());
    });
    // The captions follow the stored type however the row came (load, reload, cancel).
    connect(&m_store.QCabecalho, &Dataset::dataReset, this, [this] { FormatarCPFCNPJ(); });
}

// Runs both when the date editor is left and from flush(), since a save can be asked for while the
// focus is still in the editor. The focus goes back to the date before the throw.
void HeaderPanel::checkDate()
{
    if (edtData->hasValidText())
        return;
    m_messenger.notice(QStringLiteral("Data inválida. Informe a data como dd/mm/aaaa."));
    edtData->setFocus();
    throw SilentAbort {};
}

// Writes what is still in the editors to the row, or throws SilentAbort so that the caller goes no
// further. The date is checked first, before the binder writes anything.
void HeaderPanel::flush()
{
    checkDate();
    if (!m_binder->flush())
        throw SilentAbort {};
}

// The note beside the registration: a gap from its left neighbour, wrapped within what the
// panel leaves on its right, as high as its lines need.
void HeaderPanel::placeInfo()
{
    // DBEdit2 spans 416 to 557, so the note starts at 557 + 1 + 10 = 568; in a panel 880 wide it
    // gets 880 - 568 - 6 = 306. Below 120 it is not narrowed further.
    const int left = DBEdit2->geometry().right() + 1 + 10;
    const int infoWidth = std::max(120, width() - left - RightMargin);
    // A label not yet placed has y 0 and goes to 57. Later calls keep the current y, or a resize
    // would undo the shift made by fitBanner().
    lblInfo->setGeometry(left, lblInfo->y() > 0 ? lblInfo->y() : 57, infoWidth,
        std::max(30, lblInfo->heightForWidth(infoWidth)));
}

// A resize event arrives after the geometry has changed, so width() is already the new one. The
// event is passed on, not consumed.
bool HeaderPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == this && event->type() == QEvent::Resize) {
        if (m_banner)
            m_banner->resize(width(), m_banner->height());
        placeInfo();
    }
    return QWidget::eventFilter(watched, event);
}

// --- the header's own rules ------------------------------------------------------------------

bool HeaderPanel::identificationLocks(const QString &tipo, const QString &cnpjCpf)
{
    // Both conditions are needed: with an unknown type, or with a number that is blank or mere
    // punctuation, the identification stays open so that it can still be filled in.
    return (tipo == naturalPersonType || tipo == legalEntityType) && holdsDigitOrLetter(cnpjCpf);
}

// Locks the supplier type and number once the files identify the supplier. A call that does not
// qualify leaves an earlier lock in place, and setEditable() honours m_locked, so making the panel
// editable again does not open these two.
void HeaderPanel::BloqueiaIdentificacao(const QString &tipo, const QString &cnpjCpf)
{
    if (!identificationLocks(tipo, cnpjCpf))
        return;
    m_locked = true;
    DBRadioGroup1->setProperty("readOnly", true);
    // The two radio buttons share one binding, so finding it through m_fisico locks both.
    if (FieldBinder::Binding *b = m_binder->bindingFor(m_fisico))
        b->setLocked(true);
    if (FieldBinder::Binding *b = m_binder->bindingFor(DBEdit1))
        b->setLocked(true);
}

// Opens or closes the editors as a whole. An identification editor is open only if the panel is
// editable and not locked: with `editable` true and m_locked true, DBEdit2 opens while DBEdit1
// stays locked.
void HeaderPanel::setEditable(bool editable)
{
    m_editable = editable;
    // The tool-bar editors live in the window's tool bar by now: named, not searched for.
    const QWidget *editors[] { m_fisico, DBEdit1, DBEdit2, DBEdit3, DBEdit4, DBEdit6, DBEdit5,
        DBEdit11, DBEdit7, DBEdit8, fMicro, DBEdit9, DBEdit10, edtData->lineEdit(),
        edtValidadeProposta };
    for (const QWidget *w : editors) {
        const bool identification = w == m_fisico || w == DBEdit1;
        if (FieldBinder::Binding *b = m_binder->bindingFor(w))
            b->setLocked(!editable || (identification && m_locked));
    }
    DBRadioGroup1->setProperty("readOnly", !editable || m_locked);
}

// Switches the number's mask, the editor's template and two captions between CPF and CNPJ, leaving
// the stored number as it is. Without a row, or with a type other than naturalPersonType, the CNPJ
// layout applies.
void HeaderPanel::FormatarCPFCNPJ()
{
    Dataset &cab = m_store.QCabecalho;
    // A row being inserted into an empty dataset is not counted by isEmpty(), but its fields can
    // already be read.
    const bool hasRow = cab.isActive() && (!cab.isEmpty() || cab.state() == DatasetState::Insert);
    const bool cpf = hasRow && cab.fieldByName("TIPOPESSOA").asString() == naturalPersonType;
    Field &numero = cab.fieldByName("CNPJ_CPF");
    numero.setEditMask((cpf ? cpfTemplate : cnpjTemplate).toString());
    // The editor's own CNPJ template also takes the letters of the alphanumeric CNPJ.
    DBEdit1->setEditTemplate(cpf ? cpfTemplate : cnpjEditTemplate, numero.width());
    lblTipoPessoa->setText(cpf ? QStringLiteral("CPF") : QStringLiteral("CNPJ"));
    lblTipoPessoa->adjustSize();
    Label14->setText(cpf ? QStringLiteral("RG") : QStringLiteral("Inscrição Estadual"));
    // No layout manages these labels: without the new size, going from "RG" back to "Inscrição
    // Estadual" would cut the text.
    Label14->adjustSize();
}

// A blank number passes, so leaving the editor empty is not refused here. The number is read from
// the dataset, not from DBEdit1, so text still in the editor must be written first, as
// postOnClose() does with its flush.
bool HeaderPanel::numberPasses()
{
    Dataset &cab = m_store.QCabecalho;
    const QString numero = cab.fieldByName("CNPJ_CPF").asString();
    if (numero.trimmed().isEmpty())
        return true;
    // Checked as the layout shows it: "F" a CPF, anything else a CNPJ.
    const bool cpf = cab.fieldByName("TIPOPESSOA").asString() == naturalPersonType;
    return cpf ? ValidaCPF(numero) : ValidaCNPJ(numero);
}

// Checks the number when its editor is left and, if the row is being edited, posts it straight
// away. With no row there is nothing to check.
void HeaderPanel::DBEdit1Exit()
{
    Dataset &cab = m_store.QCabecalho;
    if (!cab.isActive() || (cab.isEmpty() && cab.state() != DatasetState::Insert))
        return;
    if (!numberPasses()) {
        const bool cpf = cab.fieldByName("TIPOPESSOA").asString() == naturalPersonType;
        m_messenger.warning(
            cpf ? QStringLiteral("CPF Inválido!") : QStringLiteral("CNPJ Inválido!"));
        // A locked number cannot be corrected here: let the focus go.
        if (!DBEdit1->isReadOnly())
            DBEdit1->setFocus();
        // The warning has been shown; SilentAbort ends the exit without a second message.
        throw SilentAbort {};
    }
    if (cab.state() == DatasetState::Edit || cab.state() == DatasetState::Insert) {
        cab.post(); // the after-post hook replicates and saves
        // Entering the edit state again also makes the number just accepted the one that
        // postOnClose() would go back to.
        cab.edit();
        ReplicaDados(m_store);
    }
}

// Saves pending edits when closing, without stopping the close over a bad number. Nothing is
// posted if the row is not being edited or has no changes.
void HeaderPanel::postOnClose()
{
    // A write the binder refuses has shown its message; the other editors' values stay.
    m_binder->flush();
    Dataset &cab = m_store.QCabecalho;
    if ((cab.state() != DatasetState::Edit && cab.state() != DatasetState::Insert)
        || !cab.modified())
        return;
    // The files must never hold a number the program has refused: at the next start the
    // editor would be locked on it, and no save could pass.
    if (!numberPasses()) {
        // Only the number goes back to its value from the start of the edit; changes to the other
        // fields, such as a new address, are still posted.
        Field &numero = cab.fieldByName("CNPJ_CPF");
        if (m_numberAtEdit)
            numero.setAsString(*m_numberAtEdit);
        else
            numero.clear();
    }
    cab.post();
}

// Returns the same numbers as the button ids, or -1 while neither type is chosen.
int HeaderPanel::supplierTypeIndex() const
{
    if (m_fisico->isChecked())
        return 0;
    if (m_juridico->isChecked())
        return 1;
    return -1;
}

// The supplier type has no text and gives an empty string; supplierTypeIndex() reports that
// choice.
QString HeaderPanel::editorText(SaveForm::Editor editor) const
{
    switch (editor) {
    case SaveForm::Editor::CnpjCpf:
        return DBEdit1->value();
    case SaveForm::Editor::Nome:
        return DBEdit3->text();
    case SaveForm::Editor::TipoFornecedor:
        break;
    }
    return QString();
}

// For the supplier type the focus goes to the checked button, or to m_fisico when none is checked.
// A disabled or hidden editor is left alone, as it cannot take the focus.
void HeaderPanel::focusEditor(SaveForm::Editor editor)
{
    QWidget *target = nullptr;
    switch (editor) {
    case SaveForm::Editor::TipoFornecedor:
        target = m_juridico->isChecked() ? m_juridico : m_fisico;
        break;
    case SaveForm::Editor::CnpjCpf:
        target = DBEdit1;
        break;
    case SaveForm::Editor::Nome:
        target = DBEdit3;
        break;
    }
    if (target->isEnabled() && target->isVisible())
        m_binder->moveFocus(target);
}

// Goes straight to DBEdit1, without the enabled and visible checks or the binder's moveFocus()
// that focusEditor() uses.
void HeaderPanel::focusNumberEditor()
{
    DBEdit1->setFocus(Qt::OtherFocusReason);
}

// The number is not checked against the new type here; that waits until DBEdit1 is left or the
// panel is closed.
void HeaderPanel::QCabecalhoTIPOPESSOAChange()
{
    FormatarCPFCNPJ();
}
