#pragma once

#include "secret.h"
#include "signingkey.h"

#include <QString>

#include <memory>
#include <vector>

namespace signing {

// An A3 certificate on a token or smart card, reached through the card's PKCS #11 module
// (a shared library the card's maker supplies), loaded by the platform layer. The key signs
// on the card (CKM_SHA256_RSA_PKCS, or CKM_ECDSA over the SHA-256); it never leaves it.
//
// Every certificate on the tokens present that has its private key beside it (the same
// CKA_ID) is offered, with the other certificates on the token as its chain. The PIN is
// used to log in and not kept. The keys keep the module loaded and their session open for
// as long as any of them lives. Throws SigningError: the module does not load or is no
// PKCS #11 module, no token is present, the PIN is wrong or blocked, the token fails.
std::vector<std::unique_ptr<SigningKey>> openPkcs11(const QString &modulePath, const Secret &pin);

} // namespace signing
