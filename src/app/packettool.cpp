// packet-tool: looks into data packet files and rewrites them the way the program does.
//
//   packet-tool check FILE      loads the file; prints "ok" or the load's error message
//   packet-tool dump FILE       the fields and the live rows as JSON, text in UTF-8
//   packet-tool copy IN OUT     loads IN and saves it to OUT in the program's own form
//   packet-tool report FOLDER OUT.pdf [options]   the commercial proposal as a PDF, signed
//                                                 with --assinar CERT.pfx or --assinar-pkcs11
//                                                 MODULE
//   packet-tool export FOLDER OUT.xlsx|OUT.csv     the items as a spreadsheet
//   packet-tool import FOLDER SHEET [--aplicar]    what a spreadsheet would change; applied
//   packet-tool catalogo importar|exportar CSV, catalogo sugerir|aplicar FOLDER
//                               the supplier's catalogue (cataloguecommand.h)
//
// Exit code 0 on success, 1 on any failure (the message goes to stderr).
//
// check, dump and copy need the data layer alone, and this executable links no more, so that
// a check loads a handful of libraries instead of some fifty. The other commands are run by
// packet-tool-full, beside this one, with the same command line and terminal.

#include "packettoolusage.h"
#include "siblingprocess.h"

#include "data/codepage.h"
#include "data/dataset.h"
#include "data/errors.h"
#include "data/packet.h"
#include "data/packetcopy.h"
#include "data/packetinternal.h"
#include "data/platformfs.h"

#include <QFile>
#include <QFileInfo>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#if defined(__GLIBC__) && defined(__linux__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace {

// The loaders' read buffer takes any file with whatever columns it has; the tool does the same.
constexpr const char *DatasetName = "qAuxDados";

void jsonString(std::string &out, std::string_view utf8)
{
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    for (const char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        default:
            if (c < 0x20 || c == 0x7F) {
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 0xF];
            } else {
                out += ch;
            }
        }
    }
    out += '"';
}

void jsonNumber(std::string &out, double v)
{
    if (!std::isfinite(v)) {
        out += "null";
        return;
    }
    char buf[32];
    out.append(buf, std::size_t(std::to_chars(buf, buf + sizeof buf, v).ptr - buf));
}

void twoDigits(std::string &out, int v)
{
    out += char('0' + v / 10 % 10);
    out += char('0' + v % 10);
}

void isoDate(std::string &out, QDate d)
{
    out += d.toString(QStringLiteral("yyyy-MM-dd")).toStdString();
}

void isoTime(std::string &out, int ms)
{
    twoDigits(out, ms / 3600000);
    out += ':';
    twoDigits(out, ms / 60000 % 60);
    out += ':';
    twoDigits(out, ms / 1000 % 60);
    out += '.';
    out += char('0' + ms / 100 % 10);
    twoDigits(out, ms % 100);
}

bool floatLike(FieldType t)
{
    return t == FieldType::Single || t == FieldType::Extended || t == FieldType::Bcd
        || t == FieldType::FmtBcd;
}

void jsonValue(std::string &out, FieldType type, const Value &v)
{
    switch (v.kind()) {
    case Value::Kind::Null:
        out += "null";
        return;
    case Value::Kind::Int: {
        char buf[24];
        out.append(buf, std::size_t(std::to_chars(buf, buf + sizeof buf, v.intValue()).ptr - buf));
        return;
    }
    case Value::Kind::Float:
        jsonNumber(out, v.floatValue());
        return;
    case Value::Kind::Date:
        out += '"';
        isoDate(out, v.dateValue());
        out += '"';
        return;
    case Value::Kind::DateTime:
        out += '"';
        if (type != FieldType::Time) {
            isoDate(out, v.dateValue());
            out += 'T';
        }
        isoTime(out, v.msecsOfDay());
        out += '"';
        return;
    case Value::Kind::Bool:
        out += v.boolValue() ? "true" : "false";
        return;
    case Value::Kind::Text:
        // The decimal types the program never produces are kept as text; shown as numbers.
        if (floatLike(type)) {
            if (const auto f = packet::parseFloat(v.bytes()))
                jsonNumber(out, *f);
            else
                out += "null";
            return;
        }
        jsonString(out, codepage::toUtf8(v.bytes()));
        return;
    case Value::Kind::UInt: {
        char buf[24];
        out.append(buf, std::size_t(std::to_chars(buf, buf + sizeof buf, v.uintValue()).ptr - buf));
        return;
    }
    case Value::Kind::WideText:
        jsonString(out, v.wideString().toStdString());
        return;
    }
}

std::string dump(Dataset &ds)
{
    const Packet &p = ds.packet();
    std::string out;
    out.reserve(4096);

    out += "{\n  \"fields\": [";
    for (std::size_t i = 0; i < p.fields.size(); ++i) {
        out += i ? ",\n    " : "\n    ";
        out += "{\"name\": ";
        jsonString(out, codepage::toUtf8(p.fields[i].name));
        out += ", \"type\": \"";
        out += fieldTypeName(p.fields[i].type);
        out += "\", \"width\": ";
        out += std::to_string(p.fields[i].width);
        out += '}';
    }
    out += p.fields.empty() ? "],\n" : "\n  ],\n";

    out += "  \"rows\": [";
    const int rows = ds.recordCount();
    const int columns = int(p.fields.size());
    for (int r = 0; r < rows; ++r) {
        out += r ? ",\n    {" : "\n    {";
        for (int c = 0; c < columns; ++c) {
            if (c)
                out += ", ";
            jsonString(out, codepage::toUtf8(p.fields[std::size_t(c)].name));
            out += ": ";
            jsonValue(out, p.fields[std::size_t(c)].type, ds.valueAt(r, c));
        }
        out += '}';
    }
    out += rows ? "\n  ]\n}\n" : "]\n}\n";
    return out;
}

// A 10,000-item file becomes some 100,000 small blocks on the heap; each fresh 4 KiB page of
// them costs a fault, which on a virtual machine is most of the load's time. The heap is
// therefore grown in one large step, marked for large pages, before anything is read.
void prepareHeap()
{
#if defined(__GLIBC__) && defined(__linux__)
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TOP_PAD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    void *probe = std::malloc(1 << 20);
    if (!probe)
        return;
    constexpr std::uintptr_t Large = 2u << 20;
    const auto start = (reinterpret_cast<std::uintptr_t>(probe) + Large - 1) & ~(Large - 1);
    const auto end = reinterpret_cast<std::uintptr_t>(sbrk(0)) & ~(Large - 1);
    if (end > start)
        madvise(reinterpret_cast<void *>(start), end - start, MADV_HUGEPAGE);
    std::free(probe);
#endif
}

int fail(const char *message)
{
    std::fputs(message, stderr);
    const std::size_t n = std::strlen(message);
    if (n == 0 || message[n - 1] != '\n')
        std::fputc('\n', stderr);
    return 1;
}

bool passesCheck(std::string_view bytes)
{
    try {
        packet::checkOnly(bytes);
        return true;
    } catch (...) {
        return false;
    }
}

// Writes `out` and ends the process: everything is written, and the memory of a dataset that
// may hold a million values need not be handed back block by block.
int finish(std::string_view out)
{
    if (!out.empty())
        std::fwrite(out.data(), 1, out.size(), stdout);
    if (std::fflush(stdout) != 0)
        return fail("packet-tool: cannot write the output");
    std::_Exit(0);
}

int run(int argc, char **argv)
{
    if (argc < 2)
        return fail(PacketToolUsage);
    const std::string_view command = argv[1];
    const int operands = command == "copy" ? 2 : 1;
    if ((command != "check" && command != "dump" && command != "copy") || argc != 2 + operands)
        return fail(PacketToolUsage);

    const QString in = QString::fromLocal8Bit(argv[2]);
    // The file is mapped rather than read: its pages come from the page cache as the reader
    // passes over them, without a copy. What cannot be mapped (an empty file, a missing
    // one) goes the ordinary way, which also gives the ordinary messages.
    QFile file(in);
    const uchar *mapped = nullptr;
    if (file.open(QIODevice::ReadOnly) && file.size() > 0)
        mapped = file.map(0, file.size());
    const std::string_view bytes = mapped
        ? std::string_view(reinterpret_cast<const char *>(mapped), std::size_t(file.size()))
        : std::string_view();

    // A check wants the verdict only: the rows are walked without being built. A file that
    // fails is then loaded as the other commands load it, for the load's own message.
    if (command == "check" && mapped && passesCheck(bytes))
        return finish("ok\n");

    // A copy passes the rows from the reader to the writer as they are read. Onto the input
    // itself it loads first: a rewrite in place would overwrite rows still to be read; and
    // into a pipe or a device, which would take the first rows of a file found broken later.
    // Where the passing declines or fails, the load and the save below run, with their
    // messages.
    if (command == "copy" && mapped) {
        const QString out = QString::fromLocal8Bit(argv[3]);
        const QFileInfo target(out);
        if ((!target.exists() || target.isFile()) && !platformfs::sameFile(in, out)
            && packet::copyFile(bytes, out))
            return finish({});
    }

    Dataset ds(QString::fromLatin1(DatasetName));
    if (mapped)
        ds.loadFromBytes(bytes);
    else
        ds.LoadFromFile(in);

    if (command == "check")
        return finish("ok\n");
    if (command == "dump")
        return finish(dump(ds));
    ds.SaveToFile(QString::fromLocal8Bit(argv[3]), DataFormat::dfXML);
    return finish({});
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 2) {
        const std::string_view command = argv[1];
        if (command == "report" || command == "export" || command == "import"
            || command == "catalogo")
            return runSibling("packet-tool-full", argc, argv);
    }
    prepareHeap();
    try {
        return run(argc, argv);
    } catch (const AppError &e) {
        return fail(e.what());
    } catch (const std::bad_alloc &) {
        return fail("packet-tool: memória insuficiente");
    } catch (const std::exception &e) {
        return fail(e.what());
    } catch (const SilentAbort &) {
        return 1;
    }
}
