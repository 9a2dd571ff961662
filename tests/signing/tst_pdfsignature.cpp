#include "report/reportpainter.h"
#include "signedpdf.h"
#include "signing/pdfsignature.h"
#include "signing/pkcs12store.h"
#include "testpki.h"

#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace signing;

namespace {

report::Document twoPages()
{
    report::Document doc;
    for (int i = 0; i < 2; ++i) {
        report::Page page;
        report::PageItem item;
        item.rect = QRectF(20, 20, 150, 6);
        item.text = QStringLiteral("Página %1 da proposta comercial").arg(i + 1);
        item.lines = { item.text };
        item.lineHeight = 4.5;
        page.items.push_back(item);
        report::PageItem line;
        line.kind = report::PageItem::Kind::Line;
        line.rect = QRectF(20, 100, 70, 0.3);
        page.items.push_back(line);
        doc.pages.push_back(page);
    }
    return doc;
}

QByteArray pagePictures(const QString &pdf, const QDir &work, const QString &prefix)
{
    signedpdf::run(QStringLiteral("pdftoppm"),
        { QStringLiteral("-r"), QStringLiteral("30"), QStringLiteral("-gray"), pdf,
            work.filePath(prefix) });
    QByteArray all;
    for (const QString &f :
        work.entryList({ prefix + QStringLiteral("*.pgm") }, QDir::Files, QDir::Name)) {
        QFile file(work.filePath(f));
        file.open(QIODevice::ReadOnly);
        all += file.readAll();
    }
    return all;
}

} // namespace

class TestPdfSignature final : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("pdfsig")).isEmpty())
            QSKIP("pdfsig (poppler-utils) is needed");
        QVERIFY(m_dir.isValid());
        m_ca = testpki::makeAuthority();
        m_caPem = m_dir.filePath(QStringLiteral("ca.pem"));
        QVERIFY(testpki::writeFile(m_caPem, m_ca.pem()));
        testpki::Spec s;
        s.otherNames = { testpki::cnpjField("11222333000181") };
        const testpki::Certificate signer = testpki::makeCertificate(s, &m_ca);
        const QString p12 = m_dir.filePath(QStringLiteral("a1.p12"));
        QVERIFY(testpki::writePkcs12(p12, signer, { m_ca }, "senha"));
        QString typed = QStringLiteral("senha");
        m_key = openPkcs12(p12, Secret::fromText(typed));
        QVERIFY(report::renderPdf(twoPages(), m_pdf));
    }

    void signedPdfVerifiesFromOutside()
    {
        const QByteArray signedPdf = signPdf(m_pdf, *m_key,
            { QStringLiteral("PAPELARIA HORIZONTE LTDA"), QStringLiteral("Proposta comercial"),
                QDateTime::currentDateTimeUtc() });
        // An incremental update: the document as written comes first, unchanged.
        QVERIFY(signedPdf.startsWith(m_pdf));
        QVERIFY(signedPdf.contains("/SubFilter /ETSI.CAdES.detached"));
        const QString path = m_dir.filePath(QStringLiteral("signed.pdf"));
        QVERIFY(testpki::writeFile(path, signedPdf));

        const signedpdf::Run sig = signedpdf::pdfsig(path);
        QVERIFY2(
            sig.output.contains(QStringLiteral("Signature is Valid.")), qPrintable(sig.output));
        QVERIFY2(
            sig.output.contains(QStringLiteral("Total document signed")), qPrintable(sig.output));
        QVERIFY2(sig.output.contains(QStringLiteral("PAPELARIA HORIZONTE LTDA:11222333000181")),
            qPrintable(sig.output));
        QVERIFY(sig.output.contains(QStringLiteral("ETSI.CAdES.detached")));

        const signedpdf::Signature s = signedpdf::extract(signedPdf);
        QVERIFY(s.found);
        const signedpdf::Run verify = signedpdf::opensslVerify(s, m_caPem, QDir(m_dir.path()));
        QVERIFY2(verify.exitCode == 0, qPrintable(verify.output));
        const signedpdf::Run print = signedpdf::opensslPrint(s, QDir(m_dir.path()));
        QVERIFY(print.output.contains(QStringLiteral("signingCertificateV2")));
        QVERIFY(print.output.contains(QStringLiteral("2.16.76.1.7.1.11.1.3")));

        // The pages look as they did.
        const QDir work(m_dir.path());
        const QString plain = m_dir.filePath(QStringLiteral("plain.pdf"));
        QVERIFY(testpki::writeFile(plain, m_pdf));
        const QByteArray before = pagePictures(plain, work, QStringLiteral("before"));
        QVERIFY(!before.isEmpty());
        QCOMPARE(pagePictures(path, work, QStringLiteral("after")), before);
    }

    void oneChangedByteIsReported_data()
    {
        QTest::addColumn<bool>("inUpdate");
        QTest::newRow("in the document as written") << false;
        QTest::newRow("in the signature's update") << true;
    }

    void oneChangedByteIsReported()
    {
        QFETCH(bool, inUpdate);
        QByteArray signedPdf = signPdf(m_pdf, *m_key,
            { QStringLiteral("PAPELARIA"), QString(), QDateTime::currentDateTimeUtc() });
        // A letter of the producer's name in the document's information, or a digit of the
        // signing time in the update.
        const qsizetype at = inUpdate ? signedPdf.indexOf("/M (D:", m_pdf.size()) + 9
                                      : m_pdf.indexOf("/Producer") + 3;
        QVERIFY(at > 9);
        signedPdf[at] = signedPdf[at] == '1' ? '2' : '1';
        const QString path = m_dir.filePath(QStringLiteral("altered.pdf"));
        QVERIFY(testpki::writeFile(path, signedPdf));
        const signedpdf::Run sig = signedpdf::pdfsig(path);
        QVERIFY2(
            !sig.output.contains(QStringLiteral("Signature is Valid.")), qPrintable(sig.output));
        QVERIFY2(sig.output.contains(QStringLiteral("Digest Mismatch"))
                || sig.output.contains(QStringLiteral("Invalid")),
            qPrintable(sig.output));
    }

    void refusesWhatItDoesNotUnderstand_data()
    {
        QTest::addColumn<QByteArray>("pdf");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("no cross-reference") << QByteArray("%PDF-1.4\n1 0 obj\n<< >>\nendobj\n");
        QTest::newRow("a cross-reference stream")
            << QByteArray("%PDF-1.5\n1 0 obj\n<< /Type /XRef >>\nstream\nendstream\nendobj\n"
                          "startxref\n9\n%%EOF\n");
        QTest::newRow("startxref beyond the file")
            << QByteArray("%PDF-1.4\nstartxref\n99999\n%%EOF\n");
        QTest::newRow("cut in the table")
            << QByteArray("%PDF-1.4\nxref\n0 3\n0000000000 65535 f \nstartxref\n9\n%%EOF\n");
        QTest::newRow("a document with a form of its own") << QByteArray(
            "%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R /AcroForm << >> >>\n"
            "endobj\nxref\n1 1\n0000000009 00000 n \ntrailer\n<< /Size 2 /Root 1 0 R >>\n"
            "startxref\n78\n%%EOF\n");
        QTest::newRow("a catalog without pages")
            << QByteArray("%PDF-1.4\n1 0 obj\n<< /Type /Catalog >>\nendobj\nxref\n1 1\n"
                          "0000000009 00000 n \ntrailer\n<< /Size 2 /Root 1 0 R >>\nstartxref\n"
                          "45\n%%EOF\n");
    }

    void refusesWhatItDoesNotUnderstand()
    {
        QFETCH(QByteArray, pdf);
        QVERIFY_THROWS_EXCEPTION(SigningError,
            signPdf(
                pdf, *m_key, { QStringLiteral("X"), QString(), QDateTime::currentDateTimeUtc() }));
    }

private:
    QTemporaryDir m_dir;
    testpki::Certificate m_ca;
    QString m_caPem;
    std::unique_ptr<SigningKey> m_key;
    QByteArray m_pdf;
};

QTEST_MAIN(TestPdfSignature)
#include "tst_pdfsignature.moc"
