#include "userguide.h"

#include <QDialogButtonBox>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

UserGuide::UserGuide(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("dlgGuia"));
    setWindowTitle(QStringLiteral("Guia do usuário"));
    auto *layout = new QVBoxLayout(this);
    m_browser = new QTextBrowser(this);
    m_browser->setObjectName(QStringLiteral("guia"));
    m_browser->setAccessibleName(windowTitle());
    m_browser->setOpenLinks(true);
    m_browser->setOpenExternalLinks(false);
    // The pictures are named from the guide's own folder.
    m_browser->setSearchPaths({ QStringLiteral(":/guia") });
    m_browser->setSource(
        QUrl(QStringLiteral("qrc:/guia/guia-do-usuario.md")), QTextDocument::MarkdownResource);
    layout->addWidget(m_browser, 1);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("Fechar"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(820, 640);
}
