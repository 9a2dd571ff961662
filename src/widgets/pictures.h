#pragma once

#include <QIcon>
#include <QPixmap>
#include <QSize>

// Every picture of the program, drawn in code so that they stay sharp at any scale and need no
// image files beside the program. One command, one picture: a page's "Cancelar" looks like the
// window's.
namespace pictures {

enum class Tool {
    Gravar,
    Cancelar,
    Apagar,
    Pesquisar,
    Imprimir,
    Fechar,
    // The spreadsheet commands and the check of the whole proposal.
    ExportarPlanilha,
    ImportarPlanilha,
    ConferirProposta,
    Desfazer,
    // The company pages' commands.
    Novo,
    Editar,
    Excluir,
    // The report preview's zoom.
    Ampliar,
    Reduzir,
    // The supplier's catalogue: fill from it, fill from another proposal, its window.
    PreencherCatalogo,
    ImportarProposta,
    Catalogo,
};

QIcon toolIcon(Tool tool);

// The about box's background and its banner.
QPixmap aboutBackground(QSize size);
QPixmap aboutBanner(QSize size);

} // namespace pictures
