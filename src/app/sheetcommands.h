#pragma once

#include "data/dataset.h"
#include "proposal/proposalcheck.h"
#include "widgets/pictures.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QTimer>
#include <QVariant>

class HeaderPanel;
class ItemGridPage;
class BulkUndo;
class Messenger;
class ProposalCheckDialog;
class ProposalStore;
class QTabWidget;
class QToolButton;
class QWidget;
class TechnicalPage;

// The main window's spreadsheet commands and the check of the whole proposal, as three flat
// buttons of its tool bar: "Exportar planilha" and "Importar planilha" take the items to and
// from a workbook or CSV file, "Conferir proposta" lists every problem at once and takes the
// user to each.
//
// The commands reach the window's parts they commit and lead to (the tabs, the header panel,
// the item grid page, the technical page) through the references the window gives them.
// Every command runs inside guarded().
class SheetCommands final : public QObject
{
    Q_OBJECT
public:
    struct Pages
    {
        QTabWidget &tabs;
        HeaderPanel &header;
        ItemGridPage &items;
        TechnicalPage &technical;
        // Takes the files as they were before an import, so that "Desfazer" can put them back.
        BulkUndo *undo = nullptr;
    };

    SheetCommands(QWidget &window, const Pages &pages, ProposalStore &store, Messenger &messenger);
    ~SheetCommands() override;

    // Where the proposal check's list goes so as not to cover the window (`window` and `screen`
    // as frame rectangles); (-1, -1) when the screen leaves no room beside, before or under it.
    static QPoint besidePosition(const QRect &window, const QSize &dialog, const QRect &screen);
    // Where the list goes so as not to cover `target` (all frame rectangles on `screen`): where
    // it is when it covers nothing, else above or below the target, whichever side has room,
    // made lower when neither side has room for all of it.
    static QRect clearOf(const QRect &dialog, const QRect &target, const QRect &screen);

    // The three buttons side by side without gaps (export, import, check), in one strip that
    // the window puts in its tool bar `bar`. They are narrower than the window's own buttons,
    // so that the bar keeps its width.
    QWidget *createButtons(QWidget *bar);
    QToolButton *exportButton() const { return m_export; }
    QToolButton *importButton() const { return m_import; }
    QToolButton *checkButton() const { return m_check; }

    // Export and import need an item file that was loaded and may be written in this run,
    // and is open. The window calls this once the files are loaded; a reload that closes the
    // items updates it by itself.
    void updateState();

    // "Exportar planilha": what is being typed written first, then a save dialog ("Planilha Excel
    // (*.xlsx)", "CSV (*.csv)"). A name without either extension gets the chosen filter's.
    void exportSheet();
    // Writes the items to `path` and says where.
    void exportSheetTo(const QString &path);
    // "Importar planilha": what is being typed written first, then an open dialog.
    void importSheet();
    // Reads `path`, shows what would change, and changes the items if the user says
    // "Importar".
    void importSheetFrom(const QString &path);
    // "Conferir proposta": what is being typed written first, then every problem in a dialog that
    // stays open beside the window (one at a time: running the check again replaces it).
    // Writes nothing.
    void checkWholeProposal();
    ProposalCheckDialog *checkDialog() const;
    // Takes the user to a problem's place: the header editor of its field, the item's offer
    // (or brand, or date) cell in the grid, or the technical criterion, picked in the
    // technical page's selectors.
    void goTo(const ProblemPlace &place);

    // The name the save dialog's choice is written under: kept when it ends in ".xlsx" or
    // ".csv" (any case), otherwise with the chosen filter's extension added.
    static QString exportPath(const QString &chosen, bool csvFilter);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The check of the whole proposal run again into its open list.
    void recheck();
    // Moves the open list off `target` (global coordinates).
    void keepClearOf(const QRect &target);
    static void placeBeside(QWidget &dialog, const QWidget &window);
    void commitEditors();
    QToolButton *button(QWidget *strip, const char *name, const QString &hint,
        pictures::Tool picture, void (SheetCommands::*command)());
    // By the row's key when the check read one, else by its bookmark.
    void goToRow(Dataset &ds, const QString &keyFields, const ProblemPlace &place);
    void focusInWindow(QWidget *w);
    QString startFolder() const;

    QWidget &m_window;
    Pages m_pages;
    ProposalStore &m_store;
    Messenger &m_messenger;
    QToolButton *m_export = nullptr;
    QToolButton *m_import = nullptr;
    QToolButton *m_check = nullptr;
    QPointer<ProposalCheckDialog> m_checkDialog;
    // Runs the check again once the changes to the proposal pause.
    QTimer m_recheckTimer;
    // The keys of the rows the check's list names, by bookmark: reading the files again
    // (the cancel command) numbers the rows anew, and the keys still name the same rows.
    QString m_lastPath;
};
