#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <optional>

// The four parts of a file version: major, minor, release, build.
using FileVersion = std::array<quint16, 4>;

// The file version stamped into an executable by its build: the Windows version resource on
// Windows; elsewhere the version record that every executable linking this library carries.
// std::nullopt when the file cannot be read or carries no version.
std::optional<FileVersion> readFileVersion(const QString &path);

// The bytes of a version record as the build embeds it (a marker, then the four parts as
// little-endian 16-bit numbers), so that a record can be planted in any file.
QByteArray versionRecord(const FileVersion &version);
