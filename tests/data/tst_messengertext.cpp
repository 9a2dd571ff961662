/*
 * Checks the wording that reaches the user when an action fails. Two tables cover the pure text
 * functions; the other tests run throwing callables through guarded() with a recording Messenger
 * and compare the list of texts it received. A message thus goes from the thrown object, through
 * the completion with a full stop, to Messenger::error().
 */
#include "data/messenger.h"

#include <QtTest>

#include <stdexcept>

// The texts of the standard error box: its message and its title.
class TstMessengerText : public QObject
{
    Q_OBJECT
private slots:
    void standardErrorText_data();
    void standardErrorText();
    void applicationTitle_data();
    void applicationTitle();
    void guardedShowsCompletedMessage();
    void guardedCatchesAnything_data();
    void guardedCatchesAnything();
};

void TstMessengerText::standardErrorText_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    // The rows fit one rule: a last character that sorts after '.' gets a full stop, and one that
    // sorts up to '.' does not.
    QTest::newRow("letter") << "Falha"
                            << "Falha.";
    QTest::newRow("digit") << "Erro 42"
                           << "Erro 42.";
    QTest::newRow("accented letter") << QStringLiteral("Não") << QStringLiteral("Não.");
    // '/' is 0x2F and '.' is 0x2E, so this is the first character past the boundary.
    QTest::newRow("slash comes after the stop") << "a/"
                                                << "a/.";
    QTest::newRow("full stop") << "Fim."
                               << "Fim.";
    QTest::newRow("exclamation") << "Erro!"
                                 << "Erro!";
    QTest::newRow("closing parenthesis") << "(x)"
                                         << "(x)";
    QTest::newRow("hyphen") << "a-"
                            << "a-";
    QTest::newRow("double quote") << "O arquivo \"x\""
                                  << "O arquivo \"x\"";
    QTest::newRow("blank") << "texto "
                           << "texto ";
    QTest::newRow("line break") << "texto\r"
                                << "texto\r";
    // An empty message has no last character to look at and stays empty.
    QTest::newRow("empty") << ""
                           << "";
}

void TstMessengerText::standardErrorText()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);
    // The leading colons are needed: the test method of the same name hides the free function.
    QCOMPARE(::standardErrorText(message), shown);
}

void TstMessengerText::applicationTitle_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("title");
    QTest::newRow("plain") << "propostas"
                           << "Propostas";
    QTest::newRow("extension") << "propostas.exe"
                               << "Propostas";
    QTest::newRow("upper case") << "PROPOSTAS.EXE"
                                << "Propostas";
    // The name is cut at the first full stop, not at the last.
    QTest::newRow("first full stop") << "prop.ostas.exe"
                                     << "Prop";
    QTest::newRow("mixed") << "pRoPoStAs"
                           << "Propostas";
    // The folders have to go before that cut, as "app.d" holds a full stop too.
    QTest::newRow("path") << "/opt/app.d/propostas"
                          << "Propostas";
    QTest::newRow("windows path") << "C:\\Programas\\Propostas.exe"
                                  << "Propostas";
    QTest::newRow("empty") << ""
                           << "";
}

void TstMessengerText::applicationTitle()
{
    QFETCH(QString, fileName);
    QFETCH(QString, title);
    QCOMPARE(::applicationTitle(fileName), title);
}

namespace {
// Keeps every error text in the order of arrival, not just the last, and ignores the other calls.
class LastError final : public Messenger
{
public:
    void warning(const QString &) override { }
    void notice(const QString &) override { }
    bool confirm(const QString &) override { return false; }
    void information(const QString &) override { }
    void error(const QString &text) override { errors << text; }
    QStringList errors;
};
} // namespace

void TstMessengerText::guardedShowsCompletedMessage()
{
    LastError m;
    guarded(m, [] { throw DataError(QStringLiteral("QTecnica: Field 'PONTOS' not found")); });
    guarded(m, [] { throw SilentAbort {}; });
    guarded(m, [] { throw EVaskException(QStringLiteral("Problemas ao cancelar. Fim.")); });
    // Three callables ran but two texts arrived: SilentAbort shows nothing. The first text gained
    // its stop, the second already had one.
    QCOMPARE(m.errors,
        QStringList({ QStringLiteral("QTecnica: Field 'PONTOS' not found."),
            QStringLiteral("Problemas ao cancelar. Fim.") }));
}

namespace {
// Derives from nothing, so no handler for an exception base class can match it.
struct NotAnException
{
    int code = 7;
};
} // namespace

void TstMessengerText::guardedCatchesAnything_data()
{
    // The table carries a number because the thrown types differ; the test's switch turns it into
    // a throw.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("shown");
    QTest::newRow("an integer") << 0 << unknownErrorText();
    QTest::newRow("a C string") << 1 << unknownErrorText();
    QTest::newRow("a class of its own") << 2 << unknownErrorText();
    // The content of a thrown QString is not shown.
    QTest::newRow("a QString") << 3 << unknownErrorText();
    QTest::newRow("a standard exception") << 4 << QStringLiteral("vector::_M_range_check.");
}

void TstMessengerText::guardedCatchesAnything()
{
    QFETCH(int, kind);
    QFETCH(QString, shown);
    LastError m;
    // Records an exception that gets past guarded(), so that it is reported as a failed check
    // here.
    bool escaped = false;
    try {
        guarded(m, [kind] {
            switch (kind) {
            case 0:
                throw 42;
            case 1:
                throw "falha";
            case 2:
                throw NotAnException {};
            case 3:
                throw QStringLiteral("texto");
            default:
                throw std::out_of_range("vector::_M_range_check");
            }
        });
    } catch (...) {
        escaped = true;
    }
    QVERIFY(!escaped);
    QCOMPARE(m.errors, QStringList { shown });
}

QTEST_GUILESS_MAIN(TstMessengerText)
#include "tst_messengertext.moc"
