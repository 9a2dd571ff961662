/*
 * Assembles a detached CMS signature out of DER pieces; the content takes part only through its
 * digest. detachedSignature sets the order: signedAttributes encodes what is to be signed, the key
 * signs those bytes, and signedData wraps the same bytes with the signature and certificates. The
 * attributes are handed on and not rebuilt, because a single changed byte would invalidate the
 * signature. Both builders take issuer and serial from issuerSerialOf, so the two places that name
 * the signer agree.
 */
#include "cmssignature.h"

#include "der.h"

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>

namespace signing {

namespace {

constexpr const char *IdData = "1.2.840.113549.1.7.1";
constexpr const char *IdSignedData = "1.2.840.113549.1.7.2";
constexpr const char *IdContentType = "1.2.840.113549.1.9.3";
constexpr const char *IdMessageDigest = "1.2.840.113549.1.9.4";
constexpr const char *IdSigningCertificateV2 = "1.2.840.113549.1.9.16.2.47";
constexpr const char *IdSignaturePolicy = "1.2.840.113549.1.9.16.2.15";
constexpr const char *IdPolicyUri = "1.2.840.113549.1.9.16.5.1";
constexpr const char *IdSha256 = "2.16.840.1.101.3.4.2.1";
constexpr const char *IdSha256WithRsa = "1.2.840.113549.1.1.11";
constexpr const char *IdEcdsaWithSha256 = "1.2.840.10045.4.3.2";

struct IssuerSerial
{
    QByteArray issuer; // Name
    QByteArray serial; // INTEGER
};

IssuerSerial issuerSerialOf(const QByteArray &certificate)
{
    const auto *p = reinterpret_cast<const unsigned char *>(certificate.constData());
    std::unique_ptr<X509, decltype(&X509_free)> x(
        d2i_X509(nullptr, &p, certificate.size()), X509_free);
    if (!x)
        throw SigningError(QStringLiteral("O certificado não pôde ser lido."));
    // Given a null output pointer, the i2d functions allocate the buffer, which is copied and
    // freed here. A failed encoding becomes an empty array, which the check below turns into an
    // exception.
    const auto encode = [](auto *value, auto i2d) {
        unsigned char *out = nullptr;
        const int n = i2d(value, &out);
        QByteArray bytes
            = n > 0 ? QByteArray(reinterpret_cast<const char *>(out), n) : QByteArray();
        OPENSSL_free(out);
        return bytes;
    };
    IssuerSerial is;
    is.issuer = encode(X509_get_issuer_name(x.get()), i2d_X509_NAME);
    is.serial = encode(X509_get0_serialNumber(x.get()), i2d_ASN1_INTEGER);
    if (is.issuer.isEmpty() || is.serial.isEmpty())
        throw SigningError(QStringLiteral("O certificado não pôde ser lido."));
    return is;
}

QByteArray sha256(QByteArrayView data)
{
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(data.data(), size_t(data.size()), md, &n, EVP_sha256(), nullptr);
    return QByteArray(reinterpret_cast<const char *>(md), int(n));
}

QByteArray attribute(const char *oid, const QByteArray &value)
{
    return der::sequence({ der::oid(oid), der::setOf({ value }) });
}

} // namespace

QByteArray signedAttributes(
    const QByteArray &contentDigest, const QByteArray &certificate, const SignaturePolicy &policy)
{
    // In the GeneralName below, 0xA4 is the [4] directoryName choice. It wraps the complete Name
    // and does not replace its tag, because Name is itself a CHOICE.
    const IssuerSerial is = issuerSerialOf(certificate);
    // ESSCertIDv2 with SHA-256, the default algorithm, which DER leaves out.
    const QByteArray essCertId = der::sequence({ der::octetString(sha256(certificate)),
        der::sequence({ der::sequence({ der::tlv(0xA4, is.issuer) }), is.serial }) });
    // The inner SEQUENCE is the list of certificate identifiers, here with one entry; the outer
    // one is the attribute value itself.
    const QByteArray signingCertificate = der::sequence({ der::sequence({ essCertId }) });
    // The policy hash is taken from the policy as given, 64 hex digits becoming 32 bytes; nothing
    // is hashed here.
    const QByteArray policyId = der::sequence({ der::oid(policy.oid),
        der::sequence({ der::algorithm(IdSha256, false),
            der::octetString(QByteArray::fromHex(policy.sha256Hex)) }),
        der::sequence({ der::sequence({ der::oid(IdPolicyUri), der::ia5String(policy.uri) }) }) });
    // setOf sorts the members by their encodings, so the order written here does not affect the
    // result.
    return der::setOf({
        attribute(IdContentType, der::oid(IdData)),
        attribute(IdMessageDigest, der::octetString(contentDigest)),
        attribute(IdSigningCertificateV2, signingCertificate),
        attribute(IdSignaturePolicy, policyId),
    });
}

QByteArray signedData(const QByteArray &attributes, const QByteArray &signature, KeyKind kind,
    const QByteArray &certificate, const QList<QByteArray> &chain)
{
    const IssuerSerial is = issuerSerialOf(certificate);
    // The attributes are signed as a SET and stored as [0] IMPLICIT: the same bytes but the tag.
    QByteArray implicitAttributes = attributes;
    // This needs attributes to be the SET from signedAttributes, starting with 0x31. Only the copy
    // changes; the caller's array keeps its tag.
    implicitAttributes[0] = char(0xA0);
    const QByteArray signatureAlgorithm = kind == KeyKind::Rsa
        ? der::algorithm(IdSha256WithRsa, true)
        : der::algorithm(IdEcdsaWithSha256, false);
    // Version 1 goes with a signer identified by issuer and serial.
    const QByteArray signerInfo = der::sequence({
        der::integer(1),
        der::sequence({ is.issuer, is.serial }),
        der::algorithm(IdSha256, false),
        implicitAttributes,
        signatureAlgorithm,
        der::octetString(signature),
    });
    QList<QByteArray> certificates { certificate };
    certificates += chain;
    // The inner content info carries only the data type and no content, which is what makes the
    // signature detached. The certificates sit under [0] in place of the SET tag, hence
    // setOfContent.
    const QByteArray content = der::sequence({
        der::integer(1),
        der::setOf({ der::algorithm(IdSha256, false) }),
        der::sequence({ der::oid(IdData) }),
        der::tlv(0xA0, der::setOfContent(certificates)),
        der::setOf({ signerInfo }),
    });
    // This [0] is explicit, so the SEQUENCE tag of content stays inside it.
    return der::sequence({ der::oid(IdSignedData), der::tlv(0xA0, content) });
}

QByteArray detachedSignature(
    SigningKey &key, const QByteArray &contentDigest, const SignaturePolicy &policy)
{
    const QByteArray certificate = key.certificate();
    const QByteArray attributes = signedAttributes(contentDigest, certificate, policy);
    // The key receives the attributes with their SET tag, not the content digest, which is already
    // inside them.
    const QByteArray signature = key.sign(attributes);
    return signedData(attributes, signature, key.kind(), certificate, key.chain());
}

qsizetype detachedSignatureBound(const SigningKey &key)
{
    // Doubling the sum leaves room for the copies of issuer and serial, however long the names
    // are. A certificate of 2000 bytes, one issuer of 1500 and a 256-byte signature give 2 * 3508
    // + 256 + 2048 = 9320.
    qsizetype certificates = key.certificate().size();
    for (const QByteArray &c : key.chain())
        certificates += c.size() + 8;
    // Issuer and serial twice (the signer and signing-certificate-v2), the policy, the
    // attributes' fixed parts and the envelopes: well under 2 KiB beyond the certificates.
    return 2 * certificates + key.maxSignatureSize() + 2048;
}

} // namespace signing
