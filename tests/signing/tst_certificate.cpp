/*
 * Checks three things about signer certificates: which fields are read from the DER bytes, whether
 * a certificate may sign for a given identity, and how its issuers are picked out of a pool.
 * Certificates are made at run time from a set of terms and issued by one shared authority,
 * created before the first test. The table-driven cases take the whole path from terms to DER to
 * parsed fields to verdict, so a fault in the reader shows up there too.
 */
#include "signing/certificate.h"
#include "signing/signingkey.h"
#include "testpki.h"

#include <QTest>

using namespace signing;

namespace {

// Base identity for the checks: a company with two people, each given as CPF, name and role.
// checks() replaces the type and number but keeps the people, so the rows for a natural person run
// with this list present as well.
SignerIdentity company()
{
    SignerIdentity id;
    id.personType = QStringLiteral("J");
    id.number = QStringLiteral("11222333000181");
    id.people = { { QStringLiteral("52998224725"), QStringLiteral("MARIA DA SILVA"),
                      QStringLiteral("sócio") },
        { QStringLiteral("11144477735"), QStringLiteral("JOÃO PEREIRA"),
            QStringLiteral("representante legal") } };
    return id;
}

} // namespace

class TstCertificate final : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this once before the other slots, so m_ca holds an issuer by the time they
    // pass its address.
    void initTestCase() { m_ca = testpki::makeAuthority(); }

    void readsIcpBrasilFields()
    {
        testpki::CertificateTerms s;
        // The second field is given its OID explicitly, and that OID is what should send the
        // number to responsibleCpf.
        s.otherNames = { testpki::cnpjField("11222333000181"),
            testpki::cpfField("52998224725", "2.16.76.1.3.4") };
        const CertificateInfo info = readCertificate(testpki::makeCertificate(s, &m_ca).der());
        QCOMPARE(info.holder, QStringLiteral("PAPELARIA HORIZONTE LTDA"));
        QCOMPARE(info.cnpj, QStringLiteral("11222333000181"));
        QCOMPARE(info.responsibleCpf, QStringLiteral("52998224725"));
        // The certificate does carry a CPF, but as the responsible person's; it must not also
        // appear as the holder's own.
        QVERIFY(info.cpf.isEmpty());
        QVERIFY(info.digitalSignature);

        // The same terms are reused, so only the names differ from the first certificate. Without
        // an explicit OID the helper's default one applies, and the number is now expected in cpf.
        s.otherNames = { testpki::cpfField("52998224725") };
        // The common name carries the number after a colon; the holder must come back without the
        // colon and the digits.
        s.commonName = QStringLiteral("MARIA DA SILVA:52998224725");
        const CertificateInfo person = readCertificate(testpki::makeCertificate(s, &m_ca).der());
        QCOMPARE(person.holder, QStringLiteral("MARIA DA SILVA"));
        QCOMPARE(person.cpf, QStringLiteral("52998224725"));
        QVERIFY(person.cnpj.isEmpty());
    }

    void refusesBytesThatAreNoCertificate()
    {
        QVERIFY_THROWS_EXCEPTION(SigningError, readCertificate(QByteArray("not a certificate")));
        // A real certificate cut to its first 100 bytes: the start is well formed, but the outer
        // length promises more than is there.
        QVERIFY_THROWS_EXCEPTION(SigningError, readCertificate(m_ca.der().left(100)));
    }

    void checks_data()
    {
        QTest::addColumn<QString>("personType");
        QTest::addColumn<QString>("number");
        // Day offsets rather than dates keep the rows from ageing: -1 and 30 mean valid since
        // yesterday and for 30 more days, -60 and -1 mean expired yesterday.
        QTest::addColumn<int>("validFromDays"); // from now
        QTest::addColumn<int>("validToDays");
        QTest::addColumn<QString>("keyUsage");
        QTest::addColumn<QStringList>("otherNames");
        QTest::addColumn<bool>("accepted");
        // Text that the result's message must contain, whole or in part; accepted rows have one
        // too.
        QTest::addColumn<QString>("message");

        const QString ku = QStringLiteral("critical,digitalSignature,nonRepudiation");
        const QStringList cnpj { testpki::cnpjField("11222333000181") };
        QTest::newRow("the supplier's CNPJ")
            << "J"
            << "11222333000181" << -1 << 30 << ku << cnpj << true
            << "Assinado com o certificado do CNPJ 11.222.333/0001-81.";
        QTest::newRow("expired") << "J"
                                 << "11222333000181" << -60 << -1 << ku << cnpj << false
                                 << "venceu em";
        QTest::newRow("not yet valid")
            << "J"
            << "11222333000181" << 2 << 30 << ku << cnpj << false << "ainda não é válido";
        QTest::newRow("key usage without digital signature")
            << "J"
            << "11222333000181" << -1 << 30 << "critical,keyEncipherment" << cnpj << false
            << "não permite assinatura digital";
        QTest::newRow("no key usage at all") << "J"
                                             << "11222333000181" << -1 << 30 << "" << cnpj << false
                                             << "não permite assinatura digital";
        // The refusal names both numbers, punctuated: 60701190000104 must appear as
        // 60.701.190/0001-04.
        QTest::newRow("another CNPJ")
            << "J"
            << "11222333000181" << -1 << 30 << ku
            << QStringList { testpki::cnpjField("60701190000104") } << false
            << "O certificado é do CNPJ 60.701.190/0001-04, e a proposta é do CNPJ "
               "11.222.333/0001-81.";
        // The proposal is in a CNPJ's name, yet a CPF certificate passes because that CPF is among
        // the people of company(). Role and name in the message come from the matching entry.
        QTest::newRow("a partner's CPF")
            << "J"
            << "11222333000181" << -1 << 30 << ku
            << QStringList { testpki::cpfField("52998224725") } << true
            << "Assinado com o certificado do CPF 529.982.247-25, sócio MARIA DA SILVA.";
        // Matches the second entry, so a lookup that stopped at the first would fail here.
        QTest::newRow("the legal representative's CPF")
            << "J"
            << "11222333000181" << -1 << 30 << ku
            << QStringList { testpki::cpfField("11144477735") } << true
            << "representante legal JOÃO PEREIRA.";
        QTest::newRow("a stranger's CPF")
            << "J"
            << "11222333000181" << -1 << 30 << ku
            << QStringList { testpki::cpfField("39053344705") } << false
            << "não é de um sócio nem do representante legal";
        // For type F the number is itself a CPF and is compared directly. This one is not in the
        // people list, so acceptance cannot come from there, and the message ends without role or
        // name.
        QTest::newRow("a natural person's own CPF")
            << "F"
            << "39053344705" << -1 << 30 << ku << QStringList { testpki::cpfField("39053344705") }
            << true << "Assinado com o certificado do CPF 390.533.447-05.";
        QTest::newRow("a CNPJ certificate for a natural person")
            << "F"
            << "39053344705" << -1 << 30 << ku << cnpj << false
            << "e a proposta é do CPF 390.533.447-05";
        QTest::newRow("no ICP-Brasil number")
            << "J"
            << "11222333000181" << -1 << 30 << ku << QStringList {} << false << "não traz o CNPJ";
        // The certificate is the one the first row accepts, so the refusal can only come from the
        // identity.
        QTest::newRow("header without a number")
            << "J"
            << "" << -1 << 30 << ku << cnpj << false << "Informe o CNPJ ou CPF";
    }

    void checks()
    {
        QFETCH(QString, personType);
        QFETCH(QString, number);
        QFETCH(int, validFromDays);
        QFETCH(int, validToDays);
        QFETCH(QString, keyUsage);
        QFETCH(QStringList, otherNames);
        QFETCH(bool, accepted);
        QFETCH(QString, message);

        // One instant serves both the validity dates and the check, so the offsets hold exactly
        // however long making the certificate takes.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        testpki::CertificateTerms s;
        s.notBefore = now.addDays(validFromDays);
        s.notAfter = now.addDays(validToDays);
        s.keyUsage = keyUsage;
        s.otherNames = otherNames;
        const CertificateInfo info = readCertificate(testpki::makeCertificate(s, &m_ca).der());
        SignerIdentity id = company();
        id.personType = personType;
        id.number = number;
        const CheckResult r = checkCertificate(info, id, now);
        // Compared before the verdict because a failure here prints the actual message, which
        // tells more than a wrong true or false.
        QVERIFY2(r.message.contains(message), qPrintable(r.message));
        QCOMPARE(r.accepted, accepted);
    }

    void chainFromAPool()
    {
        const testpki::Certificate root = testpki::makeAuthority(QStringLiteral("Raiz"));
        testpki::CertificateTerms mid;
        mid.commonName = QStringLiteral("AC Intermediária");
        // The intermediate has to be marked as an authority and allowed to sign certificates,
        // since it issues the leaf below.
        mid.ca = true;
        mid.keyUsage = QStringLiteral("critical,keyCertSign");
        const testpki::Certificate intermediate = testpki::makeCertificate(mid, &root);
        const testpki::Certificate leaf = testpki::makeCertificate({}, &intermediate);
        const testpki::Certificate stranger = testpki::makeAuthority(QStringLiteral("Outra"));
        // The pool is deliberately not in chain order: the result must run from the leaf's direct
        // issuer up to the root, leave out the leaf itself and drop the unrelated authority.
        const QList<QByteArray> chain
            = issuerChain(leaf.der(), { stranger.der(), root.der(), intermediate.der() });
        QCOMPARE(chain, (QList<QByteArray> { intermediate.der(), root.der() }));
        // With no issuer in the pool the answer is an empty list, not an exception.
        QVERIFY(issuerChain(leaf.der(), { stranger.der() }).isEmpty());
    }

private:
    testpki::Certificate m_ca;
};

// Runs the slots under a QCoreApplication, so no display is needed. The class is declared in a
// .cpp file, which is why its moc output is included below.
QTEST_GUILESS_MAIN(TstCertificate)
#include "tst_certificate.moc"
