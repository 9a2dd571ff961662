// packet-tool report ... --assinar / --assinar-pkcs11: the signed PDF as a user gets it, the
// refusals that leave no file, and the password or PIN nowhere in what the run leaves.

#include "signedpdf.h"
#include "softhsmtoken.h"
#include "testpki.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include <sys/resource.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define PROPOSTAS_CLANG_SANITIZER 1
#endif
#endif
#ifndef PROPOSTAS_CLANG_SANITIZER
#define PROPOSTAS_CLANG_SANITIZER 0
#endif

namespace {

constexpr const char *Password = "Senha-longa-do-certificado-A1-7391";
constexpr const char *Pin = "PIN-do-token-de-teste-9052-abc";
constexpr const char *SoftHsmModule = softhsm::Module;

QString tool()
{
    return QStringLiteral(PROPOSTAS_BIN_DIR "/packet-tool");
}

struct Result
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// The forms in which a secret could linger: as typed (UTF-8), in a QString (UTF-16LE), as
// PKCS #12 derives its keys from it (UTF-16BE).
QList<QByteArray> secretForms(const char *secret)
{
    const QString s = QString::fromUtf8(secret);
    QByteArray be;
    for (const QChar c : s) {
        be += char(c.unicode() >> 8);
        be += char(c.unicode() & 0xFF);
    }
    return { QByteArray(secret),
        QByteArray(reinterpret_cast<const char *>(s.utf16()), s.size() * 2), be };
}

bool holdsSecret(const QByteArray &bytes, const char *secret)
{
    for (const QByteArray &form : secretForms(secret))
        if (bytes.contains(form))
            return true;
    return false;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TstSignCommand final : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("pdfsig")).isEmpty())
            QSKIP("pdfsig (poppler-utils) is needed");
        QVERIFY(m_dir.isValid());
        m_folder = m_dir.filePath(QStringLiteral("compra"));
        QVERIFY(QDir().mkpath(m_folder));
        for (const char *name : { "Comercial.xml", "QuadroSocio.xml", "Representante.xml" })
            QVERIFY(
                QFile::copy(QStringLiteral(PROPOSTAS_SOURCE_DIR "/examples/") + QLatin1String(name),
                    QDir(m_folder).filePath(QLatin1String(name))));

        m_ca = testpki::makeAuthority();
        m_caPem = m_dir.filePath(QStringLiteral("ca.pem"));
        QVERIFY(testpki::writeFile(m_caPem, m_ca.pem()));
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const auto p12 = [&](const char *name, testpki::CertificateTerms s) {
            s.serial = ++m_serial;
            const testpki::Certificate c = testpki::makeCertificate(s, &m_ca);
            QVERIFY(
                testpki::writePkcs12(m_dir.filePath(QLatin1String(name)), c, { m_ca }, Password));
            if (QByteArrayView(name) == "valido.p12")
                m_signer = c;
        };
        testpki::CertificateTerms good;
        good.otherNames = { testpki::cnpjField("11222333000181") };
        p12("valido.p12", good);
        testpki::CertificateTerms expired = good;
        expired.notBefore = now.addYears(-2);
        expired.notAfter = now.addDays(-3);
        p12("vencido.p12", expired);
        testpki::CertificateTerms noUsage = good;
        noUsage.keyUsage = QStringLiteral("critical,keyEncipherment");
        p12("semuso.p12", noUsage);
        testpki::CertificateTerms other = good;
        other.commonName = QStringLiteral("OUTRA EMPRESA LTDA:60701190000104");
        other.otherNames = { testpki::cnpjField("60701190000104") };
        p12("outro.p12", other);
        testpki::CertificateTerms representative;
        representative.commonName = QStringLiteral("CARLOS EDUARDO FERREIRA:52998224725");
        representative.otherNames = { testpki::cpfField("52998224725") };
        p12("representante.p12", representative);
        testpki::CertificateTerms partner;
        partner.commonName = QStringLiteral("ANA PAULA FERREIRA:11144477735");
        partner.otherNames = { testpki::cpfField("11144477735") };
        p12("socia.p12", partner);
        testpki::CertificateTerms stranger;
        stranger.commonName = QStringLiteral("FULANO DE TAL:39053344705");
        stranger.otherNames = { testpki::cpfField("39053344705") };
        p12("estranho.p12", stranger);
    }

    void signsWithAnA1File()
    {
        const QString out = m_dir.filePath(QStringLiteral("assinado.pdf"));
        const Result r
            = runTool({ QStringLiteral("--assinar"), m_dir.filePath(QStringLiteral("valido.p12")),
                          QStringLiteral("--senha-stdin") },
                out, QByteArray(Password) + '\n');
        QVERIFY2(r.exitCode == 0, r.err.constData());
        QVERIFY(r.out.contains("Assinado com o certificado do CNPJ 11.222.333/0001-81."));
        const signedpdf::Run sig = signedpdf::pdfsig(out);
        QVERIFY2(
            sig.output.contains(QStringLiteral("Signature is Valid.")), qPrintable(sig.output));
        QVERIFY(sig.output.contains(QStringLiteral("Total document signed")));
        QVERIFY(sig.output.contains(QStringLiteral("PAPELARIA HORIZONTE LTDA")));
        const signedpdf::Signature s = signedpdf::extract(readAll(out));
        QVERIFY(s.found);
        const signedpdf::Run verify = signedpdf::opensslVerify(s, m_caPem, QDir(m_dir.path()));
        QVERIFY2(verify.exitCode == 0, qPrintable(verify.output));
        QVERIFY(signedpdf::opensslPrint(s, QDir(m_dir.path()))
                    .output.contains(QStringLiteral("signingCertificateV2")));

        QVERIFY(!holdsSecret(readAll(out), Password));
        QVERIFY(!holdsSecret(r.out, Password));
        QVERIFY(!holdsSecret(r.err, Password));
    }

    // A CPF certificate stands for the company when it is a partner's or the legal
    // representative's, as the purchase's QuadroSocio.xml and Representante.xml list them.
    void acceptsThePeopleOfTheCompany_data()
    {
        QTest::addColumn<QString>("certificate");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        QTest::newRow("a partner") << "socia.p12" << 0
                                   << "Assinado com o certificado do CPF 111.444.777-35, sócio "
                                      "Ana Paula Ferreira.";
        QTest::newRow("the legal representative (a partner too)")
            << "representante.p12" << 0 << "CPF 529.982.247-25";
        QTest::newRow("someone else") << "estranho.p12" << 1
                                      << "O certificado é do CPF 390.533.447-05, que não é de um "
                                         "sócio nem do representante legal do CNPJ "
                                         "11.222.333/0001-81.";
    }

    void acceptsThePeopleOfTheCompany()
    {
        QFETCH(QString, certificate);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        const QString out = m_dir.filePath(QStringLiteral("pessoa.pdf"));
        QFile::remove(out);
        const Result r = runTool({ QStringLiteral("--assinar"), m_dir.filePath(certificate),
                                     QStringLiteral("--senha-stdin") },
            out, QByteArray(Password) + '\n');
        QCOMPARE(r.exitCode, exitCode);
        QVERIFY2(QString::fromUtf8(r.out + r.err).contains(message), (r.out + r.err).constData());
        QCOMPARE(QFile::exists(out), exitCode == 0);
        if (exitCode == 0)
            QVERIFY(signedpdf::pdfsig(out).output.contains(QStringLiteral("Signature is Valid.")));
    }

    void refusesAndLeavesNoFile_data()
    {
        QTest::addColumn<QString>("certificate");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("message");
        const QByteArray pw = QByteArray(Password) + '\n';
        QTest::newRow("expired") << "vencido.p12" << pw << "venceu em";
        QTest::newRow("without the digital-signature usage")
            << "semuso.p12" << pw << "não permite assinatura digital";
        QTest::newRow("another CNPJ") << "outro.p12" << pw
                                      << "O certificado é do CNPJ 60.701.190/0001-04, e a "
                                         "proposta é do CNPJ 11.222.333/0001-81.";
        QTest::newRow("a wrong password")
            << "valido.p12" << QByteArray("errada\n") << "A senha do certificado está incorreta.";
        QTest::newRow("no password at all") << "valido.p12" << QByteArray() << "não trouxe a senha";
        QTest::newRow("a file that is no certificate")
            << "ca.pem" << pw << "não é um certificado A1";
    }

    void refusesAndLeavesNoFile()
    {
        QFETCH(QString, certificate);
        QFETCH(QByteArray, input);
        QFETCH(QString, message);
        const QString out = m_dir.filePath(QStringLiteral("recusado.pdf"));
        const Result r = runTool({ QStringLiteral("--assinar"), m_dir.filePath(certificate),
                                     QStringLiteral("--senha-stdin") },
            out, input);
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(QString::fromUtf8(r.err).contains(message), r.err.constData());
        QVERIFY(!QFile::exists(out));
        QVERIFY(!holdsSecret(r.err, Password));
    }

    void passwordOnlyFromATerminalUnlessAsked()
    {
        const QString out = m_dir.filePath(QStringLiteral("semterminal.pdf"));
        const Result r
            = runTool({ QStringLiteral("--assinar"), m_dir.filePath(QStringLiteral("valido.p12")) },
                out, QByteArray(Password) + '\n');
        QCOMPARE(r.exitCode, 1);
        QVERIFY(r.err.contains("--senha-stdin"));
        QVERIFY(!QFile::exists(out));
        const Result usage = runTool({ QStringLiteral("--senha-stdin") }, out, {});
        QCOMPARE(usage.exitCode, 2);
    }

    // From a terminal (a pseudo-terminal that script(1) opens): the prompt shows, the typed
    // password is not echoed, and the file is signed.
    void readsThePasswordFromATerminalWithoutEcho()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("script")).isEmpty())
            QSKIP("script (util-linux) is needed for a terminal");
        const QString out = m_dir.filePath(QStringLiteral("terminal.pdf"));
        const QString command = QStringList { tool(), QStringLiteral("report"), m_folder, out,
            QStringLiteral("--assinar"), m_dir.filePath(QStringLiteral("valido.p12")) }
                                    .join(QLatin1Char(' '));
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral("script"),
            { QStringLiteral("-q"), QStringLiteral("-e"), QStringLiteral("-c"), command,
                QStringLiteral("/dev/null") });
        QByteArray seen;
        QTRY_VERIFY_WITH_TIMEOUT((seen += p.readAll()).contains("Senha do certificado: "), 60000);
        p.write(QByteArray(Password) + '\n');
        QVERIFY(p.waitForFinished(120000));
        seen += p.readAll();
        QVERIFY2(p.exitCode() == 0, seen.constData());
        QVERIFY2(!holdsSecret(seen, Password), seen.constData());
        QVERIFY(signedpdf::pdfsig(out).output.contains(QStringLiteral("Signature is Valid.")));
    }

    void signsWithAToken()
    {
        setUpToken();
        const QString out = m_dir.filePath(QStringLiteral("token.pdf"));
        const Result r = runTool({ QStringLiteral("--assinar-pkcs11"), QLatin1String(SoftHsmModule),
                                     QStringLiteral("--senha-stdin") },
            out, QByteArray(Pin) + '\n', m_hsmEnv);
        QVERIFY2(r.exitCode == 0, r.err.constData());
        const signedpdf::Run sig = signedpdf::pdfsig(out);
        QVERIFY2(
            sig.output.contains(QStringLiteral("Signature is Valid.")), qPrintable(sig.output));
        QVERIFY(sig.output.contains(QStringLiteral("PAPELARIA HORIZONTE LTDA")));
        // The chain comes from the token: the CA is among the certificates carried.
        const signedpdf::Signature s = signedpdf::extract(readAll(out));
        QVERIFY(s.cms.contains(m_ca.der()));
        QCOMPARE(signedpdf::opensslVerify(s, m_caPem, QDir(m_dir.path())).exitCode, 0);
        QVERIFY(!holdsSecret(readAll(out), Pin));
        QVERIFY(!holdsSecret(r.out + r.err, Pin));

        const QString refused = m_dir.filePath(QStringLiteral("pinerrado.pdf"));
        const Result wrong
            = runTool({ QStringLiteral("--assinar-pkcs11"), QLatin1String(SoftHsmModule),
                          QStringLiteral("--senha-stdin") },
                refused, QByteArray("0000\n"), m_hsmEnv);
        QCOMPARE(wrong.exitCode, 1);
        QVERIFY2(
            QString::fromUtf8(wrong.err).contains(QStringLiteral("PIN do token está incorreto")),
            wrong.err.constData());
        QVERIFY(!QFile::exists(refused));

        const Result noModule = runTool(
            { QStringLiteral("--assinar-pkcs11"), m_dir.filePath(QStringLiteral("nenhum.so")),
                QStringLiteral("--senha-stdin") },
            refused, QByteArray(Pin) + '\n', m_hsmEnv);
        QCOMPARE(noModule.exitCode, 1);
        QVERIFY(noModule.err.contains("nenhum.so"));
        QVERIFY(!QFile::exists(refused));
    }

    // The process's memory as a core dump twice, searched for the secret: when the key store
    // has just been opened (the certificate about to be checked), where a secret left in
    // freed memory is still whole, and once the PDF is signed.
    void secretNotInACoreDump_data()
    {
        QTest::addColumn<bool>("token");
        QTest::newRow("A1 password") << false;
        QTest::newRow("token PIN") << true;
    }

    void secretNotInACoreDump()
    {
        QFETCH(bool, token);
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || PROPOSTAS_CLANG_SANITIZER
        // The sanitizers reserve terabytes of shadow memory, which a core dump would write out.
        QSKIP("no core dump of a sanitizer build");
#endif
        if (QStandardPaths::findExecutable(QStringLiteral("gdb")).isEmpty())
            QSKIP("gdb is needed for the core dump");
        if (token)
            setUpToken();
        const char *secret = token ? Pin : Password;
        const QString input = m_dir.filePath(QStringLiteral("entrada"));
        QVERIFY(testpki::writeFile(input, QByteArray(secret) + '\n'));
        const QString core = m_dir.filePath(QStringLiteral("core"));
        const QString out = m_dir.filePath(QStringLiteral("dump.pdf"));
        const QString args = QStringList { QStringLiteral("report"), m_folder, out,
            token ? QStringLiteral("--assinar-pkcs11") : QStringLiteral("--assinar"),
            token ? QLatin1String(SoftHsmModule) : m_dir.filePath(QStringLiteral("valido.p12")),
            QStringLiteral("--senha-stdin") }
                                 .join(QLatin1Char(' '));
        const QString opened = core + QStringLiteral(".1");
        const QString signedAt = core + QStringLiteral(".2");
        const auto removeDumps = qScopeGuard([&] {
            QFile::remove(opened);
            QFile::remove(signedAt);
        });
        QProcess gdb;
        // However the program was built, no dump larger than 1 GiB is written: the file size
        // limit makes gcore fail instead (a normal run's image is some tens of megabytes).
        gdb.setChildProcessModifier([] {
            const rlimit limit { rlim_t(1) << 30, rlim_t(1) << 30 };
            ::setrlimit(RLIMIT_FSIZE, &limit);
            ::signal(SIGXFSZ, SIG_IGN);
        });
        QProcessEnvironment env = token ? m_hsmEnv : QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // The killed tool cannot remove its working copy of the purchase: keep it in this
        // test's own folder, which goes with the test.
        env.insert(QStringLiteral("TMPDIR"), m_dir.path());
        gdb.setProcessEnvironment(env);
        gdb.setProcessChannelMode(QProcess::MergedChannels);
        gdb.start(QStringLiteral("gdb"),
            { QStringLiteral("-batch"), QStringLiteral("-nx"), QStringLiteral("-ex"),
                QStringLiteral("set breakpoint pending on"), QStringLiteral("-ex"),
                QStringLiteral("break signing::chooseKey"), QStringLiteral("-ex"),
                QStringLiteral("break signing::signProposal"), QStringLiteral("-ex"),
                QStringLiteral("run %1 < %2").arg(args, input), QStringLiteral("-ex"),
                QStringLiteral("gcore %1.1").arg(core), QStringLiteral("-ex"),
                QStringLiteral("continue"), QStringLiteral("-ex"), QStringLiteral("finish"),
                QStringLiteral("-ex"), QStringLiteral("gcore %1.2").arg(core),
                QStringLiteral("-ex"), QStringLiteral("kill"), tool() });
        QVERIFY(gdb.waitForFinished(180000));
        const QByteArray log = gdb.readAll();
        if (!QFile::exists(opened) && log.contains("ptrace"))
            QSKIP("the system does not let gdb trace a process");
        if (QFileInfo(opened).size() >= (qint64(1) << 30) || log.contains("File too large"))
            QSKIP("the program's image is over 1 GiB (an instrumented build): no core dump");
        const QByteArray first = readAll(opened);
        QVERIFY2(first.size() > 1000000, log.constData());
        QVERIFY(!holdsSecret(first, secret));
        const QByteArray second = readAll(signedAt);
        // The dump holds the signed PDF, so the run got that far and the search means something.
        QVERIFY2(second.contains("/SubFilter /ETSI.CAdES.detached"), log.constData());
        QVERIFY(!holdsSecret(second, secret));
    }

private:
    Result runTool(const QStringList &extra, const QString &out, const QByteArray &input,
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment())
    {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(tool(), QStringList { QStringLiteral("report"), m_folder, out } + extra);
        p.write(input);
        p.closeWriteChannel();
        p.waitForFinished(120000);
        return { p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            p.readAllStandardOutput(), p.readAllStandardError() };
    }

    // A SoftHSM2 token holding the signer's key and certificate and the CA's certificate.
    void setUpToken()
    {
        if (!m_hsmEnv.isEmpty())
            return;
        if (!softhsm::available())
            QSKIP("SoftHSM2 (softhsm2) and pkcs11-tool (opensc) are needed");
        QString error;
        m_hsmEnv = softhsm::makeToken(
            m_dir.filePath(QStringLiteral("hsm")), Pin, m_signer, m_ca, &error);
        QVERIFY2(!m_hsmEnv.isEmpty(), qPrintable(error));
    }

    QTemporaryDir m_dir;
    QString m_folder;
    testpki::Certificate m_ca;
    testpki::Certificate m_signer;
    QString m_caPem;
    long m_serial = 10;
    QProcessEnvironment m_hsmEnv;
};

QTEST_GUILESS_MAIN(TstSignCommand)
#include "tst_signcommand.moc"
