// Values whose long texts are shared between copies, and the reading that shares a row's text
// with the row before: what is shared must behave exactly as separate copies did.

#include "data/dataset.h"
#include "data/packet.h"
#include "data/packetrowparser.h"
#include "data/platformfs.h"
#include "data/value.h"

#include <QtTest>

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// The result is a string of its own with its length kept, so NUL bytes count in a comparison and
// the Value may change afterwards.
std::string bytesOf(const Value &v)
{
    return std::string(v.bytes());
}

// The order here fixes the indexes the tests use in a record's values: 0 is ID, 1 is NOME, 2 is
// LARGO.
const std::string Fields = "<FIELD attrname=\"ID\" fieldtype=\"i4\"/>"
                           "<FIELD attrname=\"NOME\" fieldtype=\"string\" WIDTH=\"100\"/>"
                           "<FIELD attrname=\"LARGO\" fieldtype=\"string.uni\" WIDTH=\"100\"/>";

std::string packetOf(const std::string &rows)
{
    return "<?xml version=\"1.0\" standalone=\"yes\"?>  <DATAPACKET Version=\"2.0\"><METADATA>"
           "<FIELDS>"
        + Fields + "</FIELDS><PARAMS/></METADATA><ROWDATA>" + rows + "</ROWDATA></DATAPACKET>";
}

// Both texts go into the attributes as they are, so a caller must already have written an
// ampersand or an accented letter as an entity.
std::string row(int id, const std::string &nome, const std::string &largo)
{
    return "<ROW ID=\"" + std::to_string(id) + "\" NOME=\"" + nome + "\" LARGO=\"" + largo + "\"/>";
}

} // namespace

// The tests go from the single Value outwards: first copies, moves and threads, then the packet
// reader that makes neighbouring rows share, then a Dataset that edits and stores shared texts,
// and last the memory handed back while or after a packet is read. Sharing is checked by
// sharesBytesWith, and the content is checked beside it, since either can be right while the other
// is wrong.
class TstValue : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs a _data slot first and then calls the slot of the same name once for each row
    // it added.
    void copiesKeepTheBytes_data();
    void copiesKeepTheBytes();
    void assignmentsBetweenSharers();
    void copiesAcrossThreads();
    void readerSharesRepeatedTexts();
    void editedSharedTextLeavesTheOtherRows();
    void storedTextStaysShared_data();
    void storedTextStaysShared();
    void passedTextIsNotLookedAtAgain();
    void mappedPagesLetGoReadTheSame();
};

// The limit between in place and a block is counted in bytes for both kinds: 14 bytes or 7 wide
// units stay inside the value, 15 bytes or 8 units (16 bytes) take a block.
void TstValue::copiesKeepTheBytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("wide");
    QTest::addColumn<bool>("block");
    QTest::newRow("empty") << QByteArray() << false << false;
    QTest::newRow("14 bytes, in place") << QByteArray("abcdefghijklmn") << false << false;
    QTest::newRow("15 bytes, a block") << QByteArray("abcdefghijklmno") << false << true;
    // The length is given because QByteArray would otherwise stop at the first NUL and keep only
    // "a".
    QTest::newRow("NUL bytes") << QByteArray("a\0b\0c\0d\0e\0f\0g\0h\0", 16) << false << true;
    QTest::newRow("long") << QByteArray(5000, 'x') << false << true;
    QTest::newRow("wide, 7 units") << QByteArray("a\0b\0c\0d\0e\0f\0g\0", 14) << true << false;
    QTest::newRow("wide, 8 units, NUL")
        << QByteArray("\0\0b\0\xe9\0d\0e\0f\0g\0h\0", 16) << true << true;
}

void TstValue::copiesKeepTheBytes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, wide);
    QFETCH(bool, block);
    const std::string_view view(bytes.constData(), std::size_t(bytes.size()));
    std::u16string units(view.size() / 2, u'\0');
    if (!units.empty())
        std::memcpy(units.data(), view.data(), view.size());
    Value original = wide ? Value::wideText(units) : Value::text(view);
    QCOMPARE(original.holdsBlock(), block);
    QCOMPARE(original.kind(), wide ? Value::Kind::WideText : Value::Kind::Text);

    Value copy(original);
    // Only a block can be shared. A short text is copied into each value, so its copies are equal
    // without sharing.
    QCOMPARE(copy.sharesBytesWith(original), block);
    QCOMPARE(bytesOf(copy), std::string(view));
    QVERIFY(copy == original);

    // Starting as an integer makes the assignment change the kind as well as take the bytes.
    Value assigned = Value::integer(7);
    assigned = copy;
    Value moved(std::move(copy));
    // The standard leaves a moved-from object unspecified in general; Value promises more, namely
    // that it is null.
    QVERIFY(copy.isNull());
    QCOMPARE(moved.sharesBytesWith(original), block);
    {
        // Let go of the original: the others keep the bytes.
        Value gone = std::move(original);
    }
    // Two holders are left by now, assigned and moved: copy was emptied by its move, and original
    // went out with the scope above.
    QCOMPARE(bytesOf(assigned), std::string(view));
    QCOMPARE(bytesOf(moved), std::string(view));
    QCOMPARE(assigned.kind(), wide ? Value::Kind::WideText : Value::Kind::Text);
    if (wide)
        QCOMPARE(moved.wideUnits(), units);
}

// Forty bytes are well over the 14 that fit in place, so each text here has a block and the holder
// count is really at work.
void TstValue::assignmentsBetweenSharers()
{
    const std::string text(40, 'q');
    Value a = Value::text(text);
    Value b = a;
    // A holder assigned its own block, or itself, keeps it.
    b = a;
    // An assignment that let go of its old block before taking the new one would be working on
    // bytes it had just given up.
    a = a;
    QVERIFY(a.sharesBytesWith(b));
    // One holder given other bytes changes nothing for the other.
    b = Value::text(std::string(40, 'r'));
    QCOMPARE(bytesOf(a), text);
    QCOMPARE(bytesOf(b), std::string(40, 'r'));
    QVERIFY(!a.sharesBytesWith(b));
    // Going to a kind without bytes must release only b's own block.
    b = Value::real(1.5);
    QCOMPARE(bytesOf(a), text);
    // Here a is the only holder, so releasing first would free the text, and a plain move that
    // empties its source would leave a null.
    a = std::move(a);
    QCOMPARE(bytesOf(a), text);
}

void TstValue::copiesAcrossThreads()
{
    // The save's helpers copy and drop values of rows the main thread holds too: the count of
    // holders must stay right whichever thread lets go last (ASan and TSan see it otherwise).
    const Value shared = Value::text(std::string(64, 's'));
    std::vector<std::thread> threads;
    // The outer vector has its four places before any thread starts and never grows, so each
    // thread can fill its own without a lock.
    std::vector<std::vector<Value>> kept(4);
    for (int t = 0; t < 4; ++t) {
        // The thread number is captured by value because the loop goes on changing it while the
        // threads run.
        threads.emplace_back([&shared, &kept, t] {
            for (int i = 0; i < 20000; ++i) {
                Value copy = shared;
                Value other = copy;
                // One copy in a hundred outlives its turn, 20000 / 100 = 200 for each thread; the
                // others are dropped at once, so counts rise and fall in all four threads
                // together.
                if (i % 100 == 0)
                    kept[std::size_t(t)].push_back(std::move(other));
            }
        });
    }
    // The joins must come before kept is read: they make the threads' writes visible here.
    for (std::thread &t : threads)
        t.join();
    for (const std::vector<Value> &values : kept) {
        QCOMPARE(values.size(), std::size_t(200));
        for (const Value &v : values) {
            QVERIFY(v.sharesBytesWith(shared));
            QCOMPARE(bytesOf(v), std::string(64, 's'));
        }
    }
}

void TstValue::readerSharesRepeatedTexts()
{
    const std::string header = "Prefeitura Municipal de Vale Sereno";
    // The entities make the reader decode this text, so sharing is tested on a value that differs
    // from its raw form in the file.
    const std::string wide = "Jo&#227;o da Silva &amp; Filhos";
    const Packet p = packet::read(packetOf(row(1, header, wide) + row(2, header, wide)
        + row(3, "Outra entidade qualquer", wide) + row(4, header, "curto")
        + row(5, header, wide)));
    QCOMPARE(p.records.size(), std::size_t(5));
    const auto &r = p.records;
    // The same bytes as the row before: one block.
    QVERIFY(r[1].values[1].sharesBytesWith(r[0].values[1]));
    QVERIFY(r[1].values[2].sharesBytesWith(r[0].values[2]));
    // The third row has another NOME but the same LARGO: sharing goes column by column, and a
    // break in one doesn't end the run in the other.
    QVERIFY(r[2].values[2].sharesBytesWith(r[0].values[2]));
    // Other bytes break the run; what comes back after is equal, not necessarily shared.
    QCOMPARE(bytesOf(r[2].values[1]), std::string("Outra entidade qualquer"));
    QCOMPARE(bytesOf(r[3].values[1]), header);
    QVERIFY(r[4].values[1].sharesBytesWith(r[3].values[1]));
    // The field's type decides the kind, not the text: "curto" is plain ASCII and short enough to
    // stay in place, yet it is wide.
    QCOMPARE(r[3].values[2].kind(), Value::Kind::WideText);
    QCOMPARE(r[3].values[2].wideString(), QStringLiteral("curto"));
    QCOMPARE(r[4].values[2].wideString(), QStringLiteral("João da Silva & Filhos"));
    QCOMPARE(r[0].values[2].wideString(), QStringLiteral("João da Silva & Filhos"));
}

void TstValue::editedSharedTextLeavesTheOtherRows()
{
    const std::string header = "Prefeitura Municipal de Vale Sereno";
    const std::string text = packetOf(row(1, header, "Largo e comprido demais")
        + row(2, header, "Largo e comprido demais") + row(3, header, "Largo e comprido demais"));
    Dataset shared(QStringLiteral("QShared"));
    shared.loadPacket(packet::read(text));
    shared.setLogChanges(false);
    const std::string before = shared.saveToBytes();
    // Record numbers start at zero, so this is the middle row, with a sharer on either side that
    // the edit could spoil.
    shared.setRecNo(1);
    shared.edit();
    shared.fieldByName("NOME").setAsString(QStringLiteral("Câmara Municipal de Vale Sereno"));
    shared.fieldByName("LARGO").setAsString(QStringLiteral("Outro texto largo e comprido"));
    shared.post();
    shared.first();
    QCOMPARE(shared.fieldByName("NOME").asString(), QString::fromStdString(header));
    QCOMPARE(shared.fieldByName("LARGO").asString(), QStringLiteral("Largo e comprido demais"));
    shared.setRecNo(2);
    QCOMPARE(shared.fieldByName("NOME").asString(), QString::fromStdString(header));
    shared.setRecNo(1);
    QCOMPARE(
        shared.fieldByName("NOME").asString(), QStringLiteral("Câmara Municipal de Vale Sereno"));

    // The file written is the one written from rows read apart.
    Dataset apart(QStringLiteral("QApart"));
    apart.loadPacket(packet::read(text));
    apart.setLogChanges(false);
    // A second load of the same text must save the same bytes before any edit, or the comparison
    // after the edits would prove nothing.
    QCOMPARE(apart.saveToBytes(), before);
    apart.setRecNo(1);
    apart.edit();
    apart.fieldByName("NOME").setAsString(QStringLiteral("Câmara Municipal de Vale Sereno"));
    apart.fieldByName("LARGO").setAsString(QStringLiteral("Outro texto largo e comprido"));
    apart.post();
    QCOMPARE(shared.saveToBytes(), apart.saveToBytes());
    // The saved file holds the accented letter as the single byte E2, where UTF-8 would have
    // written C3 A2.
    QVERIFY(shared.saveToBytes().find("C\xe2mara Municipal") != std::string::npos);
}

// The block is expected to be kept only where the stored text equals the one given, byte for byte.
// Cutting or trimming makes a new text, which can't share.
void TstValue::storedTextStaysShared_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("width");
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<bool>("shared");
    QTest::newRow("as it is") << QByteArray("Prefeitura de Vale Sereno") << 100
                              << QByteArray("Prefeitura de Vale Sereno") << true;
    QTest::newRow("exactly the width") << QByteArray("Prefeitura de Vale Sereno") << 25
                                       << QByteArray("Prefeitura de Vale Sereno") << true;
    QTest::newRow("cut to the width") << QByteArray("Prefeitura de Vale Sereno") << 20
                                      << QByteArray("Prefeitura de Vale S") << false;
    QTest::newRow("trailing blank") << QByteArray("Prefeitura de Vale Sereno ") << 100
                                    << QByteArray("Prefeitura de Vale Sereno") << false;
    // Both steps apply, the cut first: 11 bytes give "Prefeitura " and the blank then goes,
    // leaving 10.
    QTest::newRow("cut to a blank")
        << QByteArray("Prefeitura de Vale Sereno") << 11 << QByteArray("Prefeitura") << false;
    // A NUL is not a blank, so nothing is trimmed and the block stays.
    QTest::newRow("NUL at the end") << QByteArray("Prefeitura de Vale\0", 19) << 100
                                    << QByteArray("Prefeitura de Vale\0", 19) << true;
    QTest::newRow("only blanks") << QByteArray("                ") << 100 << QByteArray() << false;
}

void TstValue::storedTextStaysShared()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, width);
    QFETCH(QByteArray, stored);
    QFETCH(bool, shared);
    // A wide field's WIDTH counts bytes, two a character.
    for (const bool wide : { false, true }) {
        // A width of 25 is written as 50 for the wide field, so that both passes cut at the same
        // character.
        const QString fields = wide
            ? QStringLiteral("<FIELD attrname=\"T\" fieldtype=\"string.uni\" WIDTH=\"%1\"/>")
            : QStringLiteral("<FIELD attrname=\"T\" fieldtype=\"string\" WIDTH=\"%1\"/>");
        const std::string text = "<?xml version=\"1.0\" standalone=\"yes\"?>  <DATAPACKET "
                                 "Version=\"2.0\"><METADATA><FIELDS>"
            + fields.arg(wide ? 2 * width : width).toStdString()
            + "</FIELDS><PARAMS/></METADATA><ROWDATA>" + "</ROWDATA></DATAPACKET>";
        Dataset ds(QStringLiteral("QStored"));
        ds.loadPacket(packet::read(text));
        ds.setLogChanges(false);
        std::u16string units;
        // Each byte becomes one unit; the cast through unsigned char keeps a byte above 127 from
        // turning negative and widening to FFxx.
        for (const char c : bytes)
            units.push_back(char16_t(static_cast<unsigned char>(c)));
        const Value source = wide
            ? Value::wideText(units)
            : Value::text(std::string_view(bytes.constData(), std::size_t(bytes.size())));
        ds.insert();
        ds.fieldByName("T").setValue(source);
        ds.post();
        const Value value = ds.fieldByName("T").value();
        // The value is read back after the post, so the sharing has to survive both setValue and
        // the storing of the row.
        QCOMPARE(value.sharesBytesWith(source), shared);
        // A text of blanks alone is stored as null. The loop continues instead of returning, so
        // that the wide pass is run too.
        if (stored.isEmpty()) {
            QVERIFY(value.isNull());
            continue;
        }
        if (wide) {
            std::u16string expected;
            for (const char c : stored)
                expected.push_back(char16_t(static_cast<unsigned char>(c)));
            QCOMPARE(value.wideUnits(), expected);
        } else {
            QCOMPARE(bytesOf(value), stored.toStdString());
        }
    }
}

void TstValue::passedTextIsNotLookedAtAgain()
{
    // Rows enough for several parts and many stretches each; the text told as passed is then
    // overwritten, so that a reader looking at it again would read something else.
    std::string rows;
    // Every seventh row has a NOME with entities and the six between repeat a plain one, while
    // LARGO changes with each row. Repeated, fresh and decoded texts are thus mixed all through
    // the packet.
    for (int i = 0; i < 40000; ++i)
        rows += row(i, i % 7 ? "Prefeitura Municipal de Vale Sereno" : "Item &amp; servi&#231;o",
            "Largo &#8364; " + std::to_string(i % 3));
    const std::string text = packetOf(rows);
    // Only this copy is overwritten; text stays whole for the plain read at the end.
    std::string scratch = text;
    std::mutex lock;
    std::vector<std::pair<std::size_t, std::size_t>> stretches;
    // A failed QVERIFY inside the callback would only return from the callback, so it sets a flag
    // that is checked after the read. It is atomic because calls may come from several threads.
    std::atomic<bool> outside = false;
    const Packet p = packet::readPassing(scratch, [&](const char *from, const char *to) {
        // A stretch must be non-empty and lie inside the buffer, and this is settled before
        // anything is written to it.
        if (!(from >= scratch.data() && from < to && to <= scratch.data() + scratch.size())) {
            outside = true;
            return;
        }
        // The fill needs no lock as long as stretches don't overlap, which is checked below; the
        // lock is for the shared list alone.
        std::fill(const_cast<char *>(from), const_cast<char *>(to), '#');
        const std::lock_guard<std::mutex> hold(lock);
        stretches.emplace_back(
            std::size_t(from - scratch.data()), std::size_t(to - scratch.data()));
    });
    QVERIFY(!outside);
    // Too few stretches would mean hardly anything was overwritten, and the final comparison would
    // pass without testing much.
    QVERIFY(stretches.size() >= 8);
    // Stretches can arrive in any order. Once sorted, comparing neighbours is enough: 0-4096 and
    // 4096-8192 may touch, but 0-4096 and 4000-8192 would fail.
    std::sort(stretches.begin(), stretches.end());
    for (std::size_t i = 1; i < stretches.size(); ++i)
        QVERIFY(stretches[i - 1].second <= stretches[i].first);
    // A text still needed after it was told as passed would come out as # signs here.
    QCOMPARE(p, packet::read(text));
}

void TstValue::mappedPagesLetGoReadTheSame()
{
    // Declared before the file, so it is destroyed after it: the file is unmapped and closed
    // before its directory is removed.
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("Comercial.xml")));
    QVERIFY(file.open(QIODevice::ReadWrite));
    QByteArray content;
    // The letters repeat every 26 bytes, which doesn't divide a 4096-byte page (remainder 14), so
    // a page read back from the wrong place shows up as well as a zeroed one.
    for (int i = 0; i < 300000; ++i)
        content += char('a' + i % 26);
    QVERIFY(file.write(content) == content.size());
    // Without the flush the end of the content could still be in QFile's buffer, and the mapping
    // would not show it.
    QVERIFY(file.flush());
    uchar *mapped = file.map(0, file.size());
    QVERIFY(mapped);
    const auto *text = reinterpret_cast<const char *>(mapped);
    const std::size_t size = std::size_t(file.size());
    // Ranges within, across the ends and outside the mapping: only whole pages inside go.
    platformfs::letGoOfMappedPages(text, size, text + 1000, text + 200000);
    platformfs::letGoOfMappedPages(text, size, text - 4096, text + 5000);
    platformfs::letGoOfMappedPages(text, size, text + 290000, text + size + 8192);
    // The end lies before the start, so there is nothing to let go; a length taken by unsigned
    // subtraction would be enormous.
    platformfs::letGoOfMappedPages(text, size, text + 5000, text + 4000);
    // Reading every byte brings the dropped pages back from the file, and they must hold what was
    // written.
    QCOMPARE(QByteArray(text, qsizetype(size)), content);
    // A heap buffer next to the mapping is never touched.
    std::string heap(8192, 'h');
    platformfs::letGoOfMappedPages(text, size, heap.data(), heap.data() + heap.size());
    QCOMPARE(heap, std::string(8192, 'h'));
    platformfs::trimHeap();
    // Trimming the heap must leave the mapping readable and unchanged too.
    QCOMPARE(QByteArray(text, qsizetype(size)), content);
}

// A core application is enough, so the tests run without a display. The moc file is included
// because the Q_OBJECT class is defined in this source and not in a header.
QTEST_GUILESS_MAIN(TstValue)
#include "tst_value.moc"
