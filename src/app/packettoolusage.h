#pragma once

// What packet-tool says when its command line makes no sense; packet-tool-full, which runs the
// commands beyond the data files, says the same.
inline constexpr const char *PacketToolUsage
    = "usage: packet-tool check FILE\n"
      "       packet-tool dump FILE\n"
      "       packet-tool copy IN OUT\n"
      "       packet-tool report FOLDER OUT.pdf [--omitir-entidade] "
      "[--somente-com-valor] [--dados-bancarios]\n"
      "                  [--assinar CERT.pfx | --assinar-pkcs11 MODULE] "
      "[--senha-stdin]\n"
      "       packet-tool export FOLDER OUT.xlsx|OUT.csv\n"
      "       packet-tool import FOLDER SHEET [--aplicar]\n"
      "       packet-tool catalogo importar|exportar CSV\n"
      "       packet-tool catalogo sugerir|aplicar FOLDER\n";
