#include "company/partnerpage.h"
#include "company/representativepage.h"
#include "pagefixture.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>

using namespace fixture;

// A company page that builds its widgets on its first show must show, after that show, what
// the same page built at its creation shows: the same widgets with the same values, states,
// accessible names and tab order, and the same messages.

namespace {

const QString quadroSocio = QStringLiteral("QuadroSocio.xml");
const QString representante = QStringLiteral("Representante.xml");

QByteArray partners()
{
    PacketBuilder b;
    b.columns(quadroColumns());
    b.row(socioRow(1, QStringLiteral("Carlos Ferreira"), QStringLiteral("52998224725")));
    b.row(socioRow(2, QStringLiteral("Horizonte Participações"), QStringLiteral("11444777000161"))
              .set("TIPOPESSOA", "J"));
    return b.bytes();
}

QByteArray representatives()
{
    PacketBuilder b;
    b.columns(representanteColumns());
    b.row(representanteRow(1, QStringLiteral("Carlos Ferreira"), QStringLiteral("52998224725"))
              .set("TELEFONECOMERCIAL", "4733221100")
              .set("EMAIL", "carlos@example.com"));
    return b.bytes();
}

// What happens to the store between the start-up and the page's first show.
enum class Before {
    Nothing,
    // A partner of the other person type being typed in the buffer, a representative being
    // changed: the editors must show it, the number's template must follow the type.
    RowBeingTyped,
};

void beforeShow(ProposalStore &store, bool partner, Before before)
{
    if (before != Before::RowBeingTyped)
        return;
    if (partner) {
        Dataset &aux = store.QQuadroAux;
        aux.emptyDataSet();
        aux.insert();
        aux.fieldByName("TIPOPESSOA").setAsString(QStringLiteral("J"));
        aux.fieldByName("CNPJ_CPF").setAsString(QStringLiteral("11222333000181"));
        aux.fieldByName("NOME").setAsString(QStringLiteral("Nova Sócia Ltda"));
    } else {
        Dataset &rep = store.QRepresentante;
        rep.edit();
        rep.fieldByName("NOME").setAsString(QStringLiteral("Carlos F. Ferreira"));
    }
}

// Everything the page shows, widget by widget, then the Tab path through
// it and the messages.
template <class Page>
QStringList snapshot(PageFixture<Page> &f)
{
    QStringList out;
    const QList<QWidget *> widgets = f.page->template findChildren<QWidget *>();
    for (QWidget *w : widgets) {
        // Where a hidden widget would go, and in which font, is not seen.
        const QRect g = w->isVisible() ? w->geometry() : QRect();
        QString line = QStringLiteral("%1 %2 v%3 e%4 %5,%6 %7x%8 [%9] [%10] ")
                           .arg(QLatin1String(w->metaObject()->className()), w->objectName())
                           .arg(w->isVisible())
                           .arg(w->isEnabled())
                           .arg(g.x())
                           .arg(g.y())
                           .arg(g.width())
                           .arg(g.height())
                           .arg(accessibleName(w), w->toolTip());
        // A list or a radio group is read-only by its property, a text editor by its own.
        line += QStringLiteral("p%1 f%2 %3 ")
                    .arg(w->property("readOnly").toBool())
                    .arg(int(w->focusPolicy()))
                    .arg(w->isVisible() ? w->font().toString() : QString());
        if (const auto *e = qobject_cast<const QLineEdit *>(w))
            line += QStringLiteral("%1 ro%2 mask[%3] max%4")
                        .arg(e->text())
                        .arg(e->isReadOnly())
                        .arg(e->inputMask())
                        .arg(e->maxLength());
        else if (const auto *b = qobject_cast<const QAbstractButton *>(w))
            line += QStringLiteral("%1 c%2").arg(b->text()).arg(b->isChecked());
        else if (const auto *l = qobject_cast<const QLabel *>(w))
            line += l->text();
        else if (const auto *c = qobject_cast<const QComboBox *>(w))
            line += QStringLiteral("%1 of %2").arg(c->currentText()).arg(c->count());
        else if (const auto *v = qobject_cast<const QTableView *>(w))
            line += PageFixture<Page>::shown(v).join(u';')
                + QStringLiteral(" at %1, rows %2 high")
                      .arg(v->currentIndex().row())
                      .arg(v->verticalHeader()->defaultSectionSize());
        out << line;
    }
    // Qt's own parts of a list (its header, its scroll bars' holders) come in an order of
    // their own: what counts is that each is there as it was.
    out.sort();
    // The Tab path from the page's first stop, as far as it stays inside the page.
    QWidget *first = nullptr;
    for (QWidget *w : widgets)
        if ((w->focusPolicy() & Qt::TabFocus) && !w->focusProxy()) {
            first = w;
            break;
        }
    QStringList path;
    for (QWidget *w = first; w && path.size() < widgets.size();) {
        path << w->objectName() + QLatin1Char('/') + QLatin1String(w->metaObject()->className());
        w = PageFixture<Page>::nextTabStop(w);
        if (w == first || !f.page->isAncestorOf(w))
            break;
    }
    out << QStringLiteral("tab: ") + path.join(u' ');
    for (const RecordingMessenger::Message &m : f.messenger.log())
        out << QString::number(int(m.kind)) + QLatin1Char(' ') + m.text;
    return out;
}

template <class Page>
void compareBuilds(const QString &file, const QByteArray &bytes, bool partner, Before before)
{
    // The window has a font of its own, as the program's: the page takes it however built.
    QFont windowFont;
    windowFont.setPixelSize(QApplication::font().pixelSize() > 0
            ? QApplication::font().pixelSize() + 5
            : QFontInfo(QApplication::font()).pixelSize() + 5);
    PageFixture<Page> now;
    QVERIFY(now.start(file, bytes, PageBuild::Now, [&](ProposalStore &store) {
        now.window->setFont(windowFont);
        beforeShow(store, partner, before);
    }));
    PageFixture<Page> later;
    bool builtBeforeShow = true;
    QVERIFY(later.start(file, bytes, PageBuild::OnFirstShow, [&](ProposalStore &store) {
        later.window->setFont(windowFont);
        beforeShow(store, partner, before);
        builtBeforeShow = later.page->isBuilt();
    }));
    QVERIFY(!builtBeforeShow);
    QVERIFY(later.page->isBuilt());
    QCOMPARE(later.startupErrors, now.startupErrors);
    QCOMPARE(snapshot(later), snapshot(now));
}

} // namespace

class TstPageBuild : public QObject
{
    Q_OBJECT
private slots:
    void sameAsBuiltAtCreation_data();
    void sameAsBuiltAtCreation();
    void handlersBuildThePage_data();
    void handlersBuildThePage();
};

void TstPageBuild::sameAsBuiltAtCreation_data()
{
    QTest::addColumn<bool>("partner");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Before>("before");
    const QByteArray broken = QByteArrayLiteral("<?xml version=\"1.0\"?><DATAPACKET><METADATA>");
    QTest::newRow("partners") << true << partners() << Before::Nothing;
    QTest::newRow("a partner being typed") << true << partners() << Before::RowBeingTyped;
    QTest::newRow("partner file failed to load") << true << broken << Before::Nothing;
    QTest::newRow("representative") << false << representatives() << Before::Nothing;
    QTest::newRow("a representative being changed")
        << false << representatives() << Before::RowBeingTyped;
    QTest::newRow("representative file failed to load") << false << broken << Before::Nothing;
}

void TstPageBuild::sameAsBuiltAtCreation()
{
    QFETCH(bool, partner);
    QFETCH(QByteArray, bytes);
    QFETCH(Before, before);
    if (partner)
        compareBuilds<PartnerPage>(quadroSocio, bytes, partner, before);
    else
        compareBuilds<RepresentativePage>(representante, bytes, partner, before);
}

// A command run on a page never shown builds it first and works as on a shown one: a save of
// a row being typed checks and writes it, a refused one names the editor it sends the focus to.
void TstPageBuild::handlersBuildThePage_data()
{
    QTest::addColumn<bool>("partner");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QStringList>("warnings");
    QTest::newRow("partner saved") << true << true << QStringList();
    QTest::newRow("partner refused")
        << true << false
        << QStringList { QStringLiteral(
               "Número no Quadro Societário Inválido! Verifique Antes de Gravar") };
    QTest::newRow("representative saved") << false << true << QStringList();
}

void TstPageBuild::handlersBuildThePage()
{
    QFETCH(bool, partner);
    QFETCH(bool, valid);
    QFETCH(QStringList, warnings);
    auto run = [&](auto &f, const QString &file, const QByteArray &bytes, PageBuild build) {
        // Hidden until the command: the window shows, the page does not.
        QVERIFY(f.start(file, bytes, build, [&](ProposalStore &store) {
            beforeShow(store, partner, Before::RowBeingTyped);
            if (partner && valid) {
                Dataset &aux = store.QQuadroAux;
                aux.fieldByName("FUNCAO").setAsInteger(1);
                aux.fieldByName("TIPOREGISTRO").setAsInteger(2);
                aux.fieldByName("DATAREGISTRO").setAsDate(QDate(2020, 5, 4));
                aux.fieldByName("NUMEROREGISTRO").setAsString(QStringLiteral("JUCESC 9"));
            }
            f.page->hide();
        }));
        QCOMPARE(f.page->isBuilt(), build == PageBuild::Now);
    };
    auto save = [&](auto &f) {
        f.messenger.clear();
        guarded(f.messenger, [&] {
            if constexpr (std::is_same_v<std::decay_t<decltype(*f.page)>, PartnerPage>)
                f.page->btnGravarSocioClick();
            else
                f.page->btnGravarRepClick();
        });
        QStringList out;
        for (const RecordingMessenger::Message &m : f.messenger.log())
            out << QString::number(int(m.kind)) + QLatin1Char(' ') + m.text;
        const QWidget *focus = f.window->focusWidget();
        out << QStringLiteral("focus: ") + (focus ? focus->objectName() : QString());
        return out;
    };
    if (partner) {
        PageFixture<PartnerPage> now, later;
        run(now, quadroSocio, partners(), PageBuild::Now);
        run(later, quadroSocio, partners(), PageBuild::OnFirstShow);
        const QStringList expected = save(now);
        QCOMPARE(save(later), expected);
        QCOMPARE(now.warnings(), warnings);
        QCOMPARE(later.saved(), now.saved());
        QCOMPARE(later.store->QQuadroAux.state(), now.store->QQuadroAux.state());
    } else {
        PageFixture<RepresentativePage> now, later;
        run(now, representante, representatives(), PageBuild::Now);
        run(later, representante, representatives(), PageBuild::OnFirstShow);
        const QStringList expected = save(now);
        QCOMPARE(save(later), expected);
        QCOMPARE(now.warnings(), warnings);
        QCOMPARE(later.saved(), now.saved());
    }
}

QTEST_MAIN(TstPageBuild)
#include "tst_pagebuild.moc"
