// "Salvar PDF assinado" in the preview, driven as a user does: the certificate dialog, the
// file dialog, the signed file checked from outside; and the token module remembered.

#include "recordingmessenger.h"
#include "report/reportpreview.h"
#include "signedpdf.h"
#include "signing/signdialog.h"
#include "signing/signingkey.h"
#include "softhsmtoken.h"
#include "testpki.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// The tests search messages, the PDF and the settings file for these exact bytes, so both secrets
// must stay long and unusual; a short word could turn up there by chance.
constexpr const char *Password = "senha-da-janela-de-assinatura-42";
constexpr const char *Pin = "pin-da-janela-de-assinatura-77";

// A document of one page with one text item, whose only line repeats the whole text; enough for
// the preview to have something to write.
report::Document onePage()
{
    report::Document doc;
    report::Page page;
    report::PageItem item;
    item.rect = QRectF(20, 20, 150, 6);
    item.text = QStringLiteral("Proposta comercial");
    item.lines = { item.text };
    item.lineHeight = 4.5;
    page.items.push_back(item);
    doc.pages.push_back(page);
    return doc;
}

// The number must match the CNPJ that initTestCase puts into the certificates, and it comes back
// formatted as 11.222.333/0001-81 in the success message.
signing::SignerIdentity supplier()
{
    signing::SignerIdentity id;
    id.personType = QStringLiteral("J");
    id.number = QStringLiteral("11222333000181");
    return id;
}

// A file that cannot be opened reads as empty, so a check that something is absent says little
// unless the file is known to exist.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// initTestCase makes one authority and two PKCS#12 files in a shared temporary folder, and the
// tests then use these with the same password. The first test goes through the preview and its
// modal dialogs; the other two build a SignDialog directly on an ini file of their own and call
// openKeys, which needs no event loop driving.
class TstSignDialog final : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Sends QStandardPaths to its test locations, away from the real data of the user running
        // the tests.
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_dir.isValid());
        m_ca = testpki::makeAuthority();
        testpki::CertificateTerms good;
        good.otherNames = { testpki::cnpjField("11222333000181") };
        m_signer = testpki::makeCertificate(good, &m_ca);
        QVERIFY(testpki::writePkcs12(
            m_dir.filePath(QStringLiteral("valido.p12")), m_signer, { m_ca }, Password));
        // Copied from the good terms, so the CNPJ still matches the supplier and the refusal can
        // only be put down to the dates: valid from a year ago until yesterday.
        testpki::CertificateTerms expired = good;
        expired.serial = 3;
        expired.notBefore = QDateTime::currentDateTimeUtc().addYears(-1);
        expired.notAfter = QDateTime::currentDateTimeUtc().addDays(-1);
        QVERIFY(testpki::writePkcs12(m_dir.filePath(QStringLiteral("vencido.p12")),
            testpki::makeCertificate(expired, &m_ca), { m_ca }, Password));
    }

    void previewSavesASignedPdf_data()
    {
        QTest::addColumn<QString>("certificate");
        QTest::addColumn<bool>("signs");
        QTest::newRow("a current certificate of the supplier") << "valido.p12" << true;
        QTest::newRow("an expired certificate") << "vencido.p12" << false;
    }

    void previewSavesASignedPdf()
    {
        QFETCH(QString, certificate);
        QFETCH(bool, signs);
        RecordingMessenger messenger;
        report::ReportPreview preview(onePage(), messenger);
        preview.setSignerIdentity(supplier());
        preview.show();
        QVERIFY(QTest::qWaitForWindowExposed(&preview));
        QCOMPARE(preview.saveSignedPdfAction()->toolTip(), QStringLiteral("Salvar PDF assinado"));

        const QString out = m_dir.filePath(QStringLiteral("assinada-%1").arg(signs));
        bool dialogSeen = false;
        bool fileDialogSeen = false;
        // trigger() does not return while the modal dialog is open, so the steps that fill it in
        // are queued first and run from the dialog's own event loop. A failed check in here leaves
        // only the lambda, not the test, hence the flags read after trigger().
        QTimer::singleShot(0, this, [&] {
            QTRY_VERIFY(qobject_cast<signing::SignDialog *>(QApplication::activeModalWidget()));
            auto *dialog = qobject_cast<signing::SignDialog *>(QApplication::activeModalWidget());
            dialogSeen = true;
            QVERIFY(dialog->secretEdit()->echoMode() == QLineEdit::Password);
            dialog->findChild<QRadioButton *>(QStringLiteral("rbArquivo"))->click();
            QTest::keyClicks(dialog->fileEdit(), m_dir.filePath(certificate));
            QTest::keyClicks(dialog->secretEdit(), QLatin1String(Password));
            // Queued before the click for the same reason. The expired row expects no file dialog,
            // and waiting for one would fail by timeout.
            if (signs) {
                QTimer::singleShot(0, this, [&] {
                    QTRY_VERIFY(qobject_cast<QFileDialog *>(QApplication::activeModalWidget()));
                    auto *files = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
                    fileDialogSeen = true;
                    files->selectFile(out);
                    // QFileDialog declares accept() protected; calling it by name through the
                    // meta-object reaches the public slot of QDialog and, being virtual, the
                    // override.
                    QMetaObject::invokeMethod(files, "accept");
                });
            }
            QTest::mouseClick(
                dialog->findChild<QPushButton *>(QStringLiteral("btnAssinar")), Qt::LeftButton);
        });
        preview.saveSignedPdfAction()->trigger();
        QVERIFY(dialogSeen);
        // With the expired certificate the refusal must come before a file name is asked for.
        QCOMPARE(fileDialogSeen, signs);
        QCOMPARE(messenger.log().size(), 1);
        const QString shown = messenger.log().first().text;
        QVERIFY(!shown.contains(QLatin1String(Password)));
        if (!signs) {
            QCOMPARE(messenger.log().first().kind, RecordingMessenger::Kind::Error);
            QVERIFY2(shown.contains(QStringLiteral("venceu em")), qPrintable(shown));
            QVERIFY(!QFile::exists(out + QStringLiteral(".pdf")));
            return;
        }
        QCOMPARE(messenger.log().first().kind, RecordingMessenger::Kind::Information);
        QVERIFY2(shown.contains(QStringLiteral("CNPJ 11.222.333/0001-81")), qPrintable(shown));
        // The name was chosen without a suffix, as "assinada-1", so finding "assinada-1.pdf" also
        // shows that saving adds it.
        const QString path = out + QStringLiteral(".pdf");
        const signedpdf::Run sig = signedpdf::pdfsig(path);
        QVERIFY2(
            sig.output.contains(QStringLiteral("Signature is Valid.")), qPrintable(sig.output));
        // A valid signature may cover just part of a file; this phrase says it covers all of it,
        // with nothing appended afterwards.
        QVERIFY(sig.output.contains(QStringLiteral("Total document signed")));
        const QByteArray bytes = readAll(path);
        QVERIFY(!bytes.contains(Password));
        // PDF strings can also be written as hex digits, so the password is looked for in that
        // form too.
        QVERIFY(!bytes.contains(QString::fromLatin1(Password).toUtf8().toHex()));
    }

    void passwordFieldIsEmptiedAfterUse()
    {
        QSettings settings(m_dir.filePath(QStringLiteral("a.ini")), QSettings::IniFormat);
        signing::SignDialog dialog(settings);
        dialog.setSource(signing::SignDialog::Source::File);
        dialog.fileEdit()->setText(m_dir.filePath(QStringLiteral("valido.p12")));
        QTest::keyClicks(dialog.secretEdit(), QStringLiteral("errada"));
        // The wrong password must throw and still empty the field. The keys typed next are added
        // to what the field holds, so a leftover "errada" would spoil the second attempt.
        QVERIFY_THROWS_EXCEPTION(signing::SigningError, dialog.openKeys());
        QVERIFY(dialog.secretEdit()->text().isEmpty());
        QTest::keyClicks(dialog.secretEdit(), QLatin1String(Password));
        QCOMPARE(dialog.openKeys().size(), size_t(1));
        QVERIFY(dialog.secretEdit()->text().isEmpty());
        // Writes pending settings to disk, since the next line reads the file itself.
        settings.sync();
        QVERIFY(!readAll(settings.fileName()).contains(Password));
    }

    void tokenModuleIsRemembered()
    {
        if (!softhsm::available())
            QSKIP("SoftHSM2 (softhsm2) and pkcs11-tool (opensc) are needed");
        QString error;
        const QProcessEnvironment env = softhsm::makeToken(
            m_dir.filePath(QStringLiteral("hsm")), Pin, m_signer, m_ca, &error);
        QVERIFY2(!env.isEmpty(), qPrintable(error));
        // SoftHSM finds its tokens through this variable, and the module is loaded into this
        // process, so it has to be set before the first openKeys.
        qputenv("SOFTHSM2_CONF", env.value(QStringLiteral("SOFTHSM2_CONF")).toLocal8Bit());

        const QString ini = m_dir.filePath(QStringLiteral("propostas.ini"));
        {
            // The block ends the life of the first dialog and its settings, so the second dialog
            // starts from what was stored, like a new run of the program.
            QSettings settings(ini, QSettings::IniFormat);
            signing::SignDialog dialog(settings);
            QCOMPARE(dialog.source(), signing::SignDialog::Source::File);
            dialog.setSource(signing::SignDialog::Source::Token);
            QVERIFY(dialog.moduleEdit()->isEnabled());
            QVERIFY(!dialog.fileEdit()->isEnabled());
            // A module that does not load is not remembered.
            dialog.moduleEdit()->setText(m_dir.filePath(QStringLiteral("nenhum.so")));
            QTest::keyClicks(dialog.secretEdit(), QLatin1String(Pin));
            QVERIFY_THROWS_EXCEPTION(signing::SigningError, dialog.openKeys());
            QVERIFY(!settings.contains(QStringLiteral("assinatura/moduloPkcs11")));
            dialog.moduleEdit()->setText(QLatin1String(softhsm::Module));
            QTest::keyClicks(dialog.secretEdit(), QLatin1String(Pin));
            const auto keys = dialog.openKeys();
            QCOMPARE(keys.size(), size_t(1));
            QCOMPARE(keys.front()->certificate(), m_signer.der());
        }
        QSettings settings(ini, QSettings::IniFormat);
        signing::SignDialog again(settings);
        QCOMPARE(again.source(), signing::SignDialog::Source::Token);
        QCOMPARE(again.moduleEdit()->text(), QLatin1String(softhsm::Module));
        QVERIFY(again.secretEdit()->text().isEmpty());
        const QByteArray stored = readAll(ini);
        // Finding the module here proves the file was written and read, which gives the check for
        // the PIN its meaning.
        QVERIFY(stored.contains("libsofthsm2.so"));
        QVERIFY(!stored.contains(Pin));
    }

private:
    // Holds the certificates, signed files, settings and token, and deletes them when the test
    // object is destroyed.
    QTemporaryDir m_dir;
    testpki::Certificate m_ca;
    testpki::Certificate m_signer;
};

QTEST_MAIN(TstSignDialog)
#include "tst_signdialog.moc"
