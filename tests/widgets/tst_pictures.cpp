/*
 * Checks toolbar pictures by rendering icons to small images and comparing pixels. Qt Test runs
 * each slot once per row of its matching _data slot. One pair of slots walks a shared table of
 * tools, looking for blank or duplicate pictures; the other matches company commands with tools.
 */
#include "company/pagewidgets.h"
#include "widgets/pictures.h"

#include <QtTest>

using pictures::Tool;

Q_DECLARE_METATYPE(Tool)

namespace {

// Fixing size and pixel format makes images comparable with ==, which also takes format into
// account.
QImage imageOf(const QIcon &icon)
{
    return icon.pixmap(QSize(20, 20)).toImage().convertToFormat(QImage::Format_ARGB32);
}

// Serves as both the rows and the comparison set, so a new tool goes untested until it is listed
// here.
const QList<std::pair<const char *, Tool>> allTools {
    { "Gravar", Tool::Gravar },
    { "Cancelar", Tool::Cancelar },
    { "Apagar", Tool::Apagar },
    { "Pesquisar", Tool::Pesquisar },
    { "Imprimir", Tool::Imprimir },
    { "Fechar", Tool::Fechar },
    { "ExportarPlanilha", Tool::ExportarPlanilha },
    { "ImportarPlanilha", Tool::ImportarPlanilha },
    { "ConferirProposta", Tool::ConferirProposta },
    { "Desfazer", Tool::Desfazer },
    { "Novo", Tool::Novo },
    { "Editar", Tool::Editar },
    { "Excluir", Tool::Excluir },
    { "Ampliar", Tool::Ampliar },
    { "Reduzir", Tool::Reduzir },
};

} // namespace

class TstPictures : public QObject
{
    Q_OBJECT
private slots:
    void everyToolHasItsOwnPicture_data();
    void everyToolHasItsOwnPicture();
    void aCommandLooksAlikeEverywhere_data();
    void aCommandLooksAlikeEverywhere();
};

void TstPictures::everyToolHasItsOwnPicture_data()
{
    QTest::addColumn<Tool>("tool");
    for (const auto &[name, tool] : allTools)
        QTest::newRow(name) << tool;
}

// Drawn (not blank), and unlike every other tool's picture.
void TstPictures::everyToolHasItsOwnPicture()
{
    QFETCH(Tool, tool);
    const QImage image = imageOf(pictures::toolIcon(tool));
    bool drawn = false;
    // Stops at the first pixel that isn't fully transparent; an empty image skips the loops and
    // fails below.
    for (int y = 0; y < image.height() && !drawn; ++y)
        for (int x = 0; x < image.width() && !drawn; ++x)
            drawn = qAlpha(image.pixel(x, y)) > 0;
    QVERIFY(drawn);
    // With 15 tools, each row makes 14 comparisons. The message names the other tool, the row the
    // tested one.
    for (const auto &[name, other] : allTools)
        if (other != tool)
            QVERIFY2(imageOf(pictures::toolIcon(other)) != image, name);
}

void TstPictures::aCommandLooksAlikeEverywhere_data()
{
    QTest::addColumn<company::Command>("command");
    QTest::addColumn<Tool>("tool");
    QTest::newRow("Novo") << company::Command::Novo << Tool::Novo;
    QTest::newRow("Editar") << company::Command::Editar << Tool::Editar;
    QTest::newRow("Cancelar") << company::Command::Cancelar << Tool::Cancelar;
    QTest::newRow("Gravar") << company::Command::Gravar << Tool::Gravar;
    QTest::newRow("Excluir") << company::Command::Excluir << Tool::Excluir;
}

// A company page's command shows the picture the window shows for the same word.
void TstPictures::aCommandLooksAlikeEverywhere()
{
    QFETCH(company::Command, command);
    QFETCH(Tool, tool);
    // Two blank images would match here; the drawn check above covers the tool's side.
    QCOMPARE(imageOf(company::commandIcon(command)), imageOf(pictures::toolIcon(tool)));
}

// Supplies main() with the application object that pixmaps need.
QTEST_MAIN(TstPictures)
#include "tst_pictures.moc"
