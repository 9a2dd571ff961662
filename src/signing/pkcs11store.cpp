/*
 * Logs in to the tokens a PKCS #11 module reports and pairs their certificates with private keys
 * to make signing keys. openPkcs11 loads and initializes the module, then goes slot by slot:
 * session, login, certificates, keys. A Pkcs11Key shares its Session, which shares the Module, so
 * a session closes when its last key is gone and the library is released after the last session. A
 * slot whose session does not open is skipped, while a failed login ends the whole call.
 */
#include "pkcs11store.h"

#include "platformsigning.h"

#include <QDir>

#include <cstring>

#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <p11-kit/pkcs11.h>

namespace signing {

namespace {

QString failure(const char *what, CK_RV rv)
{
    return QStringLiteral("O token não respondeu (%1, código 0x%2).")
        .arg(QString::fromLatin1(what))
        .arg(qulonglong(rv), 0, 16);
}

// The destructor's body runs before library is released, so C_Finalize is called while its code is
// still loaded. initialized stays false when something else in the process had already set the
// module up, and then it is not shut down here.
struct Module
{
    std::unique_ptr<platform::Library> library;
    CK_FUNCTION_LIST_PTR f = nullptr;
    bool initialized = false;
    ~Module()
    {
        if (initialized)
            f->C_Finalize(nullptr);
    }
};

// Logs out and closes before letting go of module, whose function table it needs. An invalid
// handle means that no session was opened, and nothing is called.
struct Session
{
    std::shared_ptr<Module> module;
    CK_SESSION_HANDLE handle = CK_INVALID_HANDLE;
    ~Session()
    {
        if (handle != CK_INVALID_HANDLE) {
            module->f->C_Logout(handle);
            module->f->C_CloseSession(handle);
        }
    }
};

// Asks twice: with a null buffer the token reports the length, then it fills a buffer of that
// size. An empty result means a failed read, an absent attribute or an empty one; callers treat
// these alike.
QByteArray attributeBytes(const Session &s, CK_OBJECT_HANDLE object, CK_ATTRIBUTE_TYPE type)
{
    CK_ATTRIBUTE a { type, nullptr, 0 };
    if (s.module->f->C_GetAttributeValue(s.handle, object, &a, 1) != CKR_OK
        || a.ulValueLen == CK_UNAVAILABLE_INFORMATION)
        return {};
    QByteArray value(qsizetype(a.ulValueLen), Qt::Uninitialized);
    a.pValue = value.data();
    if (s.module->f->C_GetAttributeValue(s.handle, object, &a, 1) != CKR_OK)
        return {};
    return value;
}

// Collects the complete list and ends the search before returning, because a session allows one
// search at a time. Without id the query is the class alone. A search that cannot start looks like
// no objects found.
std::vector<CK_OBJECT_HANDLE> findObjects(
    const Session &s, CK_OBJECT_CLASS cls, const QByteArray *id = nullptr)
{
    CK_ATTRIBUTE query[2] = { { CKA_CLASS, &cls, sizeof cls }, { CKA_ID, nullptr, 0 } };
    CK_ULONG count = 1;
    if (id) {
        query[1].pValue = const_cast<char *>(id->constData());
        query[1].ulValueLen = CK_ULONG(id->size());
        count = 2;
    }
    std::vector<CK_OBJECT_HANDLE> found;
    if (s.module->f->C_FindObjectsInit(s.handle, query, count) != CKR_OK)
        return found;
    CK_OBJECT_HANDLE batch[32];
    CK_ULONG n = 0;
    // With 70 matches the rounds bring 32, 32, 6 and 0, and the 0 ends the loop.
    while (s.module->f->C_FindObjects(s.handle, batch, 32, &n) == CKR_OK && n > 0)
        found.insert(found.end(), batch, batch + n);
    s.module->f->C_FindObjectsFinal(s.handle);
    return found;
}

// 256 for a 2048-bit RSA key; for an EC key it is the longest DER form, which matches what
// ecdsaDer returns. Without a readable public key the result is 1024.
int signatureSizeOf(const QByteArray &certificate)
{
    const auto *p = reinterpret_cast<const unsigned char *>(certificate.constData());
    std::unique_ptr<X509, decltype(&X509_free)> x(
        d2i_X509(nullptr, &p, certificate.size()), X509_free);
    const EVP_PKEY *key = x ? X509_get0_pubkey(x.get()) : nullptr;
    return key ? EVP_PKEY_get_size(key) : 1024;
}

// r || s, as the token gives an ECDSA signature, to the DER that CMS carries.
QByteArray ecdsaDer(const QByteArray &raw)
{
    // Both halves have equal length: the 64 bytes of a P-256 signature hold r in the first 32 and
    // s in the rest.
    const int half = int(raw.size() / 2);
    const auto *bytes = reinterpret_cast<const unsigned char *>(raw.constData());
    ECDSA_SIG *sig = ECDSA_SIG_new();
    // set0 hands both numbers to sig, so freeing sig frees them too.
    ECDSA_SIG_set0(sig, BN_bin2bn(bytes, half, nullptr), BN_bin2bn(bytes + half, half, nullptr));
    unsigned char *out = nullptr;
    const int n = i2d_ECDSA_SIG(sig, &out);
    QByteArray der = n > 0 ? QByteArray(reinterpret_cast<const char *>(out), n) : QByteArray();
    OPENSSL_free(out);
    ECDSA_SIG_free(sig);
    return der;
}

class Pkcs11Key final : public SigningKey
{
public:
    Pkcs11Key(std::shared_ptr<Session> session, CK_OBJECT_HANDLE key, KeyKind kind,
        QByteArray certificate, QList<QByteArray> chain)
        : m_session(std::move(session))
        , m_key(key)
        , m_kind(kind)
        , m_certificate(std::move(certificate))
        , m_chain(std::move(chain))
        , m_size(signatureSizeOf(m_certificate))
    { }

    QByteArray certificate() const override { return m_certificate; }
    QList<QByteArray> chain() const override { return m_chain; }
    KeyKind kind() const override { return m_kind; }
    int maxSignatureSize() const override { return m_size; }

    // data is the message, not its digest: with an RSA key the token hashes it itself. Two C_Sign
    // calls follow one C_SignInit, as asking for the length with a null buffer does not end the
    // operation.
    QByteArray sign(QByteArrayView data) override
    {
        CK_FUNCTION_LIST_PTR f = m_session->module->f;
        QByteArray input;
        CK_MECHANISM mechanism { CKM_SHA256_RSA_PKCS, nullptr, 0 };
        if (m_kind == KeyKind::Ec) {
            // Tokens seldom hash for ECDSA: the digest is made here.
            unsigned char md[EVP_MAX_MD_SIZE];
            unsigned int n = 0;
            EVP_Digest(data.data(), size_t(data.size()), md, &n, EVP_sha256(), nullptr);
            input = QByteArray(reinterpret_cast<const char *>(md), int(n));
            mechanism.mechanism = CKM_ECDSA;
        } else {
            input = data.toByteArray();
        }
        CK_RV rv = f->C_SignInit(m_session->handle, &mechanism, m_key);
        if (rv != CKR_OK)
            throw SigningError(failure("C_SignInit", rv));
        CK_ULONG length = 0;
        auto *in = reinterpret_cast<CK_BYTE_PTR>(input.data());
        rv = f->C_Sign(m_session->handle, in, CK_ULONG(input.size()), nullptr, &length);
        if (rv != CKR_OK)
            throw SigningError(failure("C_Sign", rv));
        QByteArray signature(qsizetype(length), Qt::Uninitialized);
        rv = f->C_Sign(m_session->handle, in, CK_ULONG(input.size()),
            reinterpret_cast<CK_BYTE_PTR>(signature.data()), &length);
        if (rv != CKR_OK)
            throw SigningError(failure("C_Sign", rv));
        // The length reported first may exceed what is written, so the surplus is cut before
        // ecdsaDer splits the bytes in half.
        signature.truncate(qsizetype(length));
        return m_kind == KeyKind::Ec ? ecdsaDer(signature) : signature;
    }

private:
    std::shared_ptr<Session> m_session;
    CK_OBJECT_HANDLE m_key;
    KeyKind m_kind;
    QByteArray m_certificate;
    QList<QByteArray> m_chain;
    // Must stay declared after m_certificate: it is computed from that member, as the
    // constructor's parameter has been moved from by then.
    int m_size;
};

} // namespace

std::vector<std::unique_ptr<SigningKey>> openPkcs11(const QString &modulePath, const Secret &pin)
{
    auto module = std::make_shared<Module>();
    module->library = std::make_unique<platform::Library>(modulePath);
    auto getList
        = reinterpret_cast<CK_C_GetFunctionList>(module->library->symbol("C_GetFunctionList"));
    if (!getList || getList(&module->f) != CKR_OK || !module->f)
        throw SigningError(QStringLiteral("\"%1\" não é um módulo PKCS#11.")
                               .arg(QDir::toNativeSeparators(modulePath)));
    CK_C_INITIALIZE_ARGS args {};
    args.flags = CKF_OS_LOCKING_OK;
    CK_RV rv = module->f->C_Initialize(&args);
    if (rv == CKR_CANT_LOCK) // a module for one thread only: nothing here shares it
        rv = module->f->C_Initialize(nullptr);
    if (rv != CKR_OK && rv != CKR_CRYPTOKI_ALREADY_INITIALIZED)
        throw SigningError(failure("C_Initialize", rv));
    module->initialized = rv == CKR_OK;

    CK_ULONG slotCount = 0;
    rv = module->f->C_GetSlotList(CK_TRUE, nullptr, &slotCount);
    if (rv != CKR_OK)
        throw SigningError(failure("C_GetSlotList", rv));
    std::vector<CK_SLOT_ID> slotIds(slotCount);
    // The first call only counted the slots with a token in them. With none, this one is skipped
    // and the count of 0 raises the error below. The count can drop between the calls, hence the
    // later resize.
    if (slotCount)
        rv = module->f->C_GetSlotList(CK_TRUE, slotIds.data(), &slotCount);
    if (rv != CKR_OK || slotCount == 0)
        throw SigningError(QStringLiteral("Nenhum token ou cartão foi encontrado. Conecte o "
                                          "token ou insira o cartão e tente de novo."));
    slotIds.resize(slotCount);

    std::vector<std::unique_ptr<SigningKey>> keys;
    for (const CK_SLOT_ID slot : slotIds) {
        auto session = std::make_shared<Session>();
        session->module = module;
        rv = module->f->C_OpenSession(slot, CKF_SERIAL_SESSION, nullptr, nullptr, &session->handle);
        if (rv != CKR_OK) {
            session->handle = CK_INVALID_HANDLE;
            continue;
        }
        rv = module->f->C_Login(session->handle, CKU_USER,
            reinterpret_cast<CK_UTF8CHAR_PTR>(const_cast<char *>(pin.data())),
            CK_ULONG(pin.size()));
        // Thrown at once, so the same wrong PIN is not tried on the next token.
        if (rv == CKR_PIN_INCORRECT)
            throw SigningError(QStringLiteral("O PIN do token está incorreto."));
        if (rv == CKR_PIN_LOCKED)
            throw SigningError(QStringLiteral("O PIN do token está bloqueado."));
        if (rv != CKR_OK && rv != CKR_USER_ALREADY_LOGGED_IN)
            throw SigningError(failure("C_Login", rv));

        QList<QByteArray> pool;
        // Two passes, because issuerChain is given the full pool. A certificate with no CKA_ID
        // cannot be matched to a key but stays in the pool as a possible issuer.
        std::vector<std::pair<QByteArray, QByteArray>> certificates; // DER, CKA_ID
        for (const CK_OBJECT_HANDLE c : findObjects(*session, CKO_CERTIFICATE)) {
            const QByteArray der = attributeBytes(*session, c, CKA_VALUE);
            if (der.isEmpty())
                continue;
            pool.append(der);
            certificates.emplace_back(der, attributeBytes(*session, c, CKA_ID));
        }
        for (const auto &[der, id] : certificates) {
            if (id.isEmpty())
                continue;
            const std::vector<CK_OBJECT_HANDLE> found = findObjects(*session, CKO_PRIVATE_KEY, &id);
            if (found.empty())
                continue;
            const QByteArray type = attributeBytes(*session, found.front(), CKA_KEY_TYPE);
            // Stays RSA when the token does not give a type of the expected size.
            CK_KEY_TYPE keyType = CKK_RSA;
            if (type.size() == sizeof keyType)
                std::memcpy(&keyType, type.constData(), sizeof keyType);
            if (keyType != CKK_RSA && keyType != CKK_EC)
                continue;
            keys.push_back(std::make_unique<Pkcs11Key>(session, found.front(),
                keyType == CKK_EC ? KeyKind::Ec : KeyKind::Rsa, der, issuerChain(der, pool)));
        }
    }
    if (keys.empty())
        throw SigningError(
            QStringLiteral("O token não tem um certificado com a sua chave privada para assinar."));
    return keys;
}

} // namespace signing
