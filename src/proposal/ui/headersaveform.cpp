/*
 * Answers the save checks by forwarding to the header panel and asking the tabs; it holds
 * references, so panel, tabs and page must outlive it.
 */
#include "headersaveform.h"

#include "headerpanel.h"

#include <QTabWidget>

HeaderSaveForm::HeaderSaveForm(
    HeaderPanel &header, const QTabWidget &pages, const QWidget &itemPage)
    : m_header(header)
    , m_pages(pages)
    , m_itemPage(itemPage)
{ }

int HeaderSaveForm::supplierTypeIndex() const
{
    return m_header.supplierTypeIndex();
}

QString HeaderSaveForm::editorText(Editor editor) const
{
    return m_header.editorText(editor);
}

bool HeaderSaveForm::commercialPageShown() const
{
    // A page that is not among the tabs has index -1, which counts as not shown.
    return m_pages.isTabVisible(m_pages.indexOf(&m_itemPage));
}

void HeaderSaveForm::focusEditor(Editor editor)
{
    m_header.focusEditor(editor);
}
