#pragma once

#include <QIcon>
#include <QPixmap>
#include <QSize>

// The shell's pictures, drawn in code so that they stay sharp at any scale and need no
// image files beside the program.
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
};

QIcon toolIcon(Tool tool);

// The about box's background and its banner.
QPixmap aboutBackground(QSize size);
QPixmap aboutBanner(QSize size);

} // namespace pictures
