#include "report/reportpainter.h"
#include "signedpdf.h"
#include "signing/pdfsignature.h"
#include "signing/pkcs12store.h"
#include "testpki.h"

#include <QRandomGenerator>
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

// A PDF of the given objects (numbered from 1) with a classic cross-reference table, each
// offset where it is.
QByteArray buildPdf(const QList<QByteArray> &objects, const QByteArray &trailerExtra = {})
{
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        offsets << pdf.size();
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const qsizetype o : offsets)
        pdf += QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R"
        + trailerExtra + " >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

} // namespace

class TstPdfSignature final : public QObject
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
        testpki::CertificateTerms s;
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

    // Other shapes than the report's writer makes: a page without annotations, with an
    // inline list, a nested page tree, strings with parentheses and escapes.
    void signsOtherShapesOfPageTree_data()
    {
        QTest::addColumn<QByteArray>("pdf");
        QTest::addColumn<int>("lastPage");
        const QByteArray content = "<< /Length 0 >>\nstream\n\nendstream";
        QTest::newRow("page without annotations") << buildPdf({ "<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>", content })
                                                  << 3;
        QTest::newRow("inline annotation list") << buildPdf(
            { "<< /Type /Catalog /Pages 2 0 R /Lang (pt\\(BR\\)) >>",
                "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
                "/Annots [] /Title (a (nested) text) >>",
                content }) << 3;
        QTest::newRow("nested page tree, the last page deepest") << buildPdf(
            { "<< /Type /Catalog /Pages 2 0 R >>",
                "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
                "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 6 0 R >>",
                "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R] /Count 1 >>",
                "<< /Type /Page /Parent 4 0 R /MediaBox [0 0 200 200] /Contents 6 0 R >>",
                content },
            " /ID [<0123456789abcdef0123456789abcdef> <0123456789abcdef0123456789abcdef>]")
                                                                 << 5;
    }

    void signsOtherShapesOfPageTree()
    {
        QFETCH(QByteArray, pdf);
        QFETCH(int, lastPage);
        const QByteArray signedPdf = signPdf(pdf, *m_key,
            { QStringLiteral("ASSINANTE"), QString(), QDateTime::currentDateTimeUtc() });
        QVERIFY(signedPdf.startsWith(pdf));
        // The field sits on the last page, and that page lists it among its annotations.
        const QByteArray update = signedPdf.mid(pdf.size());
        QVERIFY(update.contains("/P " + QByteArray::number(lastPage) + " 0 R"));
        const QString path = m_dir.filePath(QStringLiteral("shape.pdf"));
        QVERIFY(testpki::writeFile(path, signedPdf));
        const signedpdf::Run sig = signedpdf::pdfsig(path);
        QVERIFY2(
            sig.output.contains(QStringLiteral("Signature is Valid.")), qPrintable(sig.output));
        QVERIFY2(!sig.output.contains(QStringLiteral("Error")), qPrintable(sig.output));
        const signedpdf::Run info = signedpdf::run(QStringLiteral("pdfinfo"), { path });
        QVERIFY2(!info.output.contains(QStringLiteral("Error")), qPrintable(info.output));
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
        QTest::newRow("an object's offset beyond the file") << QByteArray(
            "%PDF-1.4\nxref\n1 1\n0000099999 00000 n \ntrailer\n<< /Size 2 /Root 1 0 R >>\n"
            "startxref\n9\n%%EOF\n");
        QTest::newRow("an object's offset before the file") << QByteArray(
            "%PDF-1.4\nxref\n1 1\n-000000005 00000 n \ntrailer\n<< /Size 2 /Root 1 0 R >>\n"
            "startxref\n9\n%%EOF\n");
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

    // Damaged copies of a small PDF, the same every run: each is signed or refused with
    // SigningError, never read out of bounds (the sanitizer build runs this too).
    void damagedFilesAreSignedOrRefused()
    {
        const QByteArray pdf = buildPdf(
            { "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots 4 0 R >>", "[]" });
        QRandomGenerator random(20261221);
        int signedCount = 0;
        for (int i = 0; i < 400; ++i) {
            QByteArray damaged = pdf;
            switch (i % 3) {
            case 0: // cut short
                damaged.truncate(random.bounded(int(pdf.size())));
                break;
            case 1: // a few bytes replaced by syntax characters or digits
                for (int n = 0; n < 3; ++n)
                    damaged[random.bounded(int(pdf.size()))]
                        = "<>[]()/0123456789 \n%R"[random.bounded(22)];
                break;
            default: // a piece of the file repeated elsewhere
                damaged.insert(random.bounded(int(pdf.size())),
                    pdf.mid(random.bounded(int(pdf.size())), random.bounded(40)));
                break;
            }
            try {
                const QByteArray out = signPdf(damaged, *m_key,
                    { QStringLiteral("X"), QString(), QDateTime::currentDateTimeUtc() });
                QVERIFY(out.startsWith(damaged));
                ++signedCount;
            } catch (const SigningError &) { }
        }
        // Some damage leaves the objects the update needs readable.
        QVERIFY(signedCount > 0);
    }

private:
    QTemporaryDir m_dir;
    testpki::Certificate m_ca;
    QString m_caPem;
    std::unique_ptr<SigningKey> m_key;
    QByteArray m_pdf;
};

QTEST_MAIN(TstPdfSignature)
#include "tst_pdfsignature.moc"
