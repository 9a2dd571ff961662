/*
 * Reads a DER certificate into plain fields and decides from them whether its holder may sign for
 * a given supplier. readCertificate does the OpenSSL parsing and frees what OpenSSL allocates, so
 * checkCertificate works on the extracted values alone, with the moment to test passed in. An
 * absent number travels between the two as an empty string and an unreadable date as an invalid
 * QDateTime. issuerChain stands apart from them: it takes raw DER and picks the issuers out of a
 * pool, nearest first.
 */
#include "certificate.h"

#include "proposal/cnpjcpf.h"
#include "signingkey.h"

#include <openssl/asn1.h>
#include <openssl/objects.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>

namespace signing {

namespace {

// An absent or unparsable time gives an invalid QDateTime, which checkCertificate refuses at
// either end of the validity. struct tm counts years from 1900 and months from 0, so tm_year 125
// with tm_mon 0 becomes January 2025.
QDateTime fromAsn1(const ASN1_TIME *t)
{
    struct tm tm = {};
    if (!t || ASN1_TIME_to_tm(t, &tm) != 1)
        return {};
    return QDateTime(QDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday),
        QTime(tm.tm_hour, tm.tm_min, tm.tm_sec), Qt::UTC);
}

QString digitsOnly(const QString &s)
{
    QString out;
    for (const QChar c : s)
        if (c.isDigit())
            out += c;
    return out;
}

// The otherName's value as text: ICP-Brasil writes it as an OCTET STRING, some issuers as a
// PrintableString or UTF8String.
QByteArray otherNameText(const OTHERNAME *other)
{
    const ASN1_TYPE *v = other->value;
    if (!v)
        return {};
    // These string types share the ASN1_STRING layout, so one branch can read them through the
    // same union member. Another type may hold a different member there, hence the empty result.
    switch (v->type) {
    case V_ASN1_OCTET_STRING:
    case V_ASN1_PRINTABLESTRING:
    case V_ASN1_UTF8STRING:
    case V_ASN1_IA5STRING:
    case V_ASN1_VISIBLESTRING:
    case V_ASN1_T61STRING:
        return QByteArray(
            reinterpret_cast<const char *>(ASN1_STRING_get0_data(v->value.asn1_string)),
            ASN1_STRING_length(v->value.asn1_string));
    default:
        return {};
    }
}

// A person's field: birth date (8 digits), then the CPF (11).
QString cpfOfPersonField(const QByteArray &text)
{
    // Eight bytes of date and eleven of CPF make 19: "0101198012345678909" gives "12345678909".
    // Whatever follows the CPF is ignored.
    if (text.size() < 19)
        return {};
    const QString cpf = QString::fromLatin1(text.mid(8, 11));
    // A field filled with zeros counts as no CPF, and a letter or space among the eleven
    // characters leaves fewer than eleven digits and is rejected too.
    return digitsOnly(cpf).size() == 11 && !cpf.startsWith(QStringLiteral("00000000000"))
        ? cpf
        : QString();
}

QString formattedNumber(const QString &digits)
{
    return FormataCNPJ_CPF(digits.size() == 14 ? QStringLiteral("J") : QStringLiteral("F"), digits);
}

QString dateText(const QDateTime &utc)
{
    return utc.toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm"));
}

} // namespace

CertificateInfo readCertificate(const QByteArray &der)
{
    // d2i_X509 moves the pointer it is given past what it read, so it gets this local one.
    const auto *p = reinterpret_cast<const unsigned char *>(der.constData());
    std::unique_ptr<X509, decltype(&X509_free)> x(d2i_X509(nullptr, &p, der.size()), X509_free);
    if (!x)
        throw SigningError(QStringLiteral("O certificado não pôde ser lido."));
    CertificateInfo info;
    const X509_NAME *subject = X509_get_subject_name(x.get());
    // With a null buffer OpenSSL allocates the line itself, and the caller has to free it.
    if (char *line = X509_NAME_oneline(subject, nullptr, 0)) {
        info.subject = QString::fromUtf8(line);
        OPENSSL_free(line);
    }
    const int cn = X509_NAME_get_index_by_NID(subject, NID_commonName, -1);
    if (cn >= 0) {
        ASN1_STRING *data = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, cn));
        unsigned char *utf8 = nullptr;
        const int n = ASN1_STRING_to_UTF8(&utf8, data);
        if (n >= 0) {
            info.holder = QString::fromUtf8(reinterpret_cast<const char *>(utf8), n);
            OPENSSL_free(utf8);
        }
        // "EMPRESA LTDA:11222333000181" has 14 digits after its last colon and becomes "EMPRESA
        // LTDA", while "SETOR:12" stays whole. Requiring colon > 0 keeps a name that starts with
        // the colon from becoming empty.
        const qsizetype colon = info.holder.lastIndexOf(QLatin1Char(':'));
        if (colon > 0 && digitsOnly(info.holder.mid(colon + 1)).size() >= 11)
            info.holder.truncate(colon);
    }
    info.notBefore = fromAsn1(X509_get0_notBefore(x.get()));
    info.notAfter = fromAsn1(X509_get0_notAfter(x.get()));
    const uint32_t flags = X509_get_extension_flags(x.get());
    // X509_get_key_usage returns all bits set when the extension is absent, so the bit test alone
    // would pass. Testing the flag first leaves digitalSignature false for a certificate that
    // declares no key usage.
    info.keyUsageDeclared = flags & EXFLAG_KUSAGE;
    info.digitalSignature
        = info.keyUsageDeclared && (X509_get_key_usage(x.get()) & KU_DIGITAL_SIGNATURE);

    auto *names = static_cast<GENERAL_NAMES *>(
        X509_get_ext_d2i(x.get(), NID_subject_alt_name, nullptr, nullptr));
    // names is null when the certificate has no alternative names; the loop is then skipped, and
    // GENERAL_NAMES_free accepts null.
    for (int i = 0; names && i < sk_GENERAL_NAME_num(names); ++i) {
        const GENERAL_NAME *name = sk_GENERAL_NAME_value(names, i);
        if (name->type != GEN_OTHERNAME)
            continue;
        char oid[64] = {};
        // The final 1 asks for the dotted number even where OpenSSL knows a name for the
        // identifier; the comparisons below need that form.
        OBJ_obj2txt(oid, sizeof oid, name->d.otherName->type_id, 1);
        const QByteArray text = otherNameText(name->d.otherName);
        const std::string_view id = oid;
        if (id == "2.16.76.1.3.3") {
            const QString cnpj = digitsOnly(QString::fromLatin1(text));
            // With any other count of digits cnpj stays empty, and checkCertificate then judges
            // the certificate by its CPF.
            if (cnpj.size() == 14)
                info.cnpj = cnpj;
        } else if (id == "2.16.76.1.3.1") {
            info.cpf = cpfOfPersonField(text);
        } else if (id == "2.16.76.1.3.4") {
            info.responsibleCpf = cpfOfPersonField(text);
        }
    }
    GENERAL_NAMES_free(names);
    return info;
}

CheckResult checkCertificate(
    const CertificateInfo &cert, const SignerIdentity &identity, const QDateTime &now)
{
    const auto refuse = [](const QString &text) { return CheckResult { false, text }; };
    // Both ends are inclusive: a certificate is still accepted when now equals notBefore or
    // notAfter.
    if (!cert.notBefore.isValid() || now < cert.notBefore)
        return refuse(QStringLiteral("O certificado de %1 ainda não é válido: vale a partir de %2.")
                          .arg(cert.holder, dateText(cert.notBefore)));
    if (!cert.notAfter.isValid() || now > cert.notAfter)
        return refuse(QStringLiteral("O certificado de %1 venceu em %2.")
                          .arg(cert.holder, dateText(cert.notAfter)));
    if (!cert.digitalSignature)
        return refuse(
            QStringLiteral("O certificado de %1 não permite assinatura digital.").arg(cert.holder));

    const QString number = digitsOnly(identity.number);
    // Any type other than "J" is handled as a CPF.
    const bool company = identity.personType == QLatin1String("J");
    if (number.isEmpty())
        return refuse(QStringLiteral(
            "Informe o CNPJ ou CPF do fornecedor no cabeçalho antes de assinar a proposta."));
    if (cert.cnpj.isEmpty() && cert.cpf.isEmpty())
        return refuse(QStringLiteral("O certificado de %1 não traz o CNPJ nem o CPF da ICP-Brasil.")
                          .arg(cert.holder));

    // A CNPJ in the certificate settles the matter here, by match or refusal; the CPF is not
    // looked at, even if one was read.
    if (!cert.cnpj.isEmpty()) {
        if (company && cert.cnpj == number)
            return { true,
                QStringLiteral("Assinado com o certificado do CNPJ %1.")
                    .arg(formattedNumber(number)) };
        return refuse(QStringLiteral("O certificado é do CNPJ %1, e a proposta é do %2 %3.")
                          .arg(formattedNumber(cert.cnpj),
                              company ? QStringLiteral("CNPJ") : QStringLiteral("CPF"),
                              formattedNumber(number)));
    }
    // From here on cert.cnpj is empty and cert.cpf is not, so a listed person with a blank CPF
    // cannot match below.
    if (!company && cert.cpf == number)
        return { true,
            QStringLiteral("Assinado com o certificado do CPF %1.").arg(formattedNumber(number)) };
    if (company) {
        for (const SignerIdentity::Person &p : identity.people) {
            // The first match wins, so for a person listed twice the message shows the role and
            // name of the earlier entry.
            if (digitsOnly(p.cpf) == cert.cpf)
                return { true,
                    QStringLiteral("Assinado com o certificado do CPF %1, %2 %3.")
                        .arg(formattedNumber(cert.cpf), p.role, p.name.trimmed()) };
        }
        return refuse(QStringLiteral("O certificado é do CPF %1, que não é de um sócio nem do "
                                     "representante legal do CNPJ %2.")
                          .arg(formattedNumber(cert.cpf), formattedNumber(number)));
    }
    return refuse(QStringLiteral("O certificado é do CPF %1, e a proposta é do CPF %2.")
                      .arg(formattedNumber(cert.cpf), formattedNumber(number)));
}

QList<QByteArray> issuerChain(const QByteArray &certificate, const QList<QByteArray> &pool)
{
    using X509Ptr = std::unique_ptr<X509, decltype(&X509_free)>;
    const auto parse = [](const QByteArray &der) {
        const auto *p = reinterpret_cast<const unsigned char *>(der.constData());
        return X509Ptr(d2i_X509(nullptr, &p, der.size()), X509_free);
    };
    QList<QByteArray> chain;
    X509Ptr current = parse(certificate);
    // Each round either adds one pool member or leaves current null, so the loop ends. For a leaf
    // and the pool { root, intermediate }, the first round adds the intermediate, the second the
    // root, and the result is { intermediate, root }.
    while (current && chain.size() < pool.size()) {
        // A self-issued certificate is the top of the chain. If it came from the pool, the round
        // before has already added it.
        if (X509_check_issued(current.get(), current.get()) == X509_V_OK)
            break;
        X509Ptr next(nullptr, X509_free);
        for (const QByteArray &candidate : pool) {
            // Skipping what is already used keeps two certificates that issued each other from
            // being added in turns.
            if (candidate == certificate || chain.contains(candidate))
                continue;
            X509Ptr c = parse(candidate);
            if (c && X509_check_issued(c.get(), current.get()) == X509_V_OK) {
                chain.append(candidate);
                next = std::move(c);
                break;
            }
        }
        current = std::move(next);
    }
    return chain;
}

} // namespace signing
