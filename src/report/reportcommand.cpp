#include "reportcommand.h"

#include "commercialreport.h"
#include "data/dataset.h"
#include "data/errors.h"
#include "data/filewriter.h"
#include "data/proposalstore.h"
#include "proposal/startup.h"
#include "reportpainter.h"
#include "signing/pkcs11store.h"
#include "signing/pkcs12store.h"
#include "signing/platformsigning.h"
#include "signing/proposalsigner.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <string_view>
#include <vector>

namespace {

constexpr const char *Usage
    = "usage: packet-tool report FOLDER OUT.pdf [--omitir-entidade] "
      "[--somente-com-valor] [--dados-bancarios]\n"
      "                          [--assinar CERT.pfx | --assinar-pkcs11 MODULE] [--senha-stdin]\n";

// How the PDF is signed, if it is: an A1 file or a token's module, and where the password
// or PIN comes from.
struct SignRequest
{
    QString certificateFile;
    QString pkcs11Module;
    bool secretFromStdin = false;
    bool wanted() const { return !certificateFile.isEmpty() || !pkcs11Module.isEmpty(); }
};

int failWith(const QString &message)
{
    std::fprintf(stderr, "packet-tool: %s\n", message.toLocal8Bit().constData());
    return 1;
}

// The keys of the store the user named, opened with the password or PIN read from the
// terminal (or standard input); the secret is wiped as soon as the store is open.
std::vector<std::unique_ptr<signing::SigningKey>> openKeys(const SignRequest &request)
{
    const bool file = !request.certificateFile.isEmpty();
    signing::Secret secret;
    const char *prompt = file ? "Senha do certificado: " : "PIN do token: ";
    if (!signing::platform::readSecretLine(prompt, !request.secretFromStdin, secret))
        throw signing::SigningError(request.secretFromStdin
                ? QStringLiteral("a entrada padrão não trouxe a senha")
                : QStringLiteral("a senha é lida de um terminal; sem terminal, use --senha-stdin"));
    std::vector<std::unique_ptr<signing::SigningKey>> keys;
    if (file)
        keys.push_back(signing::openPkcs12(request.certificateFile, secret));
    else
        keys = signing::openPkcs11(request.pkcs11Module, secret);
    return keys;
}

int render(const QString &folder, const QString &out, const report::ReportOptions &given,
    const SignRequest &sign)
{
    // Before anything is made: the PDF must never take a data file's place.
    refuseDataFileAsOutput(out, folder);
    // The loaders write the item file once after reading it; they work on a copy, so that
    // the purchase folder stays as it was.
    QTemporaryDir work;
    if (!work.isValid())
        return failWith(QStringLiteral("cannot create a temporary folder"));
    // The partners and the representative only say who may sign for the company.
    const QList<DataFile> copied = sign.wanted()
        ? copyDataFiles(folder, work.path(),
            { DataFile::Cotacao, DataFile::Comercial, DataFile::QuadroSocio,
                DataFile::Representante })
        : copyDataFiles(folder, work.path(), { DataFile::Cotacao, DataFile::Comercial });
    if (!copied.contains(DataFile::Cotacao) && !copied.contains(DataFile::Comercial))
        return failWith(
            QStringLiteral("\"%1\" holds no commercial file (%2 or %3)")
                .arg(folder, dataFileName(DataFile::Cotacao), dataFileName(DataFile::Comercial)));

    // The window's own start-up, without a window: the items loaded, the header row made from
    // the first of them.
    ProposalStore store(work.path());
    startUpWithoutWindow(store);

    if (sign.wanted()) {
        // The certificate is opened and checked before the report is laid out, so that a
        // wrong password or a refused certificate costs no wait; nothing is written then.
        const auto keys = openKeys(sign);
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const signing::ChosenKey chosen
            = signing::chooseKey(keys, signing::signerIdentity(store), now);
        const report::Document doc = report::commercialReport(store, given);
        QByteArray pdf;
        if (!report::renderPdf(doc, pdf))
            return failWith(QStringLiteral("Não foi possível gerar o PDF \"%1\".").arg(out));
        const QByteArray signedPdf = signing::signProposal(pdf, chosen, now);
        writeFileAtomically(out, std::string_view(signedPdf.constData(), size_t(signedPdf.size())));
        std::fprintf(stdout, "%s\n", chosen.check.message.toLocal8Bit().constData());
        return 0;
    }
    // Laid out and painted a page at a time, so that a long purchase never holds its pages.
    QString error;
    if (!report::writePdf(report::collectCommercialReport(store, given), out, &error))
        return failWith(error);
    return 0;
}

} // namespace

int reportCommand(int argc, char **argv)
{
    QStringList operands;
    report::ReportOptions options;
    SignRequest sign;
    for (int i = 2; i < argc; ++i) {
        const std::string_view a = argv[i];
        if ((a == "--assinar" || a == "--assinar-pkcs11") && i + 1 < argc && !sign.wanted())
            (a == "--assinar" ? sign.certificateFile : sign.pkcs11Module)
                = QString::fromLocal8Bit(argv[++i]);
        else if (a == "--senha-stdin")
            sign.secretFromStdin = true;
        else if (a == "--omitir-entidade")
            options.omitEntity = true;
        else if (a == "--somente-com-valor")
            options.onlyPriced = true;
        else if (a == "--dados-bancarios")
            options.bankDetails = true;
        else if (a.starts_with("--"))
            return std::fputs(Usage, stderr), 2;
        else
            operands << QString::fromLocal8Bit(argv[i]);
    }
    if (operands.size() != 2 || (sign.secretFromStdin && !sign.wanted()))
        return std::fputs(Usage, stderr), 2;

    // Fonts need a GUI application; the offscreen platform opens no window.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int appArgc = 1;
    char *appArgv[] = { argv[0], nullptr };
    QGuiApplication app(appArgc, appArgv);
    try {
        return render(operands[0], operands[1], options, sign);
    } catch (const AppError &e) {
        return failWith(e.message());
    } catch (const std::exception &e) {
        return failWith(QString::fromLocal8Bit(e.what()));
    } catch (const SilentAbort &) {
        return 1;
    }
}
