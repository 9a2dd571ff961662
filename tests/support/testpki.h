/*
 * Makes keys and X.509 certificates in memory with OpenSSL and writes them out for the signing
 * tests. A test usually calls makeAuthority, fills in CertificateTerms, with cnpjField and
 * cpfField supplying the alternative names, and passes both to makeCertificate. The resulting
 * Certificate carries its private key along, so it can sign further certificates or go into
 * writePkcs12. OpenSSL objects are held by shared pointers, so copies of a Key or Certificate
 * refer to the same object.
 */
#pragma once

// A throw-away certificate authority for the signing tests: keys, certificates with the
// ICP-Brasil fields and PKCS #12 files, made with OpenSSL in the test itself.

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QString>
#include <QStringList>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <stdexcept>

namespace testpki {

struct Key
{
    // The deleter given at creation, EVP_PKEY_free, runs when the last copy goes.
    std::shared_ptr<EVP_PKEY> key;
};

inline Key rsaKey(int bits = 2048)
{
    return { std::shared_ptr<EVP_PKEY>(EVP_RSA_gen(unsigned(bits)), EVP_PKEY_free) };
}

inline Key ecKey()
{
    return { std::shared_ptr<EVP_PKEY>(EVP_EC_gen("P-256"), EVP_PKEY_free) };
}

struct Certificate
{
    std::shared_ptr<X509> x509;
    Key key;

    QByteArray der() const
    {
        unsigned char *out = nullptr;
        // Given a null pointer, i2d_X509 allocates the buffer itself; the bytes are copied out
        // before OPENSSL_free releases it.
        const int n = i2d_X509(x509.get(), &out);
        QByteArray bytes(reinterpret_cast<const char *>(out), n);
        OPENSSL_free(out);
        return bytes;
    }
    QByteArray pem() const
    {
        BIO *bio = BIO_new(BIO_s_mem());
        PEM_write_bio_X509(bio, x509.get());
        char *data = nullptr;
        // The data still belongs to the BIO, so it is copied before BIO_free.
        const long n = BIO_get_mem_data(bio, &data);
        QByteArray bytes(data, int(n));
        BIO_free(bio);
        return bytes;
    }
    // The private key as PKCS #8 DER, unencrypted.
    QByteArray keyDer() const
    {
        unsigned char *out = nullptr;
        const int n = i2d_PrivateKey(key.key.get(), &out);
        QByteArray bytes(reinterpret_cast<const char *>(out), n);
        OPENSSL_free(out);
        return bytes;
    }
};

struct CertificateTerms
{
    QString commonName = QStringLiteral("PAPELARIA HORIZONTE LTDA:11222333000181");
    // Starts a day back, so that the certificate is already valid when the test uses it. An
    // expired one needs both dates set in the past.
    QDateTime notBefore = QDateTime::currentDateTimeUtc().addDays(-1);
    QDateTime notAfter = QDateTime::currentDateTimeUtc().addDays(30);
    QString keyUsage = QStringLiteral("critical,digitalSignature,nonRepudiation"); // empty: none
    QStringList otherNames; // "2.16.76.1.3.3;OCTETSTRING:11222333000181"
    bool ca = false;
    // Certificates made with the default share serial 2; set it where one issuer's certificates
    // must be told apart.
    long serial = 2;
    // Left empty, makeCertificate generates an RSA key of 2048 bits.
    Key key = {};
};

// Takes the value in the syntax of OpenSSL's configuration files and throws if it cannot be
// parsed. The context supplies the subject and issuer certificates that some values are computed
// from.
inline void addExtension(X509 *x, X509 *issuer, int nid, const QString &value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, x, nullptr, nullptr, 0);
    X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.toUtf8().constData());
    if (!ext)
        throw std::runtime_error("bad extension");
    // X509_add_ext stores a copy, so the extension made here is still ours to free.
    X509_add_ext(x, ext, -1);
    X509_EXTENSION_free(ext);
}

// Signed by `issuer`, or self-signed when it is null.
inline Certificate makeCertificate(CertificateTerms terms, const Certificate *issuer = nullptr)
{
    if (!terms.key.key)
        terms.key = rsaKey();
    std::shared_ptr<X509> x(X509_new(), X509_free);
    // The field counts from zero: 2 means version 3, the one that allows extensions.
    X509_set_version(x.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x.get()), terms.serial);
    X509_NAME *name = X509_get_subject_name(x.get());
    X509_NAME_add_entry_by_txt(
        name, "C", MBSTRING_UTF8, reinterpret_cast<const unsigned char *>("BR"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8,
        reinterpret_cast<const unsigned char *>("ICP-Brasil de teste"), -1, -1, 0);
    const QByteArray cn = terms.commonName.toUtf8();
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
        reinterpret_cast<const unsigned char *>(cn.constData()), -1, -1, 0);
    // The name is copied, so for a self-signed certificate the subject must be complete by now.
    X509_set_issuer_name(x.get(), issuer ? X509_get_subject_name(issuer->x509.get()) : name);
    ASN1_TIME_set(X509_getm_notBefore(x.get()), time_t(terms.notBefore.toSecsSinceEpoch()));
    ASN1_TIME_set(X509_getm_notAfter(x.get()), time_t(terms.notAfter.toSecsSinceEpoch()));
    // Must come before the extensions: the "hash" key identifier below is computed from this
    // public key.
    X509_set_pubkey(x.get(), terms.key.key.get());
    X509 *issuerX = issuer ? issuer->x509.get() : x.get();
    addExtension(x.get(), issuerX, NID_subject_key_identifier, QStringLiteral("hash"));
    if (terms.ca) {
        addExtension(x.get(), issuerX, NID_basic_constraints, QStringLiteral("critical,CA:TRUE"));
    }
    if (!terms.keyUsage.isEmpty())
        addExtension(x.get(), issuerX, NID_key_usage, terms.keyUsage);
    if (!terms.otherNames.isEmpty()) {
        QStringList parts;
        for (const QString &o : terms.otherNames)
            parts << QStringLiteral("otherName:") + o;
        // Two entries a and b become "otherName:a,otherName:b". A comma inside an entry would be
        // read as the start of another.
        addExtension(x.get(), issuerX, NID_subject_alt_name, parts.join(QLatin1Char(',')));
    }
    EVP_PKEY *signer = issuer ? issuer->key.key.get() : terms.key.key.get();
    // Signing comes last because the signature covers every field set above.
    if (!X509_sign(x.get(), signer, EVP_sha256()))
        throw std::runtime_error("cannot sign certificate");
    return { x, terms.key };
}

inline Certificate makeAuthority(const QString &name = QStringLiteral("AC de Teste"))
{
    CertificateTerms s;
    s.commonName = name;
    s.ca = true;
    s.serial = 1;
    s.keyUsage = QStringLiteral("critical,keyCertSign,cRLSign");
    // Outlives the 30 days a certificate gets by default.
    s.notAfter = QDateTime::currentDateTimeUtc().addYears(5);
    return makeCertificate(s);
}

inline QString cnpjField(const char *cnpj)
{
    return QStringLiteral("2.16.76.1.3.3;OCTETSTRING:%1").arg(QLatin1String(cnpj));
}

// A person's field: birth date, CPF, then the rest of the layout as zeros.
inline QString cpfField(const char *cpf, const char *oid = "2.16.76.1.3.1")
{
    // One arg call fills all three places at once, so the digits inserted are not searched for
    // markers again. An 11-digit CPF gives 8 + 11 + 32 = 51 characters after the colon.
    return QStringLiteral("%1;OCTETSTRING:01011980%2%3")
        .arg(QLatin1String(oid), QLatin1String(cpf), QString(32, QLatin1Char('0')));
}

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A .p12 holding the certificate's key, the certificate and the chain.
inline bool writePkcs12(const QString &path, const Certificate &c, const QList<Certificate> &chain,
    const char *password)
{
    STACK_OF(X509) *ca = sk_X509_new_null();
    // The stack only borrows the certificates: sk_X509_free below releases the list and leaves
    // them to their owners.
    for (const Certificate &i : chain)
        sk_X509_push(ca, i.x509.get());
    PKCS12 *p12
        = PKCS12_create(password, "assinante", c.key.key.get(), c.x509.get(), ca, 0, 0, 0, 0, 0);
    sk_X509_free(ca);
    if (!p12)
        return false;
    unsigned char *out = nullptr;
    const int n = i2d_PKCS12(p12, &out);
    PKCS12_free(p12);
    const bool ok = writeFile(path, QByteArray(reinterpret_cast<const char *>(out), n));
    OPENSSL_free(out);
    return ok;
}

} // namespace testpki
