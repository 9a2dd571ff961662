#pragma once

#include "data/errors.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

namespace signing {

// A signature that cannot be made: a wrong password, a certificate refused, a token that
// fails. The message is the user's.
class SigningError final : public AppError
{
public:
    using AppError::AppError;
};

enum class KeyKind { Rsa, Ec };

// A private key with its certificate, wherever the key lives (a file, a token or card, the
// system's store). The key never leaves its store: the store signs.
class SigningKey
{
public:
    virtual ~SigningKey() = default;
    // The signer's certificate, DER.
    virtual QByteArray certificate() const = 0;
    // The issuers of the certificate that the store holds, nearest first, DER.
    virtual QList<QByteArray> chain() const = 0;
    virtual KeyKind kind() const = 0;
    // The signature over SHA-256 of `data`: PKCS #1 v1.5 for RSA, the DER ECDSA-Sig-Value
    // for EC. Throws SigningError.
    virtual QByteArray sign(QByteArrayView data) = 0;
    // The most bytes sign() returns, so that room can be kept for it in the file.
    virtual int maxSignatureSize() const = 0;
};

// The issuers of `certificate` found among `pool` (DER certificates), nearest first, ending
// at a self-signed one or where the pool has no issuer.
QList<QByteArray> issuerChain(const QByteArray &certificate, const QList<QByteArray> &pool);

} // namespace signing
