#include "data/packet.h"

#include <QtTest>

#include <string>

// The writer's text binds byte for byte: the entity's system reads it again.

namespace {

const std::string Header = "<?xml version=\"1.0\" standalone=\"yes\"?>  ";

PacketField field(std::string name, FieldType type, int width = 0)
{
    PacketField f;
    f.name = name;
    f.attrName = std::move(name);
    f.type = type;
    f.width = width;
    return f;
}

PacketRecord record(std::vector<Value> values, std::uint8_t state = 0)
{
    return { state, std::move(values) };
}

// The whole packet around the given FIELD list, PARAMS element and rows.
std::string packetText(
    const std::string &fields, const std::string &params, const std::string &rows)
{
    return Header + "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>" + fields + "</FIELDS>" + params
        + "</METADATA><ROWDATA>" + rows + "</ROWDATA></DATAPACKET>";
}

QByteArray bytes(const std::string &s)
{
    return QByteArray(s.data(), qsizetype(s.size()));
}

} // namespace

class TstPacketWriter : public QObject
{
    Q_OBJECT
private slots:
    void completeExample();
    void emptyDataset();
    void escaping_data();
    void escaping();
    void values_data();
    void values();
    void nullsAreLeftOut();
    void changeLogWritesEveryRecord();
    void withoutChangeLog_data();
    void withoutChangeLog();
    void defaultOrderSortsLiveRows();
    void fieldNameSubstitution();
    void fieldAttributesInOrder();
    void keptParamsAndParamElements();
    void wideText();
    void utf8Form();
    void binaryFormIsWrittenAsXml();
    void largePacketKeepsRowOrder();
};

void TstPacketWriter::completeExample()
{
    Packet p;
    p.fields = { field("SEQUENCIA", FieldType::Float), field("NOME", FieldType::String, 60),
        field("DATAJUNTACOMERCIAL", FieldType::DateTime) };
    p.records.push_back(record(
        { Value::real(1), Value::text("SILVA & FILHOS"), Value::dateTime(QDate(2015, 3, 20), 0) },
        RowState::Inserted));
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

void TstPacketWriter::values_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<Value>("value");
    QTest::addColumn<QByteArray>("written");
    auto row = [](const char *name, FieldType t, Value v, const char *text) {
        QTest::newRow(name) << int(t) << v << QByteArray(text);
    };
    row("integer", FieldType::Int32, Value::integer(42), "42");
    row("negative integer", FieldType::Int32, Value::integer(-7), "-7");
    row("zero", FieldType::Int32, Value::integer(0), "0");
    row("32-bit limit", FieldType::Int32, Value::integer(-2147483648LL), "-2147483648");
    row("64-bit", FieldType::Int64, Value::integer(9007199254740993LL), "9007199254740993");
    row("float", FieldType::Float, Value::real(99.99), "99.99");
    row("small float", FieldType::Float, Value::real(0.05), "5.e-002");
    row("date", FieldType::Date, Value::date(QDate(2024, 1, 31)), "20240131");
    row("early year", FieldType::Date, Value::date(QDate(987, 6, 5)), "09870605");
    row("date-time at midnight", FieldType::DateTime, Value::dateTime(QDate(2015, 3, 20), 0),
        "20150320");
    row("date-time", FieldType::DateTime,
        Value::dateTime(QDate(2024, 1, 31), ((14 * 60 + 30) * 60 + 5) * 1000 + 123),
        "20240131T14:30:05123");
    row("date-time one ms", FieldType::DateTime, Value::dateTime(QDate(2024, 1, 31), 1),
        "20240131T00:00:00001");
    row("time", FieldType::Time, Value::dateTime(QDate(1899, 12, 30), 8 * 3600000 + 5 * 60000),
        "08:05:00000");
    row("true", FieldType::Boolean, Value::boolean(true), "TRUE");
    row("false", FieldType::Boolean, Value::boolean(false), "FALSE");
    row("kept text of a type never produced", FieldType::Single, Value::text("1.50"), "1.50");
}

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
    p.records = { record({ Value::integer(1) }, 4), record({ Value::integer(2) }, 6),
        record({ Value::integer(3) }, 4), record({ Value::integer(4) }, 0) };
    p.changeLog = { { 1, 0, 4 }, { 2, 0, 4 }, { 3, 0, 4 } };
    const std::string expected = packetText("<FIELD attrname=\"N\" fieldtype=\"i4\"/>",
        "<PARAMS CHANGE_LOG=\"1 0 4 2 0 4 3 0 4\"/>",
        "<ROW RowState=\"4\" N=\"1\"/><ROW RowState=\"6\" N=\"2\"/>"
        "<ROW RowState=\"4\" N=\"3\"/><ROW N=\"4\"/>");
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
    p.defaultOrder = { 2 };
    p.params.push_back({ "PRIMARY_KEY", "2", {}, false });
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
    p.fields = { field("VALOR TOTAL(R$)*", FieldType::Float), field("A&B", FieldType::Int32),
        field("#!%?", FieldType::Int32) };
    p.records.push_back(record({ Value::real(2), Value::integer(1), Value::integer(5) }));
    const std::string expected = packetText(
        "<FIELD fieldname=\"VALOR TOTAL(R$)*\" attrname=\"VALOR_TOTAL_R___\" fieldtype=\"r8\"/>"
        "<FIELD attrname=\"A&amp;B\" fieldtype=\"i4\"/>"
        "<FIELD fieldname=\"#!%?\" attrname=\"____\" fieldtype=\"i4\"/>",
        "<PARAMS/>", "<ROW VALOR_TOTAL_R___=\"2.\" A&amp;B=\"1\" ____=\"5\"/>");
    QCOMPARE(bytes(packet::write(p)), bytes(expected));
}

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
    f.params.push_back({ "ORIGEM", "ERP <v2>", {}, false });
    Packet p;
    p.fields = { f };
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
    p.records.push_back(record({ Value::text("a\xE7<\x80") }));
    const std::string out = packet::write(p);
    QVERIFY2(out.find("fieldtype=\"string.uni\" WIDTH=\"20\"") != std::string::npos, out.c_str());
    QVERIFY2(out.find("<ROW W=\"a&#231;&lt;&#8364;\"/>") != std::string::npos, out.c_str());
}

void TstPacketWriter::utf8Form()
{
    Packet p;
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
        if (i % 7 == 0) {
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

QTEST_GUILESS_MAIN(TstPacketWriter)
#include "tst_packetwriter.moc"
