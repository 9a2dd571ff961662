// packet-tool-full: the commands of packet-tool that need more than the data files' layer
// (the report and its signature, the spreadsheets, the supplier's catalogue). packet-tool runs
// it from its own folder with the same command line; see packettool.cpp for the commands.

#include "packettoolusage.h"

#include "catalogue/cataloguecommand.h"
#include "proposal/sheettool.h"
#include "report/reportcommand.h"

#include <cstdio>
#include <string_view>

int main(int argc, char **argv)
{
    const std::string_view command = argc >= 2 ? argv[1] : "";
    if (command == "report")
        return reportCommand(argc, argv);
    if (command == "export" || command == "import")
        return sheetToolCommand(argc, argv);
    if (command == "catalogo")
        return catalogueCommand(argc, argv);
    std::fputs(PacketToolUsage, stderr);
    return 1;
}
