#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace signing {

// What the checks and the messages need of an X.509 certificate, read once with OpenSSL.
struct CertificateInfo
{
    QString holder;      // the subject's common name, without ICP-Brasil's ":<number>" tail
    QString subject;     // the whole subject, one line
    QDateTime notBefore; // UTC
    QDateTime notAfter;  // UTC
    bool keyUsageDeclared = false;
    bool digitalSignature = false;
    QString cnpj; // ICP-Brasil's 2.16.76.1.3.3, digits only; empty when absent
    QString cpf;  // the holder's CPF from 2.16.76.1.3.1
    QString
        responsibleCpf; // the responsible person's CPF of a company's certificate, 2.16.76.1.3.4
};

// Throws SigningError "O certificado não pôde ser lido." on bytes that are no certificate.
CertificateInfo readCertificate(const QByteArray &der);

// Who may sign the proposal: the supplier's own number and, for a company, the people whose
// CPF certificate stands for it.
struct SignerIdentity
{
    QString personType; // "J" for a CNPJ, "F" (or "S") for a CPF
    QString number;     // digits only
    struct Person
    {
        QString cpf; // digits only
        QString name;
        QString role; // "sócio", "representante legal"
    };
    QList<Person> people;
};

struct CheckResult
{
    bool accepted = false;
    // The refusal said plainly, or on acceptance who signs ("Assinado com o certificado do
    // CNPJ 11.222.333/0001-81.", "... do CPF ..., sócio FULANO.").
    QString message;
};

// The checks before signing, in this order: current at `now` (not before, not after), the
// key usage allows digital signatures, and the ICP-Brasil number is the supplier's or, for a
// CPF certificate, one of the listed people's.
CheckResult checkCertificate(
    const CertificateInfo &cert, const SignerIdentity &identity, const QDateTime &now);

} // namespace signing
