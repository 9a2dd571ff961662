#include "data/value.h"

#include <QtTest>

#include <memory>
#include <string>
#include <thread>
#include <vector>

// Long texts that the reader puts in shared blocks behave as texts of their own: copies,
// moves and assignments keep the bytes, in any order of release, on any thread, after the
// blocks' owner is gone. (The sanitizer build finds what a wrong count would free too soon.)
class TstValue : public QObject
{
    Q_OBJECT
private slots:
    void sharedTextsLiveOnTheirOwn_data();
    void sharedTextsLiveOnTheirOwn();
};

namespace {

// The n-th text of a run: lengths from inline to beyond a shared block's limit.
std::string textOf(int n, int length)
{
    std::string t(std::size_t(length), char('a' + n % 26));
    t[0] = char(n % 251);
    t.back() = '\0';
    return t;
}

} // namespace

void TstValue::sharedTextsLiveOnTheirOwn_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("blocksFirst"); // the blocks' owner goes before the texts
    QTest::addColumn<bool>("otherThread"); // the texts are released on another thread
    QTest::newRow("inline") << 10 << 14 << false << false;
    QTest::newRow("shortest shared") << 10 << 15 << false << false;
    QTest::newRow("many blocks, owner first") << 5000 << 100 << true << false;
    QTest::newRow("many blocks, owner last") << 5000 << 100 << false << false;
    QTest::newRow("largest shared") << 40 << 4096 << true << false;
    QTest::newRow("own block") << 40 << 4097 << true << false;
    QTest::newRow("released elsewhere") << 5000 << 333 << true << true;
}

void TstValue::sharedTextsLiveOnTheirOwn()
{
    QFETCH(int, count);
    QFETCH(int, length);
    QFETCH(bool, blocksFirst);
    QFETCH(bool, otherThread);

    auto blocks = std::make_unique<TextBlocks>();
    std::vector<Value> made, copies, moved;
    for (int n = 0; n < count; ++n) {
        const std::string t = textOf(n, length);
        made.push_back(Value::text(t, *blocks));
        QCOMPARE(made.back().kind(), Value::Kind::Text);
        QVERIFY(made.back().bytes() == t);
    }
    if (blocksFirst)
        blocks.reset();
    copies = made;
    // Every other one released early, the rest moved away: the blocks keep what is left.
    for (int n = 0; n < count; ++n) {
        if (n % 2)
            made[std::size_t(n)] = Value::integer(n);
        else
            moved.push_back(std::move(made[std::size_t(n)]));
    }
    blocks.reset();
    for (int n = 0; n < count; ++n)
        QVERIFY(copies[std::size_t(n)].bytes() == textOf(n, length));
    for (std::size_t k = 0; k < moved.size(); ++k) {
        QVERIFY(moved[k].bytes() == textOf(int(2 * k), length));
        QVERIFY(moved[k] == copies[2 * k]);
    }
    if (otherThread) {
        std::thread([&moved] { moved.clear(); }).join();
        QVERIFY(moved.empty());
    } else {
        moved.clear();
    }
    made.clear();
    for (int n = 0; n < count; ++n)
        QVERIFY(copies[std::size_t(n)].bytes() == textOf(n, length));
}

QTEST_GUILESS_MAIN(TstValue)
#include "tst_value.moc"
