#pragma once

#include "signingkey.h"

#include <QByteArray>

namespace signing {

// The signature policy a signature names, with the hash of the policy that the signer
// commits to.
struct SignaturePolicy
{
    const char *oid;
    const char *sha256Hex; // the policy's own signPolicyHash, SHA-256
    const char *uri;
};

// ICP-Brasil's basic PAdES policy (AD-RB, version 1.3, in force from 2025 to 2037 for
// certificates under the v5 and v12 roots), as its published policy file gives it.
inline constexpr SignaturePolicy IcpBrasilPadesAdRb { "2.16.76.1.7.1.11.1.3",
    "23e4be4b9b362172e4ebb0e72b86a133ece5aad843d8651c6e38a0ba3f08fc60",
    "http://politicas.icpbrasil.gov.br/PA_PAdES_AD_RB_v1_3.der" };

// The signed attributes of a detached CAdES signature as the SET that is signed: content
// type (data), message digest, signing-certificate-v2 (the certificate's SHA-256 with its
// issuer and serial) and the signature policy. No signing-time attribute: PAdES puts the
// signing time in the signature dictionary (/M), and the ICP-Brasil PAdES policies refuse
// the attribute. Throws SigningError when the certificate cannot be read.
QByteArray signedAttributes(
    const QByteArray &contentDigest, const QByteArray &certificate, const SignaturePolicy &policy);

// The CMS ContentInfo holding a SignedData over detached content: the certificate and the
// chain, one signer identified by issuer and serial, the attributes and their signature.
QByteArray signedData(const QByteArray &attributes, const QByteArray &signature, KeyKind kind,
    const QByteArray &certificate, const QList<QByteArray> &chain);

// Both, with the key's own signature over the attributes. Throws SigningError.
QByteArray detachedSignature(
    SigningKey &key, const QByteArray &contentDigest, const SignaturePolicy &policy);

// An upper bound of detachedSignature()'s size for the key, its certificate and chain.
qsizetype detachedSignatureBound(const SigningKey &key);

} // namespace signing
