#include "versioninfo.h"

#include <QFile>

#ifdef Q_OS_WIN
#include <windows.h>

#include <vector>
#endif

namespace {

// The marker that opens the record. It is kept XOR-ed with a key read through a volatile,
// so that the marker in clear text exists only inside the record itself: the search in the
// file must not find a copy of its own pattern first.
// In clear: "\0PROPOSTAS\x1fVER\x1e\x01".
constexpr unsigned char kMaskedMarker[] = { 0x7a, 0x2a, 0x28, 0x35, 0x2a, 0x35, 0x29, 0x2e, 0x3b,
    0x29, 0x65, 0x2c, 0x3f, 0x28, 0x64, 0x7b };
constexpr unsigned char kMarkerKey = 0x7a;
volatile unsigned char g_markerKey = kMarkerKey;

constexpr unsigned char unmask(unsigned char c)
{
    return static_cast<unsigned char>(c ^ kMarkerKey);
}

QByteArray marker()
{
    const unsigned char key = g_markerKey;
    QByteArray m;
    m.reserve(sizeof kMaskedMarker);
    for (unsigned char c : kMaskedMarker)
        m.append(static_cast<char>(c ^ key));
    return m;
}

constexpr unsigned char lo(unsigned v)
{
    return static_cast<unsigned char>(v & 0xff);
}
constexpr unsigned char hi(unsigned v)
{
    return static_cast<unsigned char>((v >> 8) & 0xff);
}

} // namespace

#ifndef Q_OS_WIN
// The record of this build. `used` keeps it in the executable although nothing reads it
// through its name.
extern const unsigned char propostasVersionRecord[];
[[gnu::used]] const unsigned char propostasVersionRecord[] = {
    unmask(kMaskedMarker[0]),
    unmask(kMaskedMarker[1]),
    unmask(kMaskedMarker[2]),
    unmask(kMaskedMarker[3]),
    unmask(kMaskedMarker[4]),
    unmask(kMaskedMarker[5]),
    unmask(kMaskedMarker[6]),
    unmask(kMaskedMarker[7]),
    unmask(kMaskedMarker[8]),
    unmask(kMaskedMarker[9]),
    unmask(kMaskedMarker[10]),
    unmask(kMaskedMarker[11]),
    unmask(kMaskedMarker[12]),
    unmask(kMaskedMarker[13]),
    unmask(kMaskedMarker[14]),
    unmask(kMaskedMarker[15]),
    lo(PROPOSTAS_VERSION_MAJOR),
    hi(PROPOSTAS_VERSION_MAJOR),
    lo(PROPOSTAS_VERSION_MINOR),
    hi(PROPOSTAS_VERSION_MINOR),
    lo(PROPOSTAS_VERSION_PATCH),
    hi(PROPOSTAS_VERSION_PATCH),
    lo(PROPOSTAS_VERSION_TWEAK),
    hi(PROPOSTAS_VERSION_TWEAK),
};
#endif

QByteArray versionRecord(const FileVersion &version)
{
    QByteArray record = marker();
    for (quint16 part : version) {
        record.append(static_cast<char>(lo(part)));
        record.append(static_cast<char>(hi(part)));
    }
    return record;
}

#ifdef Q_OS_WIN

std::optional<FileVersion> readFileVersion(const QString &path)
{
    const std::wstring file = path.toStdWString();
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &handle);
    if (size == 0)
        return std::nullopt;
    std::vector<unsigned char> block(size);
    if (!GetFileVersionInfoW(file.c_str(), 0, size, block.data()))
        return std::nullopt;
    VS_FIXEDFILEINFO *info = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block.data(), L"\\", reinterpret_cast<void **>(&info), &length)
        || info == nullptr || length < sizeof(VS_FIXEDFILEINFO))
        return std::nullopt;
    // The file version, not the product version.
    return FileVersion { HIWORD(info->dwFileVersionMS), LOWORD(info->dwFileVersionMS),
        HIWORD(info->dwFileVersionLS), LOWORD(info->dwFileVersionLS) };
}

#else

std::optional<FileVersion> readFileVersion(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Executables are megabytes: search the mapped file rather than a copy of it.
    const qint64 size = file.size();
    QByteArray copy;
    QByteArrayView bytes;
    if (uchar *mapped = size > 0 ? file.map(0, size) : nullptr) {
        bytes = QByteArrayView(mapped, size);
    } else {
        copy = file.readAll();
        bytes = copy;
    }
    const QByteArray pattern = marker();
    const qsizetype at = bytes.indexOf(pattern);
    const qsizetype parts = at + pattern.size();
    if (at < 0 || parts + 8 > bytes.size())
        return std::nullopt;
    FileVersion version {};
    for (int i = 0; i < 4; ++i) {
        const auto l = static_cast<unsigned char>(bytes[parts + 2 * i]);
        const auto h = static_cast<unsigned char>(bytes[parts + 2 * i + 1]);
        version[i] = static_cast<quint16>(l | (h << 8));
    }
    return version;
}

#endif
