/*
 * Checks the conversions between one-byte text, UTF-16 and UTF-8 against fixed tables. A round
 * trip of the 256 byte values shows that no byte is lost, and the tables then pin single mappings,
 * the '?' that replaces what has no byte, and the verdict on malformed UTF-8. Each table function
 * fills rows that Qt Test feeds one at a time to the slot of the same name without "_data", so the
 * column names there must match the QFETCH names here. The slots share no state.
 */
#include "data/codepage.h"

#include <QtTest>

#include <string>

using namespace Qt::StringLiterals;

class TstCodepage : public QObject
{
    Q_OBJECT
private slots:
    void everyByteSurvivesTheRoundTrip();
    void highBytes_data();
    void highBytes();
    void unmappable_data();
    void unmappable();
    void fromUtf8_data();
    void fromUtf8();
    void isUtf8_data();
    void isUtf8();
};

// Starts from bytes rather than text, so the undefined positions are covered too. Equal length and
// equal bytes afterwards mean that no two bytes share a character; the last comparison ties the
// UTF-8 path to the UTF-16 one.
void TstCodepage::everyByteSurvivesTheRoundTrip()
{
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += char(b);
    const QString text = codepage::toUnicode(all);
    QCOMPARE(text.size(), 256);
    QVERIFY(codepage::canEncode(text));
    QCOMPARE(codepage::fromUnicode(text), all);
    QCOMPARE(codepage::fromUtf8(codepage::toUtf8(all)), all);
    QCOMPARE(QString::fromUtf8(codepage::toUtf8(all)), text);
}

// Rows below 0xA0 are mostly bytes whose character has another number, such as 0x80 for U+20AC;
// from 0xA0 up the rows expect byte and code unit to be equal.
void TstCodepage::highBytes_data()
{
    QTest::addColumn<int>("byte");
    QTest::addColumn<int>("unit");
    QTest::newRow("euro") << 0x80 << 0x20AC;
    QTest::newRow("low quote") << 0x82 << 0x201A;
    QTest::newRow("ellipsis") << 0x85 << 0x2026;
    QTest::newRow("S caron") << 0x8A << 0x0160;
    QTest::newRow("OE") << 0x8C << 0x0152;
    QTest::newRow("left quote") << 0x91 << 0x2018;
    QTest::newRow("en dash") << 0x96 << 0x2013;
    QTest::newRow("trade mark") << 0x99 << 0x2122;
    QTest::newRow("Y diaeresis") << 0x9F << 0x0178;
    // The five undefined bytes keep the C1 control of their value.
    QTest::newRow("undefined 81") << 0x81 << 0x81;
    QTest::newRow("undefined 8D") << 0x8D << 0x8D;
    QTest::newRow("undefined 8F") << 0x8F << 0x8F;
    QTest::newRow("undefined 90") << 0x90 << 0x90;
    QTest::newRow("undefined 9D") << 0x9D << 0x9D;
    QTest::newRow("nbsp") << 0xA0 << 0xA0;
    QTest::newRow("c cedilla") << 0xE7 << 0xE7;
    QTest::newRow("a tilde") << 0xE3 << 0xE3;
    QTest::newRow("y diaeresis") << 0xFF << 0xFF;
}

void TstCodepage::highBytes()
{
    QFETCH(int, byte);
    QFETCH(int, unit);
    const std::string b(1, char(byte));
    // Both directions are checked from one row, so a wrong entry cannot hide behind an equally
    // wrong inverse.
    QCOMPARE(int(codepage::toUnicode(b).at(0).unicode()), unit);
    QCOMPARE(codepage::byteFor(char16_t(unit)), byte);
}

void TstCodepage::unmappable_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("latin") << u"Ação"_s << QByteArray("A\xE7\xE3o");
    QTest::newRow("euro sign") << u"€ 10"_s << QByteArray("\x80 10");
    QTest::newRow("cjk") << u"a日b"_s << QByteArray("a?b");
    // Byte 0x80 belongs to the euro sign, which leaves the control U+0080 without a byte, unlike
    // U+0081.
    QTest::newRow("C1 not in the page") << u"\u0080"_s << QByteArray("?");
    QTest::newRow("greek") << u"αβ"_s << QByteArray("??");
    // A character outside the BMP is one character: one '?'.
    QTest::newRow("surrogate pair") << QString::fromUcs4(U"x\U0001F600y") << QByteArray("x?y");
    QTest::newRow("lone surrogate") << QString(QChar(0xD800)) << QByteArray("?");
}

void TstCodepage::unmappable()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(QByteArray::fromStdString(codepage::fromUnicode(text)), bytes);
    // The expected bytes double as the verdict: a '?' there means something was replaced. This
    // holds while no input row contains a real question mark.
    QCOMPARE(codepage::canEncode(text), !bytes.contains('?'));
}

void TstCodepage::fromUtf8_data()
{
    QTest::addColumn<QByteArray>("utf8");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("ascii") << QByteArray("abc") << QByteArray("abc");
    QTest::newRow("two-byte") << QByteArray("a\xC3\xA7") << QByteArray("a\xE7");
    QTest::newRow("three-byte euro") << QByteArray("\xE2\x82\xAC") << QByteArray("\x80");
    QTest::newRow("not in the page") << QByteArray("\xE6\x97\xA5") << QByteArray("?");
    QTest::newRow("four-byte") << QByteArray("\xF0\x9F\x98\x80!") << QByteArray("?!");
    // Broken input: one '?' per byte that cannot start a character.
    QTest::newRow("stray continuation") << QByteArray("a\x80z") << QByteArray("a?z");
    QTest::newRow("truncated") << QByteArray("a\xC3") << QByteArray("a?");
    QTest::newRow("overlong") << QByteArray("\xC0\xAF") << QByteArray("??");
    QTest::newRow("surrogate") << QByteArray("\xED\xA0\x80") << QByteArray("???");
    // The length is given because a QByteArray built from a plain literal would stop at the NUL.
    QTest::newRow("NUL kept") << QByteArray("a\0b", 3) << QByteArray("a\0b", 3);
}

void TstCodepage::fromUtf8()
{
    QFETCH(QByteArray, utf8);
    QFETCH(QByteArray, bytes);
    QCOMPARE(QByteArray::fromStdString(codepage::fromUtf8(utf8.toStdString())), bytes);
}

void TstCodepage::isUtf8_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("valid");
    QTest::newRow("empty") << QByteArray() << true;
    QTest::newRow("long ascii") << QByteArray(100, 'x') << true;
    QTest::newRow("accents") << QByteArray("S\xC3\xA3o Jo\xC3\xA3o") << true;
    QTest::newRow("max code point") << QByteArray("\xF4\x8F\xBF\xBF") << true;
    // Sixteen ASCII letters come before the bad byte, so a check that skips ahead over ASCII must
    // still look at what follows.
    QTest::newRow("1252 byte after ascii run") << QByteArray("abcdefghijklmnop\xE7") << false;
    QTest::newRow("overlong 2") << QByteArray("\xC1\xBF") << false;
    // These bytes would decode to U+07FF, which fits in two bytes, so the three-byte form is
    // refused.
    QTest::newRow("overlong 3") << QByteArray("\xE0\x9F\xBF") << false;
    QTest::newRow("surrogate") << QByteArray("\xED\xA0\x80") << false;
    QTest::newRow("beyond U+10FFFF") << QByteArray("\xF4\x90\x80\x80") << false;
    QTest::newRow("truncated at end") << QByteArray("ok\xE2\x82") << false;
}

void TstCodepage::isUtf8()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, valid);
    QCOMPARE(
        codepage::isUtf8(std::string_view(bytes.constData(), std::size_t(bytes.size()))), valid);
}

QTEST_GUILESS_MAIN(TstCodepage)
#include "tst_codepage.moc"
