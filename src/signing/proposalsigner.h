#pragma once

#include "certificate.h"
#include "pdfsignature.h"
#include "signingkey.h"

#include <QDateTime>

#include <memory>
#include <vector>

class ProposalStore;

namespace signing {

// Who may sign the proposal: the header's person type and CNPJ/CPF, the partners of the
// partner board and the legal representative (their CPFs), as the loaded files hold them.
// Datasets being edited are left alone (their rows are read where they are at rest).
SignerIdentity signerIdentity(ProposalStore &store);

// The key chosen to sign: the first of `keys` whose certificate passes the checks.
struct ChosenKey
{
    SigningKey *key = nullptr;
    CertificateInfo certificate;
    CheckResult check;
};

// Throws SigningError with the first key's refusal when no key passes, or "Nenhum
// certificado foi encontrado." for an empty list.
ChosenKey chooseKey(const std::vector<std::unique_ptr<SigningKey>> &keys,
    const SignerIdentity &identity, const QDateTime &now);

// The report's PDF signed by the chosen key at `now`, named after the certificate's holder.
QByteArray signProposal(const QByteArray &pdf, const ChosenKey &chosen, const QDateTime &now);

} // namespace signing
