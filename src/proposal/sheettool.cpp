/*
 * Runs the export and import of item sheets from the command line, without a window.
 * sheetToolCommand() checks the arguments, sets the locale and turns every expected failure into
 * an exit code, while run() does the work. An export reads a temporary copy of the purchase. An
 * import is first planned and summarised on such a copy, and only with --aplicar and something to
 * change is the real folder opened, planned again and written.
 */
#include "sheettool.h"

#include "data/errors.h"
#include "data/proposalstore.h"
#include "priceimport.h"
#include "pricesheet.h"
#include "sheets/spreadsheet.h"
#include "startup.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <string_view>

namespace {

constexpr const char *Usage = "usage: packet-tool export FOLDER OUT.xlsx|OUT.csv\n"
                              "       packet-tool import FOLDER SHEET [--aplicar]\n";

// Returns the exit code so that callers can report and leave in one statement. Errors go to
// stderr, which keeps stdout to the results.
int failWith(const QString &message)
{
    std::fprintf(stderr, "packet-tool: %s\n", message.toUtf8().constData());
    return 1;
}

void print(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stdout);
}

// The purchase opened as the window opens it. Without `inPlace` the files are copied first,
// since the start-up writes the item file once after reading it, and the folder must stay as
// it was.
class OpenPurchase
{
public:
    OpenPurchase(const QString &folder, bool inPlace)
    {
        QString path = folder;
        if (!inPlace) {
            // Tested before the copy, since a temporary folder that could not be created has no
            // usable path.
            if (!m_copy.isValid())
                throw DataError(QStringLiteral("não foi possível criar uma pasta temporária"));
            path = m_copy.path();
        }
        const std::initializer_list<DataFile> commercial { DataFile::Cotacao, DataFile::Comercial };
        bool any = false;
        if (inPlace) {
            for (const DataFile f : commercial)
                any = any || QFile::exists(QDir(folder).filePath(dataFileName(f)));
        } else {
            // Here the copying itself tells whether the folder held a commercial file; in place,
            // the files are only looked for.
            any = !copyDataFiles(folder, path, commercial).isEmpty();
        }
        // Checked before the store exists, so a wrong folder is refused without the start-up
        // running on it.
        if (!any)
            throw DataError(
                QStringLiteral("\"%1\" não tem arquivo da proposta comercial (%2 ou "
                               "%3)")
                    .arg(QDir::toNativeSeparators(folder), dataFileName(DataFile::Cotacao),
                        dataFileName(DataFile::Comercial)));
        m_store = std::make_unique<ProposalStore>(path);
        startUpWithoutWindow(*m_store);
    }

    ProposalStore &store() { return *m_store; }

private:
    // Must stay declared before the store: members are destroyed in reverse order, so the store
    // goes while its folder still exists, and the folder is removed after it.
    QTemporaryDir m_copy;
    std::unique_ptr<ProposalStore> m_store;
};

QString line(const QStringList &cells)
{
    QStringList out;
    // Taken by value because it is altered. A CR LF pair inside a cell becomes two blanks.
    for (QString c : cells) {
        // One line per record: what would break the table is shown as a blank.
        for (QChar &ch : c)
            if (ch == u'\t' || ch == u'\n' || ch == u'\r')
                ch = u' ';
        out << c;
    }
    return out.join(u'\t') + u'\n';
}

QString summaryText(const ImportPlan &plan)
{
    QString out;
    // Reusing the model gives the text the same columns, captions and formats as the table,
    // including the hiding of columns that no line fills.
    const ProposedChangesModel model(plan);
    out += QStringLiteral("Itens que serão alterados: %1\n").arg(plan.changes.size());
    if (!plan.changes.isEmpty()) {
        QStringList captions;
        for (int c = 0; c < model.columnCount(); ++c)
            captions << model.headerData(c, Qt::Horizontal).toString();
        out += line(captions);
        for (int r = 0; r < model.rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < model.columnCount(); ++c)
                cells << model.index(r, c).data().toString();
            out += line(cells);
        }
    }
    // Each count is printed even when it is 0; the table below it appears only when there are
    // rows.
    out += QStringLiteral("Valores recusados: %1\n").arg(plan.refused.size());
    if (!plan.refused.isEmpty()) {
        out += line({ QStringLiteral("Linha"), QStringLiteral("Coluna"), QStringLiteral("Valor"),
            QStringLiteral("Motivo") });
        // Columns are counted from 0, so column 1 captioned "Lote" is shown as "B (Lote)".
        for (const RefusedValue &r : plan.refused)
            out += line({ QString::number(r.line),
                QStringLiteral("%1 (%2)").arg(columnLetters(r.column), r.caption), r.text,
                r.reason });
    }
    out += QStringLiteral("Acima do valor máximo: %1\n").arg(plan.overMaximum.size());
    if (!plan.overMaximum.isEmpty()) {
        const QLocale locale;
        out += line({ QStringLiteral("Linha"), QStringLiteral("Lote"), QStringLiteral("Ordem"),
            QStringLiteral("Valor"), QStringLiteral("Valor Máximo"), QStringLiteral("Item") });
        for (const OverMaximum &o : plan.overMaximum)
            out += line(
                { QString::number(o.line), QString::number(o.lote), QString::number(o.ordem),
                    locale.toString(o.offer, 'f', 4), locale.toString(o.maximum, 'f', 4), o.item });
    }
    out += QStringLiteral("Linhas sem item correspondente: %1\n").arg(plan.unmatched.size());
    if (!plan.unmatched.isEmpty()) {
        out += line({ QStringLiteral("Linha"), QStringLiteral("Lote"), QStringLiteral("Ordem") });
        for (const UnmatchedRow &u : plan.unmatched)
            out += line({ QString::number(u.line), u.lote, u.ordem });
    }
    for (const QString &note : plan.notes)
        out += note + u'\n';
    return out;
}

int run(const QString &command, const QStringList &operands, bool apply)
{
    if (command == u"export") {
        OpenPurchase purchase(operands[0], false);
        exportItems(purchase.store(), operands[1]);
        print(
            QStringLiteral("Planilha gravada em: %1\n").arg(QDir::toNativeSeparators(operands[1])));
        return 0;
    }
    // Planned on a copy first: a sheet that cannot be read leaves the folder untouched, even
    // with --aplicar (the first opening of a purchase rewrites its item file).
    const ImportPlan plan = [&] {
        // Lives only inside the lambda, so the copy is gone before the real folder is opened. The
        // plan outlasts it, and its values can still be printed, but its bookmarks no longer have
        // a dataset behind them.
        OpenPurchase copy(operands[0], false);
        return planImport(copy.store(), operands[1]);
    }();
    print(summaryText(plan));
    if (!apply) {
        print(QStringLiteral("Nada foi alterado (use --aplicar para importar).\n"));
        return 0;
    }
    // Leaving here keeps the folder untouched when there is nothing to import, as opening it in
    // place would already rewrite the item file.
    if (plan.changes.isEmpty()) {
        print(QStringLiteral("Nenhum item alterado.\n"));
        return 0;
    }
    OpenPurchase purchase(operands[0], true);
    // Planned afresh because bookmarks from the first plan belong to the copy's rows. The changes
    // applied are thus computed from the store they are written to.
    const int changed = applyImport(purchase.store(), planImport(purchase.store(), operands[1]));
    print(changed == 1 ? QStringLiteral("1 item alterado.\n")
                       : QStringLiteral("%1 itens alterados.\n").arg(changed));
    return 0;
}

} // namespace

int sheetToolCommand(int argc, char **argv)
{
    // Needs argc of at least 2: the caller must have seen a command in argv[1].
    const std::string_view command = argv[1];
    QStringList operands;
    bool apply = false;
    for (int i = 2; i < argc; ++i) {
        const std::string_view a = argv[i];
        // The option counts only for import; "export ... --aplicar" falls to the next test and
        // prints the usage. Options may stand before, between or after the operands.
        if (command == "import" && a == "--aplicar")
            apply = true;
        else if (a.starts_with("--"))
            return std::fputs(Usage, stderr), 1;
        else
            operands << QString::fromLocal8Bit(argv[i]);
    }
    if (operands.size() != 2 || (command != "export" && command != "import"))
        return std::fputs(Usage, stderr), 1;
    // The summary's numbers and dates as the program shows them, whatever the machine's locale.
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    try {
        const int code = run(QString::fromLatin1(command), operands, apply);
        // Output is buffered, so a failed write, such as to a full disk, may show only now.
        // Without this test the tool could report success with its output lost.
        if (std::fflush(stdout) != 0)
            return failWith(QStringLiteral("não foi possível escrever a saída"));
        return code;
    } catch (const AppError &e) {
        return failWith(e.message());
    } catch (const std::exception &e) {
        return failWith(QString::fromLocal8Bit(e.what()));
    } catch (const SilentAbort &) {
        // Ends with the failure code and no text, as this exception carries no message to print.
        return 1;
    }
}
