/*
 * Shows the guide, a Markdown resource built into the program, in a text browser inside a dialog
 * with a close button. The constructor loads the document and then has fitPictures walk it once to
 * set the width of its images, so the loading must come first.
 */
#include "userguide.h"

#include <QDialogButtonBox>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// The screens are pictured at their own size, wider than the guide's page: each is shown at
// the page's width, its proportions kept.
constexpr int PictureWidth = 720;

void fitPictures(QTextDocument &doc)
{
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.charFormat().isImageFormat())
                continue;
            // Starts from the image's present format, so that its name and other properties
            // survive the change of width.
            QTextImageFormat image = fragment.charFormat().toImageFormat();
            image.setWidth(PictureWidth);
            QTextCursor cursor(&doc);
            // The cursor selects the whole fragment, so that the new format replaces the old one
            // on all of it.
            cursor.setPosition(fragment.position());
            cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            cursor.setCharFormat(image);
        }
}

} // namespace

UserGuide::UserGuide(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("dlgGuia"));
    setWindowTitle(QStringLiteral("Guia do usuário"));
    auto *layout = new QVBoxLayout(this);
    m_browser = new QTextBrowser(this);
    m_browser->setObjectName(QStringLiteral("guia"));
    m_browser->setAccessibleName(windowTitle());
    // Links are followed inside the browser; those to outside addresses are not handed to the
    // desktop.
    m_browser->setOpenLinks(true);
    m_browser->setOpenExternalLinks(false);
    // The pictures are named from the guide's own folder.
    m_browser->setSearchPaths({ QStringLiteral(":/guia") });
    m_browser->setSource(
        QUrl(QStringLiteral("qrc:/guia/guia-do-usuario.md")), QTextDocument::MarkdownResource);
    fitPictures(*m_browser->document());
    layout->addWidget(m_browser, 1);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("Fechar"));
    // The Close button has the reject role, so it emits rejected, not accepted.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(PictureWidth + 80, 640);
}
