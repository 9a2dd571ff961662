#pragma once

#include "secret.h"
#include "signingkey.h"

#include <memory>

namespace signing {

// An A1 certificate: a PKCS #12 file (.pfx, .p12) holding the key, its certificate and
// usually the chain. The password is used to open the file and not kept. Throws
// SigningError when the file cannot be read, the password is wrong or the file holds no key.
std::unique_ptr<SigningKey> openPkcs12(const QString &path, const Secret &password);

} // namespace signing
