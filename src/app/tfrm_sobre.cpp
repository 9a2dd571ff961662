/*
 * Builds a frameless box of fixed size from labels placed by hand, and fills in the version when
 * the program shows it. The constructor settles which executable to describe and creates the
 * widgets, with a placeholder in the version label. Showing the box then runs showEvent, FormShow
 * and ObtemVersao in turn: the four parts are read from the file, kept as strings and joined into
 * that label. The guide opens on top of the box.
 */
#include "tfrm_sobre.h"

#include "userguide.h"
#include "versioninfo.h"
#include "widgets/pictures.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFont>
#include <QLabel>
#include <QScreen>
#include <QShowEvent>
#include <QToolButton>

namespace {

// The colours of the maker's artwork; the caption colour stands for the active title bar.
const QColor kActiveCaption(0, 84, 227);
const QColor kAccent(234, 122, 58);

// Sizes in pixels: the box is drawn for 96 dots per inch and is not scaled.
QFont arial(int pixelSize)
{
    QFont font;
    font.setFamilies({ QStringLiteral("Arial"), QStringLiteral("Liberation Sans"),
        QStringLiteral("DejaVu Sans") });
    // The point sizes noted at the calls become pixels as points * 96 / 72, rounded: 8 pt is
    // 10.67, hence 11; 10 pt is 13.33, hence 13; 16 pt is 21.33, hence 21.
    font.setPixelSize(pixelSize);
    font.setBold(true);
    return font;
}

// The font has to be set before adjustSize, which measures the text with it. The parent owns the
// label, so callers may drop the pointer.
QLabel *label(QWidget *parent, const char *name, const QString &text, QPoint at, const QFont &font,
    const QColor &colour)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->setTextFormat(Qt::PlainText);
    l->setFont(font);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, colour);
    l->setPalette(pal);
    l->move(at);
    l->adjustSize();
    return l;
}

} // namespace

// An empty path stands for the running program, so the application object must exist before the
// box is created.
TFrm_Sobre::TFrm_Sobre(QWidget *parent, QString executablePath)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
    , m_executablePath(executablePath.isEmpty() ? QCoreApplication::applicationFilePath()
                                                : std::move(executablePath))
{
    setObjectName(QStringLiteral("Frm_Sobre"));
    setWindowTitle(QStringLiteral("Sobre"));
    setFixedSize(562, 419);
    setModal(true);

    // Siblings stack in the order they are created, so the background has to come first or it
    // would cover the labels. rect() and size() already give 562 by 419 here because of
    // setFixedSize above.
    auto *image1 = new QLabel(this);
    image1->setObjectName(QStringLiteral("Image1"));
    image1->setGeometry(rect());
    image1->setPixmap(pictures::aboutBackground(size()));

    auto *image2 = new QLabel(this);
    image2->setObjectName(QStringLiteral("Image2"));
    image2->setGeometry(0, 49, 560, 83);
    image2->setAlignment(Qt::AlignCenter);
    image2->setPixmap(pictures::aboutBanner(QSize(560, 83)));

    const QFont small = arial(11); // 8 pt
    auto *title = label(this, "Label1", QStringLiteral("Propostas Comercial e Técnica"),
        QPoint(119, 144), arial(21), kActiveCaption); // 16 pt
    // label() shrank the widget to its text; the centring takes effect in the 318-pixel box set
    // next.
    title->setAlignment(Qt::AlignCenter);
    title->setGeometry(119, 144, 318, 24);

    label(this, "Label3", QStringLiteral("Projeto Propostas"), QPoint(156, 195), arial(13),
        kAccent); // 10 pt
    label(this, "Label4", QStringLiteral("Digitação de propostas para compras públicas"),
        QPoint(156, 222), small, Qt::black);
    label(this, "Label5", QStringLiteral("Licitações e cotações de preços"), QPoint(156, 237),
        small, Qt::black);
    label(this, "Label6", QStringLiteral("Para fornecedores de entidades públicas"),
        QPoint(156, 252), small, Qt::black);
    label(
        this, "Label7", QStringLiteral("Fone: não informado"), QPoint(156, 267), small, Qt::black);
    label(this, "Label8", QStringLiteral("E-mail:"), QPoint(156, 282), small, Qt::black);
    label(this, "Label10", QStringLiteral("suporte@propostas.example"), QPoint(197, 282), small,
        kAccent);
    label(this, "Label9", QStringLiteral("Site:"), QPoint(155, 297), small, Qt::black);
    // Looks like a link but leads nowhere: the box opens no browser.
    auto *site = label(this, "JvLinkLabel2", QStringLiteral("www.propostas.example"),
        QPoint(184, 297), small, kAccent);
    site->setCursor(Qt::PointingHandCursor);

    // The guide compiled into the program.
    auto *guide = new QLabel(this);
    guide->setObjectName(QStringLiteral("lblGuia"));
    // Rich text makes the anchor clickable. Its target is just a word handed to linkActivated, and
    // the handler ignores it.
    guide->setTextFormat(Qt::RichText);
    guide->setText(QStringLiteral("<a href=\"guia\" style=\"color:#ea7a3a\">Guia do usuário</a>"));
    guide->setFont(small);
    guide->move(156, 315);
    guide->adjustSize();
    guide->setCursor(Qt::PointingHandCursor);
    guide->setAccessibleName(QStringLiteral("Guia do usuário"));
    guide->setToolTip(QStringLiteral("Guia do usuário"));
    connect(guide, &QLabel::linkActivated, this, [this] {
        UserGuide help(this);
        help.exec();
    });

    m_labelVersao = label(this, "LabelVersao", QStringLiteral("Versão: XXX"), QPoint(140, 345),
        small, kActiveCaption);

    auto *close = new QToolButton(this);
    close->setObjectName(QStringLiteral("SpeedButton1"));
    close->setText(QStringLiteral("X"));
    close->setAutoRaise(true);
    close->setFocusPolicy(Qt::NoFocus);
    close->setCursor(Qt::PointingHandCursor);
    close->setToolTip(QStringLiteral("Fechar"));
    close->setAccessibleName(QStringLiteral("Fechar"));
    QFont closeFont;
    closeFont.setFamilies({ QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans") });
    closeFont.setPixelSize(11);
    closeFont.setBold(true);
    close->setFont(closeFont);
    QPalette pal = close->palette();
    pal.setColor(QPalette::ButtonText, QColor(0, 0, 128));
    close->setPalette(pal);
    close->setGeometry(542, 3, 18, 20);
    connect(close, &QToolButton::clicked, this, &QDialog::accept);

    // Centred on the screen, not over the main window.
    if (const QScreen *screen = this->screen()) {
        // On an available area of 1920 by 1040 at the origin the centre is (959, 519), which puts
        // the top left corner at (679, 310).
        QRect frame(QPoint(0, 0), size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

void TFrm_Sobre::ObtemVersao(const QString &path)
{
    const std::optional<FileVersion> version = readFileVersion(path);
    // The four parts change together or not at all.
    if (!version)
        return;
    MaiorVersao = QString::number((*version)[0]);
    MenorVersao = QString::number((*version)[1]);
    Release = QString::number((*version)[2]);
    Build = QString::number((*version)[3]);
}

void TFrm_Sobre::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A spontaneous event comes from the window system, for instance on restoring the window; the
    // file is read again only when the program itself shows the box.
    if (!event->spontaneous())
        FormShow();
}

void TFrm_Sobre::FormShow()
{
    ObtemVersao(m_executablePath);
    m_labelVersao->setText(QStringLiteral("Versão: ") + MaiorVersao + QLatin1Char('.') + MenorVersao
        + QLatin1Char('.') + Release + QLatin1Char('.') + Build);
    m_labelVersao->adjustSize();
}
