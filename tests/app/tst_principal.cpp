/*
 * Opens the main window over a folder of data files, works it with keys, clicks and dataset calls,
 * and compares the widgets, the recorded messages and the bytes on disk. A test fills a Started
 * with write(), then open() builds the store, its rules and the window in that order, and widgets
 * are found by object name. Answers to the window's questions are scripted in the
 * RecordingMessenger before the command; real dialogs are met by whenModalOpens(), armed before
 * the call that blocks. The start-up itself may rewrite files, so tests of later writes take their
 * reference bytes after open().
 */
#include "app/tfrm_principal.h"
#include "company/partnerpage.h"
#include "company/representativepage.h"
#include "modalprobe.h"
#include "packetfixture.h"
#include "proposal/proposalrules.h"
#include "proposal/ui/itemgridpage.h"
#include "questionnaire.h"
#include "readonlymount.h"
#include "recordingmessenger.h"
#include "report/reportpreview.h"
#include "smalldisk.h"
#include "storestartup.h"
#include "technical/technicalpage.h"
#include "widgets/dateedit.h"
#include "widgets/maskededit.h"
#include "writewatch.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

#include <memory>

using namespace fixture;

namespace {

using Files = QList<std::pair<QString, QByteArray>>;

// The item file can come under either of the first two names; when both are in the folder the
// second one, the quotation's, is expected to be read.
const QString kComercial = QStringLiteral("Comercial.xml");
const QString kCotacao = QStringLiteral("Cotação.xml");
const QString kTecnica = QStringLiteral("Tecnica.xml");
const QString kQuadro = QStringLiteral("QuadroSocio.xml");
const QString kRepresentante = QStringLiteral("Representante.xml");
// The pages' object names in tab order. visiblePages() lists tabs by index, so comparisons with
// this list depend on the order as well as on the names.
const QStringList kPages { QStringLiteral("TabGeral"), QStringLiteral("tabTecnica"),
    QStringLiteral("TabQuadroSocio"), QStringLiteral("tsRepresentanteLegal") };

// With an empty list this is still a well-formed file: it declares its columns and holds no row,
// which personTypeDefault() needs.
QByteArray itemFile(const QList<Row> &rows)
{
    return comercialPacket(rows).bytes();
}

// The usual item file. As the tests below rely on, these rows name a supplier with its number, so
// the header opens locked, and they carry no VALORPROPOSTA until a test sets one.
QByteArray twoItems()
{
    return itemFile({ itemRow(1, 1), itemRow(1, 2) });
}

// A questionnaire whose supplier differs from the item file's, to tell the banners apart.
QByteArray technicalFile()
{
    // Both rows get the other supplier, so the banner does not depend on which row it is read
    // from.
    QList<Row> rows { tecnicaRow(1, 1), tecnicaRow(1, 2) };
    for (Row &r : rows)
        r.set("NOME_FORNECEDOR", QStringLiteral("Técnica Razão Social"))
            .set("CNPJ_CPF", QStringLiteral("11222333000181"));
    return tecnicaPacket(rows).bytes();
}

// A packet that is well formed but lacks one column the program asks for. The value is taken out
// of the row too, so that the row holds nothing its columns do not declare. The failure then comes
// from the field lookup, "Field 'PONTOS' not found", and not from reading the packet, which is
// what the "Mismatch in datapacket." cases cover.
QByteArray technicalFileWithoutPontos()
{
    PacketBuilder b;
    for (const Column &c : tecnicaColumns())
        if (c.name != "PONTOS")
            b.column(c.name, c.type, c.width);
    b.row(tecnicaRow(1, 1).unset("PONTOS"));
    return b.bytes();
}

// One partner. The company tests expect "Maria da Silva" alone as long as nothing was saved, and
// followed by "Ana Nova" once a new partner was.
QByteArray partnerFile()
{
    PacketBuilder b;
    b.columns(quadroColumns()).row(socioRow(1, QStringLiteral("Maria da Silva"), "52998224725"));
    return b.bytes();
}

// One representative. Its row is edited in place by the tests, so a save replaces "João Souza"
// where a saved partner would be added.
QByteArray representativeFile()
{
    PacketBuilder b;
    b.columns(representanteColumns())
        .row(representanteRow(1, QStringLiteral("João Souza"), "11144477735"));
    return b.bytes();
}

// The entity, the purchase, an empty line, then the supplier's number and name and the contact.
// The number is stored as digits and shown with its mask: 11444777000161 becomes
// 11.444.777/0001-61.
const QString kComercialBanner
    = QStringLiteral("Prefeitura Municipal de São João\nPregão Presencial   12 / 2024\n\n"
                     "11.444.777/0001-61  -  Construções Silva Ltda\nContato: José");
// Differs from the banner above in the supplier's line only, which tells whether the item file or
// the questionnaire filled it.
const QString kTecnicaBanner
    = QStringLiteral("Prefeitura Municipal de São João\nPregão Presencial   12 / 2024\n\n"
                     "11.222.333/0001-81  -  Técnica Razão Social\nContato: José");

// A window over a folder, with the messages it showed recorded.
struct Started
{
    // Members are destroyed in reverse order: the window first, then the prefetch, the store, the
    // messenger and last the folder. The window is built on the messenger and the store, so
    // neither may be moved below it.
    DataFolder folder;
    RecordingMessenger messenger;
    // The store outlives the window, as in the program.
    std::unique_ptr<ProposalStore> store;
    // Null unless the window was opened with parsedAhead.
    std::unique_ptr<StartupPrefetch> prefetch;
    std::unique_ptr<TFrm_Principal> window;

    // Stops at the first file that cannot be written. Call it before open(), since the window
    // reads the folder as it starts.
    bool write(const Files &files) const
    {
        for (const auto &[name, bytes] : files)
            if (!folder.write(name, bytes))
                return false;
        return true;
    }
    // parsedAhead: wired as the program wires it, the files parsed while the window is built.
    void open(bool parsedAhead = false) { openIn(folder.path(), parsedAhead); }
    // The path is a parameter because startupSaveOnAFullDisk() opens a window over a disk of its
    // own and not over `folder`.
    void openIn(const QString &path, bool parsedAhead)
    {
        // The order matters from here on: the store exists first, the prefetch and the rules are
        // put on it next, and only then is the window built, so that its loading finds both in
        // place.
        store = std::make_unique<ProposalStore>(path);
        if (parsedAhead) {
            prefetch = std::make_unique<StartupPrefetch>(*store);
            prefetch->install(*store);
        }
        installProposalRules(*store);
        window = std::make_unique<TFrm_Principal>(messenger, *store);
        // Done in both modes, after the window is built and before it is shown. Packets parsed
        // ahead can so serve the construction only; a later reload, such as the one Cancelar
        // makes, has to go to the files.
        store->setPacketSource({});
        window->show();
    }
    // What the window shows and offers once it is ready, widget by widget, with the messages
    // it showed.
    QStringList state() const
    {
        // Four lines about the window as a whole come first: title, visible tabs, page on show and
        // focused widget, with "-" when nothing has the focus. One line per widget and one per
        // message follow.
        QStringList out { window->windowTitle(), visiblePages().join(u','), shownPage(),
            window->focusWidget() ? window->focusWidget()->objectName() : QStringLiteral("-") };
        const QList<QWidget *> widgets = window->findChildren<QWidget *>();
        // The index is part of each line. A widget that is missing or built in another order
        // therefore shifts the numbers and shows as a difference, even when it has no object name.
        for (int i = 0; i < widgets.size(); ++i) {
            const QWidget *w = widgets[i];
            QString line = QStringLiteral("%1 %2 %3%4 ")
                               .arg(i)
                               .arg(w->objectName(), QString::number(w->isVisible()),
                                   QString::number(w->isEnabled()));
            // The first class that fits decides what is added. Tool buttons, check boxes and radio
            // buttons all go through QAbstractButton; a view without a model, like any widget of
            // another class, is described by its name, visibility and enabled state alone.
            if (const auto *e = qobject_cast<const QLineEdit *>(w))
                line += e->text() + QString::number(e->isReadOnly());
            else if (const auto *b = qobject_cast<const QAbstractButton *>(w))
                line += b->text() + QString::number(b->isChecked());
            else if (const auto *l = qobject_cast<const QLabel *>(w))
                line += l->text();
            else if (const auto *c = qobject_cast<const QComboBox *>(w))
                line += c->currentText() + QString::number(c->count());
            else if (const auto *v = qobject_cast<const QAbstractItemView *>(w); v && v->model())
                line += QStringLiteral("%1 rows, at %2,%3")
                            .arg(v->model()->rowCount())
                            .arg(v->currentIndex().row())
                            .arg(v->currentIndex().column());
            out << line;
        }
        // Added in the order they were shown, so two windows that say the same things in another
        // order differ.
        for (const RecordingMessenger::Message &m : messenger.log())
            out << QString::number(int(m.kind)) + QLatin1Char(' ') + m.text;
        return out;
    }
    template <class T>
    T *child(const QString &name) const
    {
        // Searches the whole window by type and name and gives null when nothing fits. The editors
        // of the partner and representative pages do not exist before their page is built, so look
        // them up after it has been shown.
        return window->findChild<T *>(name);
    }
    QTabWidget *tabs() const { return child<QTabWidget>(QStringLiteral("PageControl1")); }
    QStringList visiblePages() const
    {
        QStringList names;
        // Hidden tabs keep their index, so the loop runs over all of them and asks each whether it
        // shows.
        for (int i = 0; i < tabs()->count(); ++i)
            if (tabs()->isTabVisible(i))
                names << tabs()->widget(i)->objectName();
        return names;
    }
    // False for the page of a file whose load failed.
    bool pageEditable(const QString &name) const
    {
        // Any name other than the three tested here counts as the representative page, so pass
        // names from kPages only.
        if (name == QLatin1String("TabGeral"))
            return window->itemGridPage()->isEditable();
        if (name == QLatin1String("tabTecnica"))
            return window->technicalPage()->isEditable();
        if (name == QLatin1String("TabQuadroSocio"))
            return window->partnerPage()->isEditable();
        return window->representativePage()->isEditable();
    }
    // The page on show, or empty when the tab area shows none.
    QString shownPage() const
    {
        // A page is visible only after the window was shown, so this is meant for use after
        // open(). A tab widget shows one page at a time, which makes the first hit the only one.
        for (const QString &name : kPages)
            if (child<QWidget>(name)->isVisible())
                return name;
        return QString();
    }
};

// The names of a data file's live rows, in its order.
QStringList namesIn(const QByteArray &file);
} // namespace

// Each test opens a window over its own files and shares nothing with the others, so they may run
// alone or in any order. startupCases() feeds the data functions of four of them: pages, banner,
// failures and the files parsed ahead.
class TstPrincipal : public QObject
{
    Q_OBJECT
private slots:
    void startupPages_data();
    void startupPages();
    void startupBanner_data();
    void startupBanner();
    void startupFailures_data();
    void startupFailures();
    void quotationCaptions_data();
    void quotationCaptions();
    void itemFileAfterStartup();
    void startupWritesEachFileOnce();
    void startupParsedAhead_data();
    void startupParsedAhead();
    void startupSaveOnAFullDisk();
    void personTypeDefault_data();
    void personTypeDefault();
    void bandsAndToolBar();
    void toolButtons_data();
    void toolButtons();
    void enterKey_data();
    void enterKey();
    void shortcuts_data();
    void shortcuts();
    void cancel_data();
    void cancel();
    void zeroAllClearsTheTechnicalMarks();
    void undoTakesBackZeroAll_data();
    void undoTakesBackZeroAll();
    void undoWithNothingToTakeBack();
    void editingKeysStayInTheEditor_data();
    void editingKeysStayInTheEditor();
    void f4OpensADropDownList_data();
    void f4OpensADropDownList();
    void saveKeyOnCompanyPages_data();
    void saveKeyOnCompanyPages();
    void closeAsksAboutCompanyRows_data();
    void closeAsksAboutCompanyRows();
    void closeAsksAboutEachCompanyRow();
    void closeSavesNothing();
    void companyPagesBuiltWhenNeeded_data();
    void companyPagesBuiltWhenNeeded();
    void companyPagesJoinTheBandsTabOrder_data();
    void companyPagesJoinTheBandsTabOrder();
    void closeWithoutTypingChangesNoByte_data();
    void closeWithoutTypingChangesNoByte();
    void startupDefaultGoesWithTheFirstChange();
    void closeNeverPostsARefusedNumber_data();
    void closeNeverPostsARefusedNumber();
    void headerAtStart_data();
    void headerAtStart();
    void saveCommand_data();
    void saveCommand();
    void saveTechnicalOnly();
    void closePostsPendingEdits_data();
    void closePostsPendingEdits();
    void printCommand_data();
    void printCommand();
    void printStopsAtAFailedCheck();
    void readOnlyPurchase_data();
    void readOnlyPurchase();
    void aboutBox();
};

// The start-up cases, each seen from three sides: the pages, the banner, the failures.
struct StartupCase
{
    // The cases are written as plain value lists, so the fields are filled by position: a field
    // added or moved here has to be added or moved in each case of startupCases().
    QByteArray name;
    Files files;
    // pages
    QStringList visible;
    // The page that is really on show; a null string where the tab area shows none.
    QString current;
    // Expected to be false where the technical page is the current one.
    bool printShown = true;
    // banner
    QString banner;
    // failures: messages, pages that offer no change, files left as they were
    QStringList notices;
    // Kept apart from the notices because the two mean different things: a notice reports one
    // page's file and the start goes on, an error box reports the item file and ends the start.
    QStringList errors;
    // Names pages out of `visible`. Those not listed here must accept changes, so an unexpected
    // lock fails as well.
    QStringList lockedPages;
    // Files compared byte for byte with what the test wrote. The others are left unchecked here,
    // as a successful start may rewrite them.
    QStringList untouched;
};

// The cases fall into three groups: folders that load whole, a damaged file that costs its own
// page only, and an item file that fails and takes the rest of the start with it.
QList<StartupCase> startupCases()
{
    QList<StartupCase> cases;
    cases.append({ "no file: no tab, empty banner, no message", {}, {}, QString(), true, QString(),
        {}, {}, {}, {} });
    cases.append({ "commercial only", { { kComercial, twoItems() } }, { "TabGeral" }, "TabGeral",
        true, kComercialBanner, {}, {}, {}, {} });
    cases.append({ "commercial and technical: the technical page leads",
        { { kComercial, twoItems() }, { kTecnica, technicalFile() } }, { "TabGeral", "tabTecnica" },
        "tabTecnica", false, kTecnicaBanner, {}, {}, {}, {} });
    cases.append({ "technical only", { { kTecnica, technicalFile() } }, { "tabTecnica" },
        "tabTecnica", false, kTecnicaBanner, {}, {}, {}, {} });
    {
        // The quotation file names another entity. Only that part of the expected banner changes,
        // so the case fails if Comercial.xml is read in its place.
        Row other = itemRow(1, 1);
        other.set("NOMEENTIDADE", QStringLiteral("Câmara Municipal de Lages"));
        cases.append({ "both commercial names: the quotation file is read",
            { { kComercial, twoItems() }, { kCotacao, itemFile({ other }) } }, { "TabGeral" },
            "TabGeral", true,
            QString(kComercialBanner)
                .replace(QStringLiteral("Prefeitura Municipal de São João"),
                    QStringLiteral("Câmara Municipal de Lages")),
            {}, {}, {}, {} });
    }
    // Neither of the files that fill the banner is there, so the banner stays empty although two
    // tabs show.
    cases.append({ "partners and representative alone: the first of them is current",
        { { kQuadro, partnerFile() }, { kRepresentante, representativeFile() } },
        { "TabQuadroSocio", "tsRepresentanteLegal" }, "TabQuadroSocio", true, QString(), {}, {}, {},
        {} });
    cases.append({ "all four files",
        { { kComercial, twoItems() }, { kTecnica, technicalFile() }, { kQuadro, partnerFile() },
            { kRepresentante, representativeFile() } },
        kPages, "tabTecnica", false, kTecnicaBanner, {}, {}, {}, {} });
    // The technical page is still the current one after its load failed, and the print button
    // stays hidden with it. The banner, however, falls back to the item file's supplier.
    cases.append({ "damaged technical file: its tab stays, the others load",
        { { kComercial, twoItems() }, { kTecnica, technicalFileWithoutPontos() },
            { kQuadro, partnerFile() } },
        { "TabGeral", "tabTecnica", "TabQuadroSocio" }, "tabTecnica", false, kComercialBanner,
        { "Falha ao carregar a Proposta Técnica. Erro: QTecnica: Field 'PONTOS' not found" }, {},
        { "tabTecnica" }, { kTecnica } });
    // The file's content is a bare word and no packet, so it fails while being read. The
    // representative comes after the partners in the loading and must not be lost with them.
    cases.append({ "damaged partner file: the representative still loads",
        { { kComercial, twoItems() }, { kQuadro, "QuadroSocio" },
            { kRepresentante, representativeFile() } },
        { "TabGeral", "TabQuadroSocio", "tsRepresentanteLegal" }, "TabGeral", true,
        kComercialBanner, { "Falha ao carregar o Quadro de Sócios. Erro: Mismatch in datapacket." },
        {}, { "TabQuadroSocio" }, { kQuadro } });
    cases.append(
        { "empty representative file", { { kComercial, twoItems() }, { kRepresentante, "" } },
            { "TabGeral", "tsRepresentanteLegal" }, "TabGeral", true, kComercialBanner,
            { "Falha ao carregar os Representantes. Erro: qAuxDados: Missing data provider or data "
              "packet" },
            {}, { "tsRepresentanteLegal" }, { kRepresentante } });
    // The item file fails: the start-up ends there, the window still opens.
    cases.append({ "damaged item file: error box, nothing else loads",
        { { kComercial, "Comercial" }, { kTecnica, technicalFile() }, { kQuadro, partnerFile() } },
        {}, QString(), true, QString(), {}, { "Mismatch in datapacket." }, {},
        { kComercial, kTecnica, kQuadro } });
    {
        // Only the second row is bad. The first converts without trouble, yet no tab may show and
        // the file must stay as it was: a load that fails halfway leaves no partial list behind.
        Row bad = itemRow(1, 2);
        bad.set("NUMEROLICITACAO", QStringLiteral("doze"));
        PacketBuilder b;
        for (Column c : comercialColumns()) {
            // The column is declared as text here, so that the file can hold "doze" at all. The
            // error then comes from converting the value to the store's integer field and not from
            // parsing the file.
            if (c.name == "NUMEROLICITACAO")
                c = { c.name, "string", 10 };
            b.column(c.name, c.type, c.width);
        }
        b.row(itemRow(1, 1)).row(bad);
        cases.append({ "item file with a number that does not convert",
            { { kComercial, b.bytes() } }, {}, QString(), true, QString(), {},
            { "'doze' is not a valid integer value." }, {}, { kComercial } });
    }
    return cases;
}

void TstPrincipal::startupPages_data()
{
    QTest::addColumn<Files>("files");
    QTest::addColumn<QStringList>("visible");
    QTest::addColumn<QString>("current");
    QTest::addColumn<bool>("printShown");
    // Every data function walks the same list and picks the columns its test needs, so a new case
    // is checked from all sides at once.
    for (const StartupCase &c : startupCases())
        QTest::newRow(c.name.constData()) << c.files << c.visible << c.current << c.printShown;
}

// Which tabs show, which one is current, and whether the print button shows.
void TstPrincipal::startupPages()
{
    QFETCH(Files, files);
    QFETCH(QStringList, visible);
    QFETCH(QString, current);
    QFETCH(bool, printShown);

    Started s;
    QVERIFY(s.write(files));
    s.open();
    QVERIFY(QTest::qWaitForWindowExposed(s.window.get()));

    QCOMPARE(s.visiblePages(), visible);
    // Compared with the page that is visible and not with the tab widget's current index, which
    // can still name a page while no tab shows.
    QCOMPARE(s.shownPage(), current);
    QCOMPARE(s.child<QToolButton>(QStringLiteral("spbImprimir"))->isVisible(), printShown);
    // The flag has to be down in every case, also after a load that failed: the start is over
    // either way.
    QVERIFY(!s.window->store().FCarregamentoInicial);
}

void TstPrincipal::startupBanner_data()
{
    QTest::addColumn<Files>("files");
    QTest::addColumn<QString>("banner");
    for (const StartupCase &c : startupCases())
        QTest::newRow(c.name.constData()) << c.files << c.banner;
}

void TstPrincipal::startupBanner()
{
    QFETCH(Files, files);
    QFETCH(QString, banner);

    Started s;
    QVERIFY(s.write(files));
    s.open();
    QVERIFY(QTest::qWaitForWindowExposed(s.window.get()));

    // For the cases whose item file fails this also checks that nothing of the damaged file
    // reached the banner.
    QCOMPARE(s.child<QLabel>(QStringLiteral("Label1"))->text(), banner);
}

void TstPrincipal::startupFailures_data()
{
    QTest::addColumn<Files>("files");
    QTest::addColumn<QStringList>("visible");
    QTest::addColumn<QStringList>("notices");
    QTest::addColumn<QStringList>("errors");
    QTest::addColumn<QStringList>("lockedPages");
    QTest::addColumn<QStringList>("untouched");
    for (const StartupCase &c : startupCases())
        QTest::newRow(c.name.constData())
            << c.files << c.visible << c.notices << c.errors << c.lockedPages << c.untouched;
}

// The messages shown, the pages of failed files offering no change, those files unwritten.
void TstPrincipal::startupFailures()
{
    QFETCH(Files, files);
    QFETCH(QStringList, visible);
    QFETCH(QStringList, notices);
    QFETCH(QStringList, errors);
    QFETCH(QStringList, lockedPages);
    QFETCH(QStringList, untouched);

    Started s;
    QVERIFY(s.write(files));
    s.open();
    QVERIFY(QTest::qWaitForWindowExposed(s.window.get()));

    QCOMPARE(s.messenger.texts(RecordingMessenger::Kind::Notice), notices);
    QCOMPARE(s.messenger.texts(RecordingMessenger::Kind::Error), errors);
    // The two sides are booleans, so "different" means exactly one holds: a page is either
    // editable or listed as locked. Pages whose tab is hidden are not asked.
    for (const QString &name : visible)
        QVERIFY2(s.pageEditable(name) != lockedPages.contains(name), qPrintable(name));
    for (const auto &[name, bytes] : files)
        if (untouched.contains(name))
            QVERIFY2(s.folder.read(name) == bytes, qPrintable(name));
}

void TstPrincipal::startupParsedAhead_data()
{
    QTest::addColumn<Files>("files");
    for (const StartupCase &c : startupCases())
        QTest::newRow(c.name.constData()) << c.files;
}

// With the files parsed while the window is built, the window is ready in the same state, with
// the same messages, and the start-up writes the same bytes.
void TstPrincipal::startupParsedAhead()
{
    QFETCH(Files, files);

    // The reference window, which reads its files itself. The second one gets its own folder with
    // the same bytes, so the save of one start cannot feed the other.
    Started read;
    QVERIFY(read.write(files));
    read.open();
    QVERIFY(QTest::qWaitForWindowExposed(read.window.get()));
    Started ahead;
    QVERIFY(ahead.write(files));
    ahead.open(true);
    QVERIFY(QTest::qWaitForWindowExposed(ahead.window.get()));

    const QStringList was = read.state();
    const QStringList is = ahead.state();
    QVERIFY(was.size() > 100); // every widget of the window, not a part of it
    // Compared before the loop, because the loop uses one list's indexes on both. Going line by
    // line then names the first widget that differs.
    QCOMPARE(is.size(), was.size());
    for (qsizetype i = 0; i < was.size(); ++i)
        QCOMPARE(is[i], was[i]);
    // Goes over all five file names and not just those of the case, so a file that only one of the
    // two starts created counts as a difference too.
    for (const QString &name : { kCotacao, kComercial, kTecnica, kQuadro, kRepresentante })
        QVERIFY2(ahead.folder.read(name) == read.folder.read(name), qPrintable(name));
}

// The start-up's save refused by a full disk is reported, the files stay as they were and the
// rows read are all on the screen, to be saved once there is room.
void TstPrincipal::startupSaveOnAFullDisk()
{
    // Declared before the Started, so the disk is still there while the window over it is
    // destroyed.
    SmallDisk disk(1024);
    if (!disk.isMounted())
        QSKIP("needs root, to mount a small tmpfs");
    const Files files { { kComercial, twoItems() }, { kTecnica, technicalFile() } };
    for (const auto &[name, bytes] : files)
        QVERIFY(disk.write(name, bytes));
    // Comes after the files are written, since they would find no room later.
    QVERIFY(disk.fill());

    Started s;
    // Uses the disk's path; the folder inside `s` plays no part in this test. The files are parsed
    // ahead, as in the program.
    s.openIn(disk.path(), true);
    QVERIFY(QTest::qWaitForWindowExposed(s.window.get()));

    const QStringList errors = s.messenger.texts(RecordingMessenger::Kind::Error);
    // Two files are due for the start-up's save, as startupWritesEachFileOnce() shows, yet the
    // user is to see a single message.
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().startsWith(QStringLiteral("Não foi possível gravar o arquivo")),
        qPrintable(errors.first()));
    for (const auto &[name, bytes] : files)
        QVERIFY2(disk.read(name) == bytes, qPrintable(name));
    // The grid and the dataset are checked separately: the rows must be both loaded and offered on
    // the screen.
    QCOMPARE(s.window->itemGridPage()->grid()->model()->rowCount(), 2);
    QCOMPARE(s.store->QComercial.recordCount(), 2);
}

void TstPrincipal::quotationCaptions_data()
{
    QTest::addColumn<Files>("files");
    QTest::addColumn<QStringList>("visible");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("dateCaption");
    QTest::addColumn<QString>("validityCaption");
    QTest::addColumn<QString>("itemsCaption");

    // TIPO "1" on the rows makes the purchase a quotation; the rows are otherwise the ones of the
    // bidding case.
    Row quotation1 = itemRow(1, 1), quotation2 = itemRow(1, 2);
    quotation1.set("TIPO", "1");
    quotation2.set("TIPO", "1");
    const QByteArray quotation = itemFile({ quotation1, quotation2 });
    QTest::newRow("bidding") << Files { { kComercial, twoItems() }, { kTecnica, technicalFile() } }
                             << QStringList { "TabGeral", "tabTecnica" } << "tabTecnica"
                             << "Data Proposta:"
                             << "Validade Proposta:"
                             << "Proposta Comercial";
    // Three captions follow the kind of purchase: the date's, the validity's and that of the item
    // tab.
    QTest::newRow("quotation") << Files { { kCotacao, quotation } } << QStringList { "TabGeral" }
                               << "TabGeral"
                               << "Data Cotação:"
                               << "Validade Cotação:"
                               << "Cotação";
    // FormCreate made the technical page current; hiding it hands over to the items, not
    // to the partner tab that follows it.
    QTest::newRow("quotation with a technical file")
        << Files { { kCotacao, quotation }, { kTecnica, technicalFile() },
               { kQuadro, partnerFile() } }
        << QStringList { "TabGeral", "TabQuadroSocio" } << "TabGeral"
        << "Data Cotação:"
        << "Validade Cotação:"
        << "Cotação";
}

void TstPrincipal::quotationCaptions()
{
    QFETCH(Files, files);
    QFETCH(QStringList, visible);
    QFETCH(QString, current);
    QFETCH(QString, dateCaption);
    QFETCH(QString, validityCaption);
    QFETCH(QString, itemsCaption);

    Started s;
    QVERIFY(s.write(files));
    s.open();
    QVERIFY(QTest::qWaitForWindowExposed(s.window.get()));
    QCOMPARE(s.visiblePages(), visible);
    // The tab widget's own idea of the current page and the page really visible are compared
    // separately, as hiding the current tab could leave the two apart.
    QCOMPARE(s.tabs()->currentWidget(), s.child<QWidget>(current));
    QCOMPARE(s.shownPage(), current);
    QCOMPARE(s.child<QLabel>(QStringLiteral("lData"))->text(), dateCaption);
    QCOMPARE(s.child<QLabel>(QStringLiteral("lValidade"))->text(), validityCaption);
    // Index 0 is the item page whichever tabs are hidden, since hidden tabs keep their place.
    QCOMPARE(s.tabs()->tabText(0), itemsCaption);
    QVERIFY(s.messenger.log().isEmpty());
}

// The item file as the start-up leaves it: the declared columns only, every copied row
// logged as inserted, in the file's order, the header replicated without a change.
void TstPrincipal::itemFileAfterStartup()
{
    // A file with fewer columns than the program declares, in an order of its own, and with one
    // column, COLUNA_DA_ENTIDADE, that the program does not know.
    PacketBuilder given;
    given.column("LOTE", "i4")
        .column("ORDEM", "i4")
        .column("DESCITEM", "string", 300)
        .column("QUANTIDADE", "r8")
        .column("VALORMAXIMO", "r8")
        .column("COLUNA_DA_ENTIDADE", "string", 5)
        .column("TIPOPESSOA", "string", 1)
        .column("CNPJ_CPF", "string", 20)
        .column("NOMEENTIDADE", "string", 100);
    // Lot 2 stands before lot 1 on purpose: a start-up that sorted the rows would write them the
    // other way round. The description has an ampersand, accents and a line break, which must
    // survive being read and written.
    given.row(Row { { "LOTE", "2" }, { "ORDEM", "1" },
        { "DESCITEM", QStringLiteral("Papel A4 & envelope\r\nofício") }, { "QUANTIDADE", "2.5" },
        { "VALORMAXIMO", "0.05" }, { "COLUNA_DA_ENTIDADE", "x" }, { "TIPOPESSOA", "J" },
        { "CNPJ_CPF", "11444777000161" },
        { "NOMEENTIDADE", QStringLiteral("Prefeitura de Blumenau") } });
    // Leaves out the entity and the maximum price. The expected row below lacks them as well: an
    // absent value stays absent and is not filled from the first row.
    given.row(Row { { "LOTE", "1" }, { "ORDEM", "1" }, { "DESCITEM", QStringLiteral("Caneta") },
        { "QUANTIDADE", "100" }, { "TIPOPESSOA", "J" }, { "CNPJ_CPF", "11444777000161" } });

    // Starts from the packet without rows, which supplies the full set of declared columns. The
    // unknown column is therefore missing from the expected file.
    PacketBuilder expected = comercialPacket({});
    // Three numbers per row: "1 0 4" for the first and "2 0 4" for the second. The 4 is the same
    // state that each expected row carries.
    expected.changeLog("1 0 4 2 0 4");
    // Numbers come back in the writer's own notation: "0.05" is expected as "5.e-002" and, in the
    // next row, "100" as "100." with a bare point, while "2.5" stays as it is. A change in number
    // formatting shows up here first.
    expected.row(Row { { "NOMEENTIDADE", QStringLiteral("Prefeitura de Blumenau") },
        { "LOTE", "2" }, { "ORDEM", "1" },
        { "DESCITEM", QStringLiteral("Papel A4 & envelope\r\nofício") }, { "QUANTIDADE", "2.5" },
        { "VALORMAXIMO", "5.e-002" }, { "TIPOPESSOA", "J" }, { "CNPJ_CPF", "11444777000161" } }
                     .state(4));
    expected.row(Row { { "LOTE", "1" }, { "ORDEM", "1" }, { "DESCITEM", QStringLiteral("Caneta") },
        { "QUANTIDADE", "100." }, { "TIPOPESSOA", "J" }, { "CNPJ_CPF", "11444777000161" } }
                     .state(4));

    Started s;
    QVERIFY(s.write({ { kComercial, given.bytes() } }));
    s.open();
    QVERIFY(QTest::qWaitForWindowExposed(s.window.get()));
    QVERIFY(s.messenger.log().isEmpty());
    // The whole file is compared and not single fields, so the column order, the change log and
    // the escaping are covered as well.
    QCOMPARE(s.folder.read(kComercial), expected.bytes());
    // The start-up must leave nothing else in the folder, such as a temporary file of its save.
    QCOMPARE(s.folder.entries(), QStringList { kComercial });
}

// From the creation to the end of the show, as the system sees the folder.
void TstPrincipal::startupWritesEachFileOnce()
{
    Started s;
    QVERIFY(s.write({ { kComercial, twoItems() }, { kTecnica, technicalFile() },
        { kQuadro, partnerFile() }, { kRepresentante, representativeFile() } }));
    // Begins after the test has written its files, so that those writes are not counted as the
    // start-up's.
    WriteWatch watch(s.folder.path());
    if (!watch.isActive())
        QSKIP("the system's file events are Linux's");
    s.open();
    QVERIFY(QTest::qWaitForWindowExposed(s.window.get()));
    // Runs what the start left in the event queue, so that a write put off until after the show is
    // counted too.
    QCoreApplication::processEvents();
    QVERIFY(s.messenger.log().isEmpty());
    // The partner and representative files are missing from the map because the start only reads
    // them. A second write of either listed file, or a first one of the others, breaks the
    // comparison.
    const QMap<QString, int> once { { kComercial, 1 }, { kTecnica, 1 } };
    QCOMPARE(watch.writesOf({ kComercial, kTecnica, kQuadro, kRepresentante }), once);
}

void TstPrincipal::personTypeDefault_data()
{
    QTest::addColumn<QList<Row>>("rows");
    QTest::addColumn<int>("recordCount");
    // Tells a default that is merely shown from one that was stored: the dataset stays in Edit
    // while the J is pending and is in Browse when there was nothing to fill in.
    QTest::addColumn<DatasetState>("state");
    QTest::addColumn<QString>("tipoPessoa");
    QTest::addColumn<QString>("tipoPessoaOnDisk");

    QTest::newRow("row without a type gets J, left unposted")
        << QList<Row> { itemRow(1, 1).unset("TIPOPESSOA") } << 1 << DatasetState::Edit << "J"
        << "";
    QTest::newRow("a stored type stays")
        << QList<Row> { itemRow(1, 1).set("TIPOPESSOA", "F") } << 1 << DatasetState::Browse << "F"
        << "F";
    // Putting the empty dataset in edit would insert a row that no file holds.
    QTest::newRow("item file without rows: no row appears")
        << QList<Row> {} << 0 << DatasetState::Browse << ""
        << "";
}

void TstPrincipal::personTypeDefault()
{
    QFETCH(QList<Row>, rows);
    QFETCH(int, recordCount);
    QFETCH(DatasetState, state);
    QFETCH(QString, tipoPessoa);
    QFETCH(QString, tipoPessoaOnDisk);

    Started s;
    const QByteArray given = itemFile(rows);
    QVERIFY(s.write({ { kComercial, given } }));
    s.open();
    QVERIFY(QTest::qWaitForWindowExposed(s.window.get()));
    QVERIFY(s.messenger.log().isEmpty());
    Dataset &items = s.window->store().QComercial;
    // Looked at before anything moves in the dataset. A move would post the pending default and
    // put it back in Browse, as startupDefaultGoesWithTheFirstChange() shows.
    QCOMPARE(items.state(), state);
    QCOMPARE(items.recordCount(), recordCount);
    QCOMPARE(items.fieldByName("TIPOPESSOA").asString(), tipoPessoa);
    QCOMPARE(s.tabs()->currentWidget(), s.child<QWidget>(QStringLiteral("TabGeral")));
    // The default reaches the file only with the next post; an empty file is not rewritten.
    const Packet onDisk = readPacket(s.folder.read(kComercial));
    // Counts the rows in the file, so a row inserted by the default would be noticed even if the
    // dataset hid it.
    QCOMPARE(liveCount(onDisk), recordCount);
    QCOMPARE(liveText(onDisk, 0, "TIPOPESSOA"), tipoPessoaOnDisk);
    if (recordCount == 0)
        QCOMPARE(s.folder.read(kComercial), given);
}

void TstPrincipal::bandsAndToolBar()
{
    Started s;
    // No file is written here, so the bands are measured on an empty window; the tab captions
    // further down can be read although no tab shows.
    s.open();
    QVERIFY(QTest::qWaitForWindowExposed(s.window.get()));
    QCOMPARE(s.window->windowTitle(), QStringLiteral("Digitação de Propostas Comercial e Técnica"));
    // The described 884 x 563, wider where a caption needs it (the micro-company check box)
    // and higher by what the tool bar's print options need.
    const QSize client = s.window->centralWidget()->size();
    // Only a lower limit, since the fonts of the system decide how much room the captions take.
    // The real width is used for the bands below.
    QVERIFY(client.width() >= 884);

    // Top to bottom, full width: banner and header, tool bar, then the pages (the lot
    // panel shows only in the per-lot percentage mode).
    auto *panel1 = s.child<QWidget>(QStringLiteral("Panel1"));
    auto *panel2 = s.child<QWidget>(QStringLiteral("Panel2"));
    auto *lote = s.child<QWidget>(QStringLiteral("pnlLote"));
    auto *label1 = s.child<QLabel>(QStringLiteral("Label1"));
    const int w = client.width();
    const int bar = panel2->height();
    QVERIFY(bar >= 39);
    // The bar may be higher than 39, and the window grows by just that much. A bar of 45 pixels,
    // for example, gives a height of 563 + 45 - 39 = 569.
    QCOMPARE(client.height(), 563 + bar - 39);
    QCOMPARE(panel1->geometry(), QRect(0, 0, w, 205));
    QCOMPARE(label1->geometry(), QRect(0, 0, w, 39));
    QCOMPARE(panel2->geometry(), QRect(0, 205, w, bar));
    // The pages get what the two bands leave over. With the height checked above this is 563 - 39
    // - 205 = 319 pixels whatever the bar measures, so a higher bar takes nothing from the pages.
    QCOMPARE(s.tabs()->geometry(), QRect(0, 205 + bar, w, client.height() - 205 - bar));
    QVERIFY(lote && !lote->isVisible());
    QCOMPARE(lote->height(), 52);
    QCOMPARE(label1->palette().color(QPalette::Window), QColor(192, 192, 192));
    QCOMPARE(label1->font().pixelSize(), 16);
    QVERIFY(label1->font().bold());

    QStringList captions;
    for (int i = 0; i < s.tabs()->count(); ++i)
        captions << s.tabs()->tabText(i);
    QCOMPARE(captions,
        (QStringList { "Proposta Comercial", "Proposta Técnica", "Quadro Societário",
            "Representante Legal" }));

    // The print options by object name and caption. printCommand() finds the boxes by the same
    // names.
    const QList<std::pair<QString, QString>> options {
        { "ckOmiti", "Omitir o nome da entidade na impressão." },
        { "ckImpItemComCotacao", "Imprimir somente itens com valor" },
        { "ckImprimirDadosBanco", "Imprimir dados bancários" },
    };
    for (const auto &[name, text] : options) {
        auto *box = s.child<QCheckBox>(name);
        QVERIFY2(box, qPrintable(name));
        QCOMPARE(box->text(), text);
        QVERIFY(!box->isChecked());
        // A click can still reach the boxes, but Tab passes them by.
        QVERIFY(!(box->focusPolicy() & Qt::TabFocus));
    }
}

// The hint doubles as the accessible name, so one column serves both checks. Fechar has a size of
// its own; the others share theirs.
void TstPrincipal::toolButtons_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("hint");
    QTest::addColumn<QSize>("size");
    QTest::newRow("Gravar") << "Gravar"
                            << "Gravar (Ctrl + G)" << QSize(30, 28);
    QTest::newRow("Cancelar") << "Cancelar"
                              << "Cancelar (Ctrl + R)" << QSize(30, 28);
    QTest::newRow("Apagar") << "Apagar"
                            << "Apagar (Ctrl + Del)" << QSize(30, 28);
    QTest::newRow("Pesquisar") << "Pesquisar"
                               << "Procurar (Ctrl + P)" << QSize(30, 28);
    QTest::newRow("spbImprimir") << "spbImprimir"
                                 << "Gravar e Emitir" << QSize(30, 28);
    QTest::newRow("Fechar") << "Fechar"
                            << "Fechar (F4)" << QSize(39, 24);
}

void TstPrincipal::toolButtons()
{
    QFETCH(QString, name);
    QFETCH(QString, hint);
    QFETCH(QSize, size);
    Started s;
    // The header's editors take the focus only over a header row.
    QVERIFY(s.write({ { kComercial, twoItems() } }));
    s.open();
    QVERIFY(QTest::qWaitForWindowExposed(s.window.get()));
    // What a command asks or opens is answered "no" and closed: only the focus counts here.
    s.messenger.scriptAnswers({ false });
    // Not every command opens a dialog. Where none comes, the probe does not run and its timer
    // goes away with the window that owns it.
    whenModalOpens(s.window.get(), [](QWidget *modal) { modal->close(); });
    auto *button = s.child<QToolButton>(name);
    QVERIFY(button);
    QCOMPARE(button->toolTip(), hint);
    QCOMPARE(button->accessibleName(), hint);
    QCOMPARE(button->size(), size);
    QVERIFY(button->autoRaise());
    // NoFocus is what keeps the clicked button from taking the focus, and with it from ending the
    // typing in an editor.
    QCOMPARE(button->focusPolicy(), Qt::NoFocus);
    QVERIFY(!button->icon().isNull());
    // Clicking a button leaves the focus where it was, so no editor is committed by it.
    auto *editor = s.child<QLineEdit>(QStringLiteral("edtValidadeProposta"));
    editor->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), editor);
    // Fechar is left out of the click because it would close the window, and there would be no
    // focus left to compare.
    if (name != QLatin1String("Fechar")) {
        QTest::mouseClick(button, Qt::LeftButton);
        // The print preview was a window of its own; the focus comes back with this one.
        QApplication::setActiveWindow(s.window.get());
        QVERIFY(QTest::qWaitForWindowActive(s.window.get()));
        QCOMPARE(QApplication::focusWidget(), editor);
    }
    // The Fechar button sits at the right end of the bar.
    if (name == QLatin1String("Fechar"))
        QVERIFY(button->geometry().right() > 884 - 50);
}

void TstPrincipal::enterKey_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<bool>("moves");
    // Return and the keypad's Enter are different key codes in Qt, so a handler that knows only
    // one of them fails half of these rows.
    for (auto [key, keyName] :
        { std::pair { Qt::Key_Return, "Return" }, std::pair { Qt::Key_Enter, "keypad Enter" } }) {
        QTest::addRow("header editor, %s", keyName) << "header" << key << true;
        QTest::addRow("item grid's cell editor, %s", keyName) << "grid" << key << false;
        QTest::addRow("dialog over the window, %s", keyName) << "dialog" << key << false;
    }
}

void TstPrincipal::enterKey()
{
    QFETCH(QString, where);
    QFETCH(Qt::Key, key);
    QFETCH(bool, moves);
    // A real keypad Enter arrives with this modifier set, so the simulated one carries it too.
    const Qt::KeyboardModifiers modifiers
        = key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier;

    Started s;
    QVERIFY(s.write({ { kComercial, twoItems() } }));
    s.open();
    QVERIFY(QTest::qWaitForWindowExposed(s.window.get()));

    // The editor the key is sent to and the one that would get the focus if the key moved on. Each
    // place below sets both, also where no move is expected.
    QWidget *start = nullptr;
    QWidget *next = nullptr;
    std::unique_ptr<QDialog> dialog;
    if (where == QLatin1String("header")) {
        // The date editor's focus is its line edit.
        start = s.child<DateEdit>(QStringLiteral("edtData"))->lineEdit();
        next = s.child<QLineEdit>(QStringLiteral("edtValidadeProposta"));
    } else if (where == QLatin1String("grid")) {
        // The grid is the item page's; a cell editor lives inside it.
        auto *grid = new QWidget(s.child<QWidget>(QStringLiteral("TabGeral")));
        // A widget named like the grid, on the item page, with the editor two levels down. This
        // repeats the nesting of a cell editor without having to open one; the window must
        // recognise it by where it sits and leave the key to it.
        grid->setObjectName(QStringLiteral("Grid"));
        auto *viewport = new QWidget(grid);
        start = new QLineEdit(viewport);
        next = new QLineEdit(viewport);
        grid->show();
    } else {
        // The dialog is a child of the window, so a key handler that only asked for the window's
        // descendants would wrongly take its editors in.
        dialog = std::make_unique<QDialog>(s.window.get());
        start = new QLineEdit(dialog.get());
        next = new QLineEdit(dialog.get());
        // Moved down so that the two editors do not lie on top of each other.
        next->move(0, 40);
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    }
    // For the dialog case the focus has to change windows, and setFocus() gives the application's
    // focus only within the active one.
    start->activateWindow();
    start->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), start);
    QTest::keyClick(start, key, modifiers);
    if (moves)
        QTRY_COMPARE(QApplication::focusWidget(), next);
    else
        QCOMPARE(QApplication::focusWidget(), start);

    // The key moves on instead of reaching the editor.
    if (where == QLatin1String("header")) {
        auto *validade = static_cast<QLineEdit *>(next);
        // Counts the editor's own reaction to the key. Zero means that the window took the key
        // before the editor could handle it, so the focus moved without the editor being told that
        // Return was pressed.
        QSignalSpy returned(validade, &QLineEdit::returnPressed);
        QTest::keyClick(validade, key, modifiers);
        QTRY_VERIFY(QApplication::focusWidget() != validade);
        QCOMPARE(returned.count(), 0);
    }
}

void TstPrincipal::shortcuts_data()
{
    QTest::addColumn<QKeySequence>("key");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("focus");
    QTest::addColumn<bool>("fires");
    // The number editor is locked on the stored number: read-only, it edits nothing.
    for (const char *focus : { "tab bar", "Grid", "edtValidadeProposta", "DBEdit1" }) {
        const QString f = QString::fromLatin1(focus);
        // A text editor keeps the keys it edits with ("delete word", "undo typing").
        const bool editor = f == QLatin1String("edtValidadeProposta");
        // addRow() returns a reference to the new row, and a lambda with a deduced return type
        // would try to copy it. Returning the address avoids that, which is why each call below is
        // dereferenced before the values are streamed in.
        auto row = [&](const char *name) { return &QTest::addRow("%s, from %s", name, focus); };
        // Only that the key reaches its command: what a command does is tested on its own.
        *row("Ctrl+G fires the save command")
            << QKeySequence(Qt::CTRL | Qt::Key_G) << "actGravar" << f << true;
        *row("Ctrl+R fires the reload command")
            << QKeySequence(Qt::CTRL | Qt::Key_R) << "actCancelar" << f << true;
        *row("Ctrl+P fires the search command")
            << QKeySequence(Qt::CTRL | Qt::Key_P) << "actPesquisar" << f << true;
        *row("Ctrl+Del and the zero-all command")
            << QKeySequence(Qt::CTRL | Qt::Key_Delete) << "actApagar" << f << !editor;
        *row("Ctrl+Z and the undo command")
            << QKeySequence(Qt::CTRL | Qt::Key_Z) << "actDesfazer" << f << !editor;
        *row("F4 fires the close command and closes the window")
            << QKeySequence(Qt::Key_F4) << "actFechar" << f << true;
    }
}

void TstPrincipal::shortcuts()
{
    QFETCH(QKeySequence, key);
    QFETCH(QString, command);
    QFETCH(QString, focus);
    // False for the two commands that share their key with text editing, and there only with the
    // focus in an open text editor.
    QFETCH(bool, fires);
    Started s;
    QVERIFY(s.write({ { kComercial, twoItems() } }));
    s.open();
    QVERIFY(QTest::qWaitForWindowExposed(s.window.get()));
    auto *action = s.child<QAction>(command);
    QVERIFY(action);
    // Watches the action and not its effect, so the key is checked separately from what the
    // command does.
    QSignalSpy triggered(action, &QAction::triggered);
    QWidget *target = s.tabs()->tabBar();
    // "tab bar" is a label of this test and no object name; the other values are looked up in the
    // window.
    if (focus != QLatin1String("tab bar"))
        target = s.child<QWidget>(focus);
    QVERIFY(target);
    target->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), target);
    // Zero-all asks first; the answer "no" keeps this to the key's own effect.
    if (command == QLatin1String("actApagar") && fires)
        s.messenger.scriptAnswers({ false });
    // The search command opens its dialog modally: close it when it comes.
    if (command == QLatin1String("actPesquisar"))
        whenModalOpens(this, [](QWidget *dialog) { dialog->close(); });
    QTest::keySequence(target, key);
    // Exactly one: a key bound both to the action and to some other handler would trigger it
    // twice.
    QCOMPARE(triggered.count(), fires ? 1 : 0);
    if (command == QLatin1String("actApagar"))
        QCOMPARE(s.messenger.texts(RecordingMessenger::Kind::Confirm),
            fires ? QStringList { QStringLiteral("Você deseja zerar todos os valores dos itens?") }
                  : QStringList());
    // Nothing was changed in bulk: there is nothing to take back.
    if (command == QLatin1String("actDesfazer"))
        QCOMPARE(s.messenger.texts(RecordingMessenger::Kind::Notice),
            fires ? QStringList { QStringLiteral("Não há alteração em lote para desfazer.") }
                  : QStringList());
    // Only the close command may hide the window. Its visibility also shows that F4 did its work
    // and not just fired.
    QCOMPARE(s.window->isVisible(), command != QLatin1String("actFechar"));
    QVERIFY(s.messenger.texts(RecordingMessenger::Kind::Error).isEmpty());
}

void TstPrincipal::cancel_data()
{
    // A null value leaves the file as the start wrote it; otherwise these bytes replace it just
    // before the command.
    QTest::addColumn<QByteArray>("fileOnDisk");
    QTest::addColumn<QStringList>("errors");
    QTest::addColumn<bool>("reloaded");
    QTest::newRow("an unposted change is dropped") << QByteArray() << QStringList() << true;
    QTest::newRow("a damaged file is reported")
        << QByteArray("Comercial")
        << QStringList { "Problemas ao cancelar. Mismatch in datapacket." } << false;
}

void TstPrincipal::cancel()
{
    QFETCH(QByteArray, fileOnDisk);
    QFETCH(QStringList, errors);
    QFETCH(bool, reloaded);
    Started s;
    QVERIFY(s.write({ { kComercial, twoItems() } }));
    s.open();
    QVERIFY(QTest::qWaitForWindowExposed(s.window.get()));
    Dataset &items = s.window->store().QComercial;
    items.first();
    // The change is made in the dataset and not posted, so the file has not seen it and a reload
    // from disk has to lose it.
    items.edit();
    items.fieldByName("OBSPROPOSTA").setAsString(QStringLiteral("Marca Tal"));
    // Replaced only after the window has loaded its rows, which makes the reload itself the step
    // that fails.
    if (!fileOnDisk.isEmpty())
        QVERIFY(s.folder.write(kComercial, fileOnDisk));

    s.child<QToolButton>(QStringLiteral("Cancelar"))->click();

    QCOMPARE(s.messenger.texts(RecordingMessenger::Kind::Error), errors);
    // After a failed reload the dataset ends closed, so the checks on its rows below apply to the
    // successful case only.
    QCOMPARE(items.isActive(), reloaded);
    if (reloaded) {
        QCOMPARE(items.state(), DatasetState::Browse);
        QCOMPARE(items.recordCount(), 2);
        items.first();
        QVERIFY(items.fieldByName("OBSPROPOSTA").isNull());
    }
}

void TstPrincipal::closeSavesNothing()
{
    Started s;
    QVERIFY(s.write({ { kComercial, twoItems() }, { kTecnica, technicalFile() },
        { kQuadro, partnerFile() }, { kRepresentante, representativeFile() } }));
    s.open();
    QVERIFY(QTest::qWaitForWindowExposed(s.window.get()));
    ProposalStore &store = s.window->store();
    Dataset &partners = store.QQuadro;
    partners.first();
    // An edit put directly on QQuadro, which raises no question at the close. A partner being
    // typed lives in QQuadroAux, as startCompanyRow() shows, and that is where the window is
    // expected to look.
    partners.edit();
    partners.fieldByName("NOME").setAsString(QStringLiteral("Outro Nome"));
    store.QRepresentante.first();
    store.QRepresentante.edit();
    store.QRepresentante.fieldByName("NOME").setAsString(QStringLiteral("Outro Nome"));
    // Taken after both edits were made, so a difference found later can only come from closing.
    QMap<QString, QByteArray> before;
    for (const QString &name : s.folder.entries())
        before[name] = s.folder.read(name);
    // The representative being changed is asked about; let go, it is dropped.
    s.messenger.scriptChoices({ Messenger::Answer::Nao });

    s.child<QToolButton>(QStringLiteral("Fechar"))->click();

    QVERIFY(!s.window->isVisible());
    // One message, although two datasets were in edit: the representative's question.
    QCOMPARE(s.messenger.log().size(), 1);
    QCOMPARE(s.messenger.log().front().kind, RecordingMessenger::Kind::Question);
    // The close is to leave these four datasets closed. They can still be asked after the window
    // is hidden, because the store belongs to the Started.
    for (Dataset *freed : { &store.qAux, &store.QQuadroAux, &store.QQuadro, &store.QRepresentante })
        QVERIFY2(!freed->isActive(), qPrintable(freed->name()));
    // The map hands its keys back sorted, so this compares the folder's listing in name order. It
    // would notice a file added as well as one removed.
    QCOMPARE(s.folder.entries(), QStringList(before.keys()));
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        QVERIFY2(s.folder.read(it.key()) == it.value(), qPrintable(it.key()));
}

// The partner and representative pages build their widgets only when first needed. Before
// that a save is the proposal's and writes no company file; a partner typed into the buffer
// before its page was ever shown is asked about at the close on its page, which then shows it.
void TstPrincipal::companyPagesBuiltWhenNeeded_data()
{
    // Not tested here is "Não", which closeAsksAboutCompanyRows() covers for a page that was
    // already built.
    QTest::addColumn<Messenger::Answer>("answer");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<QStringList>("names");
    const QStringList both { QStringLiteral("Maria da Silva"), QStringLiteral("Ana Nova") };
    QTest::newRow("saved") << Messenger::Answer::Sim << true << both;
    QTest::newRow("kept open") << Messenger::Answer::Cancelar << false
                               << QStringList { QStringLiteral("Maria da Silva") };
}

void TstPrincipal::companyPagesBuiltWhenNeeded()
{
    QFETCH(Messenger::Answer, answer);
    QFETCH(bool, closed);
    QFETCH(QStringList, names);
    Started s;
    QVERIFY(s.write({ { kComercial, twoItems() }, { kQuadro, partnerFile() },
        { kRepresentante, representativeFile() } }));
    s.open();
    QVERIFY(QTest::qWaitForWindowExposed(s.window.get()));
    // The item page comes first when there is no technical file. The other two have not been
    // shown, which is why they may not be built yet.
    QCOMPARE(s.tabs()->currentWidget(), s.window->itemGridPage());
    QVERIFY(!s.window->partnerPage()->isBuilt());
    QVERIFY(!s.window->representativePage()->isBuilt());
    // Read after the start and before the save key, to show that the proposal's save does not
    // touch the company files.
    const QByteArray partners = s.folder.read(kQuadro);
    const QByteArray representatives = s.folder.read(kRepresentante);

    QTest::keyClick(s.window.get(), Qt::Key_G, Qt::ControlModifier);
    QCOMPARE(s.messenger.texts(RecordingMessenger::Kind::Warning), QStringList());
    QCOMPARE(s.folder.read(kQuadro), partners);
    // The save must not build the page just to ask whether a partner is being typed there.
    QVERIFY(!s.window->partnerPage()->isBuilt());

    // Fills the buffer through the store, as the page would, with values that pass the page's
    // checks: the "saved" row expects no warning and the new name in the file.
    Dataset &aux = s.window->store().QQuadroAux;
    aux.emptyDataSet();
    aux.insert();
    aux.fieldByName("TIPOPESSOA").setAsString(QStringLiteral("F"));
    aux.fieldByName("CNPJ_CPF").setAsString(QStringLiteral("11144477735"));
    aux.fieldByName("NOME").setAsString(QStringLiteral("Ana Nova"));
    aux.fieldByName("FUNCAO").setAsInteger(1);
    aux.fieldByName("TIPOREGISTRO").setAsInteger(2);
    aux.fieldByName("DATAREGISTRO").setAsDate(QDate(2020, 5, 4));
    aux.fieldByName("NUMEROREGISTRO").setAsString(QStringLiteral("JUCESC 9"));
    // Drops the message of the save above, so that the counts below belong to the close alone.
    s.messenger.clear();
    s.messenger.scriptChoices({ answer });

    s.child<QToolButton>(QStringLiteral("Fechar"))->click();

    QCOMPARE(s.messenger.texts(RecordingMessenger::Kind::Question).size(), 1);
    // The close has switched from the item page to the partner page to ask its question, and
    // showing the page is what builds it.
    QCOMPARE(s.tabs()->currentWidget(), s.window->partnerPage());
    QVERIFY(s.window->partnerPage()->isBuilt());
    QCOMPARE(s.window->isVisible(), !closed);
    QCOMPARE(s.messenger.texts(RecordingMessenger::Kind::Warning), QStringList());
    QCOMPARE(namesIn(s.folder.read(kQuadro)), names);
    // The representative's file must stay the same for both answers: it has no row being typed and
    // its page was not needed.
    QCOMPARE(s.folder.read(kRepresentante), representatives);
    if (!closed) {
        // The page shows the partner still being typed, its editors open.
        auto *nome = s.child<QLineEdit>(QStringLiteral("edtNomeSocio"));
        QVERIFY(nome && nome->isVisible());
        QCOMPARE(nome->text(), QStringLiteral("Ana Nova"));
        QVERIFY(!nome->isReadOnly());
        // The partner in the buffer was never posted, so the page built late has to take it up as
        // still being typed, with its editors open, and not show the stored partner.
        QVERIFY(s.window->partnerPage()->partnerBeingTyped());
        QVERIFY(!s.window->representativePage()->isBuilt());
    }
}

// A company page built on its first show takes its place in the tab order of the bands: its
// editors after the tool bar's and before the lot band's, as every page's.
void TstPrincipal::companyPagesJoinTheBandsTabOrder_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("editor");
    QTest::newRow("partners") << "TabQuadroSocio"
                              << "edtNomeSocio";
    QTest::newRow("representative") << "tsRepresentanteLegal"
                                    << "edtNomeRep";
}

void TstPrincipal::companyPagesJoinTheBandsTabOrder()
{
    QFETCH(QString, page);
    QFETCH(QString, editor);
    Started s;
    QVERIFY(s.write({ { kComercial, twoItems() }, { kQuadro, partnerFile() },
        { kRepresentante, representativeFile() } }));
    s.open();
    QVERIFY(QTest::qWaitForWindowExposed(s.window.get()));
    s.tabs()->setCurrentWidget(s.child<QWidget>(page));
    // The lookup is part of the condition because the editor does not exist until the page has
    // been built; a pointer taken once beforehand would be null.
    QTRY_VERIFY(s.child<QWidget>(editor) && s.child<QWidget>(editor)->isVisible());

    // In the order that Tab is to follow. The position in this list is the number the walk below
    // compares.
    const QList<QWidget *> bands { s.child<QWidget>(QStringLiteral("Panel1")),
        s.child<QWidget>(QStringLiteral("Panel2")), s.tabs(),
        s.child<QWidget>(QStringLiteral("pnlLote")) };
    // Gives the band a widget lies in, itself included, or -1 for one outside all four.
    auto bandOf = [&](const QWidget *w) {
        for (int i = 0; i < bands.size(); ++i)
            if (w == bands[i] || bands[i]->isAncestorOf(w))
                return i;
        return -1;
    };
    int band = 0;
    bool editorSeen = false;
    const QWidget *w = s.window->nextInFocusChain();
    // The focus chain is a ring that leads back to the window, which ends the walk. The limit of
    // 2000 steps ends it as well if the window is never met again.
    for (int n = 0; w != s.window.get() && n < 2000; w = w->nextInFocusChain(), ++n) {
        const int b = bandOf(w);
        // Skips what Tab does not stop at: widgets outside the bands, those without the Tab
        // policy, and those that hand their focus to another widget, which is in the chain itself.
        if (b < 0 || !(w->focusPolicy() & Qt::TabFocus) || w->focusProxy())
            continue;
        // The band number may repeat or grow but not fall. A walk of 0, 0, 1, 2, 3 passes; 0, 2, 1
        // fails at the 1, which is what a page whose editors were put at the end of the chain
        // would give.
        QVERIFY2(b >= band, qPrintable(w->objectName()));
        band = b;
        editorSeen = editorSeen || w->objectName() == editor;
    }
    // Without this the walk would also pass for a page whose editor never entered the chain.
    QVERIFY(editorSeen);
}

// The header panel is the window's top band: filled from the first item row, locked when the
// file names the supplier, labelled by the stored type, in the tab order of the bands.
void TstPrincipal::headerAtStart_data()
{
    QTest::addColumn<QList<Row>>("rows");
    QTest::addColumn<bool>("locked");
    QTest::addColumn<QString>("numberCaption");
    // The lock follows from the number being on file and the caption from the type, so the rows
    // vary the two separately.
    QTest::newRow("a legal entity with its number: locked")
        << QList<Row> { itemRow(1, 1), itemRow(1, 2) } << true << "CNPJ";
    QTest::newRow("a natural person with its number: locked, CPF captions")
        << QList<Row> { itemRow(1, 1).set("TIPOPESSOA", "F").set("CNPJ_CPF", "52998224725") }
        << true << "CPF";
    QTest::newRow("no number yet: open")
        << QList<Row> { itemRow(1, 1).unset("CNPJ_CPF") } << false << "CNPJ";
}

void TstPrincipal::headerAtStart()
{
    QFETCH(QList<Row>, rows);
    QFETCH(bool, locked);
    QFETCH(QString, numberCaption);
    Started s;
    QVERIFY(s.write({ { kComercial, itemFile(rows) } }));
    s.open();
    QVERIFY(QTest::qWaitForWindowExposed(s.window.get()));
    QVERIFY(s.messenger.log().isEmpty());
    QCOMPARE(s.child<QLineEdit>(QStringLiteral("DBEdit1"))->isReadOnly(), locked);
    QCOMPARE(s.child<QLabel>(QStringLiteral("lblTipoPessoa"))->text(), numberCaption);
    QCOMPARE(s.child<QLineEdit>(QStringLiteral("DBEdit3"))->text(),
        QStringLiteral("Construções Silva Ltda"));
    // Holds in all three rows: the lock on the supplier's data does not extend to the proposal's
    // validity.
    QVERIFY(s.child<QLineEdit>(QStringLiteral("edtValidadeProposta"))->isEnabled());

    // Tab runs through the header, then the tool bar's editors (the date's focus is its
    // inner line edit).
    const QList<QWidget *> expected { s.child<QWidget>(QStringLiteral("DBEdit9")),
        s.child<QWidget>(QStringLiteral("DBEdit10")),
        s.child<DateEdit>(QStringLiteral("edtData"))->lineEdit(),
        s.child<QWidget>(QStringLiteral("edtValidadeProposta")) };
    expected.front()->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), expected.front());
    // The widgets are collected first and compared as one list, so a wrong step does not stop the
    // walk at that point.
    QList<QWidget *> seen { expected.front() };
    for (qsizetype i = 1; i < expected.size(); ++i) {
        // Sent to whatever has the focus now. The next step starts from where the last one really
        // led and not from where it should have.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        seen << QApplication::focusWidget();
    }
    QCOMPARE(seen, expected);
}

// The save command through its key: what is being typed counts, the checks speak in their
// order and move the focus, a success is confirmed.
void TstPrincipal::saveCommand_data()
{
    QTest::addColumn<QList<Row>>("rows");
    QTest::addColumn<QString>("typeInto");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("focusFrom");
    QTest::addColumn<RecordingMessenger::Kind>("kind");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focusAfter");
    QTest::addColumn<QString>("savedName");

    const QList<Row> items { itemRow(1, 1), itemRow(1, 2) };
    // The focus starts and ends in the same editor: a successful save does not take it away.
    QTest::newRow("a name still being typed is saved and confirmed")
        << items << "DBEdit3" << QStringLiteral("Nova Razao Social") << "DBEdit3"
        << RecordingMessenger::Kind::Information
        << QStringLiteral("Informações salvas com sucesso !") << "DBEdit3"
        << QStringLiteral("Nova Razao Social");
    // The last column is what the file holds afterwards. The refused save leaves the first row
    // without a name, just as it was given.
    QTest::newRow("an empty name: the focus goes to the name editor")
        << QList<Row> { itemRow(1, 1).unset("NOME_FORNECEDOR"), itemRow(1, 2) } << QString()
        << QString() << "edtValidadeProposta" << RecordingMessenger::Kind::Notice
        << QStringLiteral("Informe o Nome ou Razão Social !") << "DBEdit3" << QString();
    // The type and the number are both taken out. The check of the type has to speak and send the
    // focus to the first of the type's option buttons.
    QTest::newRow("no type: the focus goes to the type selector")
        << QList<Row> { itemRow(1, 1).unset("TIPOPESSOA").unset("CNPJ_CPF"), itemRow(1, 2) }
        << QString() << QString() << "edtValidadeProposta" << RecordingMessenger::Kind::Notice
        << QStringLiteral("Informe o Tipo do Fornecedor !") << "rbFisico"
        << QStringLiteral("Construções Silva Ltda");
    // A number typed into the unlocked editor is written before the check reads it.
    QTest::newRow("a CNPJ being typed is checked as stored")
        << QList<Row> { itemRow(1, 1).unset("CNPJ_CPF"), itemRow(1, 2) } << "DBEdit1"
        << QStringLiteral("11444777000162") << "DBEdit1" << RecordingMessenger::Kind::Warning
        << QStringLiteral("CNPJ inválido! Verifique antes de gravar") << "DBEdit1"
        << QStringLiteral("Construções Silva Ltda");
}

void TstPrincipal::saveCommand()
{
    QFETCH(QList<Row>, rows);
    QFETCH(QString, typeInto);
    QFETCH(QString, typed);
    QFETCH(QString, focusFrom);
    QFETCH(RecordingMessenger::Kind, kind);
    QFETCH(QString, message);
    QFETCH(QString, focusAfter);
    QFETCH(QString, savedName);

    Started s;
    QVERIFY(s.write({ { kComercial, itemFile(rows) } }));
    s.open();
    QVERIFY(QTest::qWaitForWindowExposed(s.window.get()));
    QVERIFY(s.messenger.log().isEmpty());
    auto *start = s.child<QWidget>(focusFrom);
    QVERIFY(start);
    start->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), start);
    // The text is typed and the editor is not left, so nothing has been written to the dataset by
    // the time of the save key. In the CNPJ row the number ends in 2 where the valid one,
    // 11444777000161, ends in 1, so its check digit is wrong.
    if (!typeInto.isEmpty()) {
        auto *edit = s.child<QLineEdit>(typeInto);
        edit->selectAll();
        QTest::keyClicks(edit, typed);
    }

    // Sent to the focused editor without leaving it: the save itself has to take in the text still
    // being typed.
    QTest::keySequence(QApplication::focusWidget(), QKeySequence(Qt::CTRL | Qt::Key_G));

    // Exactly one message: the first check that fails ends the command, and no success is reported
    // after it.
    QCOMPARE(s.messenger.log().size(), 1);
    QCOMPARE(s.messenger.log().front().kind, kind);
    QCOMPARE(s.messenger.log().front().text, message);
    QCOMPARE(QApplication::focusWidget(), s.child<QWidget>(focusAfter));
    // Read back from the file and not from the dataset, so it shows whether the save really
    // reached the disk.
    QCOMPARE(liveText(readPacket(s.folder.read(kComercial)), 0, "NOME_FORNECEDOR"), savedName);
}

// Without an item file the technical answers are saved and confirmed, with no header to check.
void TstPrincipal::saveTechnicalOnly()
{
    Started s;
    QVERIFY(s.write({ { kTecnica, technicalFile() } }));
    s.open();
    QVERIFY(QTest::qWaitForWindowExposed(s.window.get()));
    // The button is used here and the key in saveCommand(), so both ways into the command are
    // covered.
    s.child<QToolButton>(QStringLiteral("Gravar"))->click();
    QCOMPARE(s.messenger.texts(RecordingMessenger::Kind::Information),
        QStringList { QStringLiteral("Informações salvas com sucesso !") });
    QCOMPARE(s.messenger.log().size(), 1);
}

// Closing keeps what was typed in the header and a price being edited, as if the user had
// moved on: posted and saved, nothing asked.
void TstPrincipal::closePostsPendingEdits_data()
{
    // The two kinds of pending change live in different places: the header's text is still in its
    // editor, the price in a dataset row that was not posted. The last row has both at once.
    QTest::addColumn<bool>("headerTyped");
    QTest::addColumn<bool>("itemEdited");
    QTest::newRow("a contact still being typed") << true << false;
    QTest::newRow("an item row being edited") << false << true;
    QTest::newRow("both") << true << true;
}

void TstPrincipal::closePostsPendingEdits()
{
    QFETCH(bool, headerTyped);
    QFETCH(bool, itemEdited);
    Started s;
    QVERIFY(s.write({ { kComercial, twoItems() } }));
    s.open();
    QVERIFY(QTest::qWaitForWindowExposed(s.window.get()));
    Dataset &items = s.window->store().QComercial;
    if (itemEdited) {
        // The last row is left in edit, so the current row is not the one whose contact is checked
        // below.
        items.last();
        items.edit();
        items.fieldByName("VALORPROPOSTA").setAsFloat(3.5);
    }
    auto *contato = s.child<QLineEdit>(QStringLiteral("DBEdit4"));
    if (headerTyped) {
        contato->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), contato);
        // Selected so that the typed name replaces the stored one and is not added to it.
        contato->selectAll();
        QTest::keyClicks(contato, QStringLiteral("Maria"));
    }

    // Goes to the focused widget. With the header typed that is the editor itself, which has not
    // been left when the window starts to close.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F4);

    QVERIFY(!s.window->isVisible());
    QVERIFY(s.messenger.log().isEmpty());
    const Packet saved = readPacket(s.folder.read(kComercial));
    // The contact is read from the first row even when the last one was being edited, so closing
    // must write the header's text there and still keep the price of the other row.
    QCOMPARE(liveText(saved, 0, "NOME_CONTATO"),
        headerTyped ? QStringLiteral("Maria") : QStringLiteral("José"));
    QCOMPARE(liveText(saved, 1, "VALORPROPOSTA"), itemEdited ? QStringLiteral("3.5") : QString());
}

// The print command: the save without its message, then the preview of the report laid out
// with the tool bar's options and the purchase's pricing mode.
void TstPrincipal::printCommand_data()
{
    QTest::addColumn<bool>("omitir");
    QTest::addColumn<bool>("somenteComValor");
    QTest::addColumn<bool>("dadosBanco");
    QTest::addColumn<bool>("percentual");
    QTest::newRow("no option") << false << false << false << false;
    QTest::newRow("entity name left out") << true << false << false << false;
    QTest::newRow("only priced items") << false << true << false << false;
    QTest::newRow("bank data") << false << false << true << false;
    QTest::newRow("all options, percentages") << true << true << true << true;
}

void TstPrincipal::printCommand()
{
    QFETCH(bool, omitir);
    QFETCH(bool, somenteComValor);
    QFETCH(bool, dadosBanco);
    QFETCH(bool, percentual);
    // Three items, two of them priced, in two lots. The difference between two and three lines is
    // what shows the filter at work below; only the first row names a bank.
    QList<Row> rows { itemRow(1, 1).set("VALORPROPOSTA", "2.5").set("BANCO", "Banco do Brasil"),
        itemRow(1, 2), itemRow(2, 1).set("VALORPROPOSTA", "4.") };
    // The pricing mode is a column of the item file, so every row carries the same value.
    for (Row &r : rows)
        r.set("PERCENTUAL", percentual ? "S" : "N");
    Started s;
    QVERIFY(s.write({ { kComercial, itemFile(rows) } }));
    s.open();
    QVERIFY(QTest::qWaitForWindowExposed(s.window.get()));
    const std::pair<const char *, bool> options[] { { "ckOmiti", omitir },
        { "ckImpItemComCotacao", somenteComValor }, { "ckImprimirDadosBanco", dadosBanco } };
    // Clicked close to the left edge, where the box's mark is, because the middle of a wide check
    // box may lie beyond its caption.
    for (const auto &[name, checked] : options)
        if (checked)
            QTest::mouseClick(s.child<QCheckBox>(QLatin1String(name)), Qt::LeftButton,
                Qt::NoModifier, QPoint(4, 6));
    // The name being typed is committed before the save, so the report shows it.
    auto *nome = s.child<QLineEdit>(QStringLiteral("DBEdit3"));
    nome->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), nome);
    nome->selectAll();
    QTest::keyClicks(nome, QStringLiteral("Impressa Ltda"));

    Dataset &items = s.window->store().QComercial;
    // Stays empty unless the modal window is the report preview, which the check after the click
    // relies on. The document is copied out since the preview is closed before it is examined.
    std::optional<report::Document> shown;
    whenModalOpens(s.window.get(), [&](QWidget *modal) {
        if (auto *preview = qobject_cast<report::ReportPreview *>(modal))
            shown = preview->document();
        modal->close();
    });
    // Returns only when the preview has been closed, so everything the probe recorded is there
    // afterwards.
    s.child<QToolButton>(QStringLiteral("spbImprimir"))->click();

    QVERIFY(shown.has_value());
    // The save before the report succeeds silently here, unlike the save command's, which confirms
    // its success.
    QVERIFY(s.messenger.log().isEmpty());
    // The filter of the priced items is lifted again.
    QVERIFY(!items.filtered());
    // All three rows again: the filter was for the report and must not keep items from the grid
    // afterwards.
    QCOMPARE(items.recordCount(), 3);
    // Collects the text of every report item with the given name, page by page. An item repeated
    // per row gives one entry for each, so the size of the list counts printed rows.
    auto texts = [&](const char *name) {
        QStringList out;
        for (const report::Page &p : shown->pages)
            for (const report::PageItem &i : p.items)
                if (i.name == QLatin1String(name))
                    out << i.lines.join(u'\n');
        return out;
    };
    // Reads as "empty exactly when the entity is to be left out", which covers both values of the
    // option in one comparison.
    QCOMPARE(texts("QRDBText4").join(QString()).isEmpty(), omitir);
    // One entry per printed item: the two priced ones, or all three.
    QCOMPARE(texts("QRDBText14").size(), somenteComValor ? 2 : 3);
    // The entries are joined, so a bank name printed twice would fail as well.
    QCOMPARE(texts("QRDBText23").join(QString()), dadosBanco ? "Banco do Brasil" : "");
    QCOMPARE(texts("QRlblVlrProposta").value(0), percentual ? "Percentual" : "Valor Proposta");
    // One entry with the name typed just before the click. It shows that the text was taken from
    // the editor before the report was laid out.
    QCOMPARE(texts("QRDBText3"), QStringList { QStringLiteral("Impressa Ltda") });
    QCOMPARE(liveText(readPacket(s.folder.read(kComercial)), 0, "NOME_FORNECEDOR"),
        QStringLiteral("Impressa Ltda"));
}

// A failed check ends the print command before any preview.
void TstPrincipal::printStopsAtAFailedCheck()
{
    Started s;
    QVERIFY(s.write({ { kComercial, itemFile({ itemRow(1, 1).unset("NOME_FORNECEDOR") }) } }));
    s.open();
    QVERIFY(QTest::qWaitForWindowExposed(s.window.get()));
    bool previewed = false;
    // Armed although no dialog should come. If one did, it would be recorded and closed instead of
    // blocking the run; otherwise the timer goes away with the window.
    whenModalOpens(s.window.get(), [&](QWidget *modal) {
        previewed = true;
        modal->close();
    });
    s.child<QToolButton>(QStringLiteral("spbImprimir"))->click();
    QCOMPARE(s.messenger.texts(RecordingMessenger::Kind::Notice),
        QStringList { QStringLiteral("Informe o Nome ou Razão Social !") });
    // Runs what is still queued, so that the flag is read after any work put off by the command.
    QCoreApplication::processEvents();
    QVERIFY(!previewed);
    // The command stopped before the report, so it must not leave the filter of the priced items
    // behind.
    QVERIFY(!s.window->store().QComercial.filtered());
}

void TstPrincipal::readOnlyPurchase_data()
{
    QTest::addColumn<Files>("files");
    QTest::addColumn<bool>("medium"); // the folder on a read-only mount, else the files marked
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QStringList>("visible");
    const Files all { { kComercial, twoItems() }, { kTecnica, technicalFile() },
        { kQuadro, partnerFile() }, { kRepresentante, representativeFile() } };
    // Nothing names the supplier yet, as the entity hands a purchase over: a writable one
    // could neither print (the save's checks) nor be clicked in (the grid's guard).
    QList<Row> fresh { itemRow(1, 1), itemRow(1, 2), itemRow(2, 1) };
    for (Row &r : fresh)
        r.unset("NOME_FORNECEDOR").unset("CNPJ_CPF").unset("TIPOPESSOA");
    // There is no technical file here, so the item page is the current one and the print button
    // shows. The block of the test that prints depends on that.
    const Files unnamed { { kComercial, itemFile(fresh) }, { kQuadro, partnerFile() },
        { kRepresentante, representativeFile() } };
    QTest::newRow("files marked read-only")
        << all << false
        << QStringLiteral("o arquivo \"Comercial.xml\" está marcado como somente leitura")
        << kPages;
    QTest::newRow("read-only medium")
        << all << true << QStringLiteral("a mídia em que estão só permite leitura") << kPages;
    QTest::newRow("read-only medium, supplier not named yet")
        << unnamed << true << QStringLiteral("a mídia em que estão só permite leitura")
        << QStringList { "TabGeral", "TabQuadroSocio", "tsRepresentanteLegal" };
}

// A purchase that cannot be written opens whole and says why; nothing takes a change,
// the report still prints, and neither the start, the print nor the close writes a byte.
void TstPrincipal::readOnlyPurchase()
{
    QFETCH(Files, files);
    QFETCH(bool, medium);
    QFETCH(QString, reason);
    QFETCH(QStringList, visible);

    Started s;
    QVERIFY(s.write(files));
    // Declared after `s`, so it is released first and the folder can be written again by the time
    // it is removed.
    std::optional<ReadOnlyMount> mount;
    if (medium) {
        // Comes after the files were written, since nothing can be put into the folder afterwards.
        mount.emplace(s.folder.path());
        if (!mount->isActive())
            QSKIP("mounting a folder read-only needs root on Linux");
    } else {
        for (const auto &[name, bytes] : files)
            QVERIFY(s.folder.setReadOnly(name));
    }
    // The listing to compare with at the end; a lock or temporary file left by the window would
    // change it.
    const QStringList entries = s.folder.entries();

    s.open();
    QVERIFY(QTest::qWaitForWindowExposed(s.window.get()));
    // Being read-only is told by a line in the window and not by a message, so the log must be
    // empty. If it is not, the first message is printed.
    QVERIFY2(s.messenger.log().isEmpty(), qPrintable(s.messenger.log().value(0).text));
    QCOMPARE(s.visiblePages(), visible);
    // Every page is locked, the company pages included, although each has a file of its own.
    for (const QString &name : visible)
        QVERIFY2(!s.pageEditable(name), qPrintable(name));
    auto *line = s.child<QLabel>(QStringLiteral("lblSomenteLeitura"));
    QVERIFY(line->isVisible());
    QCOMPARE(line->text(),
        QStringLiteral("Os arquivos desta proposta não podem ser gravados (somente leitura): %1. "
                       "A proposta está aberta apenas para consulta.")
            .arg(reason));
    for (const char *name : { "DBEdit1", "DBEdit3", "DBEdit9", "edtValidadeProposta" })
        QVERIFY2(s.child<QLineEdit>(QLatin1String(name))->isReadOnly(), name);
    QVERIFY(s.child<DateEdit>(QStringLiteral("edtData"))->isReadOnly());
    // The commands that would change the files are off, and those in the next list, which only
    // read or close, stay on.
    for (const char *name : { "actGravar", "actCancelar", "actApagar", "actDesfazer",
             "actPreencherCatalogo", "actImportarProposta" })
        QVERIFY2(!s.child<QAction>(QLatin1String(name))->isEnabled(), name);
    for (const char *name : { "actPesquisar", "actImprimir", "actCatalogo", "actFechar" })
        QVERIFY2(s.child<QAction>(QLatin1String(name))->isEnabled(), name);
    // Exporting takes nothing from the purchase that has to be written back, importing does; so
    // the two spreadsheet buttons differ.
    QVERIFY(s.child<QToolButton>(QStringLiteral("spbExportarPlanilha"))->isEnabled());
    QVERIFY(!s.child<QToolButton>(QStringLiteral("spbImportarPlanilha"))->isEnabled());

    Dataset &items = s.window->store().QComercial;
    // Also without a person type on file: in a writable purchase the default would have put the
    // dataset in Edit, here it must not be started.
    QCOMPARE(items.state(), DatasetState::Browse);
    // The button is hidden while the technical page leads, as in startupCases(). The rows that
    // have a technical file are therefore not expected to pass through this block.
    if (s.child<QToolButton>(QStringLiteral("spbImprimir"))->isVisible()) {
        // Any row can be read, the supplier named or not.
        s.tabs()->setCurrentWidget(s.window->itemGridPage());
        QTableView *grid = s.window->itemGridPage()->grid();
        // The last item and a column well inside the grid, to click away from the row that is
        // current at the start.
        const QModelIndex last = grid->model()->index(items.recordCount() - 1, 9);
        QTRY_VERIFY(grid->isVisible());
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(last).center());
        // Record numbers count from 0 here, so the last of three rows is number 2.
        QCOMPARE(items.recNo(), items.recordCount() - 1);

        bool previewed = false;
        whenModalOpens(s.window.get(), [&](QWidget *modal) {
            // Checks the class of the window, since a message box in place of the preview would be
            // modal too.
            previewed = qobject_cast<report::ReportPreview *>(modal) != nullptr;
            modal->close();
        });
        s.child<QToolButton>(QStringLiteral("spbImprimir"))->click();
        QVERIFY(previewed);
        QVERIFY2(s.messenger.log().isEmpty(), qPrintable(s.messenger.log().value(0).text));
    }

    s.child<QToolButton>(QStringLiteral("Fechar"))->click();
    QVERIFY(!s.window->isVisible());
    QVERIFY(s.messenger.log().isEmpty());
    QCOMPARE(s.folder.entries(), entries);
    // Compared with the bytes the test wrote and not with those after the start: in a writable
    // folder the start-up's save could already have changed them.
    for (const auto &[name, bytes] : files)
        QVERIFY2(s.folder.read(name) == bytes, qPrintable(name));
}

void TstPrincipal::aboutBox()
{
    Started s;
    s.open();
    QVERIFY(QTest::qWaitForWindowExposed(s.window.get()));
    QAction *about = s.child<QAction>(QStringLiteral("Sobre1"));
    QVERIFY(about);
    QCOMPARE(about->text(), QStringLiteral("Sobre"));
    QCOMPARE(s.child<QMenu>(QStringLiteral("Help1"))->title(), QStringLiteral("Sobre"));

    // Filled by the probe while the box is open. Null strings left in them fail the comparisons
    // below if the box never came.
    QString title, version;
    bool frameless = false;
    whenModalOpens(this, [&](QWidget *box) {
        title = box->windowTitle();
        frameless = box->windowFlags() & Qt::FramelessWindowHint;
        if (auto *line = box->findChild<QLabel *>(QStringLiteral("LabelVersao")))
            version = line->text();
        // The box has no frame and so no close button of the system's; it is closed through its
        // own button. If that failed, whenModalOpens() would fail the test and close the box.
        if (auto *x = box->findChild<QToolButton *>(QStringLiteral("SpeedButton1")))
            QTest::mouseClick(x, Qt::LeftButton);
    });
    about->trigger();
    // This executable carries the build's version record as the program does.
    QCOMPARE(title, QStringLiteral("Sobre"));
    QVERIFY(frameless);
    // Put together from the build's own version numbers, so the test needs no change when the
    // version does.
    QCOMPARE(version,
        QStringLiteral("Versão: %1.%2.%3.%4")
            .arg(PROPOSTAS_VERSION_MAJOR)
            .arg(PROPOSTAS_VERSION_MINOR)
            .arg(PROPOSTAS_VERSION_PATCH)
            .arg(PROPOSTAS_VERSION_TWEAK));
    QVERIFY(!QApplication::activeModalWidget());
}

// The main function needs only the class declaration above, so the tests defined after this line
// belong to the same run.
QTEST_MAIN(TstPrincipal)
// With both proposals shown, zero-all asks about both and leaves every criterion unanswered,
// in the file and on the option buttons.
void TstPrincipal::zeroAllClearsTheTechnicalMarks()
{
    using fixture::optionRow;
    // Two marks are on file, on rows that differ in their fourth number, but only one button is
    // checked at the start. The buttons alone would therefore not show that the second mark was
    // cleared; the file is read for that.
    Started s;
    QVERIFY(s.write({ { kComercial, twoItems() },
        { kTecnica,
            fixture::questionnaire({ optionRow({ 1, 1, 1, 1, 1 }, QStringLiteral("S")),
                optionRow({ 1, 1, 1, 1, 2 }), optionRow({ 1, 1, 1, 2, 1 }, QStringLiteral("S")),
                optionRow({ 1, 1, 1, 2, 2 }) }) } }));
    s.open();
    QVERIFY(QTest::qWaitForWindowExposed(s.window.get()));
    // Looks the buttons up anew on each call, because the page may have replaced them after its
    // answers changed.
    auto checkedOptions = [&] {
        int n = 0;
        for (auto *b : s.window->technicalPage()->findChildren<QRadioButton *>())
            n += b->isChecked();
        return n;
    };
    QCOMPARE(checkedOptions(), 1);

    // Scripted before the click, since the question is asked while the click is being handled.
    s.messenger.scriptAnswers({ true });
    s.child<QToolButton>(QStringLiteral("Apagar"))->click();

    QCOMPARE(s.messenger.texts(RecordingMessenger::Kind::Confirm),
        QStringList { QStringLiteral("Você deseja realmente zerar a proposta comercial e a "
                                     "proposta técnica de todos os itens?") });
    const QMap<QString, QString> marks = fixture::marksOf(s.folder.read(kTecnica));
    // All four options must still be there: without this the loop would pass over an empty or
    // shortened file.
    QCOMPARE(marks.size(), 4);
    for (const QString &mark : marks)
        QCOMPARE(mark, QStringLiteral("N"));
    QCOMPARE(checkedOptions(), 0);
    QVERIFY(s.messenger.texts(RecordingMessenger::Kind::Error).isEmpty());
}

// Zero-all asks with "Não" as the default; "Desfazer" (its button, or Ctrl+Z outside a text
// editor) asks the same way and, answered yes, puts every item file back as it was before,
// byte for byte, with the rows and the option buttons read again.
void TstPrincipal::undoTakesBackZeroAll_data()
{
    // The key and the button share one test because they must do the same; the refused case is run
    // through the button alone.
    QTest::addColumn<bool>("byKey");
    QTest::addColumn<bool>("confirmed");
    QTest::newRow("button, answered yes") << false << true;
    QTest::newRow("Ctrl+Z, answered yes") << true << true;
    QTest::newRow("button, answered no") << false << false;
}

void TstPrincipal::undoTakesBackZeroAll()
{
    QFETCH(bool, byKey);
    QFETCH(bool, confirmed);
    using fixture::optionRow;
    Started s;
    QVERIFY(s.write({ { kComercial,
                          itemFile({ itemRow(1, 1)
                                         .set("VALORPROPOSTA", "2.5")
                                         .set("OBSPROPOSTA", QStringLiteral("Marca A")),
                              itemRow(1, 2).set("VALORPROPOSTA", "4.") }) },
        { kTecnica,
            fixture::questionnaire({ optionRow({ 1, 1, 1, 1, 1 }, QStringLiteral("S")),
                optionRow({ 1, 1, 1, 1, 2 }) }) } }));
    s.open();
    QVERIFY(QTest::qWaitForWindowExposed(s.window.get()));
    auto checkedOptions = [&] {
        int n = 0;
        for (auto *b : s.window->technicalPage()->findChildren<QRadioButton *>())
            n += b->isChecked();
        return n;
    };
    QCOMPARE(checkedOptions(), 1);
    // Taken after the start-up's save. This is the state the undo has to bring back, and not the
    // bytes the test wrote.
    QMap<QString, QByteArray> before;
    for (const QString &name : s.folder.entries())
        before[name] = s.folder.read(name);

    s.messenger.scriptAnswers({ true });
    s.child<QToolButton>(QStringLiteral("Apagar"))->click();
    const QString zeroQuestion = QStringLiteral("Você deseja realmente zerar a proposta comercial "
                                                "e a proposta técnica de todos os itens?");
    // Each entry pairs the question with whether it was asked in its destructive form, the one
    // where Enter answers "Não".
    QCOMPARE(
        s.messenger.confirmations(), (QList<std::pair<QString, bool>> { { zeroQuestion, true } }));
    QCOMPARE(checkedOptions(), 0);
    // Makes sure that there is something to take back; an undo of nothing would otherwise pass the
    // comparison of the files.
    QVERIFY(s.folder.read(kComercial) != before.value(kComercial));
    // What the files must still hold if the undo is refused.
    const QByteArray zeroedItems = s.folder.read(kComercial);
    const QByteArray zeroedTechnical = s.folder.read(kTecnica);

    // Leaves the undo's own question as the only one to look at below.
    s.messenger.clear();
    s.messenger.scriptAnswers({ confirmed });
    if (byKey) {
        QWidget *tabBar = s.tabs()->tabBar();
        // Ctrl+Z inside a text editor belongs to the editor, so the key is sent from the tab bar.
        tabBar->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), tabBar);
        QTest::keySequence(tabBar, QKeySequence(Qt::CTRL | Qt::Key_Z));
    } else {
        s.child<QToolButton>(QStringLiteral("Desfazer"))->click();
    }

    QCOMPARE(s.messenger.confirmations().size(), 1);
    // Only the beginning is compared, since the question goes on after it.
    QVERIFY(s.messenger.confirmations().front().first.startsWith(
        QStringLiteral("Desfazer a última alteração em lote?")));
    QVERIFY(s.messenger.confirmations().front().second);
    QVERIFY(s.messenger.texts(RecordingMessenger::Kind::Error).isEmpty());
    Dataset &items = s.window->store().QComercial;
    // The values checked below are those of the first item, so it is made the current row.
    items.first();
    if (!confirmed) {
        // Refused: both files keep the zeroed state, and so does the row on the screen. The rest
        // of the test is about the undo that was carried out.
        QCOMPARE(s.folder.read(kComercial), zeroedItems);
        QCOMPARE(s.folder.read(kTecnica), zeroedTechnical);
        QCOMPARE(items.fieldByName("VALORPROPOSTA").asFloat(), 0.0);
        return;
    }
    QCOMPARE(s.folder.entries(), QStringList(before.keys()));
    // Covers the item file and the questionnaire together: one undo has to take back both halves
    // of the zeroing.
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        QVERIFY2(s.folder.read(it.key()) == it.value(), qPrintable(it.key()));
    // The dataset is asked as well as the file, because restoring the bytes alone would leave the
    // old rows in memory and a later save would write them back.
    QCOMPARE(items.fieldByName("VALORPROPOSTA").asFloat(), 2.5);
    QCOMPARE(items.fieldByName("OBSPROPOSTA").asString(), QStringLiteral("Marca A"));
    QCOMPARE(checkedOptions(), 1);
    // Taken back once: there is nothing more to undo.
    s.messenger.clear();
    s.child<QToolButton>(QStringLiteral("Desfazer"))->click();
    // A notice and no question: the command finds out that nothing is left before it asks.
    QCOMPARE(s.messenger.texts(RecordingMessenger::Kind::Notice),
        QStringList { QStringLiteral("Não há alteração em lote para desfazer.") });
    QCOMPARE(s.messenger.log().size(), 1);
}

void TstPrincipal::undoWithNothingToTakeBack()
{
    Started s;
    QVERIFY(s.write({ { kComercial, twoItems() } }));
    s.open();
    QVERIFY(QTest::qWaitForWindowExposed(s.window.get()));
    // Zero-all answered no changes nothing, so there is nothing to take back.
    s.messenger.scriptAnswers({ false });
    // The command ran and was refused, so this also checks that no undo step is kept from merely
    // asking.
    s.child<QToolButton>(QStringLiteral("Apagar"))->click();
    const QByteArray unchanged = s.folder.read(kComercial);
    s.messenger.clear();
    auto *button = s.child<QToolButton>(QStringLiteral("Desfazer"));
    QVERIFY(button);
    // The same look and focus rules as the buttons in toolButtons(), checked here because Desfazer
    // is not among its rows.
    QCOMPARE(button->toolTip(), QStringLiteral("Desfazer a última alteração em lote (Ctrl + Z)"));
    QCOMPARE(button->accessibleName(), button->toolTip());
    QCOMPARE(button->focusPolicy(), Qt::NoFocus);
    QVERIFY(!button->icon().isNull());
    button->click();
    QCOMPARE(s.messenger.texts(RecordingMessenger::Kind::Notice),
        QStringList { QStringLiteral("Não há alteração em lote para desfazer.") });
    QCOMPARE(s.messenger.log().size(), 1);
    // The notice is all that happens; the file is not rewritten with the same content or any
    // other.
    QCOMPARE(s.folder.read(kComercial), unchanged);
}

// Inside a text editor, the header's or a grid cell's, Ctrl+Del deletes the next word and
// Ctrl+Z takes back the typing: no command runs, nothing is asked.
void TstPrincipal::editingKeysStayInTheEditor_data()
{
    QTest::addColumn<QString>("editor");
    QTest::addColumn<QKeySequence>("key");
    QTest::addColumn<QString>("after");
    // The header's editor and a grid cell's are different widgets in different places, and the
    // window has to leave the keys to both.
    for (const char *editor : { "header name", "brand cell" }) {
        const QString e = QString::fromLatin1(editor);
        // With the cursor at the start of "Marca boa", Ctrl+Del takes away "Marca " together with
        // its space and leaves "boa".
        QTest::addRow("%s, Ctrl+Del deletes the next word", editor)
            << e << QKeySequence(Qt::CTRL | Qt::Key_Delete) << "boa";
        QTest::addRow("%s, Ctrl+Z takes back the typing", editor)
            << e << QKeySequence(Qt::CTRL | Qt::Key_Z) << "";
    }
}

void TstPrincipal::editingKeysStayInTheEditor()
{
    QFETCH(QString, editor);
    QFETCH(QKeySequence, key);
    QFETCH(QString, after);
    Started s;
    QVERIFY(s.write({ { kComercial, twoItems() } }));
    s.open();
    QVERIFY(QTest::qWaitForWindowExposed(s.window.get()));
    const QByteArray items = s.folder.read(kComercial);
    QLineEdit *edit = nullptr;
    if (editor == QLatin1String("header name")) {
        edit = s.child<QLineEdit>(QStringLiteral("DBEdit3"));
        edit->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), edit);
        // Emptied first so that the text starts the same way as in the brand cell, which has no
        // value in these rows.
        edit->clear();
    } else {
        QTableView *grid = s.window->itemGridPage()->grid();
        // The column is found by its caption, so the test does not depend on the order of the
        // grid's columns. The -1 is caught below if the caption changes.
        int brand = -1;
        for (int c = 0; c < grid->model()->columnCount(); ++c)
            if (grid->model()->headerData(c, Qt::Horizontal).toString()
                == QStringLiteral("Marca/Especificação"))
                brand = c;
        QVERIFY(brand >= 0);
        grid->setFocus();
        grid->setCurrentIndex(grid->model()->index(0, brand));
        QTRY_VERIFY(grid->hasFocus());
        // F2 opens the cell's editor; its line edit then takes the focus, which is how the test
        // gets hold of it.
        QTest::keyClick(grid, Qt::Key_F2);
        QTRY_VERIFY(qobject_cast<QLineEdit *>(QApplication::focusWidget()));
        edit = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    }
    // Both actions are watched in every row, as neither key may reach either of them.
    QSignalSpy zeroAll(s.child<QAction>(QStringLiteral("actApagar")), &QAction::triggered);
    QSignalSpy undo(s.child<QAction>(QStringLiteral("actDesfazer")), &QAction::triggered);
    QTest::keyClicks(edit, QStringLiteral("Marca boa"));
    // Typing leaves the cursor at the end, where there is no next word to delete.
    if (key == QKeySequence(Qt::CTRL | Qt::Key_Delete))
        QTest::keyClick(edit, Qt::Key_Home);

    QTest::keySequence(edit, key);

    QCOMPARE(edit->text(), after);
    QCOMPARE(zeroAll.count(), 0);
    QCOMPARE(undo.count(), 0);
    QVERIFY(s.messenger.log().isEmpty());
    // The text is still in its editor and was not committed, so the file is the one read after the
    // start.
    QCOMPARE(s.folder.read(kComercial), items);
}

// F4 in a drop-down list opens it, as on Windows, and the window stays with what was typed.
void TstPrincipal::f4OpensADropDownList_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("list");
    QTest::newRow("a partner's function") << "TabQuadroSocio"
                                          << "edtFuncaoSocio";
    QTest::newRow("the technical lot selector") << "tabTecnica"
                                                << "ComboBox1";
}

void TstPrincipal::f4OpensADropDownList()
{
    QFETCH(QString, page);
    QFETCH(QString, list);
    Started s;
    QVERIFY(s.write(
        { { kComercial, twoItems() }, { kTecnica, technicalFile() }, { kQuadro, partnerFile() } }));
    s.open();
    QVERIFY(QTest::qWaitForWindowExposed(s.window.get()));
    s.tabs()->setCurrentWidget(s.child<QWidget>(page));
    // The function list can be used only while a partner is being typed, so a new one is started
    // first. The technical selector needs no such step.
    if (page == QLatin1String("TabQuadroSocio"))
        s.child<QToolButton>(QStringLiteral("btnNovoQuadro"))->click();
    auto *combo = s.child<QComboBox>(list);
    QVERIFY(combo);
    // F4 is also the window's close key, so the action is watched to show that the list kept the
    // key for itself.
    QSignalSpy closing(s.child<QAction>(QStringLiteral("actFechar")), &QAction::triggered);
    combo->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), combo);

    QTest::keyClick(combo, Qt::Key_F4);

    QTRY_VERIFY(combo->view()->isVisible());
    QCOMPARE(closing.count(), 0);
    QVERIFY(s.window->isVisible());
    // Closed before the test ends, so that no popup is left open when the window goes.
    combo->hidePopup();
    QTRY_VERIFY(!combo->view()->isVisible());
    QVERIFY(s.messenger.log().isEmpty());
}

// Opened and closed with nothing typed, every file stays byte for byte as the start-up's save
// left it: the default person type shown at start, an editor merely visited, a cell editor
// opened and left alone write nothing.
void TstPrincipal::closeWithoutTypingChangesNoByte_data()
{
    QTest::addColumn<QList<Row>>("rows");
    QTest::addColumn<QString>("visit");
    const QList<Row> typed { itemRow(1, 1), itemRow(1, 2) };
    // Only the first row lacks the type, which is enough for the start to show its default and
    // leave the dataset in edit.
    const QList<Row> untyped { itemRow(1, 1).unset("TIPOPESSOA"), itemRow(1, 2) };
    QTest::newRow("a person type on file") << typed << QString();
    QTest::newRow("no person type: the default shown at start") << untyped << QString();
    QTest::newRow("no person type, a header editor visited") << untyped << "DBEdit3";
    QTest::newRow("no person type, the number editor visited")
        << QList<Row> { itemRow(1, 1).unset("TIPOPESSOA").unset("CNPJ_CPF"), itemRow(1, 2) }
        << "DBEdit1";
    QTest::newRow("a brand cell opened and left alone") << untyped << "brand cell";
    // A move posts the default, as a move posts any pending edit; only a change is saved.
    QTest::newRow("a brand cell of another row opened") << untyped << "brand cell, next row";
}

void TstPrincipal::closeWithoutTypingChangesNoByte()
{
    QFETCH(QList<Row>, rows);
    QFETCH(QString, visit);
    Started s;
    QVERIFY(s.write({ { kComercial, itemFile(rows) }, { kTecnica, technicalFile() },
        { kQuadro, partnerFile() }, { kRepresentante, representativeFile() } }));
    s.open();
    QVERIFY(QTest::qWaitForWindowExposed(s.window.get()));
    // Read after the start, which may write on its own. What is tested is the time from here to
    // the end of the close.
    QMap<QString, QByteArray> before;
    for (const QString &name : s.folder.entries())
        before[name] = s.folder.read(name);
    // Guards the loop at the end, which compares only the files found here.
    QCOMPARE(before.size(), 4);
    if (visit.startsWith(QLatin1String("brand cell"))) {
        s.tabs()->setCurrentWidget(s.window->itemGridPage());
        QTableView *grid = s.window->itemGridPage()->grid();
        int brand = -1;
        for (int c = 0; c < grid->model()->columnCount(); ++c)
            if (grid->model()->headerData(c, Qt::Horizontal).toString()
                == QStringLiteral("Marca/Especificação"))
                brand = c;
        grid->setFocus();
        // On row 0 the pending default stays pending. Going to row 1 posts it in the dataset, and
        // the file must not change even then.
        const int row = visit.endsWith(QLatin1String("next row")) ? 1 : 0;
        grid->setCurrentIndex(grid->model()->index(row, brand));
        QTRY_VERIFY(grid->hasFocus());
        QTest::keyClick(grid, Qt::Key_F2);
        QTRY_VERIFY(qobject_cast<QLineEdit *>(QApplication::focusWidget()));
    } else if (!visit.isEmpty()) {
        auto *editor = s.child<QWidget>(visit);
        editor->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), editor);
        // Leaves the editor again without typing, so that whatever it does on losing the focus
        // takes place.
        QTest::keyClick(editor, Qt::Key_Tab);
        QTRY_VERIFY(QApplication::focusWidget() != editor);
    }

    // In the brand cell cases the focus is in the open cell editor, so this also closes the window
    // while a cell is being edited.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F4);

    QVERIFY(!s.window->isVisible());
    QVERIFY(s.messenger.log().isEmpty());
    QCOMPARE(s.folder.entries(), QStringList(before.keys()));
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        QVERIFY2(s.folder.read(it.key()) == it.value(), qPrintable(it.key()));
    }
}

// The default person type is posted by the next move, as any pending edit is, but the files
// take it only with the first change the user makes.
void TstPrincipal::startupDefaultGoesWithTheFirstChange()
{
    Started s;
    QVERIFY(s.write(
        { { kComercial, itemFile({ itemRow(1, 1).unset("TIPOPESSOA"), itemRow(1, 2) }) } }));
    s.open();
    QVERIFY(QTest::qWaitForWindowExposed(s.window.get()));
    // The reference for "not saved yet": the file as the start left it, without the default type.
    const QByteArray afterStart = s.folder.read(kComercial);
    Dataset &items = s.window->store().QComercial;
    QCOMPARE(items.state(), DatasetState::Edit);
    items.next();
    // The move has posted the J, as the return to Browse shows, yet the next line expects the same
    // bytes on disk.
    QCOMPARE(items.state(), DatasetState::Browse);
    QCOMPARE(s.folder.read(kComercial), afterStart);

    items.edit();
    items.fieldByName("VALORPROPOSTA").setAsFloat(3.5);
    // This post carries a change of the user's own, in the second row, and is what makes the file
    // be written.
    items.post();

    const Packet saved = readPacket(s.folder.read(kComercial));
    // One save brings both: the J posted earlier in the first row and the price just entered in
    // the second.
    QCOMPARE(liveText(saved, 0, "TIPOPESSOA"), QStringLiteral("J"));
    QCOMPARE(liveText(saved, 1, "VALORPROPOSTA"), QStringLiteral("3.5"));
    QVERIFY(s.messenger.log().isEmpty());
}

// A number refused when its editor was left never reaches the files on close; the rest of
// what was typed does, and the next start is not locked on a wrong number.
void TstPrincipal::closeNeverPostsARefusedNumber_data()
{
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("warning");
    // Each number is a valid one with its last digit raised by one: 11444777000161 and 52998224725
    // become numbers whose check digit is wrong.
    QTest::newRow("an invalid CNPJ over none") << "J" << QString() << "11444777000162"
                                               << "CNPJ Inválido!";
    QTest::newRow("an invalid CPF over none") << "F" << QString() << "52998224726"
                                              << "CPF Inválido!";
    // Without a type on file the default of a legal entity applies, so the number is checked and
    // refused as a CNPJ.
    QTest::newRow("no type: an invalid CNPJ over none")
        << QString() << QString() << "11444777000162"
        << "CNPJ Inválido!";
}

void TstPrincipal::closeNeverPostsARefusedNumber()
{
    QFETCH(QString, tipo);
    QFETCH(QString, stored);
    QFETCH(QString, typed);
    QFETCH(QString, warning);
    QList<Row> rows { itemRow(1, 1), itemRow(1, 2) };
    for (Row &r : rows) {
        // The number is removed from every row: with one on file the editor would open locked and
        // nothing could be typed into it.
        r.unset("CNPJ_CPF");
        if (tipo.isEmpty())
            r.unset("TIPOPESSOA");
        else
            r.set("TIPOPESSOA", tipo);
    }
    Started s;
    QVERIFY(s.write({ { kComercial, itemFile(rows) } }));
    s.open();
    QVERIFY(QTest::qWaitForWindowExposed(s.window.get()));
    // Something else is typed first, and kept.
    auto *contato = s.child<QLineEdit>(QStringLiteral("DBEdit4"));
    contato->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), contato);
    contato->selectAll();
    QTest::keyClicks(contato, QStringLiteral("Maria"));
    auto *numero = s.child<QLineEdit>(QStringLiteral("DBEdit1"));
    // A condition for the rest of the test and not its subject, since keys typed into a locked
    // editor would be lost without a message.
    QVERIFY(!numero->isReadOnly());
    numero->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), numero);
    QTest::keyClicks(numero, typed);
    // Leaving the editor is what triggers the check. The warning comes and the focus goes back to
    // the number, so the refused text is still in the editor when the window closes.
    QTest::keyClick(numero, Qt::Key_Tab);
    QCOMPARE(s.messenger.texts(RecordingMessenger::Kind::Warning), QStringList { warning });
    QTRY_COMPARE(QApplication::focusWidget(), numero);
    // The warning has been seen once. Closing must not repeat it, which the empty log below
    // checks.
    s.messenger.clear();

    QTest::keyClick(numero, Qt::Key_F4);

    QVERIFY(!s.window->isVisible());
    QVERIFY(s.messenger.log().isEmpty());
    const Packet saved = readPacket(s.folder.read(kComercial));
    // The refused number is nowhere in the file, while the contact typed before it is: closing
    // drops the one and keeps the other.
    QCOMPARE(liveText(saved, 0, "CNPJ_CPF"), stored);
    QCOMPARE(liveText(saved, 0, "NOME_CONTATO"), QStringLiteral("Maria"));

    // The next start opens with the number free, and the save is not refused for it.
    Started next;
    // A second window over a folder of its own, given the file the first one left.
    QVERIFY(next.write({ { kComercial, s.folder.read(kComercial) } }));
    next.open();
    QVERIFY(QTest::qWaitForWindowExposed(next.window.get()));
    QVERIFY(!next.child<QLineEdit>(QStringLiteral("DBEdit1"))->isReadOnly());
}

namespace {

// A partner or representative being typed on its page: the rest of the row set in its dataset,
// the name still in its editor (not yet written). A "valid" row passes the page's checks.
void startCompanyRow(Started &s, const QString &page, bool valid)
{
    // The steps have to keep this order: show the page, start the row with the page's own button,
    // fill the dataset, and type the name last. The name then exists only in its editor, which is
    // the state these tests are about.
    ProposalStore &store = s.window->store();
    s.tabs()->setCurrentWidget(s.child<QWidget>(page));
    QLineEdit *nome = nullptr;
    if (page == QLatin1String("TabQuadroSocio")) {
        // Starts a new row in QQuadroAux. The stored partner is not touched, so a save adds a
        // second name to the file.
        s.child<QToolButton>(QStringLiteral("btnNovoQuadro"))->click();
        Dataset &aux = store.QQuadroAux;
        aux.fieldByName("CNPJ_CPF").setAsString(QStringLiteral("11144477735"));
        aux.fieldByName("FUNCAO").setAsInteger(1);
        aux.fieldByName("TIPOREGISTRO").setAsInteger(2);
        aux.fieldByName("DATAREGISTRO").setAsDate(QDate(2020, 5, 4));
        aux.fieldByName("NUMEROREGISTRO").setAsString(QStringLiteral("JUCESC 9"));
        nome = s.child<QLineEdit>(QStringLiteral("edtNomeSocio"));
    } else {
        // Edits the stored row itself. A save therefore replaces its name, and the file still
        // holds one representative.
        s.child<QToolButton>(QStringLiteral("btnEditarRep"))->click();
        store.QRepresentante.fieldByName("TELEFONECOMERCIAL")
            .setAsString(QStringLiteral("4733221100"));
        nome = s.child<QLineEdit>(QStringLiteral("edtNomeRep"));
    }
    nome->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), nome);
    nome->selectAll();
    // The old text is selected, so typing replaces it and Delete clears it. A cleared name is what
    // the page's check refuses.
    if (valid)
        QTest::keyClicks(nome, QStringLiteral("Ana Nova"));
    else
        QTest::keyClick(nome, Qt::Key_Delete);
}

// Reads the packet's live rows in their order, so a row that was deleted or replaced does not
// count.
QStringList namesIn(const QByteArray &file)
{
    const Packet p = readPacket(file);
    QStringList names;
    for (int i = 0; i < liveCount(p); ++i)
        names << liveText(p, i, "NOME");
    return names;
}

// Warnings of the two pages' own checks. Seeing one tells that Ctrl+G or the close went through
// the page and not through the proposal's save.
const QString kNomeSocioInvalido
    = QStringLiteral("Nome no Quadro Societário Inválido! Verifique Antes de Gravar");
const QString kNomeRepInvalido
    = QStringLiteral("Nome no Representante Legal Inválido! Verifique Antes de Gravar");

} // namespace

// On the partner and representative pages Ctrl+G is that page's save, with its checks, while
// a row is being typed there; with none, it is the proposal's.
void TstPrincipal::saveKeyOnCompanyPages_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<bool>("typing");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QStringList>("warnings");
    // Tells the two saves apart: the proposal's confirms its success, the page's does not, so its
    // rows expect no information here.
    QTest::addColumn<QStringList>("information");
    QTest::addColumn<QStringList>("names");
    const QStringList saved { QStringLiteral("Informações salvas com sucesso !") };
    QTest::newRow("a partner being typed is saved by its page")
        << "TabQuadroSocio" << true << true << QStringList() << QStringList()
        << QStringList { "Maria da Silva", "Ana Nova" };
    QTest::newRow("a partner without a name: the page's check")
        << "TabQuadroSocio" << true << false << QStringList { kNomeSocioInvalido } << QStringList()
        << QStringList { "Maria da Silva" };
    QTest::newRow("a representative being changed is saved by its page")
        << "tsRepresentanteLegal" << true << true << QStringList() << QStringList()
        << QStringList { "Ana Nova" };
    QTest::newRow("a representative without a name: the page's check")
        << "tsRepresentanteLegal" << true << false << QStringList { kNomeRepInvalido }
        << QStringList() << QStringList { QStringLiteral("João Souza") };
    QTest::newRow("nothing typed on the partner page: the proposal's save")
        << "TabQuadroSocio" << false << true << QStringList() << saved
        << QStringList { "Maria da Silva" };
}

void TstPrincipal::saveKeyOnCompanyPages()
{
    QFETCH(QString, page);
    QFETCH(bool, typing);
    QFETCH(bool, valid);
    QFETCH(QStringList, warnings);
    QFETCH(QStringList, information);
    QFETCH(QStringList, names);
    Started s;
    QVERIFY(s.write({ { kComercial, twoItems() }, { kQuadro, partnerFile() },
        { kRepresentante, representativeFile() } }));
    s.open();
    QVERIFY(QTest::qWaitForWindowExposed(s.window.get()));
    if (typing) {
        startCompanyRow(s, page, valid);
    } else {
        s.tabs()->setCurrentWidget(s.child<QWidget>(page));
        // The page is shown and nothing is being typed on it; the focus is on the tab bar so that
        // no editor of the page plays a part.
        s.tabs()->tabBar()->setFocus();
    }

    // Sent to the focused widget, which is the name's editor while a row is being typed. The
    // page's save has to take in that text before its checks read it.
    QTest::keySequence(QApplication::focusWidget(), QKeySequence(Qt::CTRL | Qt::Key_G));

    QCOMPARE(s.messenger.texts(RecordingMessenger::Kind::Warning), warnings);
    QCOMPARE(s.messenger.texts(RecordingMessenger::Kind::Information), information);
    QVERIFY(s.messenger.texts(RecordingMessenger::Kind::Error).isEmpty());
    // Each page saves to its own file, so the names are looked for in the one that belongs to the
    // page under test.
    const QString file = page == QLatin1String("TabQuadroSocio") ? kQuadro : kRepresentante;
    QCOMPARE(namesIn(s.folder.read(file)), names);
}

// Closing with a partner or representative being typed asks about it on its page.
void TstPrincipal::closeAsksAboutCompanyRows_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<Messenger::Answer>("answer");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<QStringList>("warnings");
    QTest::addColumn<QStringList>("names");
    // The names on file before anything is typed; rows whose answer does not lead to a save expect
    // these again.
    const QStringList partners { "Maria da Silva" };
    const QStringList representatives { QStringLiteral("João Souza") };
    QTest::newRow("partner, Sim: saved, then closed")
        << "TabQuadroSocio" << true << Messenger::Answer::Sim << true << QStringList()
        << QStringList { "Maria da Silva", "Ana Nova" };
    // The answer is yes, but the row cannot be saved. The close is then given up, so that what was
    // typed is not lost.
    QTest::newRow("partner, Sim, refused by its check: the window stays")
        << "TabQuadroSocio" << false << Messenger::Answer::Sim << false
        << QStringList { kNomeSocioInvalido } << partners;
    QTest::newRow("partner, Não: dropped, closed")
        << "TabQuadroSocio" << true << Messenger::Answer::Nao << true << QStringList() << partners;
    QTest::newRow("partner, Cancelar: the window stays")
        << "TabQuadroSocio" << true << Messenger::Answer::Cancelar << false << QStringList()
        << partners;
    QTest::newRow("representative, Sim: saved, then closed")
        << "tsRepresentanteLegal" << true << Messenger::Answer::Sim << true << QStringList()
        << QStringList { "Ana Nova" };
    QTest::newRow("representative, Cancelar: the window stays")
        << "tsRepresentanteLegal" << true << Messenger::Answer::Cancelar << false << QStringList()
        << representatives;
}

void TstPrincipal::closeAsksAboutCompanyRows()
{
    QFETCH(QString, page);
    QFETCH(bool, valid);
    QFETCH(Messenger::Answer, answer);
    QFETCH(bool, closed);
    QFETCH(QStringList, warnings);
    QFETCH(QStringList, names);
    Started s;
    QVERIFY(s.write({ { kComercial, twoItems() }, { kQuadro, partnerFile() },
        { kRepresentante, representativeFile() } }));
    s.open();
    QVERIFY(QTest::qWaitForWindowExposed(s.window.get()));
    startCompanyRow(s, page, valid);
    // The question comes on the row's own page, even when closing from another.
    s.tabs()->setCurrentWidget(s.window->itemGridPage());
    // One answer is scripted, as only one of the two pages has a row being typed.
    s.messenger.scriptChoices({ answer });

    s.child<QToolButton>(QStringLiteral("Fechar"))->click();

    const QStringList questions = s.messenger.texts(RecordingMessenger::Kind::Question);
    QCOMPARE(questions.size(), 1);
    // The two questions are told apart by the word that names the kind of person; the rest of
    // their wording is left open.
    QVERIFY(questions.front().contains(page == QLatin1String("TabQuadroSocio")
            ? QStringLiteral("sócio")
            : QStringLiteral("Representante Legal")));
    // The item page was current before the click. The window has gone to the page the question is
    // about, and it stays there when the close is given up.
    QCOMPARE(s.tabs()->currentWidget(), s.child<QWidget>(page));
    QCOMPARE(s.window->isVisible(), !closed);
    QCOMPARE(s.messenger.texts(RecordingMessenger::Kind::Warning), warnings);
    const QString file = page == QLatin1String("TabQuadroSocio") ? kQuadro : kRepresentante;
    QCOMPARE(namesIn(s.folder.read(file)), names);
    if (!closed) {
        // Still being typed, as it was.
        const bool typing = page == QLatin1String("TabQuadroSocio")
            ? s.window->partnerPage()->partnerBeingTyped()
            : s.window->representativePage()->representativeBeingTyped();
        QVERIFY(typing);
    }
}

// A partner and a representative both being typed: each is asked about, in page order; a
// "Cancelar" at the second keeps the window and the first answer's effect.
void TstPrincipal::closeAsksAboutEachCompanyRow()
{
    Started s;
    QVERIFY(s.write({ { kComercial, twoItems() }, { kQuadro, partnerFile() },
        { kRepresentante, representativeFile() } }));
    s.open();
    QVERIFY(QTest::qWaitForWindowExposed(s.window.get()));
    // Starting the second row changes the page while the first is still open, so this also relies
    // on the partner surviving a change of page.
    startCompanyRow(s, QStringLiteral("TabQuadroSocio"), true);
    startCompanyRow(s, QStringLiteral("tsRepresentanteLegal"), true);
    // Used up in the order the questions come: the partner is saved first, then the close is
    // cancelled at the representative.
    s.messenger.scriptChoices({ Messenger::Answer::Sim, Messenger::Answer::Cancelar });

    s.child<QToolButton>(QStringLiteral("Fechar"))->click();

    const QStringList questions = s.messenger.texts(RecordingMessenger::Kind::Question);
    QCOMPARE(questions.size(), 2);
    QVERIFY(questions.at(0).contains(QStringLiteral("sócio")));
    QVERIFY(questions.at(1).contains(QStringLiteral("Representante Legal")));
    QVERIFY(s.window->isVisible());
    // The partner's save is not taken back by the later "Cancelar": the file already has the new
    // name although the window stays open.
    QCOMPARE(namesIn(s.folder.read(kQuadro)), (QStringList { "Maria da Silva", "Ana Nova" }));
    QCOMPARE(namesIn(s.folder.read(kRepresentante)), QStringList { QStringLiteral("João Souza") });
    QVERIFY(s.window->representativePage()->representativeBeingTyped());

    // Asked again, "Não" lets it go and the window closes.
    s.messenger.clear();
    // One answer is enough this time: the partner was saved at the first attempt and is no longer
    // being typed, so the representative alone is asked about.
    s.messenger.scriptChoices({ Messenger::Answer::Nao });
    s.child<QToolButton>(QStringLiteral("Fechar"))->click();
    QCOMPARE(s.messenger.texts(RecordingMessenger::Kind::Question).size(), 1);
    QVERIFY(!s.window->isVisible());
    QCOMPARE(namesIn(s.folder.read(kRepresentante)), QStringList { QStringLiteral("João Souza") });
}

#include "tst_principal.moc"
