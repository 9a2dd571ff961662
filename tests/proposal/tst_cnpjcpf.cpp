#include "data/errors.h"
#include "proposal/cnpjcpf.h"

#include <QtTest>

class TstCnpjcpf : public QObject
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
    void letterInWeightedPositionRaises_data();
    void letterInWeightedPositionRaises();

    void formata_data();
    void formata();
};

void TstCnpjcpf::retiraMascara_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("cpf punctuation") << "529.982.247-25"
                                     << "52998224725";
    QTest::newRow("cnpj punctuation") << "11.444.777/0001-61"
                                      << "11444777000161";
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

void TstCnpjcpf::retiraMascara()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(RetiraMascara(text), expected);
}

void TstCnpjcpf::geraString_data()
{
    QTest::addColumn<QString>("caracter");
    QTest::addColumn<int>("qtd");
    QTest::addColumn<QString>("expected");
    QTest::newRow("three") << "7" << 3 << "777";
    QTest::newRow("longer unit") << "ab" << 2 << "abab";
    QTest::newRow("zero") << "7" << 0 << "";
    QTest::newRow("negative") << "7" << -2 << "";
}

void TstCnpjcpf::geraString()
{
    QFETCH(QString, caracter);
    QFETCH(int, qtd);
    QFETCH(QString, expected);
    QCOMPARE(GeraString(caracter, qtd), expected);
}

void TstCnpjcpf::validaCNPJ_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<bool>("valid");
    QTest::newRow("valid digits") << "11444777000161" << true;
    QTest::newRow("valid punctuated") << "11.444.777/0001-61" << true;
    QTest::newRow("valid with blanks around") << "  11.444.777/0001-61  " << true;
    QTest::newRow("first remainder 1 gives 0") << "10000000000900" << true;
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
    QTest::newRow("ones") << "11111111111111" << false;
    // Letters are only converted in the weighted positions, and only at the right length.
    QTest::newRow("letters in check positions") << "114447770001AB" << false;
    QTest::newRow("letters at 13 characters") << "ABCDEFGHIJKLM" << false;
}

void TstCnpjcpf::validaCNPJ()
{
    QFETCH(QString, number);
    QFETCH(bool, valid);
    QCOMPARE(ValidaCNPJ(number), valid);
}

void TstCnpjcpf::validaCPF_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<bool>("valid");
    QTest::newRow("valid digits") << "52998224725" << true;
    QTest::newRow("valid punctuated") << "529.982.247-25" << true;
    QTest::newRow("another valid") << "111.444.777-35" << true;
    QTest::newRow("first digit 11 gives 0") << "10000000604" << true;
    QTest::newRow("first digit 10 gives 0") << "10000000108" << true;
    QTest::newRow("both digits from 10 or more") << "98765432100" << true;
    QTest::newRow("second check digit wrong") << "52998224726" << false;
    QTest::newRow("first check digit wrong") << "52998224715" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("10 digits") << "5299822472" << false;
    QTest::newRow("cnpj length") << "11444777000161" << false;
    QTest::newRow("zeros") << "00000000000" << false;
    QTest::newRow("ones") << "11111111111" << false;
    QTest::newRow("zeros with blanks and punctuation") << "  000.000.000-00 " << false;
    QTest::newRow("twos") << "222.222.222-22" << false;
    QTest::newRow("inner space comma semicolon") << "529 982,247;25" << true;
    QTest::newRow("letters in check positions") << "529982247AB" << false;
    QTest::newRow("letters at 12 characters") << "ABCDEFGHIJKL" << false;
}

void TstCnpjcpf::validaCPF()
{
    QFETCH(QString, number);
    QFETCH(bool, valid);
    QCOMPARE(ValidaCPF(number), valid);
}

void TstCnpjcpf::letterInWeightedPositionRaises_data()
{
    QTest::addColumn<bool>("cnpj");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("message");
    QTest::newRow("cpf first") << false << "A2998224725"
                               << "'A' is not a valid integer value";
    QTest::newRow("cpf ninth") << false << "52998224x25"
                               << "'x' is not a valid integer value";
    QTest::newRow("cpf inner tab") << false << "5299\t224725"
                                   << "'\t' is not a valid integer value";
    QTest::newRow("cnpj twelfth") << true << "11444777000Z61"
                                  << "'Z' is not a valid integer value";
    QTest::newRow("cnpj plus sign") << true << "+1444777000161"
                                    << "'+' is not a valid integer value";
}

void TstCnpjcpf::letterInWeightedPositionRaises()
{
    QFETCH(bool, cnpj);
    QFETCH(QString, number);
    QFETCH(QString, message);
    try {
        cnpj ? ValidaCNPJ(number) : ValidaCPF(number);
        QFAIL("no conversion error");
    } catch (const DataError &e) {
        QCOMPARE(e.message(), message);
    }
}

void TstCnpjcpf::formata_data()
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
    QTest::newRow("F empty") << "F"
                             << ""
                             << "   .   .   -  ";
    QTest::newRow("J empty") << "J"
                             << ""
                             << "  .   .   /    -  ";
    QTest::newRow("J short") << "J"
                             << "12345678901"
                             << "12.345.678/901 -  ";
    QTest::newRow("F long") << "F"
                            << "123456789012345"
                            << "123.456.789-012345";
    QTest::newRow("S like F") << "S"
                              << "12345678901"
                              << "123.456.789-01";
    QTest::newRow("unknown type") << "X"
                                  << "12345678901"
                                  << "";
    QTest::newRow("empty type") << ""
                                << "12345678901"
                                << "";
    QTest::newRow("lower-case type") << "j"
                                     << "12345678901234"
                                     << "";
    // A stored blank for an untyped inner position stays where it is.
    QTest::newRow("F inner blank") << "F"
                                   << "123 5"
                                   << "123. 5 .   -  ";
}

void TstCnpjcpf::formata()
{
    QFETCH(QString, tipo);
    QFETCH(QString, number);
    QFETCH(QString, expected);
    QCOMPARE(FormataCNPJ_CPF(tipo, number), expected);
}

QTEST_GUILESS_MAIN(TstCnpjcpf)
#include "tst_cnpjcpf.moc"
