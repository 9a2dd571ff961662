// Measures the supplier's catalogue on a large purchase. Not a test: it prints medians.
//   bench-catalogue [--runs N] [--dump FILE] [--only spot|cold] [ITEMS] [ENTRIES]
//   (default: 3 runs, 10000 items, 100000 entries; --dump writes each proposal's item row,
//   entry and likeness, to compare the proposals of two builds)
//
// The catalogue holds ENTRIES generated products (a noun, two qualifiers, a size and a pack),
// written the way the supplier's catalogue would hold them; the purchase's items are products
// of the catalogue (four in five) or others, written the way another entity would (words
// reordered, abbreviations, units glued, details added). Timed, each run on a fresh copy
// of the purchase:
//   the store's start-up (loaders and header, as the window runs them);
//   proposing, as the user waits for it (target <= 2 x the start-up): from the command to the
//     summary's proposed changes, with the index kept for the session ready (the program
//     builds it in the background once the purchase is open, and searches the purchase's items
//     ahead; that is timed apart), then with the index ready but nothing searched ahead (as
//     after a recording, which makes the searches done ahead stale);
//   proposing cold, the index read and built on the spot (as packet-tool does; target <= 2 x);
//   the save of every item priced (SalvarArquivo), and recording that save into the catalogue
//     of ENTRIES, every item new to it (target <= 0.5 x the save): what the save waits for
//     (picking out what changed and handing it to the writer), then the writer's own time
//     (the recording and the session's index brought up to date).

#include "catalogue/catalogueproposals.h"
#include "catalogue/cataloguestore.h"
#include "catalogue/suppliercatalogue.h"
#include "data/proposalstore.h"
#include "proposal/header.h"
#include "proposal/proposalrules.h"
#include "proposal/proposedchanges.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "benchpurchase.h"

namespace {

const char *const nouns[] = { "Papel", "Caneta", "Lápis", "Borracha", "Caderno", "Pasta",
    "Envelope", "Grampo", "Clipe", "Cola", "Fita", "Tesoura", "Régua", "Marcador", "Pincel",
    "Toner", "Cartucho", "Detergente", "Sabão", "Desinfetante", "Luva", "Máscara", "Seringa",
    "Agulha", "Gaze", "Copo", "Prato", "Guardanapo", "Café", "Açúcar", "Leite", "Arroz", "Feijão",
    "Óleo", "Macarrão", "Biscoito", "Lâmpada", "Pilha", "Cabo", "Extensão", "Mouse", "Teclado",
    "Vassoura", "Rodo", "Balde", "Esponja", "Pano", "Saco", "Álcool", "Sabonete" };
const char *const qualifiers[] = { "azul", "vermelho", "preto", "verde", "branco", "amarelo",
    "escolar", "profissional", "descartável", "reforçado", "plástico", "metálico", "inox", "neutro",
    "perfumado", "líquido", "em pó", "transparente", "colorido", "reciclado", "adesivo", "atóxico",
    "lavável", "flexível", "resistente", "premium", "econômico", "hospitalar", "industrial",
    "doméstico", "infantil", "adulto", "pequeno", "médio", "grande", "alcalino", "sintético",
    "natural", "integral", "refinado" };
const char *const units[] = { "g", "kg", "ml", "l", "cm", "mm", "m" };
const int sizes[] = { 5, 10, 12, 15, 20, 25, 30, 40, 50, 60, 75, 90, 100, 120, 150, 200, 250, 300,
    500, 750, 900, 1000 };
const char *const packs[]
    = { "caixa com %1 unidades", "pacote com %1", "embalagem com %1", "fardo com %1", "unidade" };
const char *const extras[]
    = { "de primeira qualidade", "conforme norma ABNT", "validade mínima de 12 meses",
          "com registro na ANVISA", "produto novo e lacrado", "garantia do fabricante" };

// A product by its number: noun, two qualifiers, size, pack.
struct Product
{
    int noun, q1, q2, size, unit, pack, count;
};

Product product(quint32 n)
{
    quint32 h = n * 2654435761u;
    auto take = [&](int mod) {
        const int v = int(h % quint32(mod));
        h = h / quint32(mod) + n * 40503u;
        return v;
    };
    Product p;
    p.noun = take(std::size(nouns));
    p.q1 = take(std::size(qualifiers));
    p.q2 = (p.q1 + 1 + take(std::size(qualifiers) - 1)) % int(std::size(qualifiers));
    p.size = take(std::size(sizes));
    p.unit = take(std::size(units));
    p.pack = take(std::size(packs));
    p.count = sizes[take(std::size(sizes))];
    return p;
}

QString catalogueWords(const Product &p, quint32 n)
{
    QString pack = QString::fromUtf8(packs[p.pack]);
    if (pack.contains(QLatin1String("%1")))
        pack = pack.arg(p.count);
    return QStringLiteral("%1 %2 %3 %4%5 %6 ref %7")
        .arg(QString::fromUtf8(nouns[p.noun]), QString::fromUtf8(qualifiers[p.q1]),
            QString::fromUtf8(qualifiers[p.q2]))
        .arg(sizes[p.size])
        .arg(QString::fromUtf8(units[p.unit]), pack)
        .arg(n);
}

// The same product as another entity writes it: upper case, qualifiers swapped, the unit apart,
// abbreviations, an extra detail.
QString entityWords(const Product &p, quint32 n)
{
    QString pack = QString::fromUtf8(packs[p.pack]);
    pack.replace(QLatin1String("caixa com"), QLatin1String("cx c/"))
        .replace(QLatin1String("pacote com"), QLatin1String("pct c/"))
        .replace(QLatin1String("unidades"), QLatin1String("un"));
    if (pack.contains(QLatin1String("%1")))
        pack = pack.arg(p.count);
    return QStringLiteral("%1, %2 %3, %4 %5, %6, %7, REF. %8")
        .arg(QString::fromUtf8(nouns[p.noun]).toUpper(), QString::fromUtf8(qualifiers[p.q2]),
            QString::fromUtf8(qualifiers[p.q1]))
        .arg(sizes[p.size])
        .arg(QString::fromUtf8(units[p.unit]), pack.toUpper(),
            QString::fromUtf8(extras[n % std::size(extras)]))
        .arg(n);
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int runs = 3, items = 10000, entries = 100000;
    QList<int> counts;
    QString dump, only;
    const QStringList args = app.arguments().mid(1);
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--runs") && i + 1 < args.size())
            runs = args[++i].toInt();
        else if (args[i] == QLatin1String("--dump") && i + 1 < args.size())
            dump = args[++i];
        else if (args[i] == QLatin1String("--only") && i + 1 < args.size())
            only = args[++i];
        else
            counts << args[i].toInt();
    }
    if (counts.size() > 0)
        items = counts[0];
    if (counts.size() > 1)
        entries = counts[1];

    QTemporaryDir work;
    const QString catalogueFile = work.filePath(QStringLiteral("catalogo.sqlite"));
    {
        CatalogueStore store(catalogueFile);
        QList<CatalogueEntry> batch;
        for (int i = 0; i < entries; ++i) {
            const quint32 n = quint32(i) * 5;
            CatalogueEntry e;
            e.description = catalogueWords(product(n), n);
            e.unit = QStringLiteral("UN");
            e.brand = QStringLiteral("Marca %1").arg(i % 97);
            e.price = 1 + (i % 500) * 0.13;
            e.entity = QStringLiteral("Entidade %1").arg(i % 40);
            e.purchase = QString::number(i % 300);
            e.year = 2020 + i % 6;
            e.offered = QDate(2020, 1, 1).addDays(i % 2000);
            batch << e;
            if (batch.size() == 10000 || i + 1 == entries) {
                store.record(batch);
                batch.clear();
            }
        }
    }
    const QString catalogueCopy = work.filePath(QStringLiteral("copia.sqlite"));

    // Four items in five are products of the catalogue, the others are not.
    const QString purchase = work.filePath(QStringLiteral("compra"));
    QDir().mkpath(purchase);
    {
        ProposalStore store(purchase);
        bench::writeItems(store, items);
        // The generic descriptions replaced by the entity's.
        Dataset &c = store.QComercial;
        ControlsSuspended hold(c);
        int i = 0;
        for (c.first(); !c.eof(); c.next(), ++i) {
            const quint32 n = i % 5 ? quint32((i * 7919) % entries) * 5 : quint32(i) * 5 + 3;
            c.edit();
            c.fieldByName("DESCITEM").setAsString(entityWords(product(n), n));
            c.post();
        }
        c.SaveToFile(store.path(DataFile::Comercial));
    }
    const QByteArray original = readAll(QDir(purchase).filePath(QStringLiteral("Comercial.xml")));

    // One phase alone, repeated: for a profiler.
    if (!only.isEmpty()) {
        const QString folder = work.filePath(QStringLiteral("only"));
        QDir().mkpath(folder);
        writeAll(QDir(folder).filePath(QStringLiteral("Comercial.xml")), original);
        ProposalStore store(folder);
        installProposalRules(store);
        bench::storeStartUp(store);
        if (only == u"spot") {
            SupplierCatalogue session(catalogueFile);
            session.warm();
            session.withIndex([](CatalogueMatcher &) {});
            session.store();
            for (int run = 0; run < runs; ++run)
                planOf(store, proposeFromCatalogue(store, session));
        } else {
            CatalogueStore catalogue(catalogueFile);
            for (int run = 0; run < runs; ++run)
                planOf(store, proposeFromCatalogue(store, catalogue));
        }
        return 0;
    }

    std::vector<double> startup, propose, onTheSpot, fetch, cold, background, save, record, opening,
        writer;
    struct Phase
    {
        double read, index;
    };
    std::vector<Phase> phases;
    int proposed = 0, right = 0;
    for (int run = 0; run < runs; ++run) {
        const QString folder = work.filePath(QStringLiteral("run%1").arg(run));
        QDir().mkpath(folder);
        writeAll(QDir(folder).filePath(QStringLiteral("Comercial.xml")), original);
        ProposalStore store(folder);
        installProposalRules(store);
        QElapsedTimer t;
        t.start();
        bench::storeStartUp(store);
        startup.push_back(t.nsecsElapsed() / 1e6);

        {
            // The session's index, started once the purchase is open, as the window does.
            SupplierCatalogue session(catalogueFile);
            t.restart();
            session.warm(itemDescriptions(store));
            session.withIndex([](CatalogueMatcher &) {});
            background.push_back(t.nsecsElapsed() / 1e6);
            t.restart();
            session.store();
            const QList<CatalogueProposal> proposals = proposeFromCatalogue(store, session);
            const ProposedChanges plan = planOf(store, proposals);
            propose.push_back(t.nsecsElapsed() / 1e6);
            proposed = int(plan.changes.size());
            // The part of it that reads the proposed entries, timed again apart.
            QList<qint64> ids;
            for (const CatalogueProposal &p : proposals)
                ids << p.entry.id;
            t.restart();
            session.store().entries(ids);
            fetch.push_back(t.nsecsElapsed() / 1e6);
            right = 0;
            for (const CatalogueProposal &p : proposals)
                right += p.item.section(QStringLiteral("REF. "), 1)
                    == p.entry.description.section(QStringLiteral("ref "), 1);
            if (!dump.isEmpty() && run == 0) {
                QFile out(dump);
                out.open(QIODevice::WriteOnly);
                for (const CatalogueProposal &p : proposals)
                    out.write(QStringLiteral("%1 %2 %3\n")
                                  .arg(p.row)
                                  .arg(p.entry.id)
                                  .arg(p.likeness, 0, 'g', 17)
                                  .toUtf8());
            }
        }
        {
            // The session's index ready, the items not searched ahead (as after a recording,
            // which makes those searches stale).
            SupplierCatalogue session(catalogueFile);
            session.warm();
            session.withIndex([](CatalogueMatcher &) {});
            t.restart();
            session.store();
            const QList<CatalogueProposal> proposals = proposeFromCatalogue(store, session);
            const ProposedChanges plan = planOf(store, proposals);
            onTheSpot.push_back(t.nsecsElapsed() / 1e6);
            if (int(plan.changes.size()) != proposed)
                std::fprintf(stderr, "proposing differs: %d proposals\n", int(plan.changes.size()));
        }
        {
            CatalogueStore catalogue(catalogueFile);
            QElapsedTimer u;
            u.start();
            int n = 0;
            catalogue.forEachWords([&](const CatalogueWords &) { ++n; });
            const double read = u.nsecsElapsed() / 1e6;
            u.restart();
            {
                CatalogueMatcher m;
                m.load(catalogue);
                m.prepare();
                phases.push_back({ read, u.nsecsElapsed() / 1e6 });
            }
            t.restart();
            const QList<CatalogueProposal> proposals = proposeFromCatalogue(store, catalogue);
            const ProposedChanges plan = planOf(store, proposals);
            cold.push_back(t.nsecsElapsed() / 1e6);
            if (int(plan.changes.size()) != proposed)
                std::fprintf(
                    stderr, "cold proposing differs: %d proposals\n", int(plan.changes.size()));
        }

        // Every item priced, then one save timed, and the recording of that save.
        {
            ProposalStore::SavesHeld held(store);
            Dataset &c = store.QComercial;
            ControlsSuspended hold(c);
            for (c.first(); !c.eof(); c.next()) {
                c.edit();
                c.fieldByName("VALORPROPOSTA").setAsFloat(2.5 + c.recNo() % 100);
                c.fieldByName("OBSPROPOSTA").setAsString(QStringLiteral("Marca própria"));
                c.post();
            }
            held.finish();
        }
        t.restart();
        store.SalvarArquivo();
        save.push_back(t.nsecsElapsed() / 1e6);
        QFile::remove(catalogueCopy);
        QFile::copy(catalogueFile, catalogueCopy);
        SupplierCatalogue catalogue(catalogueCopy);
        t.restart();
        catalogue.store();
        opening.push_back(t.nsecsElapsed() / 1e6);
        // The session's index ready, as after the purchase's opening: the writer keeps it up
        // to date with what it records, and that is timed with the writer.
        catalogue.warm(itemDescriptions(store));
        catalogue.withIndex([](CatalogueMatcher &) {});
        t.restart();
        const QString said = catalogue.recordSaved(store);
        record.push_back(t.nsecsElapsed() / 1e6);
        t.restart();
        const QString failed = catalogue.flush();
        writer.push_back(t.nsecsElapsed() / 1e6);
        for (const QString &text : { said, failed })
            if (!text.isEmpty())
                std::fprintf(stderr, "%s\n", qPrintable(text));
    }
    const double s = median(startup), p = median(propose), w = median(save), r = median(record);
    std::printf("%d items, %d catalogue entries, %d runs (medians)\n", items, entries, runs);
    std::printf("  start-up (store)       %8.1f ms\n", s);
    const double c = median(cold);
    std::printf("  proposing, index ready and the items searched ahead %8.1f ms  = %.2fx start-up"
                " (target <= 2): %s\n",
        p, p / s, p <= 2 * s ? "ok" : "MISSED");
    const double o = median(onTheSpot);
    std::printf("  proposing, index ready, the items searched on the spot (as after a recording)"
                " %8.1f ms  = %.2fx start-up (target <= 2): %s\n",
        o, o / s, o <= 2 * s ? "ok" : "MISSED");
    std::printf("    of which reading the entries proposed %.1f ms; the session's index built and"
                " the items searched in the background beforehand: %.1f ms\n",
        median(fetch), median(background));
    std::printf("  proposing cold         %8.1f ms  = %.2fx start-up (index built on the spot)"
                " (target <= 2): %s\n",
        c, c / s, c <= 2 * s ? "ok" : "MISSED");
    std::printf("    of which the catalogue read %.1f ms, its index built %.1f ms (last run)\n",
        phases.back().read, phases.back().index);
    std::printf("    %d proposals for %d items, %d of them the item's own product\n", proposed,
        items, right);
    std::printf("  save of every item     %8.1f ms\n", w);
    const double wr = median(writer);
    std::printf("  recording that save    %8.1f ms  = %.2fx the save (target <= 0.5): %s\n", r,
        r / w, r <= 0.5 * w ? "ok" : "MISSED");
    std::printf("    then in the writer's thread, the save waiting for nothing: %.1f ms"
                " (with the above %.2fx the save: %s)\n",
        wr, (r + wr) / w, r + wr <= 0.5 * w ? "ok" : "MISSED");
    std::printf("  the catalogue opened (integrity check), once a run: %.1f ms\n", median(opening));
    return 0;
}
