#pragma once

#include "widgets/editoradapters.h"
#include "widgets/fieldbinder.h"

#include <QIcon>
#include <QString>
#include <QValidator>
#include <QVariant>

#include <functional>
#include <initializer_list>

class QLabel;
class QLineEdit;
class QTableView;
class QToolButton;
class QWidget;

// The pieces the two company pages share: their command buttons, captions and text editors
// (the binder binds their lists and radio groups; the masked and date editors' adapters are
// editoradapters.h).
namespace company {

// The five commands of a company page, each with its own picture.
enum class Command { Novo, Editar, Cancelar, Gravar, Excluir };

QIcon commandIcon(Command command);

// A flat picture button 30 x 28 at (left, 10) that takes no focus; its hint is its tooltip
// and accessible name. `run` is called inside guarded().
QToolButton *commandButton(QWidget *parent, const char *name, Command command, const QString &hint,
    int left, Messenger &messenger, std::function<void()> run);

// A caption above an editor, named by it as its buddy, so the editor carries the caption as
// its accessible name.
QLabel *caption(
    QWidget *parent, const char *name, const QString &text, int left, int top, QWidget *buddy);

// A text editor for a field of `width` characters that refuses what the files cannot hold.
QLineEdit *textEditor(QWidget *parent, const char *name, int width, const QRect &geometry);

// A read-only list of rows: whole rows selected, one at a time, no editing in place.
void setUpList(QTableView *view);

// A page's check that failed: the warning, the focus to the editor when it can take it, and
// SilentAbort.
[[noreturn]] void refuse(Messenger &messenger, const QString &message, QWidget *focus);

// Every editor bound on the page locked, or unlocked, at once (a file that failed to load).
void lockEditors(FieldBinder &binder, const QWidget &panel, bool locked);

// A page that builds its widgets after its creation builds them as the creation would have:
// in the application's font, in which a list measures its rows, the page's own font (the
// window's) coming down afterwards.
void makeInCreationFont(QWidget &page, const std::function<void()> &make);

// Children made on a page already on screen are shown by hand, and the page's layout settled
// before the paint.
void showMadeLate(QWidget &page, std::initializer_list<QWidget *> children);

// The five commands of a page over one edited row. `usable`: the page may change its file.
// New, edit and delete while browsing (edit and delete need a row), save while editing and
// usable, cancel while editing.
struct CommandButtons
{
    QToolButton *novo;
    QToolButton *editar;
    QToolButton *cancelar;
    QToolButton *gravar;
    QToolButton *excluir;
};
void followState(const CommandButtons &buttons, bool usable, DatasetState state, bool rows);

// The data files are Windows-1252: a character they cannot hold is refused as it is typed,
// rather than turned into "?" when it is written.
class Cp1252Validator final : public QValidator
{
public:
    using QValidator::QValidator;
    State validate(QString &input, int &pos) const override;
};

} // namespace company
