/*
 * Exercises signing from a PKCS#12 file to a finished CMS, and uses OpenSSL as an independent
 * judge of the result. A test writes a key file into a temporary directory, opens it with a
 * password held in a Secret, signs a SHA-256 digest and has OpenSSL verify the signature over the
 * full content. Other tests look at the signed attributes alone, at key files that must be
 * refused, and at the wiping of passwords from memory.
 */
#include "signing/cmssignature.h"
#include "signing/pkcs12store.h"
#include "testpki.h"

#include <QTemporaryDir>
#include <QTest>

#include <openssl/cms.h>
#include <openssl/err.h>

using namespace signing;

namespace {

// Returns the 32 raw digest bytes, not hex, which is the form detachedSignature() is given.
QByteArray sha256(const QByteArray &data)
{
    unsigned char md[32];
    unsigned int n = 0;
    EVP_Digest(data.constData(), size_t(data.size()), md, &n, EVP_sha256(), nullptr);
    return QByteArray(reinterpret_cast<const char *>(md), int(n));
}

using CmsPtr = std::unique_ptr<CMS_ContentInfo, decltype(&CMS_ContentInfo_free)>;

// The pointer is empty when the bytes do not parse; verifies() relies on that.
CmsPtr parse(const QByteArray &der)
{
    // d2i moves the pointer it is given past what it read, so it gets a local one.
    const auto *p = reinterpret_cast<const unsigned char *>(der.constData());
    return CmsPtr(d2i_CMS_ContentInfo(nullptr, &p, der.size()), CMS_ContentInfo_free);
}

// OpenSSL's own verification of the detached signature over `content`, trusting `ca`.
bool verifies(const QByteArray &cms, const QByteArray &content, const testpki::Certificate &ca)
{
    CmsPtr parsed = parse(cms);
    if (!parsed)
        return false;
    X509_STORE *store = X509_STORE_new();
    // The store takes its own reference, so `ca` still owns its certificate after the store is
    // freed.
    X509_STORE_add_cert(store, ca.x509.get());
    // CMS_verify would otherwise check the chain for the S/MIME signing purpose, which these
    // certificates need not serve.
    X509_VERIFY_PARAM_set_purpose(X509_STORE_get0_param(store), X509_PURPOSE_ANY);
    // The BIO reads the content in place without copying it, so `content` must outlive it.
    BIO *data = BIO_new_mem_buf(content.constData(), int(content.size()));
    const int ok = CMS_verify(parsed.get(), nullptr, store, data, nullptr, CMS_BINARY);
    BIO_free(data);
    X509_STORE_free(store);
    // Several callers expect verification to fail; clearing the queue keeps those errors from
    // being taken for the result of a later OpenSSL call.
    ERR_clear_error();
    return ok == 1;
}

} // namespace

class TstCmsSignature final : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The key files are written under this directory, which is removed when m_dir is
        // destroyed. A failure here makes Qt Test skip the tests.
        QVERIFY(m_dir.isValid());
        m_ca = testpki::makeAuthority();
    }

    void signsDetachedContent_data()
    {
        QTest::addColumn<bool>("ec");
        QTest::newRow("RSA") << false;
        QTest::newRow("EC P-256") << true;
    }

    void signsDetachedContent()
    {
        QFETCH(bool, ec);
        testpki::CertificateTerms s;
        s.otherNames = { testpki::cnpjField("11222333000181") };
        // The RSA row keeps the key that the terms have by default.
        if (ec)
            s.key = testpki::ecKey();
        const testpki::Certificate signer = testpki::makeCertificate(s, &m_ca);
        const QString p12
            = m_dir.filePath(ec ? QStringLiteral("ec.p12") : QStringLiteral("rsa.p12"));
        QVERIFY(testpki::writePkcs12(p12, signer, { m_ca }, "senha"));

        // A named string is needed because fromText() empties its argument, as secretIsWiped()
        // checks.
        QString typed = QStringLiteral("senha");
        const Secret password = Secret::fromText(typed);
        const auto key = openPkcs12(p12, password);
        QCOMPARE(key->certificate(), signer.der());
        // The signer's own certificate is not part of the chain, only the authority stored beside
        // it.
        QCOMPARE(key->chain(), QList<QByteArray> { m_ca.der() });
        QCOMPARE(key->kind(), ec ? KeyKind::Ec : KeyKind::Rsa);

        const QByteArray content("the bytes of a document, signed as they are\n");
        // Signing sees only the digest, while verifies() hashes the content itself, so the two
        // agree only if the digest was embedded correctly.
        const QByteArray cms = detachedSignature(*key, sha256(content), IcpBrasilPadesAdRb);
        // The bound is worked out from the key alone, so it must cover whatever is signed with it.
        QVERIFY(cms.size() <= detachedSignatureBound(*key));
        QVERIFY(verifies(cms, content, m_ca));
        QVERIFY(!verifies(cms, content + ' ', m_ca));
        // The signature is sound here, but its chain does not end at a trusted authority.
        QVERIFY(!verifies(cms, content, testpki::makeAuthority(QStringLiteral("Outra AC"))));

        // Canonical DER: what OpenSSL writes back from what it read is the same bytes (the
        // SET OF orders among them).
        CmsPtr parsed = parse(cms);
        // Starting from null makes i2d allocate the buffer, which is then ours to free.
        unsigned char *out = nullptr;
        const int n = i2d_CMS_ContentInfo(parsed.get(), &out);
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(out), n), cms);
        OPENSSL_free(out);

        STACK_OF(CMS_SignerInfo) *infos = CMS_get0_SignerInfos(parsed.get());
        QCOMPARE(sk_CMS_SignerInfo_num(infos), 1);
        // The infos and this entry are borrowed from `parsed` and must not be freed; the
        // certificates further down come with references of their own, hence the pop_free.
        CMS_SignerInfo *si = sk_CMS_SignerInfo_value(infos, 0);
        const auto has = [si](const char *oid) {
            // The 1 accepts only dotted numbers, not names. The search starts at -1, before the
            // first attribute, and gives a negative index when nothing matches.
            ASN1_OBJECT *o = OBJ_txt2obj(oid, 1);
            const int at = CMS_signed_get_attr_by_OBJ(si, o, -1);
            ASN1_OBJECT_free(o);
            return at >= 0;
        };
        QVERIFY(has("1.2.840.113549.1.9.3"));       // content type
        QVERIFY(has("1.2.840.113549.1.9.4"));       // message digest
        QVERIFY(has("1.2.840.113549.1.9.16.2.47")); // signing-certificate-v2
        QVERIFY(has("1.2.840.113549.1.9.16.2.15")); // signature policy
        QVERIFY(!has("1.2.840.113549.1.9.5"));      // signing time: /M holds it
        STACK_OF(X509) *certs = CMS_get1_certs(parsed.get());
        // The signer and its authority, so a verifier can build the chain from the message alone.
        QCOMPARE(sk_X509_num(certs), 2);
        sk_X509_pop_free(certs, X509_free);
    }

    // Needs no private key, since the attributes are built before signing. In the OID's encoding
    // 06 is the tag, 08 the length, and the first byte 60 joins the leading two arcs: 2 * 40 + 16
    // = 96.
    void policyNamesAdRb()
    {
        const testpki::Certificate signer = testpki::makeCertificate({}, &m_ca);
        const QByteArray attributes
            = signedAttributes(QByteArray(32, '\x11'), signer.der(), IcpBrasilPadesAdRb);
        // The policy's OID 2.16.76.1.7.1.11.1.3 and its hash, as encoded.
        QVERIFY(attributes.contains(QByteArray::fromHex("0608604c0107010b0103")));
        QVERIFY(attributes.contains(QByteArray::fromHex(IcpBrasilPadesAdRb.sha256Hex)));
        QVERIFY(attributes.contains(IcpBrasilPadesAdRb.uri));
        QVERIFY(attributes.contains(sha256(signer.der()))); // ESSCertIDv2's hash
        // The attributes are signed under the SET OF tag 0x31, although inside the message they
        // are stored under a context tag instead.
        QCOMPARE(attributes.at(0), '\x31');
    }

    void refusesWrongPasswordAndOtherFiles()
    {
        const testpki::Certificate signer = testpki::makeCertificate({}, &m_ca);
        const QString p12 = m_dir.filePath(QStringLiteral("pw.p12"));
        QVERIFY(testpki::writePkcs12(p12, signer, {}, "certa"));
        QString typed = QStringLiteral("errada");
        // Caught by hand rather than with the macro used below, because the exact message matters:
        // the user must learn that the password is wrong.
        try {
            openPkcs12(p12, Secret::fromText(typed));
            QFAIL("opened with a wrong password");
        } catch (const SigningError &e) {
            QCOMPARE(e.message(), QStringLiteral("A senha do certificado está incorreta."));
        }
        const QString pem = m_dir.filePath(QStringLiteral("cert.pem"));
        QVERIFY(testpki::writeFile(pem, signer.pem()));
        // Each attempt needs a fresh string, as the one before was emptied. This password is the
        // right one, so the refusal is due to the file being PEM.
        QString typed2 = QStringLiteral("certa");
        QVERIFY_THROWS_EXCEPTION(SigningError, openPkcs12(pem, Secret::fromText(typed2)));
        QString typed3 = QStringLiteral("certa");
        QVERIFY_THROWS_EXCEPTION(SigningError,
            openPkcs12(m_dir.filePath(QStringLiteral("none.p12")), Secret::fromText(typed3)));
    }

    void secretIsWiped()
    {
        QString typed = QStringLiteral("sênha-ç");
        // A QStringLiteral points at static data, which wiping leaves alone; detaching gives the
        // string a buffer of its own, like typed text.
        typed.detach();
        Secret s = Secret::fromText(typed);
        // The secret is held as UTF-8: 7 characters, two of them taking two bytes, make 9 bytes,
        // and 209 after the loop below.
        QCOMPARE(QByteArray(s.data(), qsizetype(s.size())), QStringLiteral("sênha-ç").toUtf8());
        QVERIFY(typed.isEmpty());
        for (int i = 0; i < 200; ++i)
            s.append('x'); // grows past its first buffer
        QCOMPARE(s.size(), size_t(QStringLiteral("sênha-ç").toUtf8().size() + 200));
        s.clear();
        QVERIFY(s.isEmpty());
        // Even when cleared, data() must point at a readable zero byte.
        QCOMPARE(s.data()[0], '\0');

        // A password field hands out a copy sharing its own buffer: that buffer is wiped.
        QString field = QString::fromUtf8("compartilhada");
        QString copy = field;
        wipe(copy);
        QVERIFY(copy.isEmpty());
        // The length stays 13 while each character is zero, which shows that wipe() wrote to the
        // shared buffer; an ordinary write would have detached `copy` and left the text in
        // `field`.
        QCOMPARE(field, QString(13, QChar(0)));
        QString literal = QStringLiteral("literal");
        wipe(literal); // static text is left alone, not written to
        QVERIFY(literal.isEmpty());
    }

private:
    QTemporaryDir m_dir;
    testpki::Certificate m_ca;
};

QTEST_GUILESS_MAIN(TstCmsSignature)
#include "tst_cmssignature.moc"
