#pragma once

#include "secret.h"
#include "signingkey.h"

#include <QDialog>

#include <memory>
#include <vector>

class QLabel;
class QLineEdit;
class QRadioButton;
class QSettings;
class QToolButton;

namespace signing {

// Where the signing certificate comes from, and its password or PIN: an A1 file, an A3
// token or card through its PKCS #11 module (the module's path remembered for the next
// time, the PIN never), or the system's store where there is one. The password is typed in
// a password field, taken out of it once, and the field wiped.
class SignDialog final : public QDialog
{
    Q_OBJECT
public:
    enum class Source { File, Token, System };

    // `settings` keeps the module's path; nothing else is written there.
    explicit SignDialog(QSettings &settings, QWidget *parent = nullptr);

    Source source() const;
    void setSource(Source source);
    QLineEdit *fileEdit() const { return m_file; }
    QLineEdit *moduleEdit() const { return m_module; }
    QLineEdit *secretEdit() const { return m_secret; }

    // Opens the chosen store with the typed secret, which is wiped from the field and from
    // memory whatever happens. Throws SigningError.
    std::vector<std::unique_ptr<SigningKey>> openKeys();

    void accept() override;

private:
    void updateFields();
    void browseFile();
    void browseModule();

    QSettings &m_settings;
    QRadioButton *m_fromFile = nullptr;
    QRadioButton *m_fromToken = nullptr;
    QRadioButton *m_fromSystem = nullptr;
    QLineEdit *m_file = nullptr;
    QToolButton *m_fileButton = nullptr;
    QLineEdit *m_module = nullptr;
    QToolButton *m_moduleButton = nullptr;
    QLabel *m_secretLabel = nullptr;
    QLineEdit *m_secret = nullptr;
};

} // namespace signing
