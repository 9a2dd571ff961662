#pragma once

#include "proposal/savecommand.h"

class HeaderPanel;
class QTabWidget;
class QWidget;

// The header editors as the save checks read them, and the focus moves those checks make:
// the header panel serves them; the tabs tell whether the item page is shown.
class HeaderSaveForm final : public SaveForm
{
public:
    HeaderSaveForm(HeaderPanel &header, const QTabWidget &pages, const QWidget &itemPage);

    int supplierTypeIndex() const override;
    QString editorText(Editor editor) const override;
    bool commercialPageShown() const override;
    // Leaving an editor this way runs its exit handler, as any focus move does.
    void focusEditor(Editor editor) override;

private:
    HeaderPanel &m_header;
    const QTabWidget &m_pages;
    const QWidget &m_itemPage;
};
