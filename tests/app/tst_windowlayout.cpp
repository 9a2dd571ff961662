#include "app/tfrm_principal.h"
#include "app/userguide.h"
#include "data/proposalstore.h"
#include "packetfixture.h"
#include "proposal/proposalrules.h"
#include "recordingmessenger.h"
#include "widgets/focusstyle.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextBrowser>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

using namespace fixture;

namespace {

// The main window over a folder holding an item file and, when asked, a technical file.
struct Window
{
    DataFolder folder;
    RecordingMessenger messenger;
    std::unique_ptr<ProposalStore> store;
    std::unique_ptr<TFrm_Principal> window;

    bool open(bool technical, bool supplierStored = true)
    {
        QList<Row> items { itemRow(1, 1), itemRow(1, 2) };
        if (!supplierStored)
            for (Row &r : items)
                r.unset("CNPJ_CPF").unset("TIPOPESSOA");
        if (!folder.write(QStringLiteral("Comercial.xml"), comercialPacket(items)))
            return false;
        if (technical
            && !folder.write(QStringLiteral("Tecnica.xml"),
                tecnicaPacket({ tecnicaRow(1, 1), tecnicaRow(1, 2) })))
            return false;
        store = std::make_unique<ProposalStore>(folder.path());
        installProposalRules(*store);
        window = std::make_unique<TFrm_Principal>(messenger, *store);
        window->show();
        return QTest::qWaitForWindowExposed(window.get());
    }
    template <class T>
    T *child(const char *name) const
    {
        return window->findChild<T *>(QLatin1String(name));
    }
    QTabWidget *tabs() const { return child<QTabWidget>("PageControl1"); }
    // The print button and its three check boxes, each shown or not.
    QList<bool> printCommand() const
    {
        return { child<QToolButton>("spbImprimir")->isVisible(),
            child<QCheckBox>("ckOmiti")->isVisible(),
            child<QCheckBox>("ckImpItemComCotacao")->isVisible(),
            child<QCheckBox>("ckImprimirDadosBanco")->isVisible() };
    }
};

} // namespace

class TstWindowLayout : public QObject
{
    Q_OBJECT
private slots:
    void printCommandFollowsThePage_data();
    void printCommandFollowsThePage();
    void bannerShowsEveryLine();
    void focusStartsInTheFirstFreeEditor_data();
    void focusStartsInTheFirstFreeEditor();
    void dropDownListShowsTheFocus();
    void reloadSaysWhatItDid();
    void userGuideInsideTheProgram();
};

void TstWindowLayout::printCommandFollowsThePage_data()
{
    QTest::addColumn<bool>("technical");
    QTest::addColumn<QString>("page");
    QTest::addColumn<bool>("shown");
    QTest::newRow("commercial alone") << false << "TabGeral" << true;
    QTest::newRow("with a technical file, its page") << true << "tabTecnica" << false;
    QTest::newRow("with a technical file, the items") << true << "TabGeral" << true;
    QTest::newRow("with a technical file, the partners") << true << "TabQuadroSocio" << true;
}

// A purchase with a technical file can be printed from its item page.
void TstWindowLayout::printCommandFollowsThePage()
{
    QFETCH(bool, technical);
    QFETCH(QString, page);
    QFETCH(bool, shown);
    Window w;
    QVERIFY(w.open(technical));
    w.tabs()->setCurrentWidget(w.window->findChild<QWidget *>(page));
    QCOMPARE(w.tabs()->currentWidget()->objectName(), page);
    QCOMPARE(w.printCommand(), QList<bool>(4, shown));
}

// The banner's five lines (purchase, supplier, contact) are all on screen, and the editors
// under it are not covered.
void TstWindowLayout::bannerShowsEveryLine()
{
    Window w;
    QVERIFY(w.open(false));
    auto *banner = w.child<QLabel>("Label1");
    const QStringList lines = banner->text().split(u'\n');
    QCOMPARE(lines.size(), 5);
    QVERIFY(lines.at(3).contains(QStringLiteral("Construções Silva Ltda")));
    QVERIFY(lines.at(4).startsWith(QStringLiteral("Contato: ")));
    const int needed = lines.size() * banner->fontMetrics().lineSpacing();
    QVERIFY2(banner->contentsRect().height() >= needed,
        qPrintable(QStringLiteral("%1 < %2").arg(banner->contentsRect().height()).arg(needed)));
    for (const char *editor : { "DBRadioGroup1", "DBEdit1", "DBEdit2", "lblInfo" }) {
        auto *widget = w.child<QWidget>(editor);
        QVERIFY2(widget, editor);
        QVERIFY2(widget->geometry().top() >= banner->geometry().bottom(), editor);
    }
    // The tabs keep their room: the window grew with the banner.
    QVERIFY(w.tabs()->height() >= 300);
}

void TstWindowLayout::focusStartsInTheFirstFreeEditor_data()
{
    QTest::addColumn<bool>("stored");
    QTest::addColumn<QString>("focused");
    // A stored supplier locks its type and number: the registration is the first free editor.
    QTest::newRow("supplier stored") << true << "DBEdit2";
    QTest::newRow("no supplier yet") << false << "DBRadioGroup1";
}

void TstWindowLayout::focusStartsInTheFirstFreeEditor()
{
    QFETCH(bool, stored);
    QFETCH(QString, focused);
    Window w;
    QVERIFY(w.open(false, stored));
    QApplication::setActiveWindow(w.window.get());
    QVERIFY(QTest::qWaitForWindowActive(w.window.get()));
    QWidget *focus = QApplication::focusWidget();
    QVERIFY(focus);
    QWidget *expected = w.child<QWidget>(focused.toLatin1().constData());
    QVERIFY2(focus == expected || expected->isAncestorOf(focus), qPrintable(focus->objectName()));

    // A locked editor looks locked, a free one does not.
    auto *number = w.child<QLineEdit>("DBEdit1");
    auto *registration = w.child<QLineEdit>("DBEdit2");
    const QColor free = registration->palette().color(QPalette::Base);
    QCOMPARE(number->isReadOnly(), stored);
    QCOMPARE(number->palette().color(QPalette::Base) != free, stored);
}

// Tab landing on a drop-down list is seen: a frame in the highlight colour, gone without focus.
void TstWindowLayout::dropDownListShowsTheFocus()
{
    FocusStyle style;
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *edit = new QLineEdit(&window);
    auto *combo = new QComboBox(&window);
    combo->addItems({ QStringLiteral("1 - Qualidade"), QStringLiteral("2 - Prazo") });
    combo->setStyle(&style);
    layout->addWidget(edit);
    layout->addWidget(combo);
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    const QColor highlight = combo->palette().color(QPalette::Active, QPalette::Highlight);
    auto edge = [&] { return combo->grab().toImage().pixelColor(combo->width() / 2, 1); };
    edit->setFocus();
    QTRY_VERIFY(edit->hasFocus());
    QVERIFY(edge() != highlight);
    combo->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(combo->hasFocus());
    QCOMPARE(edge(), highlight);
}

// "Cancelar" reloads the files and says so in passing, with no box to dismiss.
void TstWindowLayout::reloadSaysWhatItDid()
{
    Window w;
    QVERIFY(w.open(false));
    QVERIFY(w.window->statusBar());
    w.child<QToolButton>("Cancelar")->click();
    QCOMPARE(w.messenger.statuses(), QStringList { QStringLiteral("Arquivos recarregados.") });
    QVERIFY(w.messenger.log().isEmpty());
}

// The guide travels in the program: its text and every picture it names are there.
void TstWindowLayout::userGuideInsideTheProgram()
{
    UserGuide guide;
    const QString text = guide.browser()->toPlainText();
    for (const char *topic : { "Teclas", "Conferir proposta", "Desfazer", "Planilha", "CSV",
             "Catálogo", "PDF assinado" })
        QVERIFY2(text.contains(QString::fromUtf8(topic)), topic);
    const QStringList pictures { QStringLiteral("proposta-comercial.png"),
        QStringLiteral("conferir-proposta.png"), QStringLiteral("proposta-tecnica.png"),
        QStringLiteral("quadro-societario.png") };
    for (const QString &picture : pictures) {
        const QVariant image = guide.browser()->document()->resource(
            QTextDocument::ImageResource, QUrl(QStringLiteral("imagens/") + picture));
        QVERIFY2(image.isValid(), qPrintable(picture));
        QVERIFY2(!qvariant_cast<QImage>(image).isNull() || !qvariant_cast<QPixmap>(image).isNull(),
            qPrintable(picture));
    }
    // Each picture at the page's width, not wider than the guide's window.
    int shownPictures = 0;
    for (QTextBlock block = guide.browser()->document()->begin(); block.isValid();
         block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat()) {
                ++shownPictures;
                QVERIFY(it.fragment().charFormat().toImageFormat().width() < guide.width());
            }
    QCOMPARE(shownPictures, int(pictures.size()));
    // F1 in the window opens it.
    Window w;
    QVERIFY(w.open(false));
    auto *action = w.window->findChild<QAction *>(QStringLiteral("GuiaDoUsuario"));
    QVERIFY(action);
    QCOMPARE(action->shortcut(), QKeySequence(Qt::Key_F1));
}

QTEST_MAIN(TstWindowLayout)
#include "tst_windowlayout.moc"
