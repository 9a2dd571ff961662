/*
 * Reads a PKCS #12 file once and turns it into a signing key held in memory. openPkcs12 checks the
 * password, takes out the private key, its certificate and the other certificates, and passes them
 * to a Pkcs12Key, which owns the OpenSSL key from then on and signs with it. The file is not
 * needed after that.
 */
#include "pkcs12store.h"

#include <QDir>
#include <QFile>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

namespace signing {

namespace {

// Empty when encoding fails. i2d_X509 allocates the buffer, so its bytes are copied and it is
// freed here.
QByteArray derOf(X509 *x)
{
    unsigned char *out = nullptr;
    const int n = i2d_X509(x, &out);
    QByteArray bytes = n > 0 ? QByteArray(reinterpret_cast<const char *>(out), n) : QByteArray();
    OPENSSL_free(out);
    return bytes;
}

class Pkcs12Key final : public SigningKey
{
public:
    Pkcs12Key(EVP_PKEY *key, QByteArray certificate, QList<QByteArray> chain)
        : m_key(key)
        , m_certificate(std::move(certificate))
        , m_chain(std::move(chain))
    { }
    ~Pkcs12Key() override { EVP_PKEY_free(m_key); }

    QByteArray certificate() const override { return m_certificate; }
    QList<QByteArray> chain() const override { return m_chain; }
    KeyKind kind() const override
    {
        return EVP_PKEY_get_base_id(m_key) == EVP_PKEY_EC ? KeyKind::Ec : KeyKind::Rsa;
    }
    int maxSignatureSize() const override { return EVP_PKEY_get_size(m_key); }

    QByteArray sign(QByteArrayView data) override
    {
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(
            EVP_MD_CTX_new(), EVP_MD_CTX_free);
        // The first EVP_DigestSign, with no buffer, gives an upper bound and the second the real
        // length, often shorter for EC, hence the truncate. OpenSSL hashes data itself and returns
        // EC signatures already in DER.
        size_t length = 0;
        if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, m_key) != 1
            || EVP_DigestSign(ctx.get(), nullptr, &length,
                   reinterpret_cast<const unsigned char *>(data.data()), size_t(data.size()))
                != 1)
            throw SigningError(QStringLiteral("A chave do certificado não assinou o documento."));
        QByteArray signature(qsizetype(length), Qt::Uninitialized);
        if (EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char *>(signature.data()), &length,
                reinterpret_cast<const unsigned char *>(data.data()), size_t(data.size()))
            != 1)
            throw SigningError(QStringLiteral("A chave do certificado não assinou o documento."));
        signature.truncate(qsizetype(length));
        return signature;
    }

private:
    EVP_PKEY *m_key;
    QByteArray m_certificate;
    QList<QByteArray> m_chain;
};

} // namespace

std::unique_ptr<SigningKey> openPkcs12(const QString &path, const Secret &password)
{
    const QString shown = QDir::toNativeSeparators(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw SigningError(QStringLiteral("Não foi possível ler o certificado \"%1\". %2")
                               .arg(shown, file.errorString()));
    const QByteArray bytes = file.readAll();
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    std::unique_ptr<PKCS12, decltype(&PKCS12_free)> p12(
        d2i_PKCS12(nullptr, &p, bytes.size()), PKCS12_free);
    if (!p12)
        throw SigningError(
            QStringLiteral("O arquivo \"%1\" não é um certificado A1 (.pfx, .p12).").arg(shown));
    // A file without a MAC goes straight to PKCS12_parse. That function takes no length for the
    // password, so the data must end in a NUL.
    if (PKCS12_mac_present(p12.get())
        && PKCS12_verify_mac(p12.get(), password.data(), int(password.size())) != 1) {
        // OpenSSL keeps errors in a per-thread queue, where a leftover could be taken for the
        // failure of a later call.
        ERR_clear_error();
        throw SigningError(QStringLiteral("A senha do certificado está incorreta."));
    }
    EVP_PKEY *key = nullptr;
    X509 *cert = nullptr;
    STACK_OF(X509) *ca = nullptr;
    if (PKCS12_parse(p12.get(), password.data(), &key, &cert, &ca) != 1) {
        ERR_clear_error();
        throw SigningError(QStringLiteral("A senha do certificado está incorreta."));
    }
    // The certificates are copied to DER and released before the check, so the failure branch has
    // only key left to free. ca may be null: its count is then -1 and the loop does not run.
    QByteArray certificate = cert ? derOf(cert) : QByteArray();
    QList<QByteArray> pool;
    for (int i = 0; i < sk_X509_num(ca); ++i)
        pool.append(derOf(sk_X509_value(ca, i)));
    X509_free(cert);
    sk_X509_pop_free(ca, X509_free);
    if (!key || certificate.isEmpty()) {
        EVP_PKEY_free(key);
        throw SigningError(
            QStringLiteral("O arquivo \"%1\" não traz a chave e o certificado do assinante.")
                .arg(shown));
    }
    // Has to come before certificate is moved into the new key.
    QList<QByteArray> chain = issuerChain(certificate, pool);
    return std::make_unique<Pkcs12Key>(key, std::move(certificate), std::move(chain));
}

} // namespace signing
