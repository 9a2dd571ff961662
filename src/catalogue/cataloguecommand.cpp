/*
 * Serves four command-line actions on the supplier's catalogue: reading entries from a CSV file,
 * writing them to one, listing the matches for a purchase's items, and filling those items in.
 * catalogueCommand checks the arguments, creates the application object and turns exceptions into
 * an exit code; run opens the catalogue and carries out the action. Results go to standard output,
 * notices and errors to standard error.
 */
#include "cataloguecommand.h"

#include "cataloguecsv.h"
#include "catalogueproposals.h"
#include "data/errors.h"
#include "data/proposalstore.h"
#include "proposal/proposedchanges.h"
#include "proposal/startup.h"
#include "suppliercatalogue.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <climits>
#include <cstdio>
#include <string_view>

namespace {

constexpr const char *Usage = "usage: packet-tool catalogo importar CSV\n"
                              "       packet-tool catalogo exportar CSV\n"
                              "       packet-tool catalogo sugerir FOLDER\n"
                              "       packet-tool catalogo aplicar FOLDER\n";

void say(FILE *to, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    std::fwrite(utf8.constData(), 1, std::size_t(utf8.size()), to);
    std::fputc('\n', to);
}

// The purchase's commercial files copied aside, so that reading the proposals writes nothing
// into its folder (the start-up rewrites the item file it loads).
QString copyAside(const QString &folder, const QTemporaryDir &work)
{
    // The technical file is optional, and either of the other two is enough. The returned path is
    // valid only as long as work, which deletes the folder when destroyed.
    const QList<DataFile> copied = copyDataFiles(
        folder, work.path(), { DataFile::Cotacao, DataFile::Comercial, DataFile::Tecnica });
    if (!copied.contains(DataFile::Cotacao) && !copied.contains(DataFile::Comercial))
        throw DataError(
            QStringLiteral("A pasta \"%1\" não tem \"%2\" nem \"%3\".")
                .arg(QDir::toNativeSeparators(folder), dataFileName(DataFile::Comercial),
                    dataFileName(DataFile::Cotacao)));
    return work.path();
}

// The last action has no test of its own: a name other than the first three falls through to
// aplicar, which changes the purchase, so the caller must have checked the name.
int run(const std::string_view command, const QString &operand)
{
    SupplierCatalogue catalogue(CatalogueStore::defaultPath());
    CatalogueStore &store = catalogue.store();
    if (const QString notice = catalogue.takeNotice(); !notice.isEmpty())
        say(stderr, notice);

    if (command == "importar") {
        const cataloguecsv::Read read = cataloguecsv::read(operand);
        // Refused lines do not hold back the others: the entries read are recorded and the exit
        // code stays 0.
        const int changed = store.record(read.entries);
        for (const QString &r : read.refused)
            say(stderr, r);
        say(stdout,
            QStringLiteral("%1 entradas lidas, %2 gravadas no catálogo, %3 linhas recusadas.")
                .arg(read.entries.size())
                .arg(changed)
                .arg(read.refused.size()));
        return 0;
    }
    if (command == "exportar") {
        const QList<CatalogueEntry> entries = store.search(QString(), INT_MAX);
        cataloguecsv::write(operand, entries);
        say(stdout, QStringLiteral("%1 entradas exportadas.").arg(entries.size()));
        return 0;
    }
    if (command == "sugerir") {
        // Declared before purchase and so destroyed after it: the folder outlives the store that
        // works in it.
        QTemporaryDir work;
        if (!work.isValid())
            throw DataError(QStringLiteral("Não foi possível criar uma pasta temporária."));
        ProposalStore purchase(copyAside(operand, work));
        startUpWithoutWindow(purchase);
        // One tab-separated line for each proposal, so line breaks in the description become
        // spaces. A likeness of 0.8 prints as 0.80 and a price of 12.5 as 12.5000.
        for (const CatalogueProposal &p : proposeFromCatalogue(purchase, store))
            say(stdout,
                QStringLiteral("%1\t%2\t%3\t%4\t%5\t%6")
                    .arg(p.lote)
                    .arg(p.ordem)
                    .arg(p.likeness, 0, 'f', 2)
                    .arg(p.entry.price, 0, 'f', 4)
                    .arg(p.entry.brand, QString(p.entry.description).replace(u'\n', u' ')));
        return 0;
    }
    // aplicar: the purchase opened as the program opens it, the proposals written once.
    ProposalStore purchase(operand);
    startUpWithoutWindow(purchase);
    const QList<CatalogueProposal> proposals = proposeFromCatalogue(purchase, store);
    const int changed = applyChanges(purchase, planOf(purchase, proposals));
    // The changes are already applied here, so a failure returned as text is only reported and the
    // exit code stays 0.
    if (const QString said = catalogue.recordSaved(purchase); !said.isEmpty())
        say(stderr, said);
    if (const QString failure = catalogue.flush(); !failure.isEmpty())
        say(stderr, failure);
    say(stdout, QStringLiteral("%1 itens preenchidos pelo catálogo.").arg(changed));
    return 0;
}

} // namespace

int catalogueCommand(int argc, char **argv)
{
    // The program, catalogo, the action and its operand make four arguments. Wrong usage returns
    // 2, before the catalogue is opened.
    if (argc != 4)
        return std::fputs(Usage, stderr), 2;
    const std::string_view command = argv[2];
    if (command != "importar" && command != "exportar" && command != "sugerir"
        && command != "aplicar")
        return std::fputs(Usage, stderr), 2;
    // Qt keeps referring to these two, so they must outlive app. They hold only the program's
    // name, so the operand is not taken for an option of Qt.
    int appArgc = 1;
    char *appArgv[] = { argv[0], nullptr };
    QCoreApplication app(appArgc, appArgv);
    // The program's name places the catalogue in the user's data folder, as the window does.
    QCoreApplication::setApplicationName(QStringLiteral("Propostas"));
    try {
        return run(command, QString::fromLocal8Bit(argv[3]));
    } catch (const AppError &e) {
        say(stderr, e.message());
    } catch (const SilentAbort &) {
    } catch (const std::exception &e) {
        say(stderr, QString::fromLocal8Bit(e.what()));
    }
    // Reached after an exception caught above; SilentAbort gets here without a message.
    return 1;
}
