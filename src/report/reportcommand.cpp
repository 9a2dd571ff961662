#include "reportcommand.h"

#include "commercialreport.h"
#include "data/dataset.h"
#include "data/errors.h"
#include "data/filewriter.h"
#include "data/messenger.h"
#include "data/proposalstore.h"
#include "proposal/pricingmode.h"
#include "proposal/proposalrules.h"
#include "proposal/startup.h"
#include "reportpainter.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <string_view>

namespace {

constexpr const char *Usage = "usage: packet-tool report FOLDER OUT.pdf [--omitir-entidade] "
                              "[--somente-com-valor] [--dados-bancarios]\n";

int failWith(const QString &message)
{
    std::fprintf(stderr, "packet-tool: %s\n", message.toLocal8Bit().constData());
    return 1;
}

// The start-up's messages: the first warning, notice or error ends the command with it.
class FirstFailure final : public Messenger
{
public:
    QString text;
    void warning(const QString &t) override { keep(t); }
    void notice(const QString &t) override { keep(t); }
    bool confirm(const QString &t) override
    {
        keep(t);
        return false;
    }
    void information(const QString &) override { }
    void error(const QString &t) override { keep(t); }

private:
    void keep(const QString &t)
    {
        if (text.isEmpty())
            text = t;
    }
};

int render(const QString &folder, const QString &out, const report::ReportOptions &given)
{
    // Before anything is made: the PDF must never take a data file's place.
    refuseDataFileAsOutput(out, folder);
    // The loaders write the item file once after reading it; they work on a copy, so that
    // the purchase folder stays as it was.
    QTemporaryDir work;
    if (!work.isValid())
        return failWith(QStringLiteral("cannot create a temporary folder"));
    bool any = false;
    for (const DataFile f : { DataFile::Cotacao, DataFile::Comercial }) {
        const QString name = dataFileName(f);
        const QString from = QDir(folder).filePath(name);
        if (!QFile::exists(from))
            continue;
        // Through the file writer, so that a full temporary disk stops here rather than
        // giving the loaders a file cut short.
        QFile in(from);
        if (!in.open(QIODevice::ReadOnly))
            return failWith(QStringLiteral("cannot read \"%1\"").arg(from));
        const QByteArray bytes = in.readAll();
        if (in.error() != QFileDevice::NoError)
            return failWith(QStringLiteral("cannot read \"%1\"").arg(from));
        writeFileAtomically(QDir(work.path()).filePath(name),
            std::string_view(bytes.constData(), std::size_t(bytes.size())));
        any = true;
    }
    if (!any)
        return failWith(
            QStringLiteral("\"%1\" holds no commercial file (%2 or %3)")
                .arg(folder, dataFileName(DataFile::Cotacao), dataFileName(DataFile::Comercial)));

    // The window's own start-up, without a window: the items loaded, the header row made from
    // the first of them.
    ProposalStore store(work.path());
    installProposalRules(store);
    FirstFailure failure;
    StartupSteps noWindow;
    runStartup(store, failure, noWindow);
    finishStartup(store, failure, noWindow);
    if (!failure.text.isEmpty())
        return failWith(failure.text);

    report::ReportOptions options = given;
    options.percentual = isPercentage(pricingModeOf(store.QComercial));
    const report::Document doc = report::commercialReport(store, options);
    QString error;
    if (!report::writePdf(doc, out, &error))
        return failWith(error);
    return 0;
}

} // namespace

int reportCommand(int argc, char **argv)
{
    QStringList operands;
    report::ReportOptions options;
    for (int i = 2; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a == "--omitir-entidade")
            options.omitirEntidade = true;
        else if (a == "--somente-com-valor")
            options.somenteComValor = true;
        else if (a == "--dados-bancarios")
            options.dadosBancarios = true;
        else if (a.starts_with("--"))
            return std::fputs(Usage, stderr), 2;
        else
            operands << QString::fromLocal8Bit(argv[i]);
    }
    if (operands.size() != 2)
        return std::fputs(Usage, stderr), 2;

    // Fonts need a GUI application; the offscreen platform opens no window.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int appArgc = 1;
    char *appArgv[] = { argv[0], nullptr };
    QGuiApplication app(appArgc, appArgv);
    try {
        return render(operands[0], operands[1], options);
    } catch (const AppError &e) {
        return failWith(e.message());
    } catch (const std::exception &e) {
        return failWith(QString::fromLocal8Bit(e.what()));
    } catch (const SilentAbort &) {
        return 1;
    }
}
