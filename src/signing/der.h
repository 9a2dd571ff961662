#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QList>

// The few DER encodings a CMS signature needs, written by hand so that every certificate
// store (a file, a token, the system's store) signs the very bytes that go into the file.
namespace signing::der {

QByteArray tlv(unsigned char tag, QByteArrayView content);
QByteArray sequence(const QList<QByteArray> &parts);
// A SET OF, its members in the order of their encodings, as DER requires.
QByteArray setOf(QList<QByteArray> members);
// The members of setOf() without the tag and length (an IMPLICIT [n] SET OF takes them).
QByteArray setOfContent(QList<QByteArray> members);
QByteArray oid(const char *dotted);
QByteArray octetString(QByteArrayView bytes);
QByteArray ia5String(QByteArrayView text);
QByteArray integer(int value);
QByteArray null();
// UTCTime for years 1950 to 2049, GeneralizedTime after, as RFC 5652 asks of signing times.
QByteArray time(const QDateTime &utc);
// An AlgorithmIdentifier; `withNull` gives it the NULL parameters RSA's identifiers carry.
QByteArray algorithm(const char *dotted, bool withNull);

// The length of the element that starts at `offset` in `bytes` (tag and length included),
// or -1 when it does not fit; lets a reader skip padding after a DER value.
qsizetype elementLength(QByteArrayView bytes, qsizetype offset = 0);

} // namespace signing::der
