/*
 * Checks the round trip of supplier prices: items priced in one purchase are recorded into a
 * catalogue on save, then proposed for similar items of another purchase and applied there. The
 * helpers build a purchase folder, open it with its save callback wired to a catalogue, and edit
 * one row at a time, so the tests go through real files and a real SQLite file. Recording runs
 * behind the save, so tests call flush() before they look at the catalogue's store. Other tests
 * feed the same proposals from a second folder, from the command-line tool and from CSV sheets.
 */
#include "catalogue/cataloguecsv.h"
#include "catalogue/catalogueproposals.h"
#include "catalogue/suppliercatalogue.h"
#include "data/errors.h"
#include "data/proposalstore.h"
#include "packetfixture.h"
#include "proposal/proposalrules.h"
#include "proposal/proposedchanges.h"
#include "storestartup.h"

#include <QProcess>
#include <QtTest>

#include <memory>

using namespace fixture;

namespace {

// Name of the item file inside a purchase folder. The tests also compare a folder's whole listing
// with this one name, to show that no other file was left there.
const QString comercial = QStringLiteral("Comercial.xml");

// Builds on the fixture's itemRow, so a test states only the identifying pair and the two texts
// that matching reads. Further fields, such as TIPO or PERCENTUAL, are chained with set() on the
// returned Row.
Row item(int lote, int ordem, const QString &description, const QString &unit)
{
    return itemRow(lote, ordem).set("DESCITEM", description).set("UNIDADE", unit);
}

// A purchase opened as the program opens it; every save of its items counted and recorded
// into the catalogue, as the window wires it.
struct Purchase
{
    std::unique_ptr<ProposalStore> store;
    // Raised by the save callback, so it counts writes of the items rather than edited cells. A
    // test may reset it to measure one step.
    int saves = 0;
    // The non-empty messages recordSaved returned, in the order of the saves. Empty means the user
    // would have been told nothing.
    QStringList said;
};

// Returns null when the packet can't be written or start-up reports an error on the item file, so
// callers verify the pointer before using it. With a null catalogue the saves are still counted
// but recorded nowhere, which suits tests that fill the catalogue by hand.
std::unique_ptr<Purchase> open(
    const DataFolder &dir, const QList<Row> &rows, SupplierCatalogue *catalogue)
{
    if (!dir.write(comercial, comercialPacket(rows)))
        return nullptr;
    auto p = std::make_unique<Purchase>();
    p->store = std::make_unique<ProposalStore>(dir.path());
    installProposalRules(*p->store);
    if (!startUp(*p->store).commercialError.isEmpty())
        return nullptr;
    // The Purchase stays at the same heap address when its unique_ptr is returned, so the pointer
    // captured here still holds after this function ends.
    Purchase *raw = p.get();
    // Set after startUp, so a save made while starting would be neither counted nor recorded. The
    // count goes up before recording is tried, which keeps it independent of the catalogue's
    // state.
    p->store->setItemsSaved([raw, catalogue] {
        ++raw->saves;
        if (catalogue)
            if (const QString s = catalogue->recordSaved(*raw->store); !s.isEmpty())
                raw->said << s;
    });
    return p;
}

// Prices one item as a cell edit would: find the row, edit, set both fields, post. Post triggers
// the save, so three calls mean three saves unless they are held. A failed check returns from this
// helper only; the test that called it goes on, with the failure noted.
void price(ProposalStore &store, int lote, int ordem, double value, const QString &brand)
{
    Dataset &items = store.QComercial;
    // locate moves the dataset's current row, which the edit below then works on. Stopping here
    // when the pair isn't found keeps the price from landing on some other row.
    QVERIFY(items.locate(QStringLiteral("LOTE;ORDEM"), { lote, ordem }));
    items.edit();
    items.fieldByName("VALORPROPOSTA").setAsFloat(value);
    items.fieldByName("OBSPROPOSTA").setAsString(brand);
    items.post(); // saves
}

// Reads the packet from disk again at each call, so it shows what was really saved and not what
// the store holds in memory. The row counts from zero in packet order, whatever the lote: the
// third item written is row 2, even when it is item 2.1.
QString field(const DataFolder &dir, int row, std::string_view name)
{
    return liveText(readPacket(dir.read(comercial)), row, name);
}

} // namespace

class TstCatalogueProposals : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs this before each test function, so no test sees entries recorded by another.
    void init();
    void secondPurchaseGetsTheFirstOnesPrices();
    void mostRecentOfferProposed();
    void sessionIndexFollowsTheCatalogue();
    void changedRowsReadAsTheWholeReading();
    void percentageModeRecordsNothing();
    void offerAboveMaximumMarked();
    void anotherProposalAsSource();
    void catalogueFailureNeverFailsTheSave();
    void packetToolCommands();
    void csvRoundTrip();
    void csvFromSuppliersOwnSheet();

private:
    // Holds the catalogue's file outside the purchase folders, which is what lets a test check
    // that those folders gain nothing.
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<SupplierCatalogue> m_catalogue;
};

void TstCatalogueProposals::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid());
    // The file doesn't exist beforehand, so each test starts from an empty catalogue.
    m_catalogue
        = std::make_unique<SupplierCatalogue>(m_home->filePath(QStringLiteral("catalogo.sqlite")));
}

// Priced and saved in one purchase, proposed in the next with other words, applied in one
// write; nothing of the catalogue lands in either purchase's folder.
void TstCatalogueProposals::secondPurchaseGetsTheFirstOnesPrices()
{
    DataFolder first;
    auto a = open(first,
        { item(1, 1, QStringLiteral("Papel A4 75g resma 500 fls"), QStringLiteral("RS")),
            item(1, 2, QStringLiteral("Caneta esferográfica azul ponta média"),
                QStringLiteral("UN")),
            item(1, 3, QStringLiteral("Lápis preto nº 2 com borracha"), QStringLiteral("UN")),
            item(1, 4, QStringLiteral("Grampeador de mesa 26/6"), QStringLiteral("UN")) },
        m_catalogue.get());
    QVERIFY(a);
    price(*a->store, 1, 1, 24.9, QStringLiteral("Chamex"));
    price(*a->store, 1, 2, 1.35, QStringLiteral("BIC"));
    price(*a->store, 1, 3, 0.8, QStringLiteral("Faber-Castell"));
    QVERIFY(a->said.isEmpty());
    // The saves only hand rows over; flush() waits for them to be recorded and returns the error
    // text, empty when there was none. Counting before it could see fewer entries.
    QCOMPARE(m_catalogue->flush(), QString());
    // Four items, three of them priced: the stapler has no price and gives no entry. Three saves
    // leave three entries, so a row recorded by an earlier save isn't added again by a later one.
    QCOMPARE(m_catalogue->store().count(), 3);

    DataFolder second;
    auto b = open(second,
        { item(1, 1, QStringLiteral("PAPEL SULFITE A4, 75 G/M², ALCALINO, RESMA COM 500 FOLHAS"),
              QStringLiteral("RESMA")),
            item(1, 2, QStringLiteral("Lápis grafite preto n. 2 c/ borracha"),
                QStringLiteral("Und")),
            item(2, 1, QStringLiteral("CANETA ESFEROGRAFICA COR AZUL, PONTA MEDIA"),
                QStringLiteral("UN")),
            // Another product sharing words, and an item priced already.
            item(2, 2, QStringLiteral("Caneta esferográfica vermelha ponta média"),
                QStringLiteral("UN")),
            item(2, 3, QStringLiteral("Papel A4 75g resma 500 fls"), QStringLiteral("RS"))
                .set("VALORPROPOSTA", "23.")
                .set("OBSPROPOSTA", "Report") },
        m_catalogue.get());
    QVERIFY(b);
    // Starts the count afresh, so that what follows measures only proposing and applying.
    b->saves = 0;
    const QList<CatalogueProposal> proposals
        = proposeFromCatalogue(*b->store, m_catalogue->store());
    QStringList got;
    for (const CatalogueProposal &p : proposals) {
        got << QStringLiteral("%1.%2 %3 %4")
                   .arg(p.lote)
                   .arg(p.ordem)
                   .arg(p.entry.price)
                   .arg(p.entry.brand);
        // A proposal below the threshold should have been dropped, and a likeness is a share, so 1
        // is its upper end.
        QVERIFY(p.likeness >= catalogue::LikenessThreshold && p.likeness <= 1);
        QCOMPARE(p.entry.entity, QStringLiteral("Prefeitura Municipal de São João"));
        QCOMPARE(p.entry.purchase, QStringLiteral("12"));
        QCOMPARE(p.entry.year, 2024);
    }
    // The order is that of the purchase being filled, not of the catalogue: the blue pen was item
    // 1.2 in the first purchase and comes last here as 2.1. Item 2.2 is missing because red is not
    // blue, and 2.3 because it has a price, although its words match an entry exactly.
    QCOMPARE(got,
        (QStringList { QStringLiteral("1.1 24.9 Chamex"), QStringLiteral("1.2 0.8 Faber-Castell"),
            QStringLiteral("2.1 1.35 BIC") }));
    QCOMPARE(b->saves, 0); // proposing changes nothing

    // The plan is a separate object: lines can be unticked in it before anything reaches the
    // store.
    ProposedChanges changes = planOf(*b->store, proposals);
    QCOMPARE(changes.changes.size(), 3);
    // Each change carries the words of its source entry, so a user can judge the match: "PAPEL
    // SULFITE A4..." shows where its 24.9 came from.
    QCOMPARE(changes.changes[0].sourceDescription, QStringLiteral("Papel A4 75g resma 500 fls"));
    QVERIFY(changes.changes[0].likeness.has_value());
    // An unticked line is not applied.
    changes.changes[1].ticked = false;
    // Counts the lines applied, not those planned: three changes less the unticked pencil gives 2.
    QCOMPARE(applyChanges(*b->store, changes), 2);
    // Both items go out in a single save, where pricing them by hand would have made two.
    QCOMPARE(b->saves, 1);
    // Rows 0, 1, 2 and 4 are items 1.1, 1.2, 2.1 and 2.3. The unticked 1.2 stays empty.
    QCOMPARE(field(second, 0, "VALORPROPOSTA"), QStringLiteral("24.9"));
    QCOMPARE(field(second, 0, "OBSPROPOSTA"), QStringLiteral("Chamex"));
    QCOMPARE(field(second, 1, "VALORPROPOSTA"), QString());
    QCOMPARE(field(second, 2, "OBSPROPOSTA"), QStringLiteral("BIC"));
    // Still the text the packet was written with, trailing dot included: a price entered by hand
    // outranks the catalogue's 24.9 for the same words.
    QCOMPARE(field(second, 4, "VALORPROPOSTA"), QStringLiteral("23."));

    for (const DataFolder *dir : { &first, &second })
        QCOMPARE(dir->entries(), QStringList { comercial });
}

void TstCatalogueProposals::mostRecentOfferProposed()
{
    CatalogueEntry older;
    older.description = QStringLiteral("Cola branca 90g");
    older.unit = QStringLiteral("UN");
    older.price = 2.1;
    older.brand = QStringLiteral("Tenaz");
    older.entity = QStringLiteral("A");
    older.offered = QDate(2024, 5, 1);
    // A copy, so description and unit are identical and only the date can decide between the two.
    // The entity must differ, or both would be the same entry and one would replace the other.
    CatalogueEntry newer = older;
    newer.entity = QStringLiteral("B");
    newer.price = 2.45;
    newer.brand = QStringLiteral("Acrilex");
    newer.offered = QDate(2025, 2, 1);
    // The latest of the three dates, June 2025, but sold by another unit. If units were ignored,
    // this 30 would win over 2.45.
    CatalogueEntry otherUnit = older;
    otherUnit.entity = QStringLiteral("C");
    otherUnit.unit = QStringLiteral("CX");
    otherUnit.price = 30;
    otherUnit.offered = QDate(2025, 6, 1);
    // The newer offer is handed over before the older one, so taking the last one recorded would
    // not give the expected price.
    m_catalogue->store().record({ newer, older, otherUnit });

    DataFolder dir;
    auto p = open(dir,
        { item(1, 1, QStringLiteral("COLA LIQUIDA BRANCA 90 G"), QStringLiteral("UN")) }, nullptr);
    QVERIFY(p);
    const QList<CatalogueProposal> proposals
        = proposeFromCatalogue(*p->store, m_catalogue->store());
    // One item gets one proposal even though two entries fit it; the February 2025 offer is chosen
    // over the one of May 2024.
    QCOMPARE(proposals.size(), 1);
    QCOMPARE(proposals[0].entry.price, 2.45);
    QCOMPARE(proposals[0].entry.brand, QStringLiteral("Acrilex"));
}

// The index kept for the session proposes what one read afresh from the catalogue proposes,
// after saves recorded by the writer (while it is being built, and after), and after entries
// deleted through the store.
void TstCatalogueProposals::sessionIndexFollowsTheCatalogue()
{
    // Purchase and year stay unset, so the entity is what keeps entries with equal words apart.
    // The brand repeats the entity, which lets a later check tell from the brand which offer was
    // chosen.
    auto entry = [](const QString &description, const QString &entity, QDate offered) {
        CatalogueEntry e;
        e.description = description;
        e.unit = QStringLiteral("UN");
        e.price = 2 + offered.month();
        e.brand = entity;
        e.entity = entity;
        e.offered = offered;
        return e;
    };
    QList<CatalogueEntry> seed;
    // Sheet counts cycle through 48, 96, 144 and 192, and months through 1 to 12. Ties are
    // therefore built in: i = 9, 21 and 33 all offer 96 sheets on 1 October 2024, and both ways of
    // proposing must settle on the same one.
    for (int i = 0; i < 40; ++i)
        seed << entry(QStringLiteral("Caderno %1 folhas capa dura").arg(48 * (1 + i % 4)),
            QStringLiteral("Escola %1").arg(i), QDate(2024, 1 + i % 12, 1));
    seed << entry(QStringLiteral("Cola branca 90g"), QStringLiteral("A"), QDate(2024, 5, 1))
         << entry(QStringLiteral("Cola branca 90g"), QStringLiteral("B"), QDate(2025, 2, 1));
    m_catalogue->store().record(seed);

    // At first only the glue and the notebook have a counterpart in the catalogue. The ruler and
    // the eraser get theirs from the saves below, which is why the expected number goes from 2 to
    // 4.
    const QList<Row> wanted
        = { item(1, 1, QStringLiteral("COLA BRANCA 90 G"), QStringLiteral("UN")),
              item(1, 2, QStringLiteral("Caderno capa dura 96 fls"), QStringLiteral("UN")),
              item(1, 3, QStringLiteral("Régua 30 cm"), QStringLiteral("UN")),
              item(1, 4, QStringLiteral("Borracha branca"), QStringLiteral("UN")) };
    DataFolder other;
    auto b = open(other, wanted, nullptr);
    QVERIFY(b);
    // Compares the two overloads: one asks the catalogue object with its kept index, the other
    // reads the store afresh. The flush comes first so that both see the same entries. Sizes are
    // compared before the loop, since it indexes both lists with one counter. The expected number
    // guards against both being wrong alike, for example both empty.
    auto sameAsRead = [&](int expected) {
        QVERIFY(m_catalogue->flush().isEmpty());
        const QList<CatalogueProposal> kept = proposeFromCatalogue(*b->store, *m_catalogue);
        const QList<CatalogueProposal> read = proposeFromCatalogue(*b->store, m_catalogue->store());
        QCOMPARE(kept.size(), read.size());
        QCOMPARE(kept.size(), expected);
        for (qsizetype i = 0; i < kept.size(); ++i) {
            // Comparing ids is stricter than comparing prices: two entries may agree in price and
            // date and still be different offers.
            QCOMPARE(kept[i].entry.id, read[i].entry.id);
            QCOMPARE(kept[i].likeness, read[i].likeness);
        }
    };

    // Saves recorded while the index is being built, and after it was built.
    m_catalogue->warm(itemDescriptions(*b->store));
    DataFolder first;
    auto a = open(first,
        { item(1, 1, QStringLiteral("Cola branca 90g"), QStringLiteral("UN")),
            item(1, 2, QStringLiteral("Régua plástica 30cm"), QStringLiteral("UN")),
            item(1, 3, QStringLiteral("Borracha branca macia"), QStringLiteral("UN")) },
        m_catalogue.get());
    QVERIFY(a);
    price(*a->store, 1, 1, 3.1, QStringLiteral("Tenaz"));
    // The glue was matched before this save too, so the number stays at 2; what may change is the
    // entry chosen for it.
    sameAsRead(2);
    price(*a->store, 1, 2, 1.2, QStringLiteral("Waleu"));
    price(*a->store, 1, 3, 0.5, QStringLiteral("Mercur"));
    sameAsRead(4);
    // The first proposal is for item 1.1, the glue. The offer just saved is newer than B's of
    // February 2025 and takes its place.
    QCOMPARE(proposeFromCatalogue(*b->store, *m_catalogue).constFirst().entry.brand,
        QStringLiteral("Tenaz"));

    // The newest offer deleted: the one before it is proposed again.
    const QList<CatalogueEntry> cola = m_catalogue->store().search(QStringLiteral("cola"));
    QCOMPARE(cola.size(), 3);
    // Removed through the store and not through the catalogue object, so the kept index has to
    // notice a change it did not make itself.
    for (const CatalogueEntry &e : cola)
        if (e.brand == u"Tenaz")
            QCOMPARE(m_catalogue->store().remove({ e.id }), 1);
    // Still four, because the glue falls back on an older offer instead of losing its proposal.
    sameAsRead(4);
    QCOMPARE(proposeFromCatalogue(*b->store, *m_catalogue).constFirst().entry.brand,
        QStringLiteral("B"));
}

// What a save hands to the writer, copied as the file holds it and decoded there, is what the
// plain reading of every priced item gives: blanks as trimmed() sees them, accents, brands and
// units trimmed, the description as written.
void TstCatalogueProposals::changedRowsReadAsTheWholeReading()
{
    // Items 2 and 3 have blank descriptions, the latter made of a tab and a no-break space, which
    // trimmed() also counts as blank. Item 4 ends in a no-break space, item 5 is long, and item 6
    // never gets a price.
    const QList<Row> rows = {
        item(1, 1, QStringLiteral("  Papel A4 75g  "), QStringLiteral(" RS ")),
        item(1, 2, QStringLiteral("   "), QStringLiteral("UN")),
        item(1, 3, QStringLiteral("\t\u00A0 "), QStringLiteral("UN")),
        item(1, 4, QStringLiteral("Açúcar cristal 1 kg \u00A0"), QStringLiteral("KG")),
        item(1, 5,
            QStringLiteral("Caneta azul, descrição longa o bastante para não caber em "
                           "poucos bytes"),
            QStringLiteral("UN")),
        item(1, 6, QStringLiteral("Sem preço"), QStringLiteral("UN")),
    };
    DataFolder dir;
    auto p = open(dir, rows, nullptr);
    QVERIFY(p);
    const QStringList brands = { QStringLiteral(" Chamex "), QStringLiteral("x"),
        QStringLiteral("y"), QStringLiteral("União\u00A0"), QString() };
    {
        // The five edits are made under one hold, and finish() is called before either reading
        // below starts.
        ProposalStore::SavesHeld held(*p->store);
        for (int ordem = 1; ordem <= 5; ++ordem)
            price(*p->store, 1, ordem, 1.5 * ordem, brands[ordem - 1]);
        held.finish();
    }
    const QList<CatalogueEntry> whole = pricedItems(*p->store);
    // Starts empty, so the first call treats each priced row as changed. The call also updates it,
    // and the same list must be passed again for the next comparison to mean anything.
    QList<RecordedRow> recorded;
    const QList<CatalogueEntry> changed = changedPricedItems(*p->store, recorded);
    // Five items are priced, and the two with blank descriptions drop out, leaving 1, 4 and 5.
    QCOMPARE(changed.size(), 3);
    QCOMPARE(changed.size(), whole.size());
    for (qsizetype i = 0; i < whole.size(); ++i) {
        QCOMPARE(changed[i].description, whole[i].description);
        QCOMPARE(changed[i].unit, whole[i].unit);
        QCOMPARE(changed[i].brand, whole[i].brand);
        QCOMPARE(changed[i].price, whole[i].price);
        QCOMPARE(changed[i].entity, whole[i].entity);
        QCOMPARE(changed[i].purchase, whole[i].purchase);
        QCOMPARE(changed[i].year, whole[i].year);
        QCOMPARE(changed[i].offered, whole[i].offered);
    }
    // Index 1 is item 4, as the blank ones are skipped. Its brand was entered with a trailing
    // no-break space, two bytes in UTF-8, which must go without harming the accented letter.
    QCOMPARE(changed[1].brand, QStringLiteral("União"));
    // Nothing changed since: nothing handed over.
    QVERIFY(changedPricedItems(*p->store, recorded).isEmpty());
}

void TstCatalogueProposals::percentageModeRecordsNothing()
{
    DataFolder dir;
    auto p = open(dir,
        { item(1, 1, QStringLiteral("Serviço de manutenção"), QStringLiteral("UN"))
                .set("PERCENTUAL", "S") },
        m_catalogue.get());
    QVERIFY(p);
    // The number means 12.5 percent here. Recorded as a price, it would later be offered as money
    // for the same service in another purchase.
    price(*p->store, 1, 1, 12.5, QStringLiteral("-"));
    // The save itself went ahead, so the empty catalogue below comes from skipping the row and not
    // from a save that didn't happen.
    QCOMPARE(p->saves, 1);
    QCOMPARE(m_catalogue->flush(), QString());
    QCOMPARE(m_catalogue->store().count(), 0);
    QVERIFY(pricedItems(*p->store).isEmpty());
    try {
        // Asking for proposals in this mode is an error with a message for the user, not an empty
        // list. The QFAIL after it is reached only if nothing was thrown.
        proposeFromCatalogue(*p->store, m_catalogue->store());
        QFAIL("proposed percentages from the catalogue");
    } catch (const DataError &e) {
        QVERIFY(e.message().contains(QStringLiteral("percentuais")));
    }
}

void TstCatalogueProposals::offerAboveMaximumMarked()
{
    CatalogueEntry e;
    e.description = QStringLiteral("Toner HP CF283A preto");
    e.unit = QStringLiteral("UN");
    e.price = 180;
    m_catalogue->store().record({ e });
    DataFolder dir;
    auto p = open(dir,
        { item(1, 1, QStringLiteral("Cartucho de toner preto HP CF283A"), QStringLiteral("UN")) },
        nullptr);
    QVERIFY(p);
    const ProposedChanges changes
        = planOf(*p->store, proposeFromCatalogue(*p->store, m_catalogue->store()));
    // Going over the maximum doesn't withhold the proposal: the same line is counted as a change
    // and also listed as over.
    QCOMPARE(changes.changes.size(), 1);
    QCOMPARE(changes.overMaximum.size(), 1);
    // The maximum comes with the fixture's row, as the test sets none. 180 against 25.5 is well
    // over it.
    QCOMPARE(changes.overMaximum[0].maximum, 25.5);
    QCOMPARE(changes.overMaximum[0].offer, 180.0);

    // A quotation has no maximum to mark; its saved prices are recorded like a bidding's.
    DataFolder quotation;
    // The same toner as before, with TIPO set to "1" on both rows; only the kind of purchase
    // differs from the case above.
    auto q = open(quotation,
        { item(1, 1, QStringLiteral("Cartucho de toner preto HP CF283A"), QStringLiteral("UN"))
                .set("TIPO", "1"),
            item(1, 2, QStringLiteral("Papel A4"), QStringLiteral("RS")).set("TIPO", "1") },
        m_catalogue.get());
    QVERIFY(q);
    const ProposedChanges quoted
        = planOf(*q->store, proposeFromCatalogue(*q->store, m_catalogue->store()));
    // Only the toner has an entry so far; the paper is priced further down to check recording.
    QCOMPARE(quoted.changes.size(), 1);
    QVERIFY(quoted.overMaximum.isEmpty());
    price(*q->store, 1, 2, 22, QStringLiteral("Chamex"));
    QCOMPARE(m_catalogue->flush(), QString());
    QCOMPARE(m_catalogue->store().search(QStringLiteral("papel a4")).size(), 1);
}

// Another purchase's folder proposes its prices and stays as it was.
void TstCatalogueProposals::anotherProposalAsSource()
{
    // Written but not opened through open(), so any change to this folder would come from reading
    // it as a source.
    DataFolder earlier;
    QVERIFY(earlier.write(comercial,
        comercialPacket(
            { item(1, 1, QStringLiteral("Detergente líquido neutro 500ml"), QStringLiteral("UN"))
                    .set("VALORPROPOSTA", "1.89")
                    .set("OBSPROPOSTA", "Ypê"),
                item(1, 2, QStringLiteral("Esponja dupla face"), QStringLiteral("UN")) })));
    // Not XML, so the folder can serve as a source only if this file isn't parsed.
    QVERIFY(earlier.write(QStringLiteral("Tecnica.xml"), QByteArray("não é lido")));
    // The listing and the bytes are kept for comparison after the proposals are made: no file may
    // be added, and the item file may not be rewritten even with equal content.
    const QStringList files = earlier.entries();
    const QByteArray bytes = earlier.read(comercial);

    DataFolder dir;
    auto p = open(dir,
        { item(1, 1, QStringLiteral("DETERGENTE NEUTRO 500 ML FRASCO"), QStringLiteral("UN")),
            item(1, 2, QStringLiteral("Esponja de aço"), QStringLiteral("UN")) },
        nullptr);
    QVERIFY(p);
    const QList<CatalogueProposal> proposals = proposeFromFolder(*p->store, earlier.path());
    // The sponge of the earlier folder has no price, so the sponge here gets no proposal, whatever
    // their likeness.
    QCOMPARE(proposals.size(), 1);
    QCOMPARE(proposals[0].ordem, 1);
    QCOMPARE(proposals[0].entry.price, 1.89);
    QCOMPARE(proposals[0].entry.brand, QStringLiteral("Ypê"));
    QCOMPARE(earlier.entries(), files);
    QCOMPARE(earlier.read(comercial), bytes);

    QTemporaryDir empty;
    try {
        proposeFromFolder(*p->store, empty.path());
        QFAIL("a folder without a proposal was read");
    } catch (const DataError &e) {
        // The message names the file that was looked for, which tells the user that the wrong
        // folder was picked.
        QVERIFY(e.message().contains(comercial));
    }
}

// A catalogue that cannot be written: the purchase is saved all the same, and the user is told
// once, not at every cell.
void TstCatalogueProposals::catalogueFailureNeverFailsTheSave()
{
    // A plain file where the catalogue's path needs a directory. Opening the database below it
    // fails whatever rights the user running the test has.
    QFile blocker(m_home->filePath(QStringLiteral("arquivo")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Declared before the purchase, so it is destroyed after it and the callback's pointer stays
    // valid. Construction has to succeed even with this path; the failure shows up when recording.
    SupplierCatalogue broken(m_home->filePath(QStringLiteral("arquivo/catalogo.sqlite")));
    DataFolder dir;
    auto p = open(dir,
        { item(1, 1, QStringLiteral("Papel A4"), QStringLiteral("RS")),
            item(1, 2, QStringLiteral("Papel A3"), QStringLiteral("RS")) },
        &broken);
    QVERIFY(p);
    price(*p->store, 1, 1, 20, QStringLiteral("Chamex"));
    price(*p->store, 1, 2, 40, QStringLiteral("Chamex"));
    // Both prices are on disk although neither reached the catalogue. Whole numbers are stored
    // with a trailing dot, so 20 reads back as "20.".
    QCOMPARE(field(dir, 0, "VALORPROPOSTA"), QStringLiteral("20."));
    QCOMPARE(field(dir, 1, "VALORPROPOSTA"), QStringLiteral("40."));
    // Two saves, one message: the failure is reported once and the other save stays quiet.
    QCOMPARE(p->said.size(), 1);
    QVERIFY(p->said[0].contains(QStringLiteral("não no catálogo")));
}

// The command line does what the window does, on the catalogue of $XDG_DATA_HOME.
void TstCatalogueProposals::packetToolCommands()
{
    QTemporaryDir data;
    // Runs the tool as a separate process under its "catalogo" command and returns the exit code.
    // Pointing XDG_DATA_HOME at a temporary directory keeps the user's own catalogue out of the
    // test. That directory is shared by the calls below, so a later run sees what an earlier one
    // imported.
    auto tool = [&](const QStringList &args, QByteArray *out = nullptr) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(PROPOSTAS_BIN_DIR "/packet-tool"),
            QStringList { QStringLiteral("catalogo") } + args);
        p.waitForFinished(60000);
        if (out)
            *out = p.readAllStandardOutput();
        return p.exitCode();
    };
    QTemporaryDir work;
    const QString csv = work.filePath(QStringLiteral("precos.csv"));
    QFile f(csv);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // Semicolons, decimal commas and CRLF, as a spreadsheet with Brazilian settings writes it.
    f.write("Descrição;Unidade;Marca/Especificação;Valor Unitário\r\n"
            "Papel A4 75g resma 500 fls;RS;Chamex;24,90\r\n"
            "Caneta esferográfica azul;UN;BIC;1,35\r\n");
    f.close();
    QCOMPARE(tool({ QStringLiteral("importar"), csv }), 0);
    QVERIFY(QFile::exists(data.filePath(QStringLiteral("Propostas/catalogo.sqlite"))));

    DataFolder dir;
    QVERIFY(dir.write(comercial,
        comercialPacket({ item(1, 1, QStringLiteral("PAPEL SULFITE A4 75 G RESMA C/ 500 FOLHAS"),
                              QStringLiteral("RS")),
            item(1, 2, QStringLiteral("Grampeador"), QStringLiteral("UN")),
            item(2, 1, QStringLiteral("Caneta esferografica azul"), QStringLiteral("UN")) })));
    const QByteArray before = dir.read(comercial);
    QByteArray out;
    QCOMPARE(tool({ QStringLiteral("sugerir"), dir.path() }, &out), 0);
    const QList<QByteArray> lines = out.trimmed().split('\n');
    // Three items, two lines: the stapler has no match and is left out rather than printed empty.
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines[0].startsWith("1\t1\t"), lines[0].constData());
    // Tab-separated, with the price at four decimals and a decimal point, unlike the comma of the
    // CSV, and the source entry's words last.
    QVERIFY(lines[0].endsWith("\t24.9000\tChamex\tPapel A4 75g resma 500 fls"));
    QVERIFY(lines[1].startsWith("2\t1\t"));
    // Suggesting only prints; the folder changes in the next command.
    QCOMPARE(dir.read(comercial), before);
    QCOMPARE(dir.entries(), QStringList { comercial });

    QCOMPARE(tool({ QStringLiteral("aplicar"), dir.path() }, &out), 0);
    QCOMPARE(field(dir, 0, "VALORPROPOSTA"), QStringLiteral("24.9"));
    QCOMPARE(field(dir, 0, "OBSPROPOSTA"), QStringLiteral("Chamex"));
    QCOMPARE(field(dir, 1, "VALORPROPOSTA"), QString());
    QCOMPARE(field(dir, 2, "OBSPROPOSTA"), QStringLiteral("BIC"));
    QCOMPARE(dir.entries(), QStringList { comercial });

    const QString exported = work.filePath(QStringLiteral("saida.csv"));
    QCOMPARE(tool({ QStringLiteral("exportar"), exported }), 0);
    // The two imported entries, and the two items the fill priced, recorded by its save.
    QCOMPARE(cataloguecsv::read(exported).entries.size(), 4);
    // A purchase's item file is never replaced by the export.
    const QByteArray priced = dir.read(comercial);
    // Refused with exit code 1, while an unknown command gives 2, so a script can tell the two
    // apart.
    QCOMPARE(tool({ QStringLiteral("exportar"), dir.filePath(comercial) }), 1);
    QCOMPARE(dir.read(comercial), priced);
    QCOMPARE(tool({ QStringLiteral("desconhecido"), exported }), 2);
}

void TstCatalogueProposals::csvRoundTrip()
{
    // A semicolon, quotes and a line break in one description: each would split or end the cell if
    // the writer didn't quote it and the reader undo that.
    CatalogueEntry tricky;
    tricky.description = QStringLiteral("Régua 30 cm; \"cristal\"\nlinha dois");
    tricky.unit = QStringLiteral("UN");
    tricky.brand = QStringLiteral(" Acrimet ");
    tricky.price = 1234.5678;
    tricky.entity = QStringLiteral("Câmara Municipal");
    tricky.purchase = QStringLiteral("7/2025");
    tricky.year = 2025;
    tricky.offered = QDate(2025, 12, 31);
    // Leaves unit, brand, entity, year and date unset, to check that missing values pass through
    // as missing.
    CatalogueEntry plain;
    plain.description = QStringLiteral("Clipe 2/0");
    plain.price = 0.05;
    const cataloguecsv::Read read = cataloguecsv::parse(cataloguecsv::bytesOf({ tricky, plain }));
    QVERIFY(read.refused.isEmpty());
    QCOMPARE(read.entries.size(), 2);
    const CatalogueEntry &e = read.entries[0];
    QCOMPARE(e.description, tricky.description);
    // The one field that comes back different: blanks around a brand are dropped.
    QCOMPARE(e.brand, QStringLiteral("Acrimet"));
    QCOMPARE(e.price, tricky.price);
    QCOMPARE(e.entity, tricky.entity);
    QCOMPARE(e.purchase, tricky.purchase);
    QCOMPARE(e.year, 2025);
    QCOMPARE(e.offered, tricky.offered);
    QCOMPARE(read.entries[1].price, 0.05);
    // An unset date stays invalid instead of turning into some default day, which could make the
    // entry look like a recent offer.
    QVERIFY(!read.entries[1].offered.isValid());
    // The Brazilian form: decimal comma, the date as dd/mm/aaaa.
    const QByteArray bytes = cataloguecsv::bytesOf({ tricky });
    // No thousands separator is written, so the number can't be confused with a grouped one when
    // it is read again.
    QVERIFY(bytes.contains("1234,5678"));
    QVERIFY(bytes.contains("31/12/2025"));
}

void TstCatalogueProposals::csvFromSuppliersOwnSheet()
{
    // Headings differ from those the program's own sheet uses, and the rows stop before the last
    // column. "1.234,50" is clear, as the comma marks the decimals: 1234.5. "1.234" could be one
    // thousand or one and a fraction, so it is refused rather than guessed.
    const QByteArray sheet = "Produto;UNID;Marca;Preço;Observação\r\n"
                             "Papel A4 resma;RS;Chamex;\"1.234,50\"\r\n"
                             "Caneta azul;UN;BIC;1,35\r\n"
                             "Sem preço;UN;X;\r\n"
                             "Ambíguo;UN;X;1.234\r\n"
                             ";UN;X;2\r\n";
    const cataloguecsv::Read read = cataloguecsv::parse(sheet);
    QCOMPARE(read.entries.size(), 2);
    QCOMPARE(read.entries[0].price, 1234.5);
    QCOMPARE(read.entries[0].unit, QStringLiteral("RS"));
    QCOMPARE(read.entries[1].brand, QStringLiteral("BIC"));
    // The rows without a price, with the ambiguous price and without a description. They don't
    // stop the two good ones from being read.
    QCOMPARE(read.refused.size(), 3);
    QVERIFY2(read.refused[0].startsWith(QStringLiteral("Linha 4")), qPrintable(read.refused[0]));
    bool refused = false;
    try {
        // Without a column for the description or the price no row could be used, so the whole
        // sheet is refused by an exception instead of row by row.
        cataloguecsv::parse("Lote;Ordem\r\n1;2\r\n");
    } catch (const DataError &) {
        refused = true;
    }
    QVERIFY(refused);
}

// Runs without a display. The class is declared in this .cpp, so the moc output has to be included
// after it for its slots and meta-object to be defined.
QTEST_GUILESS_MAIN(TstCatalogueProposals)
#include "tst_catalogueproposals.moc"
