/*
 * Cuts a detached CMS signature and the bytes it signs out of a PDF held in memory, and runs
 * outside programs over them. extract comes first: its Signature goes to opensslVerify or
 * opensslPrint, which write it into the caller's work folder before starting openssl, while pdfsig
 * reads the PDF itself from its path. The three hand back a Run, the exit code with the merged
 * output.
 */
#pragma once

// Reading a signed PDF back from outside the program: poppler's pdfsig, the openssl command
// on the signature's contents.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace signedpdf {

struct Signature
{
    QByteArray cms;     // the DER in /Contents, without the zero padding
    QByteArray content; // the bytes the /ByteRange covers
    bool found = false;
};

// Uses the first matching ByteRange and demands that it end at the last byte, so bytes appended
// after signing give found = false. With [0 100 300 50] the PDF has 350 bytes, the hex lies
// between the '<' at 100 and the '>' at 299, and the content is 100 + 50 bytes.
inline Signature extract(const QByteArray &pdf)
{
    Signature s;
    const QRegularExpression range(QStringLiteral("/ByteRange \\[0 (\\d+) (\\d+) (\\d+)\\]"));
    const auto m = range.match(QString::fromLatin1(pdf));
    if (!m.hasMatch())
        return s;
    const qsizetype a = m.captured(1).toLongLong();
    const qsizetype b = m.captured(2).toLongLong();
    const qsizetype c = m.captured(3).toLongLong();
    if (b + c != pdf.size() || pdf.at(a) != '<' || pdf.at(b - 1) != '>')
        return s;
    const QByteArray bytes = QByteArray::fromHex(pdf.mid(a + 1, b - a - 2));
    // The DER's own length: a SEQUENCE with a long-form length.
    if (bytes.size() < 4 || bytes.at(0) != 0x30 || (bytes.at(1) & 0x80) == 0)
        return s;
    // The low seven bits count the length bytes that follow, high byte first. For 30 82 05 DC, n
    // is 2 and length is 1500, so 1504 bytes are kept and the padding after them is dropped.
    const int n = bytes.at(1) & 0x7F;
    qsizetype length = 0;
    for (int i = 0; i < n; ++i)
        length = (length << 8) | static_cast<unsigned char>(bytes.at(2 + i));
    s.cms = bytes.left(2 + n + length);
    s.content = pdf.left(a) + pdf.mid(b);
    s.found = true;
    return s;
}

struct Run
{
    int exitCode = -1;
    QString output; // stdout and stderr
};

inline Run run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    p.waitForFinished(120000);
    // A crashed program has no valid exit code, hence -1.
    return { p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
        QString::fromUtf8(p.readAll()) };
}

inline Run pdfsig(const QString &path)
{
    return run(QStringLiteral("pdfsig"), { path });
}

// openssl cms -verify of the extracted signature over its range, trusting `caPem` only.
inline Run opensslVerify(const Signature &s, const QString &caPem, const QDir &work)
{
    QFile sig(work.filePath(QStringLiteral("extracted.der")));
    QFile content(work.filePath(QStringLiteral("extracted.bin")));
    if (!sig.open(QIODevice::WriteOnly) || !content.open(QIODevice::WriteOnly))
        return {};
    sig.write(s.cms);
    content.write(s.content);
    // Closed before openssl starts, so that the buffered bytes are on disk when it reads them.
    sig.close();
    content.close();
    return run(QStringLiteral("openssl"),
        { QStringLiteral("cms"), QStringLiteral("-verify"), QStringLiteral("-binary"),
            QStringLiteral("-inform"), QStringLiteral("DER"), QStringLiteral("-in"), sig.fileName(),
            QStringLiteral("-content"), content.fileName(), QStringLiteral("-CAfile"), caPem,
            QStringLiteral("-purpose"), QStringLiteral("any"), QStringLiteral("-out"),
            QStringLiteral("/dev/null") });
}

inline Run opensslPrint(const Signature &s, const QDir &work)
{
    QFile sig(work.filePath(QStringLiteral("printed.der")));
    if (!sig.open(QIODevice::WriteOnly))
        return {};
    sig.write(s.cms);
    sig.close();
    return run(QStringLiteral("openssl"),
        { QStringLiteral("cms"), QStringLiteral("-cmsout"), QStringLiteral("-print"),
            QStringLiteral("-inform"), QStringLiteral("DER"), QStringLiteral("-in"),
            sig.fileName() });
}

} // namespace signedpdf
