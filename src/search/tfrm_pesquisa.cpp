/*
 * Builds the search dialog in code and leads Enter in the text, leaving the text and the button to
 * one search. eventFilter() watches Edit1 for the first two and calls Edit1KeyPress() or
 * Edit1Exit(), which go on to SpeedButton1Click() when there is text. That hands the text to
 * locateItem() on the dataset shared with the caller and then focuses the grid, whose selection
 * model m_model is given to follow. The filter is installed in createControls() and taken off in
 * the destructor.
 */
#include "tfrm_pesquisa.h"

#include "data/datasettablemodel.h"
#include "data/messenger.h"
#include "itemsearch.h"
#include "widgets/pictures.h"

#include <QAction>
#include <QFocusEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScreen>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QToolButton *pictureButton(
    QWidget *parent, const char *name, pictures::Tool picture, const QString &hint, QSize size)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setAutoRaise(true);
    // Takes no focus: the text keeps it while the button searches.
    button->setFocusPolicy(Qt::NoFocus);
    button->setIcon(pictures::toolIcon(picture));
    button->setIconSize(QSize(16, 16));
    button->setFixedSize(size);
    button->setToolTip(hint);
    // The button shows a picture and no text, so the hint is also its name for screen readers.
    button->setAccessibleName(hint);
    return button;
}

} // namespace

TFrm_Pesquisa::TFrm_Pesquisa(Dataset &dataset, Messenger &messenger, QWidget *parent)
    : QDialog(parent)
    , m_dataset(dataset)
    , m_messenger(messenger)
{
    setObjectName(QStringLiteral("Frm_Pesquisa"));
    setWindowTitle(QStringLiteral("Frm_Pesquisa"));
    setModal(true);
    // Has to come before the focus calls below, which use the Edit1 it creates.
    createControls();
    resize(619, 298);
    if (const QScreen *screen = parent ? parent->screen() : this->screen()) {
        // Centred by the size just set, the window frame not counted: on an available area of 1920
        // by 1040 starting at 0, 0 the corner lands at 650, 371.
        QRect frame(QPoint(0, 0), size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    // The text has the focus at opening, selected so that typing replaces it.
    Edit1->setFocus();
    Edit1->selectAll();
}

// The text loses its focus while the dialog's children go: that is no exit to search on.
TFrm_Pesquisa::~TFrm_Pesquisa()
{
    Edit1->removeEventFilter(this);
}

// Raised outer frame, sunken inner one, and in it the row of text and buttons above the grid. Qt's
// parent links own every object made here, so the members are plain pointers that nobody deletes.
void TFrm_Pesquisa::createControls()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setLineWidth(2);
    outer->addWidget(Panel1);
    auto *frame = new QVBoxLayout(Panel1);
    frame->setContentsMargins(2, 2, 2, 2);
    auto *Panel2 = new QFrame(Panel1);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel2->setLineWidth(2);
    frame->addWidget(Panel2);

    auto *column = new QVBoxLayout(Panel2);
    column->setContentsMargins(4, 4, 4, 4);
    column->setSpacing(4);
    auto *row = new QHBoxLayout;
    row->setSpacing(1);
    column->addLayout(row);

    Edit1 = new QLineEdit(initialSearchText(), Panel2);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setFixedSize(209, 21);
    Edit1->setAccessibleName(QStringLiteral("Procurar"));
    // The filter sees the reason for a focus change, which QLineEdit's editingFinished() signal
    // does not carry.
    Edit1->installEventFilter(this);
    row->addWidget(Edit1);
    SpeedButton1 = pictureButton(Panel2, "SpeedButton1", pictures::Tool::Pesquisar,
        QStringLiteral("Procurar"), QSize(23, 22));
    connect(SpeedButton1, &QToolButton::clicked, this, &TFrm_Pesquisa::SpeedButton1Click);
    row->addWidget(SpeedButton1);
    row->addStretch(1);

    auto *Panel3 = new QWidget(Panel2);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    // This panel has no layout, so Fechar stays where move() puts it: 36 + 30 is 66 of the 69
    // pixels across, 2 + 28 is 30 of the 32 down.
    Panel3->setFixedSize(69, 32);
    auto *close = new QAction(QStringLiteral("Fechar"), this);
    close->setObjectName(QStringLiteral("actFechar"));
    close->setShortcut(QKeySequence(Qt::Key_F4));
    close->setShortcutContext(Qt::WindowShortcut);
    close->setIcon(pictures::toolIcon(pictures::Tool::Fechar));
    close->setToolTip(QStringLiteral("Fechar (F4)"));
    // A shortcut works only while its action belongs to a widget; added to the dialog, F4 works
    // from the text and from the grid alike.
    addAction(close);
    connect(close, &QAction::triggered, this, &TFrm_Pesquisa::FecharClick);
    Fechar = pictureButton(
        Panel3, "Fechar", pictures::Tool::Fechar, QStringLiteral("Fechar (F4)"), QSize(30, 28));
    // The button takes its icon and tool tip from the action and triggers it when clicked, so it
    // needs no connection of its own. The icon size does not come from the action and is set
    // after.
    Fechar->setDefaultAction(close);
    Fechar->setIconSize(QSize(20, 20));
    Fechar->move(36, 2);
    row->addWidget(Panel3);

    DBGrid1 = new QTableView(Panel2);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setAccessibleName(QStringLiteral("Item"));
    m_model = new DatasetTableModel(m_dataset,
        { { QStringLiteral("DESCITEM"), QStringLiteral("Item"), 560, QString(), false } },
        m_messenger, this);
    DBGrid1->setModel(m_model);
    // Read-only, whole rows, one at a time; the row indicator and resizable columns.
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->verticalHeader()->setVisible(true);
    DBGrid1->verticalHeader()->setDefaultSectionSize(DBGrid1->fontMetrics().height() + 6);
    DBGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    DBGrid1->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    DBGrid1->setColumnWidth(0, m_model->column(0).width);
    QFont title = DBGrid1->horizontalHeader()->font();
    title.setBold(true);
    DBGrid1->horizontalHeader()->setFont(title);
    QPalette navy = DBGrid1->horizontalHeader()->palette();
    navy.setColor(QPalette::ButtonText, QColor(0, 0, 128));
    navy.setColor(QPalette::WindowText, QColor(0, 0, 128));
    DBGrid1->horizontalHeader()->setPalette(navy);
    DBGrid1->setMinimumSize(200, 100);
    // Must follow setModel(), which gives the view a new selection model; one fetched earlier
    // would no longer be the grid's.
    m_model->followSelection(DBGrid1->selectionModel());
    connect(DBGrid1, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &index) {
        if (index.isValid())
            accept();
    });
    column->addWidget(DBGrid1, 1);
    setTabOrder(Edit1, DBGrid1);
}

void TFrm_Pesquisa::SpeedButton1Click()
{
    // guarded() keeps an error of the search inside this call, so the focus moves to the grid
    // whether the text was found, missed or the search failed.
    guarded(m_messenger, [this] { locateItem(m_dataset, Edit1->text()); });
    // If Edit1 still has the focus, this sends it a FocusOut with OtherFocusReason, which
    // eventFilter() passes to Edit1Exit().
    DBGrid1->setFocus(Qt::OtherFocusReason);
}

void TFrm_Pesquisa::Edit1KeyPress()
{
    // Tested here and not in SpeedButton1Click(), because the button searches with an empty text
    // too.
    if (!Edit1->text().isEmpty())
        SpeedButton1Click();
}

void TFrm_Pesquisa::Edit1Exit()
{
    if (!Edit1->text().isEmpty())
        SpeedButton1Click();
}

void TFrm_Pesquisa::FecharClick()
{
    accept();
}

// Runs before Edit1 handles the event, so on Enter the search is over before the editor gets the
// key.
bool TFrm_Pesquisa::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Edit1) {
        if (event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            // The key goes on to the editor as usual afterwards.
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
                Edit1KeyPress();
        } else if (event->type() == QEvent::FocusOut) {
            // Leaving the text for another control of the dialog; not the dialog closing or
            // another window coming up.
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            // Tab gives TabFocusReason and a click in the grid MouseFocusReason, and both search;
            // switching to another program gives ActiveWindowFocusReason and the text's context
            // menu PopupFocusReason, and neither does.
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
                Edit1Exit();
        }
    }
    // Enter, passed on, does not close the dialog: QDialog looks for a default QPushButton to
    // click, and the buttons here are QToolButtons.
    return QDialog::eventFilter(watched, event);
}
