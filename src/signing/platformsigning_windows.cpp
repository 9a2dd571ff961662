/*
 * Does the operating system's part of signing with Win32 calls: LoadLibrary for a token's module,
 * the console for a password, and the user's certificate store as a source of keys.
 * systemStoreKeys() makes one StoreKey for each certificate that has a private key recorded. A
 * StoreKey reads its certificate, key kind and issuers once, when built, and asks for the private
 * key only inside sign(). There the hash is made with OpenSSL, signed by the system's key storage
 * (CNG), and an EC result is turned into DER.
 */
#include "platformsigning.h"

#include <QDir>

#include <cstring>

#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <windows.h>

#include <ncrypt.h>
#include <wincrypt.h>

namespace signing::platform {

Library::Library(const QString &path)
{
    const QString native = QDir::toNativeSeparators(path);
    m_handle = ::LoadLibraryW(reinterpret_cast<const wchar_t *>(native.utf16()));
    if (!m_handle)
        throw SigningError(
            QStringLiteral("Não foi possível carregar o módulo do token \"%1\". Erro %2.")
                .arg(native)
                .arg(::GetLastError()));
}

Library::~Library()
{
    if (m_handle)
        ::FreeLibrary(static_cast<HMODULE>(m_handle));
}

void *Library::symbol(const char *name) const
{
    return reinterpret_cast<void *>(::GetProcAddress(static_cast<HMODULE>(m_handle), name));
}

namespace {

// Writes one code point as one to four UTF-8 bytes straight into the secret, so no temporary
// string is left holding it. U+00E7, for example, falls in the second range and becomes C3 A7.
void appendUtf8(Secret &out, char32_t c)
{
    if (c < 0x80) {
        out.append(char(c));
    } else if (c < 0x800) {
        out.append(char(0xC0 | (c >> 6)));
        out.append(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.append(char(0xE0 | (c >> 12)));
        out.append(char(0x80 | ((c >> 6) & 0x3F)));
        out.append(char(0x80 | (c & 0x3F)));
    } else {
        out.append(char(0xF0 | (c >> 18)));
        out.append(char(0x80 | ((c >> 12) & 0x3F)));
        out.append(char(0x80 | ((c >> 6) & 0x3F)));
        out.append(char(0x80 | (c & 0x3F)));
    }
}

} // namespace

bool readSecretLine(const char *prompt, bool requireTerminal, Secret &out)
{
    out.clear();
    const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    // GetConsoleMode succeeds only on a console handle, so the call tells a keyboard from a pipe
    // or file and also gives the mode to put back at the end.
    const bool console = ::GetConsoleMode(input, &mode);
    if (requireTerminal && !console)
        return false;
    bool any = false;
    if (console) {
        const HANDLE err = ::GetStdHandle(STD_ERROR_HANDLE);
        DWORD written = 0;
        ::WriteFile(err, prompt, DWORD(std::strlen(prompt)), &written, nullptr);
        ::SetConsoleMode(input, (mode | ENABLE_LINE_INPUT) & ~DWORD(ENABLE_ECHO_INPUT));
        // First half of a surrogate pair, held until the next read, because the console hands over
        // UTF-16 one unit at a time.
        wchar_t pending = 0;
        for (;;) {
            wchar_t c = 0;
            DWORD n = 0;
            if (!::ReadConsoleW(input, &c, 1, &n, nullptr) || n == 0)
                break;
            any = true;
            if (c == L'\n')
                break;
            if (c == L'\r')
                continue;
            if (c >= 0xD800 && c < 0xDC00) {
                pending = c;
                continue;
            }
            // The two halves join into one code point before encoding. D83D then DE00 gives
            // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, which is written as four bytes.
            if (pending && c >= 0xDC00 && c < 0xE000)
                appendUtf8(out, 0x10000 + ((char32_t(pending) - 0xD800) << 10) + (c - 0xDC00));
            else
                appendUtf8(out, c);
            pending = 0;
            c = 0;
        }
        ::SetConsoleMode(input, mode);
        ::WriteFile(err, "\r\n", 2, &written, nullptr);
        return any;
    }
    // Piped bytes are stored as they come, with no conversion, while the console branch above
    // stores UTF-8.
    for (;;) {
        char c = 0;
        DWORD n = 0;
        if (!::ReadFile(input, &c, 1, &n, nullptr) || n == 0)
            break;
        any = true;
        if (c == '\n')
            break;
        if (c != '\r')
            out.append(c);
        c = 0;
    }
    return any;
}

bool hasSystemStore()
{
    return true;
}

namespace {

QByteArray derOf(PCCERT_CONTEXT c)
{
    return QByteArray(reinterpret_cast<const char *>(c->pbCertEncoded), int(c->cbCertEncoded));
}

// CNG returns an EC signature as r and s, padded to equal width and joined, but SigningKey::sign()
// promises DER. The array is cut in half and each half read as a big-endian number: 64 bytes give
// two numbers of 32 bytes.
QByteArray ecdsaDer(const QByteArray &raw)
{
    const int half = int(raw.size() / 2);
    const auto *bytes = reinterpret_cast<const unsigned char *>(raw.constData());
    ECDSA_SIG *sig = ECDSA_SIG_new();
    // ECDSA_SIG_set0 takes ownership of both numbers, so ECDSA_SIG_free releases them as well.
    ECDSA_SIG_set0(sig, BN_bin2bn(bytes, half, nullptr), BN_bin2bn(bytes + half, half, nullptr));
    unsigned char *out = nullptr;
    // With `out` null, OpenSSL allocates the buffer itself, which is why it is freed with
    // OPENSSL_free once copied.
    const int n = i2d_ECDSA_SIG(sig, &out);
    QByteArray der = n > 0 ? QByteArray(reinterpret_cast<const char *>(out), n) : QByteArray();
    OPENSSL_free(out);
    ECDSA_SIG_free(sig);
    return der;
}

// A certificate of the user's store whose key the system holds (in its own key storage or
// on a card through the card's minidriver, which asks for the PIN itself).
class StoreKey final : public SigningKey
{
public:
    // Takes its own reference to the context, because the enumeration in systemStoreKeys()
    // releases the one it passed as soon as it moves on. The destructor gives that reference back.
    explicit StoreKey(PCCERT_CONTEXT context)
        : m_context(::CertDuplicateCertificateContext(context))
        , m_certificate(derOf(context))
    {
        // d2i_X509 moves the pointer it is given, so it gets a separate one and not the array's
        // own.
        const auto *p = reinterpret_cast<const unsigned char *>(m_certificate.constData());
        if (X509 *x = d2i_X509(nullptr, &p, m_certificate.size())) {
            if (const EVP_PKEY *key = X509_get0_pubkey(x)) {
                m_kind = EVP_PKEY_get_base_id(key) == EVP_PKEY_EC ? KeyKind::Ec : KeyKind::Rsa;
                // For an EC key this is the largest DER signature, not the raw r and s, so it
                // matches what sign() returns after ecdsaDer().
                m_size = EVP_PKEY_get_size(key);
            }
            X509_free(x);
        }
        CERT_CHAIN_PARA para {};
        para.cbSize = sizeof para;
        PCCERT_CHAIN_CONTEXT chain = nullptr;
        if (::CertGetCertificateChain(
                nullptr, m_context, nullptr, nullptr, &para, 0, nullptr, &chain)
            && chain->cChain > 0) {
            const CERT_SIMPLE_CHAIN *simple = chain->rgpChain[0];
            // Element 0 is the certificate itself. The issuers start at 1 and follow nearest
            // first, the order chain() promises.
            for (DWORD i = 1; i < simple->cElement; ++i)
                m_chain.append(derOf(simple->rgpElement[i]->pCertContext));
        }
        if (chain)
            ::CertFreeCertificateChain(chain);
    }
    ~StoreKey() override { ::CertFreeCertificateContext(m_context); }

    QByteArray certificate() const override { return m_certificate; }
    QList<QByteArray> chain() const override { return m_chain; }
    KeyKind kind() const override { return m_kind; }
    int maxSignatureSize() const override { return m_size; }

    QByteArray sign(QByteArrayView data) override
    {
        HCRYPTPROV_OR_NCRYPT_KEY_HANDLE key = 0;
        DWORD spec = 0;
        BOOL mustFree = FALSE;
        // Only a CNG key is accepted, since NCryptSignHash below cannot use a handle of the older
        // CryptoAPI.
        if (!::CryptAcquireCertificatePrivateKey(
                m_context, CRYPT_ACQUIRE_ONLY_NCRYPT_KEY_FLAG, nullptr, &key, &spec, &mustFree)
            || spec != CERT_NCRYPT_KEY_SPEC)
            throw SigningError(
                QStringLiteral("O Windows não liberou a chave do certificado (erro %1).")
                    .arg(::GetLastError()));
        unsigned char md[EVP_MAX_MD_SIZE];
        unsigned int mdLength = 0;
        // NCryptSignHash signs a ready digest, so the SHA-256 is computed here and only the hash
        // goes to the key's store.
        EVP_Digest(data.data(), size_t(data.size()), md, &mdLength, EVP_sha256(), nullptr);
        BCRYPT_PKCS1_PADDING_INFO padding { BCRYPT_SHA256_ALGORITHM };
        // RSA needs the PKCS #1 padding with the hash's name in it. ECDSA has no padding, so EC
        // passes a null pointer and no flag.
        void *paddingInfo = m_kind == KeyKind::Rsa ? &padding : nullptr;
        const DWORD flags = m_kind == KeyKind::Rsa ? BCRYPT_PAD_PKCS1 : 0;
        DWORD length = 0;
        // Without an output buffer this call only reports the length needed; the second call makes
        // the signature.
        SECURITY_STATUS status
            = ::NCryptSignHash(key, paddingInfo, md, mdLength, nullptr, 0, &length, flags);
        QByteArray signature;
        if (status == ERROR_SUCCESS) {
            signature.resize(qsizetype(length));
            status = ::NCryptSignHash(key, paddingInfo, md, mdLength,
                reinterpret_cast<PBYTE>(signature.data()), length, &length, flags);
        }
        // The handle is released before the status is tested, so the throw below does not leak it.
        // When `mustFree` is false the handle is not the caller's to free.
        if (mustFree)
            ::NCryptFreeObject(key);
        if (status != ERROR_SUCCESS)
            throw SigningError(
                QStringLiteral("O Windows não assinou com o certificado (erro 0x%1).")
                    .arg(qulonglong(DWORD(status)), 0, 16));
        // The second call sets `length` to the bytes really written, which may be fewer than the
        // room first asked for.
        signature.truncate(qsizetype(length));
        return m_kind == KeyKind::Ec ? ecdsaDer(signature) : signature;
    }

private:
    PCCERT_CONTEXT m_context;
    QByteArray m_certificate;
    QList<QByteArray> m_chain;
    // This kind and size stand when OpenSSL cannot parse the certificate or its public key.
    KeyKind m_kind = KeyKind::Rsa;
    int m_size = 512;
};

} // namespace

std::vector<std::unique_ptr<SigningKey>> systemStoreKeys()
{
    HCERTSTORE store = ::CertOpenSystemStoreW(0, L"MY");
    if (!store)
        throw SigningError(
            QStringLiteral("O repositório de certificados do Windows não pôde ser aberto."));
    std::vector<std::unique_ptr<SigningKey>> keys;
    PCCERT_CONTEXT c = nullptr;
    // Each call frees the context passed in and returns the next, so the loop never frees `c`
    // itself, not even on `continue`.
    while ((c = ::CertEnumCertificatesInStore(store, c)) != nullptr) {
        DWORD size = 0;
        // Only the record of a key is looked up. The key itself is not opened until sign(), so
        // listing the store asks for no PIN.
        if (!::CertGetCertificateContextProperty(c, CERT_KEY_PROV_INFO_PROP_ID, nullptr, &size))
            continue; // no private key beside it
        keys.push_back(std::make_unique<StoreKey>(c));
    }
    ::CertCloseStore(store, 0);
    return keys;
}

} // namespace signing::platform
