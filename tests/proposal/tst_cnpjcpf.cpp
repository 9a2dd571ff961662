/*
 * Checks the helpers that strip, validate and lay out CPF and CNPJ numbers. Most cases are tables:
 * a slot ending in _data supplies the rows and the slot of the same name runs once for each. Fixed
 * numbers cover lengths, masks, remainders and repeated digits, and a seeded random run compares
 * the CNPJ check with a second implementation of the rule. Validation takes numbers with or
 * without their mask, while the formatter only arranges characters and does not check them.
 */
#include "proposal/cnpjcpf.h"

#include <QtTest>

class TstCnpjCpf : public QObject
{
    Q_OBJECT
private slots:
    void retiraMascara_data();
    void retiraMascara();
    void geraString_data();
    void geraString();

    void validaCNPJ_data();
    void validaCNPJ();
    void validaCPF_data();
    void validaCPF();
    void nonDigitInWeightedPositionIsFalse_data();
    void nonDigitInWeightedPositionIsFalse();
    void alphanumericCNPJ_data();
    void alphanumericCNPJ();
    void randomCNPJAgainstPublishedRule();

    void formata_data();
    void formata();
};

void TstCnpjCpf::retiraMascara_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("cpf punctuation") << "529.982.247-25"
                                     << "52998224725";
    QTest::newRow("cnpj punctuation") << "11.444.777/0001-61"
                                      << "11444777000161";
    // Tabs and line ends go at the ends only, through trimming; the blanks in the middle of a
    // number are removed as punctuation.
    QTest::newRow("blanks and controls at the ends") << "\t  000.000.000-00 \r\n"
                                                     << "00000000000";
    QTest::newRow("inner space comma semicolon") << "1 2,3;4"
                                                 << "1234";
    // Only the six punctuation characters go; the rest stays, inner tabs included.
    QTest::newRow("others stay") << "(12)_a\tb"
                                 << "(12)_a\tb";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("only punctuation") << " .-/;, "
                                      << "";
}

void TstCnpjCpf::retiraMascara()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(RetiraMascara(text), expected);
}

void TstCnpjCpf::geraString_data()
{
    QTest::addColumn<QString>("caracter");
    QTest::addColumn<int>("qtd");
    QTest::addColumn<QString>("expected");
    QTest::newRow("three") << "7" << 3 << "777";
    QTest::newRow("longer unit") << "ab" << 2 << "abab";
    QTest::newRow("zero") << "7" << 0 << "";
    // A negative count must behave like zero and give an empty string.
    QTest::newRow("negative") << "7" << -2 << "";
}

void TstCnpjCpf::geraString()
{
    QFETCH(QString, caracter);
    QFETCH(int, qtd);
    QFETCH(QString, expected);
    QCOMPARE(GeraString(caracter, qtd), expected);
}

void TstCnpjCpf::validaCNPJ_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<bool>("valid");
    // Weights 5,4,3,2,9,8,7,6,5,4,3,2 give 214, and 214 % 11 = 5, so the first digit is 11 - 5 =
    // 6. With that 6 included, weights starting at 6 give 230, remainder 10, so the second digit
    // is 1.
    QTest::newRow("valid digits") << "11444777000161" << true;
    QTest::newRow("valid punctuated") << "11.444.777/0001-61" << true;
    QTest::newRow("valid with blanks around") << "  11.444.777/0001-61  " << true;
    // 1*5 + 9*2 = 23 leaves remainder 1. 11 - 1 would be 10, which is no single digit, so the
    // check digit becomes 0.
    QTest::newRow("first remainder 1 gives 0") << "10000000000900" << true;
    // 1*5 + 3*2 = 11 leaves remainder 0, where 11 - 0 is again too large and 0 is used. The second
    // sum is 6 + 9 = 15, remainder 4, digit 7.
    QTest::newRow("first remainder 0 gives 0") << "10000000000307" << true;
    QTest::newRow("second check digit wrong") << "11444777000162" << false;
    QTest::newRow("first check digit wrong") << "11444777000171" << false;
    QTest::newRow("check digits swapped") << "11444777000116" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("13 digits") << "1144477700016" << false;
    QTest::newRow("15 digits") << "114447770001610" << false;
    QTest::newRow("cpf length") << "52998224725" << false;
    // Matching check digits, but one repeated digit.
    QTest::newRow("fourteen zeros") << "00000000000000" << false;
    QTest::newRow("zeros punctuated") << "00.000.000/0000-00" << false;
    // Unlike the zeros, this one fails on the arithmetic as well: twelve ones sum to 58, remainder
    // 3, which asks for an 8 as first check digit.
    QTest::newRow("ones") << "11111111111111" << false;
    // Letters are only converted in the weighted positions, and only at the right length.
    QTest::newRow("letters in check positions") << "114447770001AB" << false;
    QTest::newRow("letters at 13 characters") << "ABCDEFGHIJKLM" << false;
}

void TstCnpjCpf::validaCNPJ()
{
    QFETCH(QString, number);
    QFETCH(bool, valid);
    QCOMPARE(ValidaCNPJ(number), valid);
}

void TstCnpjCpf::validaCPF_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<bool>("valid");
    // Weights 10 down to 2 give 295, remainder 9, first digit 2. Weights 11 down to 2 over ten
    // digits give 347, remainder 6, second digit 5.
    QTest::newRow("valid digits") << "52998224725" << true;
    QTest::newRow("valid punctuated") << "529.982.247-25" << true;
    QTest::newRow("another valid") << "111.444.777-35" << true;
    // 1*10 + 6*2 = 22 leaves remainder 0, so 11 - 0 = 11 has to fold to 0.
    QTest::newRow("first digit 11 gives 0") << "10000000604" << true;
    // 1*10 + 1*2 = 12 leaves remainder 1, so 11 - 1 = 10 has to fold to 0.
    QTest::newRow("first digit 10 gives 0") << "10000000108" << true;
    // The sums are 330 and 375 with remainders 0 and 1, so one number exercises both folds, the
    // second digit included.
    QTest::newRow("both digits from 10 or more") << "98765432100" << true;
    QTest::newRow("second check digit wrong") << "52998224726" << false;
    QTest::newRow("first check digit wrong") << "52998224715" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("10 digits") << "5299822472" << false;
    QTest::newRow("cnpj length") << "11444777000161" << false;
    QTest::newRow("zeros") << "00000000000" << false;
    // Eleven equal digits satisfy the CPF arithmetic: the ones sum to 54 and then 65, both
    // remainder 10, giving 1 and 1. Only a separate rule against repeated digits can refuse them.
    QTest::newRow("ones") << "11111111111" << false;
    QTest::newRow("zeros with blanks and punctuation") << "  000.000.000-00 " << false;
    QTest::newRow("twos") << "222.222.222-22" << false;
    QTest::newRow("inner space comma semicolon") << "529 982,247;25" << true;
    QTest::newRow("letters in check positions") << "529982247AB" << false;
    QTest::newRow("letters at 12 characters") << "ABCDEFGHIJKL" << false;
}

void TstCnpjCpf::validaCPF()
{
    QFETCH(QString, number);
    QFETCH(bool, valid);
    QCOMPARE(ValidaCPF(number), valid);
}

// Such a character can only come from a data file; the check answers False so that the
// caller shows its own "inválido" message instead of an error box.
void TstCnpjCpf::nonDigitInWeightedPositionIsFalse_data()
{
    QTest::addColumn<bool>("cnpj");
    QTest::addColumn<QString>("number");
    QTest::newRow("cpf first letter") << false << "A2998224725";
    QTest::newRow("cpf ninth lower case") << false << "52998224x25";
    // The tab stands in the middle, so stripping the mask leaves it there. The length stays 11 and
    // the character reaches the weighted sum.
    QTest::newRow("cpf inner tab") << false << "5299\t224725";
    // The same number in capitals is valid, as alphanumericCNPJ shows: letters count only in upper
    // case.
    QTest::newRow("cnpj lower-case letter") << true << "12abc34501de35";
    QTest::newRow("cnpj plus sign") << true << "+1444777000161";
    // The underscore is not among the stripped characters and sits in the twelfth position, the
    // last one that carries a weight.
    QTest::newRow("cnpj underscore") << true << "11444777000_61";
    // A capital letter outside A to Z: a general "is it a letter" test would let it through.
    QTest::newRow("cnpj accented letter") << true << QString::fromUtf8("1144477700É161");
}

void TstCnpjCpf::nonDigitInWeightedPositionIsFalse()
{
    QFETCH(bool, cnpj);
    QFETCH(QString, number);
    QCOMPARE(cnpj ? ValidaCNPJ(number) : ValidaCPF(number), false);
}

void TstCnpjCpf::alphanumericCNPJ_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<bool>("valid");
    // The Receita Federal's published example, punctuated and bare.
    QTest::newRow("published punctuated") << "12.ABC.345/01DE-35" << true;
    // Each letter counts as its character code minus 48, so A is 17 and E is 21. The first sum is
    // 459, remainder 8, digit 3; the second is 424, remainder 6, digit 5.
    QTest::newRow("published bare") << "12ABC34501DE35" << true;
    QTest::newRow("published blanks around") << "  12.ABC.345/01DE-35 " << true;
    QTest::newRow("published wrong second digit") << "12ABC34501DE36" << false;
    QTest::newRow("published wrong first digit") << "12ABC34501DE45" << false;
    QTest::newRow("letters mixed") << "A1B2C3D4E5F668" << true;
    QTest::newRow("all Z") << "ZZZZZZZZZZZZ62" << true;
    // The repeated-character rule only covers fourteen equal characters.
    QTest::newRow("all A, digits differ") << "AAAAAAAAAAAA45" << true;
    // Letters are allowed in the first twelve positions only; the two check positions must hold
    // digits.
    QTest::newRow("letter in a check position") << "12ABC34501DE3A" << false;
    QTest::newRow("13 characters") << "12ABC34501DE3" << false;
}

void TstCnpjCpf::alphanumericCNPJ()
{
    QFETCH(QString, number);
    QFETCH(bool, valid);
    QCOMPARE(ValidaCNPJ(number), valid);
}

namespace {

// The published rule written another way: weights 2 to 9 from the right, restarting at 2.
QString publishedCheckDigits(const QString &base)
{
    QString s = base;
    // The digit appended in the first round becomes the rightmost character of the second, where
    // it takes weight 2 and shifts the others by one.
    for (int round = 0; round < 2; ++round) {
        int sum = 0;
        int weight = 2;
        for (qsizetype i = s.size() - 1; i >= 0; --i) {
            // Works for digits and capital letters alike: '7' gives 7, 'A' gives 17 and 'Z' gives
            // 42. The input is not checked, so callers must pass nothing else.
            sum += (s.at(i).unicode() - '0') * weight;
            weight = weight == 9 ? 2 : weight + 1;
        }
        const int r = sum % 11;
        // Remainders 2 to 10 map to 9 down to 1, and 0 and 1 both map to 0, so the result is a
        // single digit in every case.
        s.append(QChar(u'0' + (r < 2 ? 0 : 11 - r)));
    }
    return s.right(2);
}

} // namespace

void TstCnpjCpf::randomCNPJAgainstPublishedRule()
{
    static constexpr char16_t alphabet[] = u"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    // The fixed seed repeats the same 2000 numbers on each run, so a failure can be reproduced.
    QRandomGenerator random(20260701);
    for (int n = 0; n < 2000; ++n) {
        QString base;
        // One number in four uses only the first ten characters of the alphabet, which keeps the
        // purely numeric form covered; random picks from all 36 would hardly produce it.
        const bool numeric = n % 4 == 0;
        for (int i = 0; i < 12; ++i)
            base.append(QChar(alphabet[random.bounded(numeric ? 10 : 36)]));
        const QString digits = publishedCheckDigits(base);
        QVERIFY2(ValidaCNPJ(base + digits), qPrintable(base + digits));
        // Moves the second digit on by one, with 9 wrapping to 0. It therefore differs from the
        // right digit each time, and the first one stays correct.
        const QString wrong
            = digits.left(1) + QChar(u'0' + (digits.at(1).unicode() - u'0' + 1) % 10);
        QVERIFY2(!ValidaCNPJ(base + wrong), qPrintable(base + wrong));
        // The formatter lays it out like a numeric one.
        QCOMPARE(FormataCNPJ_CPF("J", base + digits),
            base.left(2) + '.' + base.mid(2, 3) + '.' + base.mid(5, 3) + '/' + base.mid(8, 4) + '-'
                + digits);
    }
}

void TstCnpjCpf::formata_data()
{
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("expected");
    QTest::newRow("F full") << "F"
                            << "12345678901"
                            << "123.456.789-01";
    QTest::newRow("J full") << "J"
                            << "12345678901234"
                            << "12.345.678/9012-34";
    // The separators keep their places and each missing character becomes a blank, so an empty
    // number gives the bare mask.
    QTest::newRow("F empty") << "F"
                             << ""
                             << "   .   .   -  ";
    QTest::newRow("J empty") << "J"
                             << ""
                             << "  .   .   /    -  ";
    QTest::newRow("J short") << "J"
                             << "12345678901"
                             << "12.345.678/901 -  ";
    // Characters beyond the mask are kept after the last group rather than cut off.
    QTest::newRow("F long") << "F"
                            << "123456789012345"
                            << "123.456.789-012345";
    QTest::newRow("S like F") << "S"
                              << "12345678901"
                              << "123.456.789-01";
    // Only F, J and S in capitals select a mask; any other type gives an empty string, not the
    // bare number.
    QTest::newRow("unknown type") << "X"
                                  << "12345678901"
                                  << "";
    QTest::newRow("empty type") << ""
                                << "12345678901"
                                << "";
    QTest::newRow("lower-case type") << "j"
                                     << "12345678901234"
                                     << "";
    QTest::newRow("J alphanumeric") << "J"
                                    << "12ABC34501DE35"
                                    << "12.ABC.345/01DE-35";
    // A stored blank for an untyped inner position stays where it is.
    QTest::newRow("F inner blank") << "F"
                                   << "123 5"
                                   << "123. 5 .   -  ";
}

void TstCnpjCpf::formata()
{
    QFETCH(QString, tipo);
    QFETCH(QString, number);
    QFETCH(QString, expected);
    QCOMPARE(FormataCNPJ_CPF(tipo, number), expected);
}

QTEST_GUILESS_MAIN(TstCnpjCpf)
#include "tst_cnpjcpf.moc"
