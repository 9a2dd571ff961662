#pragma once

// Technical questionnaires for tests: option rows by their five codes, and the marks a
// Tecnica.xml holds.

#include "packetfixture.h"
#include "storestartup.h"

#include <QMap>
#include <QRegularExpression>

#include <algorithm>
#include <array>

namespace fixture {

// The five codes of one option row: lot, bid item, group, technical item, option.
using OptionKey = std::array<int, 5>;

// An option row with descriptions made from its codes: "Item L.O", "Grupo G",
// "Critério I", "Opção P", worth P * 10 points.
inline Row optionRow(const OptionKey &k, const QString &marcada = QStringLiteral("N"))
{
    Row r = tecnicaRow(k[3], k[4], marcada);
    r.set("LOTE", QString::number(k[0]))
        .set("ORDEM", QString::number(k[1]))
        .set("DESCITEM", QStringLiteral("Item %1.%2").arg(k[0]).arg(k[1]))
        .set("GRUPO", QString::number(k[2]))
        .set("DESCGRUPO", QStringLiteral("Grupo %1").arg(k[2]));
    if (marcada.isEmpty())
        r.unset("MARCADA");
    return r;
}

inline QByteArray questionnaire(const QList<Row> &rows)
{
    return tecnicaPacket(rows).bytes();
}

// MARCADA of the live rows of a Tecnica.xml by their codes ("1.1.1.2.3"); a null mark is "".
inline QMap<QString, QString> marksOf(const QByteArray &file)
{
    const Packet p = readPacket(file);
    QMap<QString, QString> marks;
    for (int n = 0; n < liveCount(p); ++n) {
        QStringList codes;
        for (const char *f : { "LOTE", "ORDEM", "GRUPO", "ITEMTECNICA", "PONTUACAO" })
            codes << liveText(p, n, f);
        marks.insert(codes.join(u'.'), liveText(p, n, "MARCADA"));
    }
    return marks;
}

inline QString keyText(const OptionKey &k)
{
    QStringList codes;
    for (int c : k)
        codes << QString::number(c);
    return codes.join(u'.');
}

// A data packet split where a save may change it: everything but the rows, and each row's
// attributes as written (names and value bytes), in order.
struct PacketText
{
    QByteArray outside;
    QList<QList<std::pair<QByteArray, QByteArray>>> rows;
};

inline PacketText splitPacket(const QByteArray &file)
{
    PacketText t;
    static const QRegularExpression row(QStringLiteral("<ROW ([^>]*)/>"));
    static const QRegularExpression attribute(QStringLiteral("([A-Za-z_0-9]+)=\"([^\"]*)\""));
    // Latin-1 keeps every byte as one character, so the bytes come back unchanged.
    const QString text = QString::fromLatin1(file);
    qsizetype last = 0;
    for (auto m = row.globalMatch(text); m.hasNext();) {
        const auto match = m.next();
        t.outside += text.mid(last, match.capturedStart() - last).toLatin1() + "<ROW/>";
        last = match.capturedEnd();
        QList<std::pair<QByteArray, QByteArray>> values;
        for (auto a = attribute.globalMatch(match.captured(1)); a.hasNext();) {
            const auto am = a.next();
            values.append({ am.captured(1).toLatin1(), am.captured(2).toLatin1() });
        }
        t.rows.append(values);
    }
    t.outside += text.mid(last).toLatin1();
    return t;
}

// The rows' attributes without MARCADA.
inline QList<QList<std::pair<QByteArray, QByteArray>>> withoutMarks(const PacketText &t)
{
    auto rows = t.rows;
    for (auto &r : rows)
        r.removeIf([](const auto &v) { return v.first == "MARCADA"; });
    return rows;
}

} // namespace fixture
