#include "qtmessenger.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGridLayout>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QSpacerItem>
#include <QStatusBar>

namespace {

// The messages come from a system whose line break is a lone carriage return.
QString withLineBreaks(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

QWidget *ownerWindow()
{
    if (QWidget *modal = QApplication::activeModalWidget())
        return modal;
    return QApplication::activeWindow();
}

// Shows the box and waits for its answer. The box is never narrower than its title needs
// (a window manager cuts a title that does not fit, "Wa…ng"), and afterwards the focus goes
// back to the editor the user was in, which the box took.
int run(QMessageBox &box)
{
    const QPointer<QWidget> focused = QApplication::focusWidget();
    if (auto *grid = qobject_cast<QGridLayout *>(box.layout())) {
        QFont titleFont = box.font();
        titleFont.setBold(true);
        // Room for the title bar's icon and its buttons beside the text.
        const int title = QFontMetrics(titleFont).horizontalAdvance(box.windowTitle()) + 140;
        grid->addItem(new QSpacerItem(title, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
            grid->rowCount(), 0, 1, grid->columnCount());
    }
    const int answer = box.exec();
    // On an inactive window this names the widget that takes the focus when it is activated.
    if (focused && focused->isVisible() && focused->isEnabled()
        && QApplication::focusWidget() != focused)
        focused->setFocus(Qt::OtherFocusReason);
    return answer;
}

} // namespace

QtMessenger::QtMessenger(QString errorTitle)
    : m_errorTitle(std::move(errorTitle))
{ }

QString QtMessenger::defaultErrorTitle()
{
    return applicationTitle(QFileInfo(QCoreApplication::applicationFilePath()).fileName());
}

std::unique_ptr<QMessageBox> QtMessenger::makeBox(Kind kind, const QString &text) const
{
    auto box = std::make_unique<QMessageBox>(ownerWindow());
    box->setTextFormat(Qt::PlainText);
    box->setText(withLineBreaks(text));
    box->setStandardButtons(QMessageBox::Ok);
    switch (kind) {
    case Kind::Warning:
        // The platform's standard dialog keeps its own, untranslated title.
        box->setWindowTitle(QStringLiteral("Warning"));
        box->setIcon(QMessageBox::Warning);
        break;
    case Kind::Notice:
        box->setWindowTitle(QStringLiteral("Aviso"));
        box->setIcon(QMessageBox::NoIcon);
        break;
    case Kind::Confirm:
        box->setWindowTitle(QStringLiteral("Confirmação"));
        box->setIcon(QMessageBox::Question);
        box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        // Enter answers Yes. The texts do not depend on Qt's translations being installed.
        box->setDefaultButton(QMessageBox::Yes);
        box->button(QMessageBox::Yes)->setText(QStringLiteral("&Sim"));
        box->button(QMessageBox::No)->setText(QStringLiteral("&Não"));
        break;
    case Kind::Information:
        box->setWindowTitle(QStringLiteral("Informação"));
        box->setIcon(QMessageBox::Information);
        break;
    case Kind::Error:
        box->setWindowTitle(m_errorTitle);
        box->setIcon(QMessageBox::Critical);
        break;
    }
    return box;
}

void QtMessenger::warning(const QString &text)
{
    run(*makeBox(Kind::Warning, text));
}

void QtMessenger::notice(const QString &text)
{
    run(*makeBox(Kind::Notice, text));
}

bool QtMessenger::confirm(const QString &text)
{
    return run(*makeBox(Kind::Confirm, text)) == QMessageBox::Yes;
}

bool QtMessenger::confirmDestructive(const QString &text)
{
    const std::unique_ptr<QMessageBox> box = makeBox(Kind::Confirm, text);
    box->setDefaultButton(QMessageBox::No);
    return run(*box) == QMessageBox::Yes;
}

Messenger::Answer QtMessenger::ask(const QString &text)
{
    const std::unique_ptr<QMessageBox> box = makeBox(Kind::Confirm, text);
    box->setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    box->setDefaultButton(QMessageBox::Yes);
    box->setEscapeButton(QMessageBox::Cancel);
    box->button(QMessageBox::Yes)->setText(QStringLiteral("&Sim"));
    box->button(QMessageBox::No)->setText(QStringLiteral("&Não"));
    box->button(QMessageBox::Cancel)->setText(QStringLiteral("Cancelar"));
    switch (run(*box)) {
    case QMessageBox::Yes:
        return Answer::Sim;
    case QMessageBox::No:
        return Answer::Nao;
    default:
        return Answer::Cancelar;
    }
}

void QtMessenger::information(const QString &text)
{
    run(*makeBox(Kind::Information, text));
}

void QtMessenger::error(const QString &text)
{
    run(*makeBox(Kind::Error, text));
}

void QtMessenger::status(const QString &text)
{
    QStatusBar *bar = nullptr;
    // A dialog with a status line of its own names it in its "statusLine" property.
    if (QWidget *front = QApplication::activeWindow()) {
        if (auto *main = qobject_cast<QMainWindow *>(front))
            bar = main->statusBar();
        else
            bar = qobject_cast<QStatusBar *>(front->property("statusLine").value<QObject *>());
    }
    if (!bar)
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *main = qobject_cast<QMainWindow *>(w); main && main->isVisible()) {
                bar = main->statusBar();
                break;
            }
    if (bar)
        bar->showMessage(withLineBreaks(text).replace(u'\n', u' '), 10000);
}
