/*
 * Checks, byte for byte, the text that packet::write and packet::writeStream make of a Packet.
 * Most tests build a Packet with field() and record(), write it and compare it with text put
 * together by hand, often in the frame that packetText() gives. A second group starts from text,
 * reads it, writes it and writes the reread copy again, to show that copies are stable. The last
 * group deals with size: memory limits, rows written in parts, streamed chunks, and saves that
 * fail halfway and must leave the old file alone.
 */
#include "data/codepage.h"
#include "data/errors.h"
#include "data/filewriter.h"
#include "data/packet.h"
#include "data/packetwriter.h"

#include "allocationlimit.h"
#include "smalldisk.h"

#include <QtTest>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <string>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
// Clang tells of its sanitizers through __has_feature, GCC through macros of its own. The test for
// the name stands in an #if of its own because a compiler without it could not parse the call on
// the same line.
#define PROPOSTAS_CLANG_SANITIZER 1
#endif
#endif
#ifndef PROPOSTAS_CLANG_SANITIZER
// With a definite 0 the macro can be used as a plain value in the #if of
// streamedSaveHoldsLittleOfTheFile.
#define PROPOSTAS_CLANG_SANITIZER 0
#endif

// The writer's text binds byte for byte: the entity's system reads it again.

namespace {

// The two blanks after the declaration belong to the format. The UTF-8 form has another
// declaration, so utf8Form() spells out its whole text and does not use this one.
const std::string Header = "<?xml version=\"1.0\" standalone=\"yes\"?>  ";

// A field whose attribute name equals its name, which is the case where no fieldname attribute is
// written. With width 0 the integer and float fields here get no WIDTH.
PacketField field(std::string name, FieldType type, int width = 0)
{
    PacketField f;
    f.name = name;
    // The name is copied on the line before and moved here; in the other order the copy would be
    // taken from a string already emptied.
    f.attrName = std::move(name);
    f.type = type;
    f.width = width;
    return f;
}

// Values stand in the order of the packet's fields. State 0 is an unchanged row, written without a
// RowState attribute.
PacketRecord record(std::vector<Value> values, std::uint8_t state = 0)
{
    return { state, std::move(values) };
}

// The whole packet around the given FIELD list, PARAMS element and rows.
std::string packetText(
    const std::string &fields, const std::string &params, const std::string &rows)
{
    // Only the FIELD list, the PARAMS element and the rows vary. PARAMS is passed whole, since it
    // may close itself or hold children, and a packet without parameters still needs "<PARAMS/>".
    return Header + "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>" + fields + "</FIELDS>" + params
        + "</METADATA><ROWDATA>" + rows + "</ROWDATA></DATAPACKET>";
}

// The length is passed along, so NUL bytes inside the text take part in the comparison.
QByteArray bytes(const std::string &s)
{
    return QByteArray(s.data(), qsizetype(s.size()));
}

} // namespace

// The slots run from small exact texts to large packets and failing saves. A slot ending in _data
// fills the table for the slot of the same name.
class TstPacketWriter : public QObject
{
    Q_OBJECT
private slots:
    void completeExample();
    void emptyDataset();
    void escaping_data();
    void escaping();
    void escapingAtEveryPlace_data();
    void escapingAtEveryPlace();
    void values_data();
    void values();
    void nullsAreLeftOut();
    void changeLogWritesEveryRecord();
    void withoutChangeLog_data();
    void withoutChangeLog();
    void defaultOrderSortsLiveRows();
    void fieldNameSubstitution();
    void namesThatCannotStandInAnAttribute_data();
    void namesThatCannotStandInAnAttribute();
    void fieldAttributesInOrder();
    void keptParamsAndParamElements();
    void wideText();
    void wideTextBeyondTheCodePage();
    void utf8Form();
    void binaryFormIsWrittenAsXml();
    void largePacketKeepsRowOrder();
    void partsThatOutgrowTheEstimate_data();
    void partsThatOutgrowTheEstimate();
    void copyOfACopyIsTheCopy_data();
    void copyOfACopyIsTheCopy();
    void corpusCopiesAreStable_data();
    void corpusCopiesAreStable();
    void largeValueNeedsLittleMoreMemory();
    void allocationFailureIsAClearRefusal();
    void streamedIsTheWholeText_data();
    void streamedIsTheWholeText();
    void streamedPiecesAreBounded();
    void streamedSaveHoldsLittleOfTheFile();
    void failedStreamKeepsTheOldFile_data();
    void failedStreamKeepsTheOldFile();
};

// One small packet that touches each part of the format at once: header, fields, change log, row
// state and escaped text. When a narrower test fails too, that one points closer to the cause.
void TstPacketWriter::completeExample()
{
    Packet p;
    p.fields = { field("SEQUENCIA", FieldType::Float), field("NOME", FieldType::String, 60),
        field("DATAJUNTACOMERCIAL", FieldType::DateTime) };
    // The real 1 comes out as "1." with its point, and a date-time at midnight as the bare date
    // 20150320.
    p.records.push_back(record(
        { Value::real(1), Value::text("SILVA & FILHOS"), Value::dateTime(QDate(2015, 3, 20), 0) },
        RowState::Inserted));
    // The three numbers are written with blanks between them, here "1 0 4", and that list is the
    // CHANGE_LOG attribute.
    p.changeLog.push_back({ 1, 0, 4 });

    const std::string expected
        = "<?xml version=\"1.0\" standalone=\"yes\"?>  <DATAPACKET Version=\"2.0\"><METADATA>"
          "<FIELDS><FIELD attrname=\"SEQUENCIA\" fieldtype=\"r8\"/><FIELD attrname=\"NOME\" "
          "fieldtype=\"string\" WIDTH=\"60\"/><FIELD attrname=\"DATAJUNTACOMERCIAL\" "
          "fieldtype=\"dateTime\"/></FIELDS><PARAMS CHANGE_LOG=\"1 0 4\"/></METADATA>"
          "<ROWDATA><ROW RowState=\"4\" SEQUENCIA=\"1.\" NOME=\"SILVA &amp; FILHOS\" "
          "DATAJUNTACOMERCIAL=\"20150320\"/></ROWDATA></DATAPACKET>";
    QCOMPARE(bytes(packet::write(p)), bytes(expected));
}

// Without records the ROWDATA element still has its start and end tag, and PARAMS is still there.
// The integer field shows that WIDTH is left out when it is 0.
void TstPacketWriter::emptyDataset()
{
    Packet p;
    p.fields = { field("LICITACAO", FieldType::String, 10), field("LOTE", FieldType::Int32) };
    const std::string expected
        = packetText("<FIELD attrname=\"LICITACAO\" fieldtype=\"string\" WIDTH=\"10\"/>"
                     "<FIELD attrname=\"LOTE\" fieldtype=\"i4\"/>",
            "<PARAMS/>", "");
    QCOMPARE(bytes(packet::write(p)), bytes(expected));
}

void TstPacketWriter::escaping_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QByteArray>("written");
    QTest::newRow("plain") << QByteArray("abc") << QByteArray("abc");
    QTest::newRow("lt gt") << QByteArray("a<b>c") << QByteArray("a&lt;b&gt;c");
    QTest::newRow("amp") << QByteArray("&") << QByteArray("&amp;");
    QTest::newRow("apos") << QByteArray("d'agua") << QByteArray("d&apos;agua");
    QTest::newRow("quot") << QByteArray("\"x\"") << QByteArray("&quot;x&quot;");
    // Control characters are written as decimal references padded to three digits, so carriage
    // return, 13, becomes &#013; and not &#13;.
    QTest::newRow("line break") << QByteArray("a\r\nb") << QByteArray("a&#013;&#010;b");
    QTest::newRow("tab") << QByteArray("\t") << QByteArray("&#009;");
    QTest::newRow("backslash") << QByteArray("C:\\dir") << QByteArray("C:&#092;dir");
    // Code page bytes are written as they are, one byte each.
    QTest::newRow("c cedilla") << QByteArray("a\xE7\xE3o") << QByteArray("a\xE7\xE3o");
    QTest::newRow("other controls stay") << QByteArray("\x01\x1F", 2) << QByteArray("\x01\x1F", 2);
    QTest::newRow("NUL stays") << QByteArray("a\0b", 3) << QByteArray("a\0b", 3);
    // Long enough for the sixteen-byte steps, with replacements at both ends of a step.
    QTest::newRow("long") << QByteArray("0123456789abcde<0123456789abcdef>0123456789abcdef&")
                          << QByteArray(
                                 "0123456789abcde&lt;0123456789abcdef&gt;0123456789abcdef&amp;");
    QTest::newRow("empty") << QByteArray() << QByteArray();
}

// In the long row the "<" is byte 15, the last of the first sixteen; the ">" is byte 32, the first
// of the third sixteen; and the "&" is byte 49, in the short rest after three whole steps.
void TstPacketWriter::escaping()
{
    QFETCH(QByteArray, value);
    QFETCH(QByteArray, written);
    Packet p;
    p.fields = { field("T", FieldType::String, 100) };
    p.records.push_back(record({ Value::text(value.toStdString()) }));
    const std::string expected
        = packetText("<FIELD attrname=\"T\" fieldtype=\"string\" WIDTH=\"100\"/>", "<PARAMS/>",
            "<ROW T=\"" + written.toStdString() + "\"/>");
    QCOMPARE(bytes(packet::write(p)), bytes(expected));
}

// The writer looks at sixteen bytes at a time and at the last few through a padded copy: a
// byte that needs a replacement is found wherever it stands, in values of every length
// around those steps, as a byte-by-byte writer would find it.
void TstPacketWriter::escapingAtEveryPlace_data()
{
    QTest::addColumn<char>("special");
    QTest::addColumn<bool>("utf8");
    // Beside the bytes that are replaced stand some that must not be: 0x0E just after carriage
    // return, a plain letter, and bytes from 0x80 up, which are negative where char is signed and
    // become several bytes in UTF-8.
    for (const char c : { '<', '>', '&', '\'', '"', '\r', '\n', '\t', '\\', '\x0D', '\0', '\x01',
             '\x0E', 'a', '\xE7', '\x80', '\xFF' }) {
        for (const bool utf8 : { false, true })
            QTest::addRow("byte %d%s", int(static_cast<unsigned char>(c)), utf8 ? ", UTF-8" : "")
                << c << utf8;
    }
}

// Compares the writer with a plain loop over single bytes. As that loop has no steps, a difference
// points to the writer's handling of blocks and of the rest after them.
void TstPacketWriter::escapingAtEveryPlace()
{
    QFETCH(char, special);
    QFETCH(bool, utf8);
    // The slow reference writer: the nine replaced bytes by a switch, everything else as it is or,
    // in the UTF-8 form, converted.
    auto byHand = [utf8](const std::string &v) {
        std::string out;
        for (const char ch : v) {
            switch (ch) {
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '&':
                out += "&amp;";
                break;
            case '\'':
                out += "&apos;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\r':
                out += "&#013;";
                break;
            case '\n':
                out += "&#010;";
                break;
            case '\t':
                out += "&#009;";
                break;
            case '\\':
                out += "&#092;";
                break;
            default:
                // The cast is needed where char is signed: 0xE7 would be negative there and the
                // comparison with 0x80 would never hold.
                if (utf8 && static_cast<unsigned char>(ch) >= 0x80)
                    out += codepage::toUtf8(std::string_view(&ch, 1));
                else
                    out += ch;
            }
        }
        return out;
    };
    // Lengths 1 to 40 take in values shorter than one step, exactly one or two steps, and each
    // possible rest after them. With every position that makes 820 values for each row of the
    // table.
    for (std::size_t length = 1; length <= 40; ++length) {
        for (std::size_t at = 0; at < length; ++at) {
            std::string v(length, 'x');
            v[at] = special;
            // The last byte is special too, so the end of the value is tried each time along with
            // the moving position. For the letter "a" it becomes "b", which keeps that case free
            // of replacements.
            v[length - 1] = special == 'a' ? 'b' : special;
            Packet p;
            p.fields = { field("T", FieldType::String, 4000) };
            p.records.push_back(record({ Value::text(v) }));
            const std::string text
                = packet::write(p, utf8 ? DataFormat::dfXMLUTF8 : DataFormat::dfXML);
            const std::string open = "<ROW T=\"", close = "\"/></ROWDATA>";
            // Cuts the value out between the opening of the only row and the end of the packet. A
            // quote in the value is written as a reference, so the closing text cannot turn up
            // early.
            const std::size_t from = text.find(open) + open.size();
            const std::string written = text.substr(from, text.rfind(close) - from);
            QVERIFY2(written == byHand(v),
                qPrintable(QStringLiteral("length %1, at %2").arg(length).arg(at)));
        }
    }
}

void TstPacketWriter::values_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<Value>("value");
    QTest::addColumn<QByteArray>("written");
    // The type goes into the table as an int, as its column is declared, and values() turns it
    // back into a FieldType.
    auto row = [](const char *name, FieldType t, Value v, const char *text) {
        QTest::newRow(name) << int(t) << v << QByteArray(text);
    };
    row("integer", FieldType::Int32, Value::integer(42), "42");
    row("negative integer", FieldType::Int32, Value::integer(-7), "-7");
    row("zero", FieldType::Int32, Value::integer(0), "0");
    row("32-bit limit", FieldType::Int32, Value::integer(-2147483648LL), "-2147483648");
    // This is 2 to the power 53 plus 1, the first whole number a double cannot hold. A path
    // through floating point would write 9007199254740992.
    row("64-bit", FieldType::Int64, Value::integer(9007199254740993LL), "9007199254740993");
    row("float", FieldType::Float, Value::real(99.99), "99.99");
    // The form is a digit, a point even with nothing after it, and an exponent of three digits.
    row("small float", FieldType::Float, Value::real(0.05), "5.e-002");
    row("date", FieldType::Date, Value::date(QDate(2024, 1, 31)), "20240131");
    // Years are padded to four digits; without that the text would be seven digits long and read
    // as another date.
    row("early year", FieldType::Date, Value::date(QDate(987, 6, 5)), "09870605");
    row("date-time at midnight", FieldType::DateTime, Value::dateTime(QDate(2015, 3, 20), 0),
        "20150320");
    // The time is given in milliseconds since midnight, here 52,205,123 for 14:30:05.123. In the
    // text the milliseconds follow the seconds with no separator: 05123.
    row("date-time", FieldType::DateTime,
        Value::dateTime(QDate(2024, 1, 31), ((14 * 60 + 30) * 60 + 5) * 1000 + 123),
        "20240131T14:30:05123");
    row("date-time one ms", FieldType::DateTime, Value::dateTime(QDate(2024, 1, 31), 1),
        "20240131T00:00:00001");
    // A time is held as a date-time, here on 30 December 1899, and only the part after the date is
    // written: 29,100,000 ms give 08:05:00000.
    row("time", FieldType::Time, Value::dateTime(QDate(1899, 12, 30), 8 * 3600000 + 5 * 60000),
        "08:05:00000");
    row("true", FieldType::Boolean, Value::boolean(true), "TRUE");
    row("false", FieldType::Boolean, Value::boolean(false), "FALSE");
    // Text held for such a field is written as it stands; as a number it would have lost its last
    // zero.
    row("kept text of a type never produced", FieldType::Single, Value::text("1.50"), "1.50");
}

// Searches for the row alone, so the test does not depend on what the FIELD element says for each
// type.
void TstPacketWriter::values()
{
    QFETCH(int, type);
    QFETCH(Value, value);
    QFETCH(QByteArray, written);
    Packet p;
    p.fields = { field("V", FieldType(type)) };
    p.records.push_back(record({ value }));
    const std::string out = packet::write(p);
    const std::string row = "<ROWDATA><ROW V=\"" + written.toStdString() + "\"/></ROWDATA>";
    QVERIFY2(out.find(row) != std::string::npos, out.c_str());
}

// Keeps null and empty text apart: an empty string is written as B="", a null leaves no attribute,
// and a row of nulls is a bare "<ROW/>". Writing nulls as empty values would turn them into data
// when the file is read.
void TstPacketWriter::nullsAreLeftOut()
{
    Packet p;
    p.fields = { field("A", FieldType::Int32), field("B", FieldType::String, 5),
        field("C", FieldType::Date) };
    p.records.push_back(record({ Value(), Value::text(""), Value() }));
    p.records.push_back(record({ Value(), Value(), Value() }));
    const std::string out = packet::write(p);
    QVERIFY2(out.find("<ROWDATA><ROW B=\"\"/><ROW/></ROWDATA>") != std::string::npos, out.c_str());
}

// Three rows copied in while recording, one added after logging was switched off, and then
// the second deleted without logging: every record in its place, the log unchanged.
void TstPacketWriter::changeLogWritesEveryRecord()
{
    Packet p;
    p.fields = { field("N", FieldType::Int32) };
    // State 6 is 4 and 2 together, a row inserted and then deleted. The log has no entry for that
    // deletion, nor for the fourth record, and the writer must not make any up.
    p.records = { record({ Value::integer(1) }, 4), record({ Value::integer(2) }, 6),
        record({ Value::integer(3) }, 4), record({ Value::integer(4) }, 0) };
    p.changeLog = { { 1, 0, 4 }, { 2, 0, 4 }, { 3, 0, 4 } };
    const std::string expected = packetText("<FIELD attrname=\"N\" fieldtype=\"i4\"/>",
        "<PARAMS CHANGE_LOG=\"1 0 4 2 0 4 3 0 4\"/>",
        "<ROW RowState=\"4\" N=\"1\"/><ROW RowState=\"6\" N=\"2\"/>"
        "<ROW RowState=\"4\" N=\"3\"/><ROW N=\"4\"/>");
    // Once there is a change log, the logging argument makes no difference: records and states are
    // written in full. Leaving one out would shift the record numbers that the log refers to.
    QCOMPARE(bytes(packet::write(p, DataFormat::dfXML, false)), bytes(expected));
    QCOMPARE(bytes(packet::write(p, DataFormat::dfXML, true)), bytes(expected));
}

void TstPacketWriter::withoutChangeLog_data()
{
    QTest::addColumn<bool>("logging");
    QTest::addColumn<QByteArray>("rows");
    // Superseded and deleted records are left out; a dataset that does not record changes
    // writes state 0 whatever the flags.
    QTest::newRow("not logging") << false << QByteArray("<ROW N=\"1\"/><ROW N=\"4\"/>");
    QTest::newRow("logging") << true
                             << QByteArray("<ROW RowState=\"4\" N=\"1\"/><ROW RowState=\"8\" "
                                           "N=\"4\"/>");
}

void TstPacketWriter::withoutChangeLog()
{
    QFETCH(bool, logging);
    QFETCH(QByteArray, rows);
    Packet p;
    p.fields = { field("N", FieldType::Int32) };
    // Of the states 4, 2, 1 and 8, the deleted 2 and the superseded 1 drop out, so N=1 and N=4
    // remain. The table says whether these two carry their RowState.
    p.records = { record({ Value::integer(1) }, 4), record({ Value::integer(2) }, 2),
        record({ Value::integer(3) }, 1), record({ Value::integer(4) }, 8) };
    const std::string expected
        = packetText("<FIELD attrname=\"N\" fieldtype=\"i4\"/>", "<PARAMS/>", rows.toStdString());
    QCOMPARE(bytes(packet::write(p, DataFormat::dfXML, logging)), bytes(expected));
}

void TstPacketWriter::defaultOrderSortsLiveRows()
{
    Packet p;
    p.fields = { field("K", FieldType::String, 5), field("N", FieldType::Int32) };
    // Field numbers count from 1, so this sorts by N, the second field, and is written as
    // DEFAULT_ORDER="2".
    p.defaultOrder = { 2 };
    p.params.push_back({ "PRIMARY_KEY", "2", {}, false });
    // The keys are 3, null, 1 and 1, so the expected order is a, b, d, c. The pair b and d needs a
    // stable sort: both have key 1, and b comes first in the packet.
    p.records = { record({ Value::text("c"), Value::integer(3) }),
        record({ Value::text("a"), Value() }), record({ Value::text("b"), Value::integer(1) }),
        record({ Value::text("d"), Value::integer(1) }) };
    const std::string out = packet::write(p);
    // Nulls first, equal keys in record order.
    QVERIFY2(out.find("<PARAMS DEFAULT_ORDER=\"2\" PRIMARY_KEY=\"2\"/>") != std::string::npos,
        out.c_str());
    QVERIFY2(out.find("<ROW K=\"a\"/><ROW K=\"b\" N=\"1\"/><ROW K=\"d\" N=\"1\"/>"
                      "<ROW K=\"c\" N=\"3\"/>")
            != std::string::npos,
        out.c_str());
}

void TstPacketWriter::fieldNameSubstitution()
{
    Packet p;
    // Each replaced byte gives its own "_": in "VALOR TOTAL(R$)*" the blank and the opening
    // bracket give one each, and "$", ")" and "*" give the three at the end. Rows use the
    // substituted name, and fieldname keeps the real one.
    p.fields = { field("VALOR TOTAL(R$)*", FieldType::Float), field("A&B", FieldType::Int32),
        field("#!%?", FieldType::Int32) };
    p.records.push_back(record({ Value::real(2), Value::integer(1), Value::integer(5) }));
    const std::string expected = packetText(
        "<FIELD fieldname=\"VALOR TOTAL(R$)*\" attrname=\"VALOR_TOTAL_R___\" fieldtype=\"r8\"/>"
        "<FIELD fieldname=\"A&amp;B\" attrname=\"A_B\" fieldtype=\"i4\"/>"
        "<FIELD fieldname=\"#!%?\" attrname=\"____\" fieldtype=\"i4\"/>",
        "<PARAMS/>", "<ROW VALOR_TOTAL_R___=\"2.\" A_B=\"1\" ____=\"5\"/>");
    QCOMPARE(bytes(packet::write(p)), bytes(expected));
}

// Every byte that would end an attribute name, or be written as a reference, is replaced by
// "_" as the nine are; the name itself goes into `fieldname`, and the file reads back.
void TstPacketWriter::namesThatCannotStandInAnAttribute_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("attrName");
    QTest::addColumn<QByteArray>("fieldName");
    QTest::newRow("slash") << QByteArray("A/B") << QByteArray("A_B") << QByteArray("A/B");
    QTest::newRow("equals") << QByteArray("A=B") << QByteArray("A_B") << QByteArray("A=B");
    QTest::newRow("less than") << QByteArray("A<B") << QByteArray("A_B") << QByteArray("A&lt;B");
    QTest::newRow("greater than") << QByteArray("A>B") << QByteArray("A_B") << QByteArray("A&gt;B");
    QTest::newRow("quote") << QByteArray("A\"B") << QByteArray("A_B") << QByteArray("A&quot;B");
    QTest::newRow("apostrophe") << QByteArray("A'B") << QByteArray("A_B") << QByteArray("A&apos;B");
    QTest::newRow("ampersand") << QByteArray("A&B") << QByteArray("A_B") << QByteArray("A&amp;B");
    QTest::newRow("backslash") << QByteArray("A\\B") << QByteArray("A_B") << QByteArray("A&#092;B");
    // The literal is split because a hex escape takes in all hex digits that follow; with the B
    // joined on, it would be read as part of the number.
    QTest::newRow("control byte") << QByteArray("A\x01"
                                                "B")
                                  << QByteArray("A_B")
                                  << QByteArray("A\x01"
                                                "B");
    QTest::newRow("NUL byte") << QByteArray("A\0B", 3) << QByteArray("A_B")
                              << QByteArray("A\0B", 3);
    QTest::newRow("tab") << QByteArray("A\tB") << QByteArray("A_B") << QByteArray("A&#009;B");
    QTest::newRow("delete") << QByteArray("A\x7F"
                                          "B")
                            << QByteArray("A_B")
                            << QByteArray("A\x7F"
                                          "B");
    // Bytes above 0x7F stay in an attribute name. The null third column says that no fieldname
    // attribute is expected, since nothing was replaced.
    QTest::newRow("code page letter stays")
        << QByteArray("A\xC7") << QByteArray("A\xC7") << QByteArray();
}

void TstPacketWriter::namesThatCannotStandInAnAttribute()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, attrName);
    QFETCH(QByteArray, fieldName);
    Packet p;
    p.fields = { field("N", FieldType::Int32), field(name.toStdString(), FieldType::Int32) };
    p.records.push_back(record({ Value(), Value::integer(7) }));
    // Asks for null and not for empty: a null entry in the table means that the attribute is left
    // out altogether.
    const std::string fieldAttr
        = fieldName.isNull() ? std::string() : " fieldname=\"" + fieldName.toStdString() + "\"";
    const std::string expected = packetText("<FIELD attrname=\"N\" fieldtype=\"i4\"/><FIELD"
            + fieldAttr + " attrname=\"" + attrName.toStdString() + "\" fieldtype=\"i4\"/>",
        "<PARAMS/>", "<ROW " + attrName.toStdString() + "=\"7\"/>");
    const std::string written = packet::write(p);
    QCOMPARE(bytes(written), bytes(expected));
    // Reading the text back shows that the substitution loses nothing: the field has its real name
    // again, and the value is found under the substituted one.
    const Packet back = packet::read(written);
    QCOMPARE(back.fields.at(1).name, name.toStdString());
    QCOMPARE(back.records.at(0).values.at(1), Value::integer(7));
}

// The writer has an order of its own: the flags come before SUBTYPE, DECIMALS before WIDTH, and
// kept attributes last. The order in which members are set here plays no part.
void TstPacketWriter::fieldAttributesInOrder()
{
    PacketField f = field("M", FieldType::Float);
    f.subtype = "Money";
    f.readOnly = f.required = f.hidden = f.linkField = true;
    PacketField d = field("D", FieldType::Bcd, 18);
    d.decimals = 4;
    d.hasDecimals = true;
    d.params.push_back({ "MINVALUE", "0", {}, false });
    Packet p;
    p.fields = { f, d };
    const std::string expected
        = packetText("<FIELD attrname=\"M\" fieldtype=\"r8\" readonly=\"true\" required=\"true\" "
                     "hidden=\"true\" linkfield=\"true\" SUBTYPE=\"Money\"/>"
                     "<FIELD attrname=\"D\" fieldtype=\"fixed\" DECIMALS=\"4\" WIDTH=\"18\" "
                     "MINVALUE=\"0\"/>",
            "<PARAMS/>", "");
    QCOMPARE(bytes(packet::write(p)), bytes(expected));
}

// Kept attributes with a known name stay attributes, after the ones the writer owns; any
// other name becomes a PARAM element, which gives its parent an end tag.
void TstPacketWriter::keptParamsAndParamElements()
{
    PacketField f = field("X", FieldType::Int32);
    // The empty third member is the type. For a name written as a PARAM element it comes out as
    // Type="string".
    f.params.push_back({ "ORIGEM", "ERP <v2>", {}, false });
    Packet p;
    p.fields = { f };
    // LCID is given first but AUTOINCVALUE is written first, so known names follow the writer's
    // order and not the packet's. The true in the last entry gives its element Roundtrip="True".
    p.params = { { "LCID", "1046", {}, false }, { "AUTOINCVALUE", "7", {}, false },
        { "MODO", "1", "i4", true } };
    p.records.push_back(record({ Value::integer(1) }, 4));
    p.changeLog = { { 1, 0, 4 } };
    const std::string expected = packetText(
        "<FIELD attrname=\"X\" fieldtype=\"i4\"><PARAM Name=\"ORIGEM\" Value=\"ERP &lt;v2&gt;\" "
        "Type=\"string\"/></FIELD>",
        "<PARAMS CHANGE_LOG=\"1 0 4\" AUTOINCVALUE=\"7\" LCID=\"1046\"><PARAM Name=\"MODO\" "
        "Value=\"1\" Type=\"i4\" Roundtrip=\"True\"/></PARAMS>",
        "<ROW RowState=\"4\" X=\"1\"/>");
    QCOMPARE(bytes(packet::write(p)), bytes(expected));
}

void TstPacketWriter::wideText()
{
    Packet p;
    p.fields = { field("W", FieldType::WideString, 20) };
    // Code page bytes in a wide field are first turned into Unicode and then written as
    // references: 0xE7 is 231, and 0x80 is the euro sign, 8364. The same bytes in a plain string
    // field would stay single bytes.
    p.records.push_back(record({ Value::text("a\xE7<\x80") }));
    const std::string out = packet::write(p);
    QVERIFY2(out.find("fieldtype=\"string.uni\" WIDTH=\"20\"") != std::string::npos, out.c_str());
    QVERIFY2(out.find("<ROW W=\"a&#231;&lt;&#8364;\"/>") != std::string::npos, out.c_str());
}

// Wide text held as code units loses nothing: units of 128 and above go out as references.
void TstPacketWriter::wideTextBeyondTheCodePage()
{
    Packet p;
    p.fields = { field("W", FieldType::WideString, 20), field("U", FieldType::UInt64) };
    // The units are 0x0416 = 1046, 0x2265 = 8805, 0x4E2D = 20013 and 0x00E7 = 231. The number
    // beside them is the largest unsigned 64-bit value, which a signed type would show as -1.
    p.records.push_back(record({ Value::wideText(u"\u0416\u2265\u4E2D<\u00E7"),
        Value::unsignedInteger(18446744073709551615ull) }));
    const std::string out = packet::write(p);
    QVERIFY2(out.find("<ROW W=\"&#1046;&#8805;&#20013;&lt;&#231;\" U=\"18446744073709551615\"/>")
            != std::string::npos,
        out.c_str());
    // The references stay in the UTF-8 form as well, although that encoding could hold the
    // characters themselves.
    QCOMPARE(
        bytes(packet::write(p, DataFormat::dfXMLUTF8)).contains("&#1046;&#8805;&#20013;"), true);
}

void TstPacketWriter::utf8Form()
{
    Packet p;
    // Field names are converted like values, both in the FIELD element and in each row; if only
    // one were, the row's attribute would no longer match its field. 0xC7 becomes C3 87 and the
    // euro byte 0x80 becomes E2 82 AC.
    p.fields = { field("DESCRI\xC7\xC3O", FieldType::String, 10) };
    p.records.push_back(record({ Value::text("p\xE3o & \x80") }));
    const std::string expected
        = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>  <DATAPACKET "
          "Version=\"2.0\"><METADATA><FIELDS><FIELD attrname=\"DESCRI\xC3\x87\xC3\x83O\" "
          "fieldtype=\"string\" WIDTH=\"10\"/></FIELDS><PARAMS/></METADATA><ROWDATA>"
          "<ROW DESCRI\xC3\x87\xC3\x83O=\"p\xC3\xA3o &amp; \xE2\x82\xAC\"/></ROWDATA>"
          "</DATAPACKET>";
    QCOMPARE(bytes(packet::write(p, DataFormat::dfXMLUTF8)), bytes(expected));
}

// Compares two writes with each other: asking for the binary form is no error and gives the same
// text as dfXML.
void TstPacketWriter::binaryFormIsWrittenAsXml()
{
    Packet p;
    p.fields = { field("N", FieldType::Int32) };
    p.records.push_back(record({ Value::integer(1) }));
    QCOMPARE(
        bytes(packet::write(p, DataFormat::dfBinary)), bytes(packet::write(p, DataFormat::dfXML)));
}

// Large packets are written in parts: the rows must still come out whole and in order.
void TstPacketWriter::largePacketKeepsRowOrder()
{
    Packet p;
    p.fields = { field("N", FieldType::Int32), field("T", FieldType::String, 20) };
    std::string rows;
    for (int i = 0; i < 20011; ++i) {
        const std::string n = std::to_string(i);
        // Every seventh row has a null and a state, so rows differ in shape and length. The
        // running number in each makes a lost, doubled or swapped row show up in the comparison.
        if (i % 7 == 0) {
            // State 4 is expected in the text although there is no change log, which shows that
            // write() treats the packet as logging unless told otherwise.
            p.records.push_back(record({ Value::integer(i), Value() }, 4));
            rows += "<ROW RowState=\"4\" N=\"" + n + "\"/>";
        } else {
            p.records.push_back(record({ Value::integer(i), Value::text("a<" + n) }));
            rows += "<ROW N=\"" + n + "\" T=\"a&lt;" + n + "\"/>";
        }
    }
    const std::string expected = packetText(
        "<FIELD attrname=\"N\" fieldtype=\"i4\"/><FIELD attrname=\"T\" fieldtype=\"string\" "
        "WIDTH=\"20\"/>",
        "<PARAMS/>", rows);
    QCOMPARE(bytes(packet::write(p)), bytes(expected));
}

// A copy of a file holds its values, carries no attribute twice on an element, and a copy of
// that copy is byte for byte the copy.
// A large packet's rows are written in parts side by side, each into the room an estimate
// from a sample of the rows gives it. Rows the sample missed may be far longer: a part that
// outgrows its room goes on elsewhere, and the text still comes out whole and in order.
void TstPacketWriter::partsThatOutgrowTheEstimate_data()
{
    // Rows from longFrom up to, but not including, longTo get longSize filler letters; the others
    // get four. There are 10,000 rows in all, so 2500 to 5000 is the second quarter.
    QTest::addColumn<int>("longFrom");
    QTest::addColumn<int>("longTo");
    QTest::addColumn<int>("longSize");
    QTest::newRow("one part a little over") << 2500 << 5000 << 60;
    QTest::newRow("one part far over") << 2500 << 5000 << 2000;
    QTest::newRow("the first part over") << 0 << 2500 << 90;
    QTest::newRow("every part far over") << 0 << 10000 << 500;
}

void TstPacketWriter::partsThatOutgrowTheEstimate()
{
    QFETCH(int, longFrom);
    QFETCH(int, longTo);
    QFETCH(int, longSize);
    // Both numbers have to match the writer's own sampling. If that changes and this does not,
    // long rows get into the sample, the estimate grows with them and no part outgrows its room.
    constexpr int count = 10000, samples = 256; // as the writer samples
    std::vector<bool> sampled(count, false);
    // Marks the rows the estimate will look at: 0, 39, 78, 117 and so on, the whole part of k *
    // 10000 / 256.
    for (int k = 0; k < samples; ++k)
        sampled[std::size_t(k * count / samples)] = true;
    Packet p;
    p.fields = { field("T", FieldType::String, 4000) };
    std::string rows;
    for (int i = 0; i < count; ++i) {
        // A sampled row stays short even inside the long range, which keeps the estimate low while
        // the rows around it are long.
        const bool isLong = i >= longFrom && i < longTo && !sampled[std::size_t(i)];
        const std::string t = std::to_string(i) + std::string(isLong ? longSize : 4, 'x');
        p.records.push_back(record({ Value::text(t) }));
        rows += "<ROW T=\"" + t + "\"/>";
    }
    const std::string expected = packetText(
        "<FIELD attrname=\"T\" fieldtype=\"string\" WIDTH=\"4000\"/>", "<PARAMS/>", rows);
    QCOMPARE(bytes(packet::write(p)), bytes(expected));
}

void TstPacketWriter::copyOfACopyIsTheCopy_data()
{
    QTest::addColumn<QByteArray>("in");
    QTest::addColumn<QByteArray>("copy");
    // Takes the FIELD list, the PARAMS element and the rows of the input, then the same three for
    // the copy expected from it. Where the two sets are equal, the copy has to change nothing.
    auto row = [](const char *name, const std::string &fields, const std::string &params,
                   const std::string &rows, const std::string &copyFields,
                   const std::string &copyParams, const std::string &copyRows) {
        QTest::newRow(name) << bytes(packetText(fields, params, rows))
                            << bytes(packetText(copyFields, copyParams, copyRows));
    };
    // Both fields read the one attribute, the first as text and the second as a number, so each
    // holds 12. The copy gives the second a name of its own, for an element may not have the same
    // attribute twice.
    row("repeated attrname",
        "<FIELD attrname=\"DESCITEM\" fieldtype=\"string\" WIDTH=\"9\"/>"
        "<FIELD attrname=\"DESCITEM\" fieldtype=\"i4\"/>",
        "<PARAMS/>", "<ROW DESCITEM=\"12\"/>",
        "<FIELD attrname=\"DESCITEM\" fieldtype=\"string\" WIDTH=\"9\"/>"
        "<FIELD attrname=\"DESCITEM_1\" fieldtype=\"i4\"/>",
        "<PARAMS/>", "<ROW DESCITEM=\"12\" DESCITEM_1=\"12\"/>");
    // The field's name decides, not the attribute it was read from: A and B become OBS and OBS_1.
    row("repeated fieldname",
        "<FIELD fieldname=\"OBS\" attrname=\"A\" fieldtype=\"i4\"/>"
        "<FIELD fieldname=\"OBS\" attrname=\"B\" fieldtype=\"i4\"/>",
        "<PARAMS/>", "<ROW A=\"1\" B=\"2\"/>",
        "<FIELD attrname=\"OBS\" fieldtype=\"i4\"/><FIELD attrname=\"OBS_1\" fieldtype=\"i4\"/>",
        "<PARAMS/>", "<ROW OBS=\"1\" OBS_1=\"2\"/>");
    // The reference &#47; is a slash, decoded when the name is read. Written out bare it would end
    // the attribute name, so the copy puts it in fieldname only.
    row("name ending an attribute name",
        "<FIELD attrname=\"X\" fieldtype=\"i4\"/><FIELD attrname=\"A&#47;B\" fieldtype=\"i4\"/>",
        "<PARAMS/>", "<ROW A&#47;B=\"3\"/>",
        "<FIELD attrname=\"X\" fieldtype=\"i4\"/><FIELD fieldname=\"A/B\" attrname=\"A_B\" "
        "fieldtype=\"i4\"/>",
        "<PARAMS/>", "<ROW A_B=\"3\"/>");
    // "A B" comes first and takes A_B, so the field really named A_B has to move on to A_B_1, with
    // its own name kept in fieldname.
    row("names that meet once substituted",
        "<FIELD attrname=\"A&#32;B\" fieldtype=\"i4\"/><FIELD attrname=\"A_B\" fieldtype=\"i4\"/>",
        "<PARAMS/>", "<ROW A&#32;B=\"1\" A_B=\"2\"/>",
        "<FIELD fieldname=\"A B\" attrname=\"A_B\" fieldtype=\"i4\"/><FIELD fieldname=\"A_B\" "
        "attrname=\"A_B_1\" fieldtype=\"i4\"/>",
        "<PARAMS/>", "<ROW A_B=\"1\" A_B_1=\"2\"/>");
    // RowState is taken by the row's own state, so the field is renamed. Its value 4 was read from
    // that same attribute, and from then on the copy carries the two separately.
    row("field named RowState", "<FIELD attrname=\"RowState\" fieldtype=\"i4\"/>",
        "<PARAMS CHANGE_LOG=\"1 0 4\"/>", "<ROW RowState=\"4\"/>",
        "<FIELD fieldname=\"RowState\" attrname=\"RowState_1\" fieldtype=\"i4\"/>",
        "<PARAMS CHANGE_LOG=\"1 0 4\"/>", "<ROW RowState=\"4\" RowState_1=\"4\"/>");
    // Values are decoded before they are parsed: &#49;2 is 12, &#045; is the hyphen in the date,
    // &#46; the decimal point, and &#84; is a T, read as true. The copy has them in the writer's
    // plain form.
    row("references in values",
        "<FIELD attrname=\"I\" fieldtype=\"i4\"/><FIELD attrname=\"D\" fieldtype=\"date\"/>"
        "<FIELD attrname=\"R\" fieldtype=\"r8\"/><FIELD attrname=\"B\" fieldtype=\"boolean\"/>",
        "<PARAMS/>", "<ROW I=\"&#49;2\" D=\"2024&#045;01&#045;31\" R=\"1&#46;5\" B=\"&#84;\"/>",
        "<FIELD attrname=\"I\" fieldtype=\"i4\"/><FIELD attrname=\"D\" fieldtype=\"date\"/>"
        "<FIELD attrname=\"R\" fieldtype=\"r8\"/><FIELD attrname=\"B\" fieldtype=\"boolean\"/>",
        "<PARAMS/>", "<ROW I=\"12\" D=\"20240131\" R=\"1.5\" B=\"TRUE\"/>");
    // The element and the attribute share a name but stay apart: the width is still 10 and the
    // element is written again as it was.
    row("PARAM named WIDTH",
        "<FIELD attrname=\"S\" fieldtype=\"string\" WIDTH=\"10\"><PARAM Name=\"WIDTH\" "
        "Value=\"5\" Type=\"i2\"/></FIELD>",
        "<PARAMS/>", "",
        "<FIELD attrname=\"S\" fieldtype=\"string\" WIDTH=\"10\"><PARAM Name=\"WIDTH\" "
        "Value=\"5\" Type=\"i2\"/></FIELD>",
        "<PARAMS/>", "");
    // The element must not become a SUBTYPE attribute, which would give the field a subtype it
    // never had. The missing Type is filled in as "string" in the copy.
    row("PARAM named SUBTYPE without a subtype",
        "<FIELD attrname=\"S\" fieldtype=\"string\" WIDTH=\"10\"><PARAM Name=\"SUBTYPE\" "
        "Value=\"Text\"/></FIELD>",
        "<PARAMS/>", "",
        "<FIELD attrname=\"S\" fieldtype=\"string\" WIDTH=\"10\"><PARAM Name=\"SUBTYPE\" "
        "Value=\"Text\" Type=\"string\"/></FIELD>",
        "<PARAMS/>", "");
    row("negative width", "<FIELD attrname=\"S\" fieldtype=\"string\" WIDTH=\"-5\"/>", "<PARAMS/>",
        "<ROW S=\"ab\"/>", "<FIELD attrname=\"S\" fieldtype=\"string\" WIDTH=\"-5\"/>", "<PARAMS/>",
        "<ROW S=\"ab\"/>");
    // The number is above 2147483647, the most a 32-bit int holds, yet it has to come back digit
    // for digit, neither cut nor wrapped.
    row("width beyond 32 bits",
        "<FIELD attrname=\"S\" fieldtype=\"string\" WIDTH=\"99999999999\"/>", "<PARAMS/>", "",
        "<FIELD attrname=\"S\" fieldtype=\"string\" WIDTH=\"99999999999\"/>", "<PARAMS/>", "");
    row("decimals beyond 32 bits",
        "<FIELD attrname=\"D\" fieldtype=\"fixed\" WIDTH=\"18\" DECIMALS=\"99999999999\"/>",
        "<PARAMS/>", "",
        "<FIELD attrname=\"D\" fieldtype=\"fixed\" WIDTH=\"18\" DECIMALS=\"99999999999\"/>",
        "<PARAMS/>", "");
    // The first value keeps the attribute and the second becomes a PARAM element, so both survive
    // and the copy has no repeated attribute.
    row("repeated known attribute",
        "<FIELD attrname=\"A\" fieldtype=\"i4\" LCID=\"1\" LCID=\"2\"/>", "<PARAMS/>", "",
        "<FIELD attrname=\"A\" fieldtype=\"i4\" LCID=\"1\"><PARAM Name=\"LCID\" Value=\"2\" "
        "Type=\"string\"/></FIELD>",
        "<PARAMS/>", "");
    // Only the attribute counts as a change log. If the element were taken for one too, the copy
    // would hold a log that the file did not have.
    row("PARAM named CHANGE_LOG", "<FIELD attrname=\"A\" fieldtype=\"i4\"/>",
        "<PARAMS><PARAM Name=\"CHANGE_LOG\" Value=\"1 0 4\"/></PARAMS>", "<ROW A=\"1\"/>",
        "<FIELD attrname=\"A\" fieldtype=\"i4\"/>",
        "<PARAMS><PARAM Name=\"CHANGE_LOG\" Value=\"1 0 4\" Type=\"string\"/></PARAMS>",
        "<ROW A=\"1\"/>");
    // The first list is the log and the second is kept as plain text in an element. Joined
    // together they would describe a change that never happened.
    row("second CHANGE_LOG", "<FIELD attrname=\"A\" fieldtype=\"i4\"/>",
        "<PARAMS CHANGE_LOG=\"1 0 4\" CHANGE_LOG=\"9\"/>", "<ROW RowState=\"4\" A=\"1\"/>",
        "<FIELD attrname=\"A\" fieldtype=\"i4\"/>",
        "<PARAMS CHANGE_LOG=\"1 0 4\"><PARAM Name=\"CHANGE_LOG\" Value=\"9\" "
        "Type=\"string\"/></PARAMS>",
        "<ROW RowState=\"4\" A=\"1\"/>");
    row("two primary keys", "<FIELD attrname=\"A\" fieldtype=\"i4\"/>",
        "<PARAMS DEFAULT_ORDER=\"1\" PRIMARY_KEY=\"1\" PRIMARY_KEY=\"2\" CHANGE_LOG=\"1 0 4\"/>",
        "<ROW RowState=\"4\" A=\"1\"/>", "<FIELD attrname=\"A\" fieldtype=\"i4\"/>",
        "<PARAMS DEFAULT_ORDER=\"1\" PRIMARY_KEY=\"1\" CHANGE_LOG=\"1 0 4\"><PARAM "
        "Name=\"PRIMARY_KEY\" Value=\"2\" Type=\"string\"/></PARAMS>",
        "<ROW RowState=\"4\" A=\"1\"/>");
}

// Checks three things in turn: the first copy is the expected text, its own copy is the same
// bytes, and the values read from it equal those read at first. Stable text alone could hide a
// value lost in the first step.
void TstPacketWriter::copyOfACopyIsTheCopy()
{
    QFETCH(QByteArray, in);
    QFETCH(QByteArray, copy);
    const Packet first = packet::read(in.toStdString());
    const std::string written = packet::write(first);
    QCOMPARE(bytes(written), copy);
    const Packet again = packet::read(written);
    QCOMPARE(bytes(packet::write(again)), copy);
    QCOMPARE(again.records.size(), first.records.size());
    for (std::size_t r = 0; r < first.records.size(); ++r)
        QCOMPARE(again.records[r].values, first.records[r].values);
}

// Every file of the codec's corpora that reads: its copy reads back with the same values, and
// a copy of the copy is the copy.
void TstPacketWriter::corpusCopiesAreStable_data()
{
    QTest::addColumn<QString>("path");
    for (const QString &folder :
        { QFINDTESTDATA("../fixtures/packets"), QFINDTESTDATA("../fixtures/datasets"),
            QFINDTESTDATA("../fixtures/store"), QFINDTESTDATA("../../fuzz/corpus") }) {
        // A folder that cannot be found fails the test here; otherwise its files would drop out of
        // the table unnoticed.
        QVERIFY(!folder.isEmpty());
        const QDir dir(folder);
        for (const QString &name : dir.entryList(QDir::Files, QDir::Name))
            QTest::newRow(qPrintable(dir.dirName() + QLatin1Char('/') + name))
                << dir.filePath(name);
    }
}

void TstPacketWriter::corpusCopiesAreStable()
{
    QFETCH(QString, path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const std::string in = file.readAll().toStdString();
    Packet first;
    // Some files of the corpora are broken on purpose or by chance. One that the reader refuses
    // has no copy to look at, so it is skipped and not counted as a failure.
    try {
        first = packet::read(in);
    } catch (const DataError &) {
        QSKIP("refused by the reader, as it must be");
    }
    const std::string copy = packet::write(first);
    const Packet back = packet::read(copy);
    QCOMPARE(bytes(packet::write(back)), bytes(copy));
    // The copy holds the live rows (every record when there is a change log), in order.
    std::vector<const PacketRecord *> rows;
    // The pointers refer to records in first, which must stay unchanged until the comparison below
    // is done.
    for (const PacketRecord &r : first.records) {
        if (!first.changeLog.empty() || RowState::isLive(r.state))
            rows.push_back(&r);
    }
    // Sorting takes place only without a change log, and then rows can no longer be paired by
    // position. The copies have already been compared as text at this point.
    if (!first.defaultOrder.empty() && first.changeLog.empty())
        QSKIP("rows sorted by the default order");
    QCOMPARE(back.records.size(), rows.size());
    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (std::size_t i = 0; i < rows[r]->values.size(); ++i) {
            const Value &a = rows[r]->values[i];
            const Value &b = back.records[r].values.at(i);
            // A float passes through decimal text and may come back slightly off in its last
            // digits, so a difference of 1e-15 of the larger value is allowed. Values of other
            // kinds have to be equal.
            if (a.kind() == Value::Kind::Float && b.kind() == Value::Kind::Float)
                QVERIFY(qAbs(a.floatValue() - b.floatValue())
                    <= 1e-15 * qMax(qAbs(a.floatValue()), qAbs(b.floatValue())));
            else
                QCOMPARE(b, a);
        }
    }
}

// A value of megabytes is written in pieces: no block of several times its size is asked for.
void TstPacketWriter::largeValueNeedsLittleMoreMemory()
{
    // Eight megabytes in a field declared 10 wide: the width is only a declaration, and the value
    // is expected in full.
    constexpr std::size_t size = 8 << 20;
    Packet p;
    p.fields = { field("T", FieldType::String, 10) };
    p.records.push_back(record({ Value::text(std::string(size, 'x')) }));
    std::string out;
    {
        // The limit holds for the write alone: the packet is built before it, and the guard ends
        // with the block. It is twice the value, which leaves room for the text but not for a
        // buffer grown to several times its size.
        const RefuseAllocations refuse(2 * size);
        out = packet::write(p);
    }
    // The text without the value, plus the size of the value. This holds because the letter x
    // needs no replacement.
    QCOMPARE(out.size(),
        packetText("<FIELD attrname=\"T\" fieldtype=\"string\" WIDTH=\"10\"/>", "<PARAMS/>",
            "<ROW T=\"\"/>")
                .size()
            + size);
}

void TstPacketWriter::allocationFailureIsAClearRefusal()
{
    Packet p;
    p.fields = { field("T", FieldType::String, 10) };
    p.records.push_back(record({ Value::text(std::string(2 << 20, 'x')) }));
    QString message;
    {
        // The limit is half of the 2 MB value, so the text cannot be had in one block. The message
        // is kept and compared after the block, where the test framework can allocate freely
        // again.
        const RefuseAllocations refuse(1 << 20);
        try {
            // Has to end in a DataError with a message for the user. A bare std::bad_alloc would
            // pass the catch below and break off the test.
            packet::write(p);
        } catch (const DataError &e) {
            message = e.message();
        }
    }
    QCOMPARE(message, QStringLiteral("Memória insuficiente para gravar um pacote de 2,0 MB."));
}

namespace {

// Packets with what the streamed writer must not lose at a chunk's edge: no rows, deleted and
// changed rows under a change log, code page bytes, values far longer than a chunk, and enough
// rows for the rows to be written by several threads.
Packet streamFixture(const QString &name)
{
    Packet p;
    p.fields = { field("N", FieldType::Int32), field("T", FieldType::String, 4000),
        field("V", FieldType::Float), field("D", FieldType::Date) };
    if (name == QLatin1String("no fields")) {
        p.fields.clear();
        return p;
    }
    if (name == QLatin1String("no rows"))
        return p;
    // The name itself steers the packet: "logged" at the start adds states and a log, "many rows"
    // at the end gives 30,011 rows in place of 300, and "code page" and "long" change the texts.
    const bool log = name.startsWith(QLatin1String("logged"));
    const int count = name.endsWith(QLatin1String("many rows")) ? 30011 : 300;
    for (int i = 0; i < count; ++i) {
        std::string t = "item " + std::to_string(i) + " <&\"'>\t";
        if (name.contains(QLatin1String("code page")))
            t += "a\xe7\xe3o \x80\x9c\xff\x01";
        // Rows 5, 102, 199 and so on get a value thousands of bytes long: row 5 has 5005 times the
        // letter f. The chunks of 64, 1000 and 4096 bytes therefore end in the middle of it.
        if (name.contains(QLatin1String("long")) && i % 97 == 5)
            t += std::string(std::size_t(5000 + i), char('a' + i % 26));
        std::uint8_t state = RowState::Unchanged;
        // The states go round in fives, so a run of rows has each kind, deleted and superseded
        // among them.
        if (log)
            state = i % 5 == 1 ? RowState::Deleted
                : i % 5 == 2   ? RowState::Superseded
                : i % 5 == 3   ? RowState::Modified
                : i % 5 == 4   ? RowState::Inserted
                               : RowState::Unchanged;
        p.records.push_back(record(
            { Value::integer(count - i), Value::text(t), i % 3 ? Value::real(i + 0.125) : Value(),
                Value::date(QDate(2025, 1, 1).addDays(i % 400)) },
            state));
        // The first number is the record's place counted from 1, so row 0 of the loop would be
        // record 1. Unchanged rows get no entry.
        if (log && state != RowState::Unchanged)
            p.changeLog.push_back({ std::uint32_t(i + 1), state == RowState::Modified ? 1u : 0u,
                std::uint32_t(state == RowState::Superseded ? 8 : state) });
    }
    // N counts down as i goes up, so sorting by the first field turns the whole packet round. The
    // streamed writer has to hand out rows in that order and not as they are stored.
    if (!log)
        p.defaultOrder = { 1 };
    PacketParam kept;
    kept.name = "LCID";
    kept.value = "1046";
    p.params.push_back(kept);
    return p;
}

// Gathers the pieces into one text and, if asked, notes the size of each. A piece is copied as
// soon as it arrives, so nothing here depends on how long the view stays good.
std::string streamed(const Packet &p, DataFormat format, std::size_t chunk,
    std::vector<std::size_t> *pieces = nullptr)
{
    std::string text;
    packet::writeStream(
        p,
        [&](std::string_view piece) {
            text.append(piece);
            if (pieces)
                pieces->push_back(piece.size());
        },
        format, true, nullptr, chunk);
    return text;
}

} // namespace

// The streamed text is the text written whole, whatever the size of its chunks.
void TstPacketWriter::streamedIsTheWholeText_data()
{
    QTest::addColumn<QString>("packet");
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("chunk");
    const char *packets[] = { "no fields", "no rows", "logged rows", "code page long rows",
        "many rows", "logged many rows", "code page long many rows" };
    for (const char *name : packets) {
        // A chunk of 64 bytes is shorter than a single row of these packets, so its edges fall
        // inside tags, references and values.
        for (const int chunk : { 64, 1000, int(packet::StreamChunk) }) {
            QTest::addRow("%s, chunk %d", name, chunk)
                << QString::fromLatin1(name) << int(DataFormat::dfXML) << chunk;
        }
        QTest::addRow("%s, UTF-8", name)
            << QString::fromLatin1(name) << int(DataFormat::dfXMLUTF8) << 4096;
    }
}

void TstPacketWriter::streamedIsTheWholeText()
{
    QFETCH(QString, packet);
    QFETCH(int, format);
    QFETCH(int, chunk);
    const Packet p = streamFixture(packet);
    const auto f = DataFormat(format);
    const std::string whole = packet::write(p, f);
    // The whole text is the measure here, as its own form is settled by the tests above. The same
    // packet is then saved with writeFile, and the bytes on disk have to match as well.
    QCOMPARE(bytes(streamed(p, f, std::size_t(chunk))), bytes(whole));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Comercial.xml"));
    packet::writeFile(path, p, f);
    QFile written(path);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), bytes(whole));
}

// A save holds a chunk or two of text at a time, not the file.
void TstPacketWriter::streamedPiecesAreBounded()
{
    Packet p;
    p.fields = { field("N", FieldType::Int32), field("T", FieldType::String, 100) };
    for (int i = 0; i < 100000; ++i)
        p.records.push_back(record({ Value::integer(i), Value::text(std::string(80, 'x')) }));
    constexpr std::size_t chunk = 64 * 1024;
    std::vector<std::size_t> pieces;
    const std::string text = streamed(p, DataFormat::dfXML, chunk, &pieces);
    // A row is 96 bytes plus the digits of its number, so the text has over 10,088,890 bytes
    // against the 6,553,600 asked for. Without this much the bound on the pieces would say little.
    QVERIFY(text.size() > 100 * chunk);
    QVERIFY(pieces.size() > 100);
    // Twice the chunk, 131,072 bytes, is allowed because a piece need not stop exactly at the
    // chunk's size.
    QVERIFY(*std::max_element(pieces.begin(), pieces.end()) <= 2 * chunk);
}

// What a save holds besides the packet, at its height, is a small share of an item file of the
// size a purchase of 10,000 items has: the rows written ahead of the sink are a few chunks,
// whatever the number of threads that write them.
void TstPacketWriter::streamedSaveHoldsLittleOfTheFile()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || PROPOSTAS_CLANG_SANITIZER     \
    || !defined(__GLIBC__)
    QSKIP("counts what the C library's allocator has handed out");
#else
    Packet p;
    p.fields = { field("Lote", FieldType::Int32), field("Item", FieldType::Int32),
        field("Descricao", FieldType::String, 400), field("Marca", FieldType::String, 60),
        field("Unidade", FieldType::String, 20), field("Preco", FieldType::Float) };
    // Lots of 100 items each: i = 250 is item 51 of lot 3. The 600 letters in the description
    // bring the file above the 12 MB asked for below.
    for (int i = 0; i < 20000; ++i) {
        p.records.push_back(record({ Value::integer(i / 100 + 1), Value::integer(i % 100 + 1),
            Value::text("Descri\xe7\xe3o do item " + std::to_string(i) + std::string(600, 'd')),
            Value::text("Marca " + std::to_string(i % 37)), Value::text("UN"),
            Value::real(i + 0.25) }));
    }
    // Adds the blocks the allocator serves by mapping memory to those from its heap. Large buffers
    // are usually mapped, so the first number alone could miss the very ones this test looks for.
    auto held = [] {
        const struct mallinfo2 m = mallinfo2();
        return m.uordblks + m.hblkhd;
    };
    const std::size_t before = held();
    std::size_t most = 0, written = 0;
    packet::writeStream(
        p,
        [&](std::string_view piece) {
            written += piece.size();
            // Measured each time a piece is handed over, while the rows written ahead are still
            // held, and only the highest value is kept.
            most = std::max(most, held());
        },
        DataFormat::dfXML, true);
    QVERIFY(written > 12u << 20);
    // The sizes are unsigned, so a plain difference would wrap to a huge number if less was held
    // than at the start.
    const std::size_t extra = most > before ? most - before : 0;
    QVERIFY2(extra <= written / 4,
        qPrintable(QStringLiteral("%1 bytes held for %2 written").arg(extra).arg(written)));
#endif
}

// A save that fails halfway, on a full disk or a refused write or flush, leaves the old file
// whole and beside it nothing, and says why; the rows written by several threads stop with it.
void TstPacketWriter::failedStreamKeepsTheOldFile_data()
{
    QTest::addColumn<bool>("realDisk");
    QTest::addColumn<int>("at");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("width");
    using At = filewriter::Fault::At;
    // The values alone come to 3,000,000 bytes for few long rows and 3,600,000 for many short
    // ones, both over the 2 MB the test needs. The two shapes reach the writer's ways for few and
    // for many rows.
    QTest::newRow("full disk, few long rows") << true << int(At::Write) << 1500 << 2000;
    QTest::newRow("full disk, many rows") << true << int(At::Write) << 60000 << 60;
    QTest::newRow("refused write, few long rows") << false << int(At::Write) << 1500 << 2000;
    QTest::newRow("refused write, many rows") << false << int(At::Write) << 60000 << 60;
    // Here the rows themselves go out and the flush after them is refused, a failure that shows up
    // only at the end of the save.
    QTest::newRow("refused flush, many rows") << false << int(At::Flush) << 60000 << 60;
}

void TstPacketWriter::failedStreamKeepsTheOldFile()
{
    QFETCH(bool, realDisk);
    QFETCH(int, at);
    QFETCH(int, rows);
    QFETCH(int, width);
    fixture::SmallDisk disk(1024);
    if (realDisk && !disk.isMounted())
        QSKIP("a small disk of its own needs root (a tmpfs mount)");
    QTemporaryDir scratch;
    const QString folder = realDisk ? disk.path() : scratch.path();
    const QString path = folder + QStringLiteral("/Comercial.xml");
    const QByteArray old = "<old content/>";
    {
        // Closed at the end of the block, so the old content is on disk before the save begins.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(old) == old.size());
    }
    Packet p;
    p.fields = { field("N", FieldType::Int32), field("T", FieldType::String, 4000) };
    for (int i = 0; i < rows; ++i)
        p.records.push_back(
            record({ Value::integer(i), Value::text(std::string(std::size_t(width), 'y')) }));
    // Makes sure that the save has to fail partway: a packet that fits would succeed and leave no
    // message to compare.
    QVERIFY(packet::write(p).size() > 2 * 1024 * 1024); // more than the disk holds

    // Filled in only for the rows without a real disk. It lives until the end of the test, so the
    // fault is in force during the save.
    std::optional<filewriter::InjectedFault> fault;
    // The injected error is the one a full disk gives, so both kinds of row expect the same
    // message.
    if (!realDisk)
        fault.emplace(filewriter::Fault { filewriter::Fault::At(at), ENOSPC, 1536 * 1024, {} });
    QString message;
    // If nothing is thrown the message stays empty, and the check below fails on it.
    try {
        packet::writeFile(path, p);
    } catch (const DataError &e) {
        message = e.message();
    }
    QVERIFY2(message.contains(QStringLiteral("Não há espaço no disco")), qPrintable(message));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), old);
    // Hidden files are listed as well, so a temporary file left by the broken save would be seen.
    QCOMPARE(
        QDir(folder).entryList(QDir::Files | QDir::Hidden), { QStringLiteral("Comercial.xml") });
}

// The tests need no window system, so this main() makes a QCoreApplication only. The include after
// it brings in the code that moc generates for the class above.
QTEST_GUILESS_MAIN(TstPacketWriter)
#include "tst_packetwriter.moc"
