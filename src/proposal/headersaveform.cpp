/*
 * Answers questions about the supplier header from the live widgets and moves the focus to a named
 * editor. Nothing is cached: the widgets are looked up by object name inside the header panel at
 * each call, so those names and widget types must match the panel. The panel, the tab widget and
 * the item page are held by reference and must outlive this object.
 */
#include "headersaveform.h"

#include "app/fieldbinder.h"
#include "headerpanel.h"
#include "maskededit.h"

#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>

HeaderSaveForm::HeaderSaveForm(
    HeaderPanel &header, const QTabWidget &pages, const QWidget &itemPage)
    : m_header(header)
    , m_pages(pages)
    , m_itemPage(itemPage)
{ }

int HeaderSaveForm::tipoFornecedorIndex() const
{
    if (button("rbFisico")->isChecked())
        return 0;
    if (button("rbJuridico")->isChecked())
        return 1;
    // Neither button is chosen, which callers can tell apart from the two valid indexes 0 and 1.
    return -1;
}

QString HeaderSaveForm::editorText(Editor editor) const
{
    switch (editor) {
    case Editor::CnpjCpf:
        return m_header.findChild<MaskedLineEdit *>(QStringLiteral("DBEdit1"))->value();
    case Editor::Nome:
        return m_header.findChild<QLineEdit *>(QStringLiteral("DBEdit3"))->text();
    case Editor::TipoFornecedor:
        // The supplier type has no text of its own; its choice is read through
        // tipoFornecedorIndex().
        break;
    }
    return QString();
}

bool HeaderSaveForm::commercialPageShown() const
{
    // This asks whether the tab is available, not whether it is the current one. A page that is
    // not in the tab widget gives index -1, for which Qt answers false.
    return m_pages.isTabVisible(m_pages.indexOf(&m_itemPage));
}

void HeaderSaveForm::focusEditor(Editor editor)
{
    QWidget *target = nullptr;
    switch (editor) {
    case Editor::TipoFornecedor:
        // The group takes the focus on its chosen button, or on its first.
        target = button("rbJuridico")->isChecked() ? button("rbJuridico") : button("rbFisico");
        break;
    case Editor::CnpjCpf:
        target = m_header.findChild<QWidget *>(QStringLiteral("DBEdit1"));
        break;
    case Editor::Nome:
        target = m_header.findChild<QWidget *>(QStringLiteral("DBEdit3"));
        break;
    }
    // A disabled or hidden editor cannot take the focus, so the request is dropped and the focus
    // stays where it is.
    if (target && target->isEnabled() && target->isVisible())
        m_header.binder().moveFocus(target);
}

QRadioButton *HeaderSaveForm::button(const char *name) const
{
    return m_header.findChild<QRadioButton *>(QLatin1String(name));
}
