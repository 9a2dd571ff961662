/*
 * Shows a TechnicalProposal's state on four combo boxes and a column of radio buttons, and passes
 * the user's picks back to it. A picked entry runs through guarded() to change(), which lets the
 * proposal refill the levels beneath; rebuild() then redraws the page from the proposal. A checked
 * button goes to GravaResposta(), which stores the answer unless FExecutaGrava is false, as it is
 * while buttons are being rebuilt. The selection itself lives in the proposal, so code that alters
 * it has to be followed by showState().
 */
#include "technicalpage.h"

#include "data/messenger.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>

namespace {

// The box's frame and title above its contents; the first option lies 20 pixels below the
// box's top edge, each further one 25 lower.
constexpr int kBoxLeft = 10;
constexpr int kBoxTop = 73;
constexpr int kBoxWidth = 663;
constexpr int kBoxHeight = 296;
constexpr int kBoxMinHeight = 60;
// The gap left between the box and the page's bottom edge.
constexpr int kBoxMargin = 6;
// Measured from the box's top edge, as kFirstTop is; inside the scroll area the first option
// therefore lies at 20 - 18 = 2.
constexpr int kAreaTop = 18;
constexpr int kFirstTop = 20;
constexpr int kStep = 25;
constexpr int kOptionLeft = 15;
constexpr int kOptionWidth = 400;
constexpr int kOptionHeight = 17;

} // namespace

// The proposal keeps a reference to the store, so the store must outlive the page. The selectors
// stay empty until Lote() or reloaded() runs.
TechnicalPage::TechnicalPage(ProposalStore &store, Messenger &messenger, QWidget *parent)
    : QWidget(parent)
    , m_messenger(messenger)
    , m_proposal(store)
{
    setObjectName(QStringLiteral("tabTecnica"));
    createControls();
}

void TechnicalPage::createControls()
{
    // Created first, so that its options come first in the tab order.
    GroupBox1 = new QGroupBox(QStringLiteral("Opções"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    m_optionArea = new QScrollArea(GroupBox1);
    m_optionArea->setObjectName(QStringLiteral("GroupBox1Scroll"));
    m_optionArea->setFrameShape(QFrame::NoFrame);
    m_optionArea->setFocusPolicy(Qt::NoFocus);
    m_optionArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The holder takes the viewport's size, or the options' height when that is more.
    m_optionArea->setWidgetResizable(true);
    // Made without a parent because setWidget() below takes ownership of it.
    m_optionHolder = new QWidget;
    m_optionHolder->setObjectName(QStringLiteral("GroupBox1Options"));
    m_optionArea->setWidget(m_optionHolder);
    // The box's own background shows through.
    m_optionArea->viewport()->setAutoFillBackground(false);
    // setWidget() switches the fill on for its widget, so it has to be switched off after that
    // call, not before.
    m_optionHolder->setAutoFillBackground(false);
    placeOptionBox();

    struct Caption
    {
        const char *label;
        QString text;
        QRect place; // the label's; a right-aligned one keeps its right edge
        bool right;
        const char *selector;
        QRect selectorPlace;
    };
    // The position in this array is the Level of the selector, because the loop below casts the
    // index to Level; the order must follow the enum.
    const std::array<Caption, technical::levelCount> captions { {
        { "Label12", QStringLiteral("Lote:"), QRect(10, 13, 29, 14), true, "ComboBox1",
            QRect(49, 10, 70, 21) },
        { "Label13", QStringLiteral("Item da Licitação:"), QRect(147, 13, 85, 14), true,
            "ComboBox2", QRect(234, 10, 448, 21) },
        { "Label10", QStringLiteral("Grupo:"), QRect(7, 46, 0, 14), false, "ComboBox3",
            QRect(49, 42, 330, 21) },
        { "Label11", QStringLiteral("Item Técnica:"), QRect(392, 46, 0, 14), false, "ComboBox4",
            QRect(460, 42, 221, 21) },
    } };
    for (std::size_t i = 0; i < captions.size(); ++i) {
        const Caption &c = captions[i];
        auto *label = new QLabel(c.text, this);
        label->setObjectName(QLatin1String(c.label));
        QRect place = c.place;
        // A caption wider than its planned place gets the room it needs; a planned width of 0
        // means the text alone decides.
        const int width = std::max(place.width(), label->sizeHint().width());
        if (c.right) {
            label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // right() is left + width - 1, hence the + 1. Label13 ends at pixel 231; if its text
            // needs 100 pixels, the left edge moves from 147 to 132 and the right edge stays
            // beside the selector.
            place.setLeft(place.right() + 1 - width);
        } else {
            place.setWidth(width);
        }
        label->setGeometry(place);

        auto *combo = new QComboBox(this);
        combo->setObjectName(QLatin1String(c.selector));
        combo->setEditable(false);
        combo->setGeometry(c.selectorPlace);
        combo->setAccessibleName(c.text);
        label->setBuddy(combo);
        m_selectors[i] = combo;
        const Level level = Level(i);
        // The user's pick only: filling a list from code changes the index too.
        connect(combo, &QComboBox::activated, this,
            [this, level] { guarded(m_messenger, [this, level] { change(level); }); });
    }
    chainTabOrder();
}

// Only the option buttons are locked; the selectors stay usable for browsing. The flag is kept
// because showOptions() creates new buttons later and must give them the same state.
void TechnicalPage::setEditable(bool editable)
{
    m_editable = editable;
    for (QRadioButton *option : m_options)
        option->setEnabled(editable);
}

// The box is 296 high where the page has room for it, and no higher than the page's bottom
// where it has not (the window's first size leaves less), so that none of it is cut off; its
// options scroll.
void TechnicalPage::placeOptionBox()
{
    // A page 400 high has room for 321, so the box gets its full 296; at 300 it gets 221. Below a
    // height of 139 the minimum of 60 wins and the box runs past the margin.
    const int room = height() - kBoxTop - kBoxMargin;
    GroupBox1->setGeometry(
        kBoxLeft, kBoxTop, kBoxWidth, std::clamp(room, kBoxMinHeight, kBoxHeight));
    m_optionArea->setGeometry(
        2, kAreaTop, GroupBox1->width() - 4, GroupBox1->height() - kAreaTop - 2);
}

void TechnicalPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeOptionBox();
}

// The widgets are redrawn on both paths: a step that throws may already have refilled some levels,
// and the selectors would otherwise show entries the proposal no longer holds. The error then
// travels on to the caller.
template <class F>
void TechnicalPage::rebuild(F &&step)
{
    try {
        step();
    } catch (...) {
        showState();
        throw;
    }
    showState();
}

// Leaves the three lower selectors and the options empty; they are filled by ComboBox1Change().
void TechnicalPage::Lote()
{
    rebuild([this] { m_proposal.Lote(); });
}

// Reads the index from the widget, so the combo box must already show the new entry. With no entry
// current the index is -1, which select() ignores.
void TechnicalPage::change(Level level)
{
    rebuild([this, level] { m_proposal.select(level, selector(level)->currentIndex()); });
}

void TechnicalPage::ComboBox1Change()
{
    change(Level::Lote);
}

void TechnicalPage::ComboBox2Change()
{
    change(Level::Ordem);
}

void TechnicalPage::ComboBox3Change()
{
    change(Level::Grupo);
}

void TechnicalPage::ComboBox4Change()
{
    change(Level::ItemTecnica);
}

// Walks from the lot down. The order matters because each change() refills the selectors beneath,
// and the next code has to be looked up in those new lists.
QWidget *TechnicalPage::showCriterion(const QStringList &codes)
{
    QWidget *focus = this;
    for (qsizetype l = 0; l < codes.size() && l < technical::levelCount; ++l) {
        const Level level = Level(int(l));
        QComboBox *combo = selector(level);
        int entry = -1;
        for (int i = 0; i < combo->count() && entry < 0; ++i)
            if (technical::codeOf(level, combo->itemText(i)) == codes[l])
                entry = i;
        if (entry < 0)
            break;
        // An entry that is already current is left alone, so the levels beneath keep their
        // selections instead of going back to their first entries.
        if (combo->currentIndex() != entry) {
            // Setting the index from code does not emit activated, so the change has to be run by
            // hand.
            combo->setCurrentIndex(entry);
            change(level);
        }
        focus = combo;
    }
    if (!m_options.empty())
        focus = m_options.front();
    return focus;
}

void TechnicalPage::reloaded()
{
    // rebuild() sits inside guarded(), so the page already shows the resulting state when an error
    // reaches the messenger.
    guarded(m_messenger, [this] { rebuild([this] { m_proposal.rebuildKeeping(); }); });
}

void TechnicalPage::showState()
{
    for (int l = 0; l < technical::levelCount; ++l)
        showSelector(Level(l));
    showOptions();
}

// The drop-down list as wide as its longest entry (up to the screen), so that no entry is cut
// while the closed box keeps its place on the page.
void TechnicalPage::fitListToEntries(QComboBox &combo)
{
    QAbstractItemView *list = combo.view();
    const int scrollBar = list->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // Entry width, both frame edges, a scroll bar and 8 pixels of slack: 500 + 2 * 1 + 17 + 8
    // gives 527. The screen caps this, but the list never gets narrower than the closed box.
    int widest = list->sizeHintForColumn(0) + 2 * list->frameWidth() + scrollBar + 8;
    if (const QScreen *screen = combo.screen())
        widest = std::min(widest, screen->availableGeometry().width());
    list->setMinimumWidth(std::max(widest, combo.width()));
}

void TechnicalPage::showSelector(Level level)
{
    QComboBox *combo = selector(level);
    const QStringList &entries = m_proposal.entries(level);
    // The list is refilled and measured again only when it differs. The count is compared first,
    // so the loop cannot index past the end of entries.
    if (combo->count() != entries.size() || [&] {
            for (int i = 0; i < combo->count(); ++i)
                if (combo->itemText(i) != entries[i])
                    return true;
            return false;
        }()) {
        combo->clear();
        combo->addItems(entries);
        fitListToEntries(*combo);
    }
    // Needed even after a refill, since a combo box selects its first entry by itself when items
    // are added. An empty level gives -1, which means no selection.
    combo->setCurrentIndex(m_proposal.selected(level));
}

void TechnicalPage::showOptions()
{
    // Has to be off before setChecked() below, whose toggled signal would otherwise write the
    // stored answer back to the file.
    FExecutaGrava = false;
    for (QRadioButton *option : m_options)
        delete option;
    m_options.clear();

    const auto &options = m_proposal.options();
    const int top = kFirstTop - kAreaTop;
    for (std::size_t i = 0; i < options.size(); ++i) {
        auto *option = new QRadioButton(options[i].caption, m_optionHolder);
        option->setObjectName(options[i].name);
        // Positions are relative to the holder: the fourth option (i = 3) lies at 2 + 3 * 25 = 77.
        option->setGeometry(kOptionLeft - 2, top + int(i) * kStep, kOptionWidth, kOptionHeight);
        option->setEnabled(m_editable);
        option->installEventFilter(this);
        const int index = int(i);
        // toggled also fires for the button that loses its mark; only the newly checked one stores
        // an answer, so one click writes once.
        connect(option, &QRadioButton::toggled, this, [this, index](bool checked) {
            if (checked)
                GravaResposta(index);
        });
        // A child added to a parent that is already visible stays hidden until it is shown.
        option->show();
        m_options.push_back(option);
    }
    // Ends 4 pixels below the last option: three options give 2 + 2 * 25 + 17 + 4 = 73. This
    // minimum is what makes the area scroll once the box is lower.
    m_optionHolder->setMinimumHeight(
        options.empty() ? 0 : top + int(options.size() - 1) * kStep + kOptionHeight + 4);
    m_optionArea->verticalScrollBar()->setValue(0);

    // Checking them in turn leaves the last one marked checked.
    if (const int checked = m_proposal.checkedOption(); checked >= 0)
        m_options[std::size_t(checked)]->setChecked(true);
    // The new buttons joined the end of the focus chain, so the order is set again after each
    // rebuild.
    chainTabOrder();
    FExecutaGrava = true;
}

void TechnicalPage::GravaResposta(int option)
{
    if (!FExecutaGrava)
        return;
    guarded(m_messenger, [this, option] { m_proposal.GravaResposta(option); });
}

// The options first, then the four selectors.
void TechnicalPage::chainTabOrder()
{
    QList<QWidget *> chain;
    for (QRadioButton *option : m_options)
        chain << option;
    for (QComboBox *combo : m_selectors)
        chain << combo;
    for (qsizetype i = 1; i < chain.size(); ++i)
        setTabOrder(chain[i - 1], chain[i]);
}

// An option reached with the keyboard scrolls into view.
bool TechnicalPage::eventFilter(QObject *watched, QEvent *event)
{
    // The filter only watches: the event goes on to the button as usual. isWidgetType() comes
    // first because the casts rely on it.
    if (event->type() == QEvent::FocusIn && watched->isWidgetType()
        && m_optionHolder->isAncestorOf(static_cast<QWidget *>(watched)))
        m_optionArea->ensureWidgetVisible(static_cast<QWidget *>(watched));
    return QWidget::eventFilter(watched, event);
}
