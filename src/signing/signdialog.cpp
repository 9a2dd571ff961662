/*
 * Lets the user pick where the signing certificate comes from, and opens that source. The radio
 * buttons hold the choice, source() reads it back, and updateFields() enables only the fields it
 * needs. accept() closes the dialog once the needed path is filled in, but opens nothing; the
 * caller then calls openKeys(), which takes the secret out of its field and reads the source and
 * paths from the widgets, so the dialog must still exist at that point.
 */
#include "signdialog.h"

#include "pkcs11store.h"
#include "pkcs12store.h"
#include "platformsigning.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QToolButton>
#include <QVBoxLayout>

namespace signing {

namespace {

// Names the setting read by the constructor and written by openKeys(). Changing it loses the path
// users have already stored.
constexpr const char *ModuleKey = "assinatura/moduloPkcs11";

// Puts a field and its browse button side by side as one form row. The layout hands both widgets
// to the row as their parent, so they are destroyed with it.
QWidget *withButton(QLineEdit *edit, QToolButton *button, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(edit, 1);
    layout->addWidget(button);
    return row;
}

} // namespace

SignDialog::SignDialog(QSettings &settings, QWidget *parent)
    : QDialog(parent)
    , m_settings(settings)
{
    setWindowTitle(QStringLiteral("Assinar a proposta"));
    setObjectName(QStringLiteral("dlgAssinar"));

    m_fromFile = new QRadioButton(QStringLiteral("Certificado A1 (arquivo .pfx ou .p12)"), this);
    m_fromToken = new QRadioButton(QStringLiteral("Certificado A3 (token ou cartão)"), this);
    m_fromSystem = new QRadioButton(QStringLiteral("Certificado instalado no Windows"), this);
    m_fromFile->setObjectName(QStringLiteral("rbArquivo"));
    m_fromToken->setObjectName(QStringLiteral("rbToken"));
    m_fromSystem->setObjectName(QStringLiteral("rbSistema"));
    // Hidden, not left out, so source() and setSource() can use the pointer on every system.
    m_fromSystem->setVisible(platform::hasSystemStore());

    m_file = new QLineEdit(this);
    m_file->setObjectName(QStringLiteral("edArquivo"));
    m_fileButton = new QToolButton(this);
    m_fileButton->setText(QStringLiteral("..."));
    m_fileButton->setToolTip(QStringLiteral("Escolher o arquivo do certificado"));
    // Empty when no path was ever stored, which the choice of the first source below relies on.
    m_module = new QLineEdit(m_settings.value(QLatin1String(ModuleKey)).toString(), this);
    m_module->setObjectName(QStringLiteral("edModulo"));
    m_moduleButton = new QToolButton(this);
    m_moduleButton->setText(QStringLiteral("..."));
    m_moduleButton->setToolTip(QStringLiteral("Escolher o módulo PKCS#11 do token"));
    m_secret = new QLineEdit(this);
    m_secret->setObjectName(QStringLiteral("edSenha"));
    m_secret->setEchoMode(QLineEdit::Password);
    m_secretLabel = new QLabel(this);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Arquivo:"), withButton(m_file, m_fileButton, this));
    form->addRow(QStringLiteral("Módulo do token:"), withButton(m_module, m_moduleButton, this));
    form->addRow(m_secretLabel, m_secret);

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *sign = buttons->addButton(QStringLiteral("Assinar"), QDialogButtonBox::AcceptRole);
    sign->setObjectName(QStringLiteral("btnAssinar"));
    sign->setDefault(true);
    buttons->addButton(QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole);
    // Goes to the override below, which may leave the dialog open when a path is missing.
    connect(buttons, &QDialogButtonBox::accepted, this, &SignDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &SignDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_fromFile);
    layout->addWidget(m_fromToken);
    layout->addWidget(m_fromSystem);
    layout->addLayout(form);
    layout->addWidget(buttons);

    for (QRadioButton *b : { m_fromFile, m_fromToken, m_fromSystem })
        connect(b, &QRadioButton::toggled, this, [this](bool on) {
            // A change of source toggles two buttons, one off and one on. Acting only on the one
            // switched on updates the fields once, after the new choice is in place.
            if (on)
                updateFields();
        });
    connect(m_fileButton, &QToolButton::clicked, this, &SignDialog::browseFile);
    connect(m_moduleButton, &QToolButton::clicked, this, &SignDialog::browseModule);
    // With a module path remembered the dialog opens on the token, otherwise on the file.
    setSource(m_module->text().isEmpty() ? Source::File : Source::Token);
    updateFields();
    resize(560, sizeHint().height());
}

// File is the answer whenever neither of the other two is checked, so there is always a source.
SignDialog::Source SignDialog::source() const
{
    if (m_fromToken->isChecked())
        return Source::Token;
    if (m_fromSystem->isChecked())
        return Source::System;
    return Source::File;
}

// The three buttons share a parent and so exclude each other: checking one unchecks the rest, and
// its toggled signal brings the fields up to date.
void SignDialog::setSource(Source source)
{
    (source == Source::Token           ? m_fromToken
            : source == Source::System ? m_fromSystem
                                       : m_fromFile)
        ->setChecked(true);
}

// Fields of the other sources are disabled but keep their text, so switching away and back loses
// nothing. accept() and openKeys() therefore look only at the path of the chosen source.
void SignDialog::updateFields()
{
    const Source s = source();
    m_file->setEnabled(s == Source::File);
    m_fileButton->setEnabled(s == Source::File);
    m_module->setEnabled(s == Source::Token);
    m_moduleButton->setEnabled(s == Source::Token);
    // The system's store asks for a card's PIN itself.
    m_secret->setEnabled(s != Source::System);
    m_secretLabel->setText(
        s == Source::Token ? QStringLiteral("PIN:") : QStringLiteral("Senha do certificado:"));
}

void SignDialog::browseFile()
{
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Certificado A1"),
        m_file->text(), QStringLiteral("Certificados (*.pfx *.p12)"));
    // A cancelled file dialog returns an empty path, and the one already in the field is then
    // kept.
    if (!path.isEmpty())
        m_file->setText(QDir::toNativeSeparators(path));
}

void SignDialog::browseModule()
{
    const QString path = QFileDialog::getOpenFileName(
        this, QStringLiteral("Módulo PKCS#11 do token"), m_module->text(),
#ifdef Q_OS_WIN
        QStringLiteral("Módulos (*.dll)")
#else
        QStringLiteral("Módulos (*.so *.so.* *.dylib)")
#endif
    );
    // The path only reaches the field here; it is stored in the settings once the module has
    // opened.
    if (!path.isEmpty())
        m_module->setText(QDir::toNativeSeparators(path));
}

// Keeps the dialog open and moves the focus to the path field when the chosen source needs a path
// and has none. Spaces alone count as none. An empty password or PIN is let through, leaving it to
// the store to accept or refuse it.
void SignDialog::accept()
{
    const Source s = source();
    if (s == Source::File && m_file->text().trimmed().isEmpty()) {
        m_file->setFocus();
        return;
    }
    if (s == Source::Token && m_module->text().trimmed().isEmpty()) {
        m_module->setFocus();
        return;
    }
    QDialog::accept();
}

std::vector<std::unique_ptr<SigningKey>> SignDialog::openKeys()
{
    // Taken out of the field and overwritten where the field keeps it, before anything
    // that could fail.
    QString typed = m_secret->text();
    // fromText() overwrites `typed` while encoding it into `secret`, which then wipes itself when
    // this method ends, by return or by exception.
    const Secret secret = Secret::fromText(typed);
    // The field is now empty, so a second call after a failure needs the secret typed again.
    m_secret->clear();
    std::vector<std::unique_ptr<SigningKey>> keys;
    switch (source()) {
    case Source::File:
        // The field shows the path with the system's separators; Qt's file functions work with
        // forward slashes, so it is turned back here.
        keys.push_back(openPkcs12(QDir::fromNativeSeparators(m_file->text().trimmed()), secret));
        break;
    case Source::Token: {
        const QString module = QDir::fromNativeSeparators(m_module->text().trimmed());
        keys = openPkcs11(module, secret);
        // Reached only if openPkcs11() did not throw, so a path that fails never replaces one that
        // worked before.
        m_settings.setValue(QLatin1String(ModuleKey), QDir::toNativeSeparators(module));
        break;
    }
    case Source::System:
        keys = platform::systemStoreKeys();
        break;
    }
    // May be empty, for example when the system's store holds no certificate with a key.
    // chooseKey() turns an empty list into an error.
    return keys;
}

} // namespace signing
