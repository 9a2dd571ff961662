/*
 * Checks masked editing both as a pure mapping and as a sequence of edits. EditTemplate turns a
 * stored value into shown text and back without holding state, while MaskedText holds a value, a
 * list of templates and a capacity, and its insert() and remove() work on content indexes that do
 * not count punctuation. The table-driven tests build a new object for each row; the scripted ones
 * keep editing one object, so their statements depend on the order before them.
 */
#include "data/maskedtext.h"
#include "proposal/cnpjcpf.h"

#include <QtTest>

class TstMaskedText : public QObject
{
    Q_OBJECT
private slots:
    void shownAndStored_data();
    void shownAndStored();
    void typing_data();
    void typing();
    void telephoneGrowsToEleven();
    void editingInTheMiddle();
    void capacityBoundsTheValue();
    void overlongStoredValueIsKept();
};

void TstMaskedText::shownAndStored_data()
{
    QTest::addColumn<QString>("editTemplate");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown");
    QTest::newRow("cpf full") << cpfTemplate.toString() << "52998224725"
                              << "529.982.247-25";
    QTest::newRow("cpf empty") << cpfTemplate.toString() << ""
                               << "   .   .   -  ";
    // Eleven of the fourteen characters are given, so the last place of the third group and both
    // check digits show as blanks while the punctuation stays.
    QTest::newRow("cnpj partial") << cnpjTemplate.toString() << "12345678901"
                                  << "12.345.678/901 -  ";
    // An untyped position before a typed one is stored as a blank.
    QTest::newRow("cpf inner blank") << cpfTemplate.toString() << "123 5"
                                     << "123. 5 .   -  ";
    QTest::newRow("cnpj alphanumeric") << cnpjEditTemplate.toString() << "12ABC34501DE35"
                                       << "12.ABC.345/01DE-35";
    // The third part of the template names the blank character; the stored value stays "2512",
    // without underscores.
    QTest::newRow("own blank character") << "99/99/9999;0;_"
                                         << "2512"
                                         << "25/12/____";
}

void TstMaskedText::shownAndStored()
{
    QFETCH(QString, editTemplate);
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    const EditTemplate t(editTemplate);
    QCOMPARE(t.shown(stored), shown);
    // The way back drops unfilled places at the end: "   .   .   -  " is stored as "".
    QCOMPARE(t.stored(shown), stored);
    // The editor shows what the formatter shows, for the two number templates.
    if (editTemplate == cpfTemplate)
        QCOMPARE(t.shown(stored), FormataCNPJ_CPF("F", stored));
    // The alphanumeric and date rows have no counterpart in the formatter and are not compared
    // with it.
    if (editTemplate == cnpjTemplate)
        QCOMPARE(t.shown(stored), FormataCNPJ_CPF("J", stored));
}

void TstMaskedText::typing_data()
{
    QTest::addColumn<QString>("editTemplate");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    // Typed punctuation is dropped, so text copied with its points gives the same digits.
    QTest::newRow("cpf digits") << cpfTemplate.toString() << "529.982.247-25"
                                << "52998224725";
    QTest::newRow("cpf refuses letters") << cpfTemplate.toString() << "5a2b9"
                                         << "529";
    QTest::newRow("cpf stops at eleven") << cpfTemplate.toString() << "5299822472599"
                                         << "52998224725";
    QTest::newRow("cnpj letters upper-cased") << cnpjEditTemplate.toString() << "12abc34501de35"
                                              << "12ABC34501DE35";
    // The two check digits are digits only.
    QTest::newRow("cnpj letter in check position")
        << cnpjEditTemplate.toString() << "12ABC34501DEX35"
        << "12ABC34501DE35";
    QTest::newRow("cnpj blanks and symbols") << cnpjEditTemplate.toString() << "1 2-_A;b"
                                             << "12AB";
    QTest::newRow("numeric cnpj template refuses letters") << cnpjTemplate.toString() << "12ab34"
                                                           << "1234";
}

void TstMaskedText::typing()
{
    QFETCH(QString, editTemplate);
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    // 20 exceeds the length of these templates, so the template alone sets the limit.
    MaskedText text({ EditTemplate(editTemplate) }, 20);
    int at = 0;
    // insert() returns the index after what it accepted. A refused character leaves the index
    // alone, and the next one is tried at the same place.
    for (QChar c : typed)
        at = text.insert(at, QString(c));
    QCOMPARE(text.stored(), stored);
    QCOMPARE(at, stored.size());
}

void TstMaskedText::telephoneGrowsToEleven()
{
    MaskedText phone(telephoneTemplates(), 20);
    // The capacity is the smaller of the longest template and the given 20.
    QCOMPARE(phone.capacity(), 11);
    QCOMPARE(phone.shown(), QStringLiteral("(  )     -    "));
    phone.insert(0, u"9433211234");
    QCOMPARE(phone.shown(), QStringLiteral("(94) 3321-1234"));
    QCOMPARE(phone.stored(), QStringLiteral("9433211234"));
    phone.setStored(QString());
    // Twelve digits are pasted; the twelfth, 8, finds no place and is dropped.
    phone.insert(0, u"(94) 99123-45678");
    QCOMPARE(phone.stored(), QStringLiteral("94991234567"));
    QCOMPARE(phone.shown(), QStringLiteral("(94) 99123-4567"));
    // Removing the eleventh digit goes back to the landline layout.
    phone.remove(10, 11);
    // remove() takes a half-open range, so 10 to 11 removed one digit.
    QCOMPARE(phone.shown(), QStringLiteral("(94) 9912-3456"));
    // The cursor after the digits of the area code skips the punctuation.
    QCOMPARE(phone.positionAfter(2), 5);
    // "(94) " is five characters long, and positions 4 and 5 both map to content index 2.
    QCOMPARE(phone.indexAt(5), 2);
    QCOMPARE(phone.indexAt(4), 2);
}

void TstMaskedText::editingInTheMiddle()
{
    MaskedText text({ EditTemplate(cnpjEditTemplate) }, 20);
    text.insert(0, u"11444777000Z1");
    // Inserting shifts later characters; a letter may not be pushed into a check position.
    QCOMPARE(text.insert(0, u"2"), 0);
    // A refused insertion changes nothing: Z at index 11 would have moved to 12, the first check
    // digit.
    QCOMPARE(text.stored(), QStringLiteral("11444777000Z1"));
    // Removing Z leaves twelve characters, so the two check digits can be appended at 12 and 13.
    text.remove(11, 12);
    QCOMPARE(text.insert(12, u"6"), 13);
    QCOMPARE(text.stored(), QStringLiteral("1144477700016"));
    QCOMPARE(text.insert(13, u"1"), 14);
    QCOMPARE(text.shown(), QStringLiteral("11.444.777/0001-61"));
    text.remove(2, 5);
    QCOMPARE(text.stored(),
        QStringLiteral("1177700016"
                       "1"));
    // Text positions and content indexes agree across the punctuation.
    QCOMPARE(text.indexAt(3), 2);
    QCOMPARE(text.positionAfter(2), 3);
}

void TstMaskedText::capacityBoundsTheValue()
{
    // A field narrower than the template bounds what can be typed.
    MaskedText text({ EditTemplate(cnpjTemplate) }, 5);
    QCOMPARE(text.capacity(), 5);
    QCOMPARE(text.insert(0, u"1234567"), 5);
    QCOMPARE(text.stored(), QStringLiteral("12345"));
}

void TstMaskedText::overlongStoredValueIsKept()
{
    // A value from a file that does not fit the template is shown whole and not cut.
    MaskedText text({ EditTemplate(cpfTemplate) }, 20);
    text.setStored(QStringLiteral("11444777000161"));
    // The first eleven digits fill the places, and the remaining "161" follows the template's end.
    QCOMPARE(text.shown(), QStringLiteral("114.447.770-00161"));
    QCOMPARE(text.stored(), QStringLiteral("11444777000161"));
    QCOMPARE(text.insert(14, u"1"), 14);
    QCOMPARE(text.stored(), QStringLiteral("11444777000161"));
}

QTEST_GUILESS_MAIN(TstMaskedText)
#include "tst_maskedtext.moc"
