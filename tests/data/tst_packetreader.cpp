/*
 * Feeds packet texts to packet::read() and compares what comes out, records, field descriptors,
 * params and change log, or the message of the DataError. Small builders wrap a fragment in a
 * whole packet, so a table row shows just the part under test, and failure() turns either outcome
 * into one string. The last tests hold the other entry points against the reader: write() has to
 * give the text back, readInParts() has to agree with its own single pass, and checkOnly() has to
 * give the verdict of read(). The table of failures serves two tests, so both depend on its
 * columns.
 */
#include "data/errors.h"
#include "data/packet.h"
#include "data/packetinternal.h"

#include <QtTest>

#include <QDir>
#include <QFile>

#include "allocationlimit.h"

#include <cfloat>
#include <set>
#include <string>

// Shown by QCOMPARE when two values differ.
char *toString(const Value &v)
{
    // Indexed by the number of the kind, so the names have to stand in the order of Value::Kind,
    // and a new kind needs an entry here or the lookup runs past the end.
    static const char *const kinds[]
        = { "null", "int", "float", "date", "dateTime", "bool", "text", "uint", "wide" };
    QByteArray s = kinds[int(v.kind())];
    // Text is percent-encoded except for blanks, so a NUL shows as %00 and a code page byte as,
    // say, %E7. Seventeen digits tell any two different doubles apart, which a shorter form would
    // print alike.
    if (v.kind() == Value::Kind::WideText)
        s += " \"" + v.wideString().toUtf8() + '"';
    else if (v.kind() == Value::Kind::Text)
        s += " \""
            + QByteArray(v.bytes().data(), qsizetype(v.bytes().size())).toPercentEncoding(" ")
            + '"';
    else if (v.kind() == Value::Kind::Float)
        s += ' ' + QByteArray::number(v.floatValue(), 'g', 17);
    else if (!v.isNull())
        s += ' ' + v.toString().toLatin1();
    // QtTest releases the result with delete[], which is what qstrdup() calls for.
    return qstrdup(s.constData());
}

namespace {

// The two blanks at the end count: the round-trip test compares packets built from this with the
// writer's output byte for byte.
const std::string Header = "<?xml version=\"1.0\" standalone=\"yes\"?>  ";

// The parts go in unescaped, which lets the failure tables pass broken elements.
std::string packetText(
    const std::string &fields, const std::string &params, const std::string &rows)
{
    return Header + "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>" + fields + "</FIELDS>" + params
        + "</METADATA><ROWDATA>" + rows + "</ROWDATA></DATAPACKET>";
}

// WIDTH is given for every type, also for those that have no width; there it is kept as a param
// and does not touch the value. The raw value stands between double quotes, so it cannot hold one
// itself.
std::string oneField(const std::string &type, const std::string &rawValue)
{
    return packetText("<FIELD attrname=\"V\" fieldtype=\"" + type + "\" WIDTH=\"100\"/>",
        "<PARAMS/>", "<ROW V=\"" + rawValue + "\"/>");
}

// Gives the message of a refused text, or "(read)" for one that is accepted. Other exception types
// pass through and fail the calling test.
QString failure(const std::string &text)
{
    try {
        packet::read(text);
    } catch (const DataError &e) {
        return e.message();
    }
    return QStringLiteral("(read)");
}

std::string str(const QByteArray &b)
{
    return b.toStdString();
}

// Milliseconds since midnight: ms(14, 30, 5, 123) is 52205 seconds and 123, so 52205123.
int ms(int h, int m, int s, int milli = 0)
{
    return ((h * 60 + m) * 60 + s) * 1000 + milli;
}

} // namespace

class TstPacketReader : public QObject
{
    Q_OBJECT
private slots:
    void decoding_data();
    void decoding();
    void failures_data();
    void failures();
    void everyTruncationFails();
    void typeNames_data();
    void typeNames();
    void rowAttributesMatchExactly();
    void singleQuoteEndsTheAttributeList();
    void encodings_data();
    void encodings();
    void utf8WideTextAndNames();
    void fieldDescriptors();
    void datasetParams();
    void changeLogEntriesNamingNoRecordAreDropped();
    void emptyElementForms();
    void blanksAreOneToThirtyTwo();
    void packetWithoutMetadata();
    void contentAfterThePacketIsIgnored();
    void rowsAreBoundedByTheFileSize();
    void allocationFailureIsAClearRefusal();
    void rowReadsTheSameAfterANull_data();
    void rowReadsTheSameAfterANull();
    void repeatedNamesAreMadeUnique_data();
    void repeatedNamesAreMadeUnique();
    void hostileShapesReadRight_data();
    void hostileShapesReadRight();
    void fieldMetadataIsKept_data();
    void fieldMetadataIsKept();
    void roundTrip_data();
    void roundTrip();
    void partsGiveTheSameResult_data();
    void partsGiveTheSameResult();
    void checkOnlyGivesTheReadersVerdict_data();
    void checkOnlyGivesTheReadersVerdict();
};

// Each row is one field type, the bytes between the quotes and the value expected. In the numeric,
// date and boolean types what cannot be read becomes null and the packet is still accepted; text
// types keep what they find.
void TstPacketReader::decoding_data()
{
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<Value>("value");
    auto row = [](const char *name, const char *type, QByteArray raw, Value v) {
        QTest::newRow(name) << QByteArray(type) << raw << v;
    };
    auto text = [](QByteArray b) { return Value::text(str(b)); };
    const Value null;

    // Text: the five names, decimal and hexadecimal numbers (low 8 bits); any other '&' stays.
    row("named refs", "string", "&lt;&gt;&amp;&apos;&quot;", text("<>&'\""));
    row("decimal ref", "string", "&#65;", text("A"));
    row("hex ref", "string", "&#x41;&#x4a;", text("AJ"));
    // 321 is 0x141, whose low byte 0x41 is "A"; 0x1E7 leaves 0xE7.
    row("low 8 bits", "string", "&#321;&#x1E7;", text("A\xE7"));
    // The length 3 is given because the expected text has a NUL in the middle.
    row("NUL ref", "string", "a&#0;b", text(QByteArray("a\0b", 3)));
    row("line break refs", "string", "a&#013;&#010;b", text("a\r\nb"));
    // Names of references are matched in their exact letter case, so &LT; stays as text.
    row("unknown name stays", "string", "&nbsp;&LT;", text("&nbsp;&LT;"));
    row("incomplete refs stay", "string", "&#;&#x;&#12&", text("&#;&#x;&#12&"));
    row("code page bytes stay", "string", "a\xE7\xE3o", text("a\xE7\xE3o"));
    row("raw specials stay", "string", "a<b>&c'", text("a<b>&c'"));
    row("trailing blanks kept", "string", "ab  ", text("ab  "));
    // Text is the exception here: an empty attribute is an empty value, while for the numbers,
    // dates and booleans it is null.
    row("empty text is not null", "string", "", text(""));

    row("integer", "i4", "42", Value::integer(42));
    // Reading stops at the first character that does not belong to the number; what was read up to
    // there counts.
    row("leading integer", "i4", "12abc", Value::integer(12));
    row("integer of a decimal", "i4", "1.9", Value::integer(1));
    row("blanks and sign", "i4", "  -5", Value::integer(-5));
    row("plus sign", "i4", "+7", Value::integer(7));
    row("letter first", "i4", "abc12", null);
    row("empty integer", "i4", "", null);
    row("no digits", "i4", "-", null);
    row("32-bit minimum", "i4", "-2147483648", Value::integer(-2147483648LL));
    // One past the largest value of the type. Out of range gives null, not a wrapped or limited
    // number.
    row("beyond 32 bits", "i4", "2147483648", null);
    row("64-bit", "i8", "-9223372036854775808", Value::integer(std::numeric_limits<qint64>::min()));
    row("beyond 64 bits", "i8", "9223372036854775808", null);
    row("i1 range", "i1", "-129", null);
    row("i2 range", "i2", "32767", Value::integer(32767));
    row("ui1 range", "ui1", "256", null);
    row("unsigned negative", "ui4", "-1", null);
    row("ui4", "ui4", "4294967295", Value::integer(4294967295LL));

    row("float", "r8", "12.5", Value::real(12.5));
    // The comma is no decimal sign, so 12,50 loses its fraction and reads as 12.
    row("comma stops", "r8", "12,50", Value::real(12));
    row("1,5 reads as 1", "r8", "1,5", Value::real(1));
    row("exponent", "r8", "1.5e3", Value::real(1500));
    row("capital exponent", "r8", "25E-1", Value::real(2.5));
    row("point first", "r8", "-.5", Value::real(-0.5));
    row("blanks and plus", "r8", " +2", Value::real(2));
    // An exponent sign without digits is left out and the number before it stands.
    row("exponent without digits", "r8", "1e", Value::real(1));
    row("second point stops", "r8", "1.2.3", Value::real(1.2));
    row("letter first float", "r8", "e5", null);
    row("empty float", "r8", "", null);
    // Neighbouring doubles near 0.07 are about 1.4e-17 apart, and this text lies about 3.3e-18
    // from the double nearest to 0.07, so both name the same double.
    row("as written", "r8", "7.000000000000001e-002", Value::real(0.07));
    row("0.1", "r8", "0.1", Value::real(0.1));
    row("many digits", "r8", "0.1000000000000000055511151231257827", Value::real(0.1));
    // Digits past the 18th do not count: ...789 reads as ...780.
    row("18 digits count", "r8", "1234567890123456789", Value::real(1234567890123456780.0));
    // Too large a number becomes the largest double, not infinity and not null as with the
    // integers.
    row("huge", "r8", "1e400", Value::real(DBL_MAX));
    // Too small a number becomes zero.
    row("tiny", "r8", "-1e-400", Value::real(-0.0));
    row("just over the largest", "r8", "1.797693134862316e+308", Value::real(DBL_MAX));

    // A date is read from its digits alone, as year, month and day; separators are skipped.
    row("date", "date", "20240131", Value::date(QDate(2024, 1, 31)));
    row("date with separators", "date", "2024-01-31", Value::date(QDate(2024, 1, 31)));
    // The digits run 31012024, so the year would be 3101 and the month 20: no date, hence null.
    row("day first", "date", "31/01/2024", null);
    // Seven digits are enough: 2024, 01 and a day of one digit, 3.
    row("one-digit day", "date", "2024013", Value::date(QDate(2024, 1, 3)));
    row("too few digits", "date", "202401", null);
    row("month 13", "date", "20241301", null);
    row("day 32", "date", "20240132", null);
    row("30 February", "date", "20240230", null);
    row("29 February", "date", "20240229", Value::date(QDate(2024, 2, 29)));
    row("year 0", "date", "00000101", null);

    // Seconds and milliseconds are written together without a separator: 05123 is 5 seconds and
    // 123 milliseconds.
    row("date-time", "dateTime", "20240131T14:30:05123",
        Value::dateTime(QDate(2024, 1, 31), ms(14, 30, 5, 123)));
    // Missing digits are filled with zeros at the end, so 03 becomes 03000, that is 3 seconds.
    row("seconds padded", "dateTime", "20150320T08:05:03",
        Value::dateTime(QDate(2015, 3, 20), ms(8, 5, 3)));
    row("plain date", "dateTime", "20150320", Value::dateTime(QDate(2015, 3, 20), 0));
    // Only a capital T opens the time. With a small one the date is still read and the time is
    // midnight.
    row("lower-case t", "dateTime", "20240131t10:00:00", Value::dateTime(QDate(2024, 1, 31), 0));
    row("separated", "dateTime", "2024-01-31T10:20:30",
        Value::dateTime(QDate(2024, 1, 31), ms(10, 20, 30)));
    // The digits after the fifth are dropped: 05123456 counts as 05123.
    row("first five digits", "dateTime", "20240131T10:00:05123456",
        Value::dateTime(QDate(2024, 1, 31), ms(10, 0, 5, 123)));
    // An hour of 24 is not carried over to the next day; the whole value becomes null.
    row("hour 24", "dateTime", "20240131T24:00:00", null);
    row("minute 60", "dateTime", "20240131T10:60:00", null);
    row("last millisecond", "dateTime", "20240131T23:59:59999",
        Value::dateTime(QDate(2024, 1, 31), ms(23, 59, 59, 999)));
    // A good time does not save a bad date.
    row("invalid date", "dateTime", "20240230T10:00:00", null);

    // The first letter decides: T or t is true, anything else false, so "1" is false too. The row
    // with &#84; below shows that the letter alone is enough.
    row("TRUE", "boolean", "TRUE", Value::boolean(true));
    row("true", "boolean", "true", Value::boolean(true));
    row("False", "boolean", "False", Value::boolean(false));
    row("other letter", "boolean", "x", Value::boolean(false));
    row("1 is not true", "boolean", "1", Value::boolean(false));
    row("empty boolean", "boolean", "", null);

    // There is no kind for a time alone; it is held as a date-time on 30 December 1899.
    row("time", "time", "14:30:05000", Value::dateTime(QDate(1899, 12, 30), ms(14, 30, 5)));
    // Types without a conversion of their own keep their text, so the final zero of 1.50 survives
    // a later save.
    row("kept text", "r4", "1.50", text("1.50"));
    row("kept hex", "bin.hex", "0A1b", text("0A1b"));

    // References are decoded in every value before it is converted.
    row("integer by refs", "i4", "&#49;2", Value::integer(12));
    // &#x2D; is the minus sign and &#55; is 7. A sign or digit looked for before decoding would be
    // missed.
    row("small integer by refs", "i2", "&#x2D;&#55;", Value::integer(-7));
    row("date by refs", "date", "2024&#045;01&#045;31", Value::date(QDate(2024, 1, 31)));
    // &#84; is T, so the split into date and time has to come after decoding as well.
    row("date-time by refs", "dateTime", "20240131&#84;08:05:03",
        Value::dateTime(QDate(2024, 1, 31), ms(8, 5, 3)));
    row("float by refs", "r8", "1&#46;5", Value::real(1.5));
    row("boolean by ref", "boolean", "&#84;", Value::boolean(true));
    row("kept type by refs", "r4", "1&#46;5&amp;", text("1.5&"));
    // Wide text is held as UTF-16 code units, whatever the code page holds.
    row("wide refs", "string.uni", "&#231;&#8364;&lt;", Value::wideText(u"\u00E7\u20AC<"));
    // A raw byte is taken as a code page character: 0xE7 becomes U+00E7.
    row("wide raw byte", "string.uni", "\xE7", Value::wideText(u"\u00E7"));
    row("wide beyond the page", "string.uni", "&#x4E2D;", Value::wideText(u"\u4E2D"));
    // Unlike plain text, which keeps the low 8 bits, wide text keeps the whole number: 1046 is
    // U+0416, 8805 is U+2265 and 20013 is U+4E2D.
    row("wide outside the code page", "string.uni", "&#1046;&#8805;&#20013;",
        Value::wideText(u"\u0416\u2265\u4E2D"));
    // The length 4 counts the NUL, at which a view built from the pointer alone would end.
    row("wide NUL and lone ampersand", "string.uni", "a&#0;&b",
        Value::wideText(std::u16string_view(u"a\0&b", 4)));
    row("wide empty", "string.uni", "", Value::wideText(u""));

    // "ui8" over the whole unsigned 64-bit range.
    row("ui8 small", "ui8", "42", Value::integer(42));
    // 2^63 is one more than a signed 64-bit integer holds, so the kind changes here.
    row("ui8 at 2^63", "ui8", "9223372036854775808",
        Value::unsignedInteger(9223372036854775808ull));
    row("ui8 largest", "ui8", "18446744073709551615",
        Value::unsignedInteger(18446744073709551615ull));
    row("ui8 beyond", "ui8", "18446744073709551616", null);
    row("ui8 negative", "ui8", "-1", null);
    row("ui8 by refs", "ui8", "&#49;8446744073709551615",
        Value::unsignedInteger(18446744073709551615ull));
    row("i8 beyond", "i8", "9223372036854775808", null);
}

void TstPacketReader::decoding()
{
    QFETCH(QByteArray, type);
    QFETCH(QByteArray, raw);
    QFETCH(Value, value);
    const Packet p = packet::read(oneField(str(type), str(raw)));
    // Even a value that cannot be read leaves its record in place, with a null.
    QCOMPARE(p.records.size(), std::size_t(1));
    QCOMPARE(p.records[0].values.at(0), value);
}

// Nearly all broken structure gives one message; the empty file and a bad field type have their
// own. A refused text must not give a partial packet, so each row expects an exception.
void TstPacketReader::failures_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("message");
    const QString mismatch = QStringLiteral("Mismatch in datapacket.");
    const QString invalidType = QStringLiteral("Invalid field type.");
    auto row = [](const char *name, const std::string &text, const QString &message) {
        QTest::newRow(name) << QByteArray(text.data(), qsizetype(text.size())) << message;
    };
    const std::string field = "<FIELD attrname=\"A\" fieldtype=\"i4\"/>";

    row("empty file", "", QStringLiteral("Missing data provider or data packet"));
    row("not a tag", "hello", mismatch);
    row("blanks only", " \r\n\t", mismatch);
    // The lengths in these rows are given because the bytes contain NULs, at which a plain literal
    // would be cut.
    row("binary signature", std::string("\x96\x19\xE0\xBD\x01\x00\x01\x00", 8), mismatch);
    row("older binary signature", std::string("\xCD\xAB\x00\x00<DATAPACKET>", 16), mismatch);
    // Blanks run from 1 to 32, so a NUL before the first tag is content and the text is refused.
    row("NUL is no blank", std::string("\0<DATAPACKET>", 13), mismatch);
    row("unterminated prolog", "<?xml version=\"1.0\"", mismatch);
    row("other first element", "<PACKET><METADATA>", mismatch);
    row("FIELDS without METADATA", "<DATAPACKET Version=\"2.0\"><FIELDS></FIELDS></DATAPACKET>",
        mismatch);
    row("METADATA without FIELDS",
        "<DATAPACKET><METADATA><PARAMS/></METADATA><ROWDATA/></DATAPACKET>", mismatch);
    row("empty METADATA", "<DATAPACKET><METADATA/><ROWDATA/></DATAPACKET>", mismatch);
    row("no ROWDATA", "<DATAPACKET><METADATA><FIELDS/></METADATA></DATAPACKET>", mismatch);
    row("element names are exact", "<datapacket><METADATA>", mismatch);
    // Which message comes depends on the attribute at fault: a missing or empty name is a mismatch
    // in the packet, a missing or unknown type is an invalid type.
    row("FIELD without attrname", packetText("<FIELD fieldtype=\"i4\"/>", "<PARAMS/>", ""),
        mismatch);
    row("Attrname with a capital",
        packetText("<FIELD Attrname=\"A\" fieldtype=\"i4\"/>", "<PARAMS/>", ""), mismatch);
    row("empty attrname", packetText("<FIELD attrname=\"\" fieldtype=\"i4\"/>", "<PARAMS/>", ""),
        mismatch);
    row("FIELD without fieldtype", packetText("<FIELD attrname=\"A\"/>", "<PARAMS/>", ""),
        invalidType);
    row("unknown fieldtype",
        packetText("<FIELD attrname=\"A\" fieldtype=\"money\"/>", "<PARAMS/>", ""), invalidType);
    row("other element in FIELDS", packetText(field + "<ROW/>", "<PARAMS/>", ""), mismatch);
    // ROWDATA takes only ROW elements; a valid element name from another place is refused there.
    row("other element in ROWDATA", packetText(field, "<PARAMS/>", "<ROW/><FIELD/>"), mismatch);
    row("element in ROW", packetText(field, "<PARAMS/>", "<ROW A=\"1\"><X/></ROW>"), mismatch);
    row("text between rows", packetText(field, "<PARAMS/>", "<ROW/>x<ROW/>"), mismatch);
    row("wrong end tag", packetText(field, "<PARAMS/>", "<ROW></ROWS>"), mismatch);
    row("second PARAMS", packetText(field, "<PARAMS/><PARAMS/>", ""), mismatch);
    row("attribute without value", packetText(field, "<PARAMS/>", "<ROW A/>"), mismatch);
    row("unquoted value", packetText(field, "<PARAMS/>", "<ROW A=1/>"), mismatch);
    row("comment", packetText(field, "<PARAMS/>", "<!-- x --><ROW/>"), mismatch);
    row("ROWDATA without end tag", "<ROWDATA><ROW/>", mismatch);
    // The first value runs on to the next double quote and becomes "A fieldtype=", so i4 stands
    // where an attribute with its own value would have to come.
    row("unterminated quote",
        Header
            + "<DATAPACKET><METADATA><FIELDS>"
              "<FIELD attrname=\"A fieldtype=\"i4\"/>",
        mismatch);
    // No second single quote follows, so the value would run to the end of the text.
    row("unterminated single quote", packetText(field, "<PARAMS/>", "<ROW A='1/>"), mismatch);
}

void TstPacketReader::failures()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, message);
    QCOMPARE(failure(str(text)), message);
}

// Every strict prefix of a packet is a truncated file.
void TstPacketReader::everyTruncationFails()
{
    // Has both kinds of quote, a reference, a PARAM inside a FIELD and a row with an end tag, so
    // the cuts fall inside each of them.
    const std::string full = packetText(
        "<FIELD attrname=\"A\" fieldtype=\"i4\"/><FIELD attrname=\"B\" fieldtype=\"string\" "
        "WIDTH=\"5\"><PARAM Name=\"X\" Value=\"1\"/></FIELD>",
        "<PARAMS CHANGE_LOG=\"1 0 4\" LCID=\"1046\"/>",
        "<ROW RowState=\"4\" A=\"1\" B=\"x&amp;y\"/><ROW A='2'/><ROW></ROW>");
    QVERIFY(packet::read(full).records.size() == 3);
    // Starts at 1, as the empty text has a message of its own, and stops one short of the full
    // length, which is the only one accepted.
    for (std::size_t n = 1; n < full.size(); ++n) {
        const QString got = failure(full.substr(0, n));
        if (got != QStringLiteral("Mismatch in datapacket."))
            QFAIL(qPrintable(QStringLiteral("prefix of %1 bytes: %2").arg(n).arg(got)));
    }
}

// Type names are matched without regard to letter case, and several names may lead to one type:
// "I4", "int" and "i" are all Int32.
void TstPacketReader::typeNames_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<int>("type");
    auto row = [](const char *n, FieldType t) { QTest::newRow(n) << QByteArray(n) << int(t); };
    row("I4", FieldType::Int32);
    row("int", FieldType::Int32);
    row("i", FieldType::Int32);
    row("uint", FieldType::UInt32);
    row("STRING", FieldType::String);
    row("String.Uni", FieldType::WideString);
    row("DATETIME", FieldType::DateTime);
    row("Boolean", FieldType::Boolean);
    row("fixedfmt", FieldType::FmtBcd);
    row("sqldatetimeoffset", FieldType::SqlDateTimeOffset);
    row("BIN.HEX", FieldType::Binary);
    row("uintarray", FieldType::UIntArray);
}

void TstPacketReader::typeNames()
{
    QFETCH(QByteArray, name);
    QFETCH(int, type);
    const Packet p = packet::read(
        packetText("<FIELD attrname=\"A\" fieldtype=\"" + str(name) + "\"/>", "<PARAMS/>", ""));
    // Compared as integers because the enum was put into an int column.
    QCOMPARE(int(p.fields.at(0).type), type);
}

void TstPacketReader::rowAttributesMatchExactly()
{
    const Packet p = packet::read(packetText(
        "<FIELD attrname=\"PRECO\" fieldtype=\"r8\"/><FIELD attrname=\"QTD\" fieldtype=\"i4\"/>",
        "<PARAMS/>",
        // lower-case name: not this field; unknown names ignored; first of two counts
        "<ROW preco=\"1.5\" QTD=\"2\" OUTRO=\"x\" QTD=\"3\"/><ROW QTD=\"4\" PRECO=\"2.5\"/>"));
    QCOMPARE(p.records.size(), std::size_t(2));
    // The attribute "preco" is spelled in small letters, so PRECO is absent here and its value
    // null; an absent attribute is not an error.
    QCOMPARE(p.records[0].values[0], Value());
    QCOMPARE(p.records[0].values[1], Value::integer(2));
    // This row gives its attributes in the opposite order; values still stand at the index of
    // their field.
    QCOMPARE(p.records[1].values[0], Value::real(2.5));
    QCOMPARE(p.records[1].values[1], Value::integer(4));
}

void TstPacketReader::singleQuoteEndsTheAttributeList()
{
    // A single-quoted value is skipped together with everything after it in the tag, but its end
    // is still searched for: in the second row neither the > nor the double quote inside it closes
    // anything. The third row shows that the next tag starts afresh.
    const Packet p = packet::read(packetText(
        "<FIELD attrname=\"A\" fieldtype=\"i4\"/><FIELD attrname=\"B\" fieldtype=\"i4\"/>"
        "<FIELD attrname=\"C\" fieldtype=\"i4\"/>",
        "<PARAMS/>",
        "<ROW A=\"1\" B='2' C=\"3\"/><ROW B=\"5\" A='x>\"y' C=\"6\"></ROW><ROW C=\"9\"/>"));
    QCOMPARE(p.records.size(), std::size_t(3));
    QCOMPARE(p.records[0].values, (std::vector<Value> { Value::integer(1), Value(), Value() }));
    // B came before the single quote and counts; A and C are null.
    QCOMPARE(p.records[1].values, (std::vector<Value> { Value(), Value::integer(5), Value() }));
    QCOMPARE(p.records[2].values, (std::vector<Value> { Value(), Value(), Value::integer(9) }));
}

void TstPacketReader::encodings_data()
{
    QTest::addColumn<QByteArray>("prolog");
    QTest::addColumn<QByteArray>("value"); // the row value's bytes as in the file
    QTest::addColumn<QByteArray>("read");  // as the packet holds it (Windows-1252)
    QTest::newRow("no declaration: bytes as they are")
        << QByteArray("<?xml version=\"1.0\" standalone=\"yes\"?>") << QByteArray("p\xE3o")
        << QByteArray("p\xE3o");
    // The bytes 0xC3 0xA3 would be one character in UTF-8, but nothing says so, and they stay two
    // characters of the code page.
    QTest::newRow("UTF-8 bytes without declaration stay bytes") << QByteArray(
        "<?xml version=\"1.0\"?>") << QByteArray("p\xC3\xA3o") << QByteArray("p\xC3\xA3o");
    // The three bytes E2 82 AC are the euro sign, which Windows-1252 holds as the single byte
    // 0x80.
    QTest::newRow("declared UTF-8")
        << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>")
        << QByteArray("p\xC3\xA3o \xE2\x82\xAC") << QByteArray("p\xE3o \x80");
    // The word encoding and its value are matched in any letter case, with either quote and with
    // blanks around the equals sign.
    QTest::newRow("declared in other case, single quotes")
        << QByteArray("<?xml version='1.0' ENCODING = 'utf-8'?>") << QByteArray("\xC3\xA7")
        << QByteArray("\xE7");
    // 0xE3 announces two more bytes but "o" follows, so the declaration is set aside and the bytes
    // are taken as they are.
    QTest::newRow("declared UTF-8 but not UTF-8")
        << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>") << QByteArray("p\xE3o")
        << QByteArray("p\xE3o");
    QTest::newRow("other encoding declared")
        << QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>") << QByteArray("\xC3\xA7")
        << QByteArray("\xC3\xA7");
    // E6 97 A5 is a character the code page lacks, so it becomes "?". The mark alone is enough; no
    // declaration is needed.
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF<?xml version=\"1.0\"?>")
                                     << QByteArray("\xC3\xA7\xE6\x97\xA5") << QByteArray("\xE7?");
    QTest::newRow("byte-order mark, no prolog")
        << QByteArray("\xEF\xBB\xBF") << QByteArray("\xC3\xA7") << QByteArray("\xE7");
}

void TstPacketReader::encodings()
{
    QFETCH(QByteArray, prolog);
    QFETCH(QByteArray, value);
    QFETCH(QByteArray, read);
    // Put together by hand, because packetText() would add its own prolog.
    const std::string text = str(prolog)
        + "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS><FIELD attrname=\"T\" "
          "fieldtype=\"string\" WIDTH=\"20\"/></FIELDS><PARAMS/></METADATA><ROWDATA><ROW T=\""
        + str(value) + "\"/></ROWDATA></DATAPACKET>";
    const Packet p = packet::read(text);
    QCOMPARE(p.records.at(0).values.at(0), Value::text(str(read)));
}

// In a UTF-8 file wide text keeps every character; names and text come to the code page.
void TstPacketReader::utf8WideTextAndNames()
{
    const std::string text = "\xEF\xBB\xBF"
        + packetText(
            "<FIELD attrname=\"W\" fieldtype=\"string.uni\" WIDTH=\"20\"/>"
            "<FIELD attrname=\"DESCRI\xC3\x87\xC3\x83O\" fieldtype=\"string\" WIDTH=\"9\"/>",
            "<PARAMS/>",
            "<ROW W=\"\xD0\x96\xE2\x89\xA5&#20013;\" DESCRI\xC3\x87\xC3\x83O=\"p\xC3\xA3o\"/>"
            "<ROW DESCRI\xC3\x87\xC3\x83O=\"x\"/>");
    const Packet p = packet::read(text);
    // The name is held in the code page, so 0xC3 0x87 has become the single byte 0xC7.
    QCOMPARE(p.fields.at(1).name, std::string("DESCRI\xC7\xC3O"));
    QCOMPARE(p.records.size(), std::size_t(2));
    QCOMPARE(p.records[0].values.at(0), Value::wideText(u"\u0416\u2265\u4E2D"));
    QCOMPARE(p.records[0].values.at(1), Value::text("p\xE3o"));
    // This row lacks W, so the attribute with the converted name has to be found where the first
    // field was expected.
    QCOMPARE(p.records[1].values.at(1), Value::text("x"));
}

void TstPacketReader::fieldDescriptors()
{
    const Packet p = packet::read(packetText(
        // order free; fieldname names the field, attrname keys the rows
        "<FIELD WIDTH=\"30\" fieldtype=\"string\" fieldname=\"NOME DO SOCIO\" "
        "attrname=\"NOME_DO_SOCIO\" readonly=\"TRUE\" required=\"True\" hidden=\"yes\" "
        "ORIGEM=\"x&amp;y\" SUBTYPE=\"FixedChar\"><PARAM Name=\"P\" Value=\"1\" Type=\"i4\" "
        "Roundtrip=\"true\"/></FIELD>"
        "<FIELD tagname=\"OLD\" fieldtype=\"fixed\" WIDTH=\"18\" DECIMALS=\"4\"/>"
        "<FIELD attrname=\"N\" fieldtype=\"i4\" WIDTH=\"4\" linkfield=\"true\"/>",
        "<PARAMS/>", "<ROW NOME_DO_SOCIO=\"Ana\" OLD=\"1.2500\"/>"));
    QCOMPARE(p.fields.size(), std::size_t(3));
    const PacketField &a = p.fields[0];
    // fieldname gives the name the program sees, attrname the key used in the rows. They differ
    // here, so a mix-up of the two would lose the value checked at the end.
    QCOMPARE(a.name, std::string("NOME DO SOCIO"));
    QCOMPARE(a.attrName, std::string("NOME_DO_SOCIO"));
    QCOMPARE(a.type, FieldType::String);
    QCOMPARE(a.width, 30);
    QCOMPARE(a.subtype, std::string("FixedChar"));
    // Flags accept "true" in any letter case; "yes" does not count as true.
    QVERIFY(a.readOnly && a.required && !a.hidden && !a.linkField);
    // An unknown attribute and a PARAM element land in one list. The last member, true for the
    // element, tells them apart, and the writer needs it to give each back in its own form.
    QCOMPARE(a.params,
        (std::vector<PacketParam> {
            { "ORIGEM", "x&y", "", false }, { "P", "1", "i4", true, true } }));
    const PacketField &b = p.fields[1];
    // tagname alone serves as both name and row key, as the value of OLD below confirms.
    QCOMPARE(b.name, std::string("OLD"));
    QCOMPARE(b.type, FieldType::Bcd);
    QCOMPARE(b.width, 18);
    // Whether DECIMALS was given is kept apart from its number, so an explicit 0 can be told from
    // none.
    QVERIFY(b.hasDecimals);
    QCOMPARE(b.decimals, 4);
    // WIDTH on a type without a width is kept as read, not taken as one.
    const PacketField &c = p.fields[2];
    QCOMPARE(c.width, 0);
    QVERIFY(c.linkField);
    QCOMPARE(c.params, (std::vector<PacketParam> { { "WIDTH", "4", "", false } }));
    QCOMPARE(p.records.at(0).values.at(0), Value::text("Ana"));
    // A "fixed" value is kept as text, final zeros included.
    QCOMPARE(p.records.at(0).values.at(1), Value::text("1.2500"));
}

void TstPacketReader::datasetParams()
{
    const Packet p = packet::read(packetText("<FIELD attrname=\"A\" fieldtype=\"i4\"/>",
        "<PARAMS LCID=\"1046\" DEFAULT_ORDER=\"1\" PRIMARY_KEY=\"1\" CHANGE_LOG=\"2 1 8\" "
        "ORIGEM=\"ERP\"><PARAM Name=\"MODO\" Value=\"a&lt;b\" Type=\"string\"/>"
        "<PARAM Name=\"N\" Value=\"7\" Type=\"i4\" Roundtrip=\"True\"></PARAM></PARAMS>",
        "<ROW RowState=\"1\" A=\"1\"/><ROW RowState=\"8\" A=\"2\"/>"));
    // The three numbers are the record, the record it replaces and the state: record 2 replaces
    // record 1 with state 8.
    QCOMPARE(p.changeLog, (std::vector<ChangeLogEntry> { { 2, 1, 8 } }));
    // Kept as the field number in the file, not turned into an index.
    QCOMPARE(p.defaultOrder, (std::vector<std::uint32_t> { 1 }));
    // "string", the default, is held as empty.
    QCOMPARE(p.params,
        (std::vector<PacketParam> { { "LCID", "1046", "", false },
            { "PRIMARY_KEY", "1", "", false }, { "ORIGEM", "ERP", "", false },
            { "MODO", "a<b", "", false, true }, { "N", "7", "i4", true, true } }));
    // Superseded records stay, with their state.
    QCOMPARE(p.records.size(), std::size_t(2));
    // Dropping record 1 because record 2 replaces it would shift the numbers the change log refers
    // to.
    QCOMPARE(int(p.records[0].state), 1);
    QCOMPARE(int(p.records[1].state), 8);
}

void TstPacketReader::changeLogEntriesNamingNoRecordAreDropped()
{
    const Packet p = packet::read(packetText("<FIELD attrname=\"A\" fieldtype=\"i4\"/>",
        "<PARAMS CHANGE_LOG=\"1 0 4 9 0 4 0 0 4 2 0 4 2 7 8 3\"/>",
        "<ROW RowState=\"4\" A=\"1\"/><ROW RowState=\"4\" A=\"2\"/>"));
    // Read in threes, the log names records 1, 9, 0, 2 and 2. There is no record 9 or 0, the last
    // triple refers to a missing record 7, and the final 3 is no triple. What is left are the two
    // entries for records 1 and 2.
    QCOMPARE(p.changeLog, (std::vector<ChangeLogEntry> { { 1, 0, 4 }, { 2, 0, 4 } }));
}

void TstPacketReader::emptyElementForms()
{
    // A blank before the > of an end tag is allowed, and a PARAMS element without content equals
    // the short form.
    const Packet p = packet::read(Header
        + "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS><FIELD "
          "attrname=\"A\" fieldtype=\"i4\"></FIELD ></FIELDS><PARAMS>"
          "</PARAMS></METADATA><ROWDATA/></DATAPACKET>");
    QCOMPARE(p.fields.size(), std::size_t(1));
    QVERIFY(p.records.empty());

    // PARAMS may be left out altogether, and both forms of an empty row count as a record.
    const Packet q = packet::read(
        packetText("<FIELD attrname=\"A\" fieldtype=\"i4\"/>", "", "<ROW A=\"1\"></ROW><ROW/>"));
    QCOMPARE(q.records.size(), std::size_t(2));
}

void TstPacketReader::blanksAreOneToThirtyTwo()
{
    // Bytes 0x01, 0x02 and 0x1F separate names here just as tabs and line breaks do. The literal
    // is split before the A of the row because the compiler would otherwise read \x02A as one
    // character.
    const std::string text
        = std::string("\r\n\t <?xml version=\"1.0\"?>\n<DATAPACKET\tVersion=\"2.0\">\n"
                      " <METADATA>\n  <FIELDS>\n   <FIELD\n attrname =\x01\"A\""
                      " fieldtype= \"i4\" />\n  </FIELDS>\n </METADATA>\n"
                      " <ROWDATA>\n  <ROW\x1F\x02"
                      "A\t=\t\"5\"\r\n/>\n"
                      " </ROWDATA >\n</DATAPACKET>\n\n");
    const Packet p = packet::read(text);
    QCOMPARE(p.records.at(0).values.at(0), Value::integer(5));
}

void TstPacketReader::packetWithoutMetadata()
{
    const Packet p = packet::read("<ROWDATA><ROW RowState=\"4\" A=\"1\"/></ROWDATA>");
    // Without metadata no attribute can be matched to a field, so A is ignored; RowState belongs
    // to the record itself and is still read.
    QVERIFY(p.fields.empty());
    QCOMPARE(p.records.size(), std::size_t(1));
    QCOMPARE(int(p.records[0].state), 4);
}

void TstPacketReader::contentAfterThePacketIsIgnored()
{
    const std::string text
        = packetText("<FIELD attrname=\"A\" fieldtype=\"i4\"/>", "<PARAMS/>", "<ROW A=\"1\"/>")
        + std::string("\r\n\x1A\0<garbage", 12);
    // The length 12 covers the NUL and the text after it, so the reader really sees the opening of
    // another tag and has to leave it alone.
    QCOMPARE(packet::read(text).records.at(0).values.at(0), Value::integer(1));
}

// Many fields and many empty rows would ask for a value per field per row: the reader refuses
// a file whose rows would need vastly more memory than its size.
void TstPacketReader::rowsAreBoundedByTheFileSize()
{
    // 4000 fields times 100000 rows would be 400 million values from less than 1 MB of text, as an
    // empty row costs six bytes in the file but a full set of nulls in memory.
    std::string fields;
    for (int i = 0; i < 4000; ++i)
        fields += "<FIELD attrname=\"F" + std::to_string(i) + "\" fieldtype=\"i4\"/>";
    std::string rows;
    for (int i = 0; i < 100000; ++i)
        rows += "<ROW/>";
    // Fields and rows come to 758890 bytes, with the frame 741 KB. The message quotes this figure
    // and the limit, so a change to either the loops or the limit shows here.
    QCOMPARE(failure(packetText(fields, "<PARAMS/>", rows)),
        QStringLiteral("O arquivo de 741 KB não foi lido: com 4000 campos por registro, seus "
                       "registros ocupariam mais de 201 MB de memória."));
}

// An allocation that fails is a refusal that names the file's size, not a bare exception.
void TstPacketReader::allocationFailureIsAClearRefusal()
{
    // A value of 2 MiB, twice the number given to RefuseAllocations below.
    const std::string value(2 << 20, 'x');
    const std::string text = oneField("string", value);
    QString message;
    {
        // The text is built before this block and compared after it, so that only the reading runs
        // under the refusal.
        const RefuseAllocations refuse(1 << 20);
        message = failure(text);
    }
    QCOMPARE(message, QStringLiteral("Memória insuficiente para ler o arquivo de 2,0 MB."));
}

// A row attribute is found by its name alone, whether or not the field before it had a value;
// names that hold what ends a name are found by their references.
void TstPacketReader::rowReadsTheSameAfterANull_data()
{
    // Both columns hold the spelling in the file; they are separate so that a field and its row
    // attribute can be written differently.
    QTest::addColumn<QByteArray>("attrName");
    QTest::addColumn<QByteArray>("rowName");
    QTest::newRow("slash") << QByteArray("A&#47;B") << QByteArray("A&#47;B");
    QTest::newRow("equals") << QByteArray("A&#61;B") << QByteArray("A&#61;B");
    QTest::newRow("less than") << QByteArray("A&lt;B") << QByteArray("A&lt;B");
    QTest::newRow("quote") << QByteArray("A&quot;B") << QByteArray("A&quot;B");
    QTest::newRow("control byte") << QByteArray("A&#1;B") << QByteArray("A&#1;B");
    QTest::newRow("ampersand") << QByteArray("A&amp;B") << QByteArray("A&amp;B");
    QTest::newRow("plain") << QByteArray("AB") << QByteArray("AB");
    // RowState is also the attribute of the record's state; a field of that name must get the
    // value as well.
    QTest::newRow("named RowState") << QByteArray("RowState") << QByteArray("RowState");
}

void TstPacketReader::rowReadsTheSameAfterANull()
{
    QFETCH(QByteArray, attrName);
    QFETCH(QByteArray, rowName);
    const std::string fields = "<FIELD attrname=\"X\" fieldtype=\"i4\"/><FIELD attrname=\""
        + str(attrName) + "\" fieldtype=\"i4\"/>";
    // The first row has both attributes in field order. The second leaves out X, so the attribute
    // under test comes first, where a reader that goes by position expects X.
    const std::string rows
        = "<ROW X=\"1\" " + str(rowName) + "=\"4\"/><ROW " + str(rowName) + "=\"4\"/>";
    const Packet p = packet::read(packetText(fields, "<PARAMS/>", rows));
    QCOMPARE(p.records.size(), std::size_t(2));
    QCOMPARE(p.records[0].values.at(1), Value::integer(4));
    QCOMPARE(p.records[1].values.at(1), p.records[0].values.at(1));
    // The missing X stays null and does not take the value that came in its place.
    QCOMPARE(p.records[1].values.at(0), Value());
}

// A name that occurs again gets "_1", "_2" ... (never the name of another field), so that each
// field is written back under a name of its own.
void TstPacketReader::repeatedNamesAreMadeUnique_data()
{
    QTest::addColumn<QByteArray>("fields");
    QTest::addColumn<QStringList>("names");
    // Builds a field with only attrname, which then serves as its name and its row key.
    auto f = [](const char *name) {
        return "<FIELD attrname=\"" + std::string(name) + "\" fieldtype=\"i4\"/>";
    };
    QTest::newRow("attrname twice") << QByteArray::fromStdString(f("DESCITEM") + f("DESCITEM"))
                                    << QStringList { "DESCITEM", "DESCITEM_1" };
    QTest::newRow("fieldname twice")
        << QByteArray("<FIELD fieldname=\"OBS\" attrname=\"O1\" fieldtype=\"i4\"/>"
                      "<FIELD fieldname=\"OBS\" attrname=\"O2\" fieldtype=\"i4\"/>")
        << QStringList { "OBS", "OBS_1" };
    QTest::newRow("three times") << QByteArray::fromStdString(f("A") + f("A") + f("A"))
                                 << QStringList { "A", "A_1", "A_2" };
    // A_1 is taken by a real field, so the repeats go on with A_2 and A_3.
    QTest::newRow("suffix taken by a field") << QByteArray::fromStdString(
        f("A") + f("A_1") + f("A") + f("A")) << QStringList { "A", "A_1", "A_2", "A_3" };
    // The field named A_1 comes after the repeat, so every name in the file has to be known before
    // the first suffix is given out. Renaming in one pass would hand out A_1 twice.
    QTest::newRow("suffix taken later") << QByteArray::fromStdString(f("A") + f("A") + f("A_1"))
                                        << QStringList { "A", "A_2", "A_1" };
    // Names that differ only in letter case count as the same, but the renamed field keeps its own
    // spelling.
    QTest::newRow("letter case") << QByteArray::fromStdString(f("Obs") + f("OBS"))
                                 << QStringList { "Obs", "OBS_1" };
}

void TstPacketReader::repeatedNamesAreMadeUnique()
{
    QFETCH(QByteArray, fields);
    QFETCH(QStringList, names);
    const Packet p = packet::read(packetText(str(fields), "<PARAMS/>", ""));
    QStringList got;
    for (const PacketField &f : p.fields)
        got << QString::fromStdString(f.name);
    QCOMPARE(got, names);
}

// Shapes that once cost time quadratic in their size read right (the benchmark times them).
void TstPacketReader::hostileShapesReadRight_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("fieldCount");
    constexpr int n = 3000;
    std::string fields, row = "<ROW";
    for (int i = 0; i < n; ++i)
        fields += "<FIELD attrname=\"F" + std::to_string(i) + "\" fieldtype=\"i4\"/>";
    // The attributes run from F2999 down to F0, so the one expected next is practically never the
    // one that comes, and a search from the start for each would take millions of steps.
    for (int i = n - 1; i >= 0; --i)
        row += " F" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
    row += "/>";
    QTest::newRow("reverse attribute order")
        << QByteArray::fromStdString(packetText(fields, "<PARAMS/>", row)) << n;
    // A is followed by A_1 to A_3000 and then by 3000 more fields named A. A search for a free
    // suffix that began at 1 each time would pass over at least 3000 taken names for every one of
    // them.
    std::string repeated = "<FIELD attrname=\"A\" fieldtype=\"i4\"/>";
    for (int i = 1; i <= n; ++i)
        repeated += "<FIELD attrname=\"A_" + std::to_string(i) + "\" fieldtype=\"i4\"/>";
    for (int i = 0; i < n; ++i)
        repeated += "<FIELD attrname=\"A\" fieldtype=\"i4\"/>";
    QTest::newRow("repeated names")
        << QByteArray::fromStdString(packetText(repeated, "<PARAMS/>", "")) << 2 * n + 1;
}

void TstPacketReader::hostileShapesReadRight()
{
    QFETCH(QByteArray, text);
    QFETCH(int, fieldCount);
    const Packet p = packet::read(str(text));
    QCOMPARE(int(p.fields.size()), fieldCount);
    // Only the first shape has a row, so this tells the two apart. There field i holds the number
    // i, which shows that reversed attributes still reached their fields.
    if (!p.records.empty()) {
        for (int i = 0; i < fieldCount; ++i)
            QCOMPARE(p.records[0].values[std::size_t(i)], Value::integer(i));
    } else {
        std::set<std::string> names;
        for (const PacketField &f : p.fields)
            names.insert(f.name);
        // A set drops duplicates, so an equal count proves all names different.
        QCOMPARE(int(names.size()), fieldCount);
        // With 6001 fields the last one becomes A_6000: the suffixes go on without gaps after
        // A_3000.
        QCOMPARE(p.fields.back().name, "A_" + std::to_string(fieldCount - 1));
    }
}

// What a FIELD carries beyond its own attributes is kept as read, never dropped.
void TstPacketReader::fieldMetadataIsKept_data()
{
    // Each row expects exactly one param, so a WIDTH that was accepted must not appear among them
    // as well.
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<int>("width");
    QTest::addColumn<QByteArray>("paramName");
    QTest::addColumn<QByteArray>("paramValue");
    QTest::addColumn<bool>("element");
    // A width that cannot be used leaves 0 in the field, and its text is kept so that it can be
    // written back.
    QTest::newRow("negative width")
        << QByteArray("<FIELD attrname=\"S\" fieldtype=\"string\" WIDTH=\"-5\"/>") << 0
        << QByteArray("WIDTH") << QByteArray("-5") << false;
    // This number is 2^32 + 10; cut to 32 bits it would pass for a width of 10.
    QTest::newRow("width beyond 32 bits")
        << QByteArray("<FIELD attrname=\"S\" fieldtype=\"string\" WIDTH=\"4294967306\"/>") << 0
        << QByteArray("WIDTH") << QByteArray("4294967306") << false;
    QTest::newRow("empty width") << QByteArray(
        "<FIELD attrname=\"S\" fieldtype=\"string\" WIDTH=\"\"/>")
                                 << 0 << QByteArray("WIDTH") << QByteArray("") << false;
    // &#49;0 decodes to 10 and is a good width. X is there to fill the param columns.
    QTest::newRow("width by refs")
        << QByteArray("<FIELD attrname=\"S\" fieldtype=\"string\" WIDTH=\"&#49;0\" X=\"1\"/>") << 10
        << QByteArray("X") << QByteArray("1") << false;
    // A PARAM element may carry the name of an attribute without changing it: the width stays 10
    // and the 5 is kept as an element.
    QTest::newRow("PARAM named WIDTH")
        << QByteArray("<FIELD attrname=\"S\" fieldtype=\"string\" WIDTH=\"10\"><PARAM "
                      "Name=\"WIDTH\" Value=\"5\" Type=\"i2\"/></FIELD>")
        << 10 << QByteArray("WIDTH") << QByteArray("5") << true;
    QTest::newRow("PARAM named SUBTYPE")
        << QByteArray("<FIELD attrname=\"S\" fieldtype=\"string\" WIDTH=\"10\" "
                      "SUBTYPE=\"Text\"><PARAM Name=\"SUBTYPE\" Value=\"Guid\"/></FIELD>")
        << 10 << QByteArray("SUBTYPE") << QByteArray("Guid") << true;
}

void TstPacketReader::fieldMetadataIsKept()
{
    QFETCH(QByteArray, field);
    QFETCH(int, width);
    QFETCH(QByteArray, paramName);
    QFETCH(QByteArray, paramValue);
    QFETCH(bool, element);
    const Packet p = packet::read(packetText(str(field), "<PARAMS/>", ""));
    QCOMPARE(p.fields.size(), std::size_t(1));
    QCOMPARE(p.fields[0].width, width);
    QCOMPARE(p.fields[0].params.size(), std::size_t(1));
    const PacketParam &k = p.fields[0].params[0];
    QCOMPARE(QByteArray::fromStdString(k.name), paramName);
    QCOMPARE(QByteArray::fromStdString(k.value), paramValue);
    QCOMPARE(k.element, element);
}

// Text in the program's own form comes back byte for byte.
void TstPacketReader::roundTrip_data()
{
    // Each text has to be in the exact form the writer uses, since the comparison is by bytes; a
    // looser spelling would be read well and still fail here.
    QTest::addColumn<QByteArray>("text");
    auto row = [](const char *name, const std::string &t) {
        QTest::newRow(name) << QByteArray(t.data(), qsizetype(t.size()));
    };
    // A whole float is written with its point, "1.", and a date-time at midnight as the date
    // alone.
    row("complete example",
        "<?xml version=\"1.0\" standalone=\"yes\"?>  <DATAPACKET Version=\"2.0\"><METADATA>"
        "<FIELDS><FIELD attrname=\"SEQUENCIA\" fieldtype=\"r8\"/><FIELD attrname=\"NOME\" "
        "fieldtype=\"string\" WIDTH=\"60\"/><FIELD attrname=\"DATAJUNTACOMERCIAL\" "
        "fieldtype=\"dateTime\"/></FIELDS><PARAMS CHANGE_LOG=\"1 0 4\"/></METADATA>"
        "<ROWDATA><ROW RowState=\"4\" SEQUENCIA=\"1.\" NOME=\"SILVA &amp; FILHOS\" "
        "DATAJUNTACOMERCIAL=\"20150320\"/></ROWDATA></DATAPACKET>");
    // A null is written by leaving the attribute out, an empty text as S="", so the two stay
    // apart. Control characters and the backslash come as references of three digits, and wide
    // characters beyond ASCII as references of their number.
    row("every kind",
        packetText("<FIELD attrname=\"I\" fieldtype=\"i4\"/><FIELD attrname=\"S\" "
                   "fieldtype=\"string\" WIDTH=\"40\"/><FIELD attrname=\"F\" fieldtype=\"r8\"/>"
                   "<FIELD attrname=\"D\" fieldtype=\"date\"/><FIELD attrname=\"T\" "
                   "fieldtype=\"dateTime\"/><FIELD attrname=\"B\" fieldtype=\"boolean\"/>"
                   "<FIELD attrname=\"W\" fieldtype=\"string.uni\" WIDTH=\"20\"/>",
            "<PARAMS CHANGE_LOG=\"1 0 4 2 0 4 3 0 4\"/>",
            "<ROW RowState=\"4\" I=\"-12\" S=\"a&lt;b&gt;&amp;&apos;&quot;&#013;&#010;"
            "&#009;&#092;\xE7\" F=\"7.000000000000001e-002\" D=\"20240131\" "
            "T=\"20240131T14:30:05123\" B=\"TRUE\" W=\"&#231;&#8364;x\"/>"
            "<ROW RowState=\"6\" S=\"\" B=\"FALSE\"/><ROW RowState=\"4\"/><ROW F=\"0.\"/>"));
    // The type "string" of the PARAM element is held as empty in memory, so the writer has to put
    // it back. The r4 value keeps its final zero because it is held as text.
    row("kept attributes and PARAM elements",
        packetText("<FIELD fieldname=\"VALOR TOTAL\" attrname=\"VALOR_TOTAL\" fieldtype=\"r8\" "
                   "readonly=\"true\" SUBTYPE=\"Money\" MINVALUE=\"0\"><PARAM Name=\"ORIGEM\" "
                   "Value=\"x\" Type=\"string\"/></FIELD><FIELD attrname=\"R\" fieldtype=\"r4\"/>",
            "<PARAMS DEFAULT_ORDER=\"1\" PRIMARY_KEY=\"1\" LCID=\"1046\"><PARAM "
            "Name=\"MODO\" Value=\"1\" Type=\"i4\" Roundtrip=\"True\"/></PARAMS>",
            "<ROW VALOR_TOTAL=\"2.5\" R=\"1.50\"/><ROW VALOR_TOTAL=\"10.\"/>"));
    row("no rows", packetText("<FIELD attrname=\"A\" fieldtype=\"i4\"/>", "<PARAMS/>", ""));
    // The values of U lie on both sides of the signed range, so both the signed and the unsigned
    // kind are written.
    row("wide text and the unsigned range",
        packetText("<FIELD attrname=\"W\" fieldtype=\"string.uni\" WIDTH=\"20\"/>"
                   "<FIELD attrname=\"U\" fieldtype=\"ui8\"/>",
            "<PARAMS/>",
            "<ROW W=\"&#1046;&#8805;&#20013;&#231;a&lt;\" U=\"18446744073709551615\"/>"
            "<ROW W=\"\" U=\"9223372036854775808\"/><ROW U=\"0\"/>"));
}

void TstPacketReader::roundTrip()
{
    QFETCH(QByteArray, text);
    const std::string in = str(text);
    QCOMPARE(QByteArray::fromStdString(packet::write(packet::read(in))), text);
}

// Large files are read in parts cut at guessed row starts; the bytes of a guess may lie inside
// a value. Whatever the cuts, the packet (or the error) is the one a single pass gives.
void TstPacketReader::partsGiveTheSameResult_data()
{
    QTest::addColumn<QByteArray>("text");
    const std::string fields = "<FIELD attrname=\"N\" fieldtype=\"i4\"/><FIELD attrname=\"T\" "
                               "fieldtype=\"string\" WIDTH=\"40\"/>";
    // The cases of six rows repeat through the text, so a cut soon meets another form: a row start
    // inside a value, an end tag, references or an empty row.
    std::string rows;
    for (int i = 0; i < 300; ++i) {
        const std::string n = std::to_string(i);
        switch (i % 6) {
        case 0: // a value holding what looks like the next row
            rows += "<ROW N=\"" + n + "\" T=\"x><ROW N=" + n + " /><ROW \"/>";
            break;
        case 1: // single-quoted: a double quote and a row inside, the rest ignored
            rows += "\r\n  <ROW N=\"" + n + "\" T='\"/><ROW N=\"1\"/>' N=\"9\"/>";
            break;
        case 2:
            rows += "<ROW RowState=\"4\" N=\"" + n + "\"></ROW>";
            break;
        case 3:
            rows += "<ROW\tT=\"&lt;ROW&gt;\" N=\"" + n + "\" />";
            break;
        case 4:
            rows += "<ROW/>";
            break;
        default:
            rows += "<ROW T=\">\" N=\"" + n + "\"/>";
            break;
        }
    }
    const std::string good = packetText(fields, "<PARAMS/>", rows);
    auto row = [](const char *name, const std::string &t) {
        QTest::newRow(name) << QByteArray(t.data(), qsizetype(t.size()));
    };
    row("tricky rows", good);
    // Rows after the packet's end are to be ignored. A part that starts among them sees valid rows
    // and must not add them to the result.
    row("rows after the end", good + "<ROW N=\"1\"/><ROW N=\"2\"/>");
    row("truncated", good.substr(0, good.size() * 2 / 3));
    // Good rows follow the broken one, so later parts succeed by themselves and the error of an
    // earlier part still has to win.
    row("broken row late", packetText(fields, "<PARAMS/>", rows + "<ROW N=1/>" + rows));
    row("other element", packetText(fields, "<PARAMS/>", rows + "<FIELD/>"));
    row("without packet element",
        "<METADATA><FIELDS>" + fields + "</FIELDS></METADATA><ROWDATA>" + rows + "</ROWDATA>");
    // All rows are good and only the end is missing, which no single part can tell from its rows.
    row("without end tag", "<METADATA><FIELDS>" + fields + "</FIELDS></METADATA><ROWDATA>" + rows);
}

void TstPacketReader::partsGiveTheSameResult()
{
    QFETCH(QByteArray, text);
    const std::string in = str(text);
    // Returns an empty string on success and the message on refusal; the packet is assigned only
    // when reading succeeds.
    auto outcome = [&in](unsigned parts, Packet &p) {
        try {
            p = packet::readInParts(in, parts);
            return QString();
        } catch (const DataError &e) {
            return e.message();
        }
    };
    Packet whole;
    // One part is the single pass that the others are measured against.
    const QString wholeError = outcome(1, whole);
    // Each count moves the cuts to other places in the text, so guesses fall inside quoted values
    // as well as between rows.
    for (unsigned parts = 2; parts <= 48; ++parts) {
        Packet cut;
        const QString error = outcome(parts, cut);
        QCOMPARE(error, wholeError);
        // Also valid for refused texts, where both packets are still as constructed.
        if (cut != whole)
            QFAIL(qPrintable(QStringLiteral("%1 parts: another packet").arg(parts)));
    }
}

// checkOnly() walks the rows without building them: on every text it must fail exactly where
// read() fails, with the same message, and pass where read() passes. The failures' table, the
// sample files and the fuzz corpus, and large files read in parts with tricky rows.
void TstPacketReader::checkOnlyGivesTheReadersVerdict_data()
{
    // Creates the columns text and message and adds the first rows, so it has to run before
    // anything else is added. This test does not use the message, which is why the rows below
    // leave it empty.
    failures_data();
    auto row = [](const QString &name, const std::string &t) {
        QTest::newRow(qPrintable(name)) << QByteArray(t.data(), qsizetype(t.size())) << QString();
    };
    // The folder macros are string literals that the compiler joins with the paths after them.
    for (const char *folder : { PROPOSTAS_FIXTURES "/packets", PROPOSTAS_SOURCE_DIR "/fuzz/corpus",
             PROPOSTAS_SOURCE_DIR "/examples" }) {
        const QDir dir(QString::fromUtf8(folder));
        const QStringList names = dir.entryList(QDir::Files, QDir::Name);
        // An empty or missing folder fails the test at once; otherwise its files would silently
        // drop out of the comparison.
        QVERIFY2(!names.isEmpty(), folder);
        for (const QString &name : names) {
            QFile f(dir.filePath(name));
            QVERIFY(f.open(QIODevice::ReadOnly));
            // The folder's name goes in front, so equal file names in two folders still give
            // different rows.
            row(dir.dirName() + QLatin1Char('/') + name, f.readAll().toStdString());
        }
    }

    const std::string fields = "<FIELD attrname=\"N\" fieldtype=\"i4\"/><FIELD attrname=\"T\" "
                               "fieldtype=\"string\" WIDTH=\"40\"/>";
    // The same tricky shapes as in the test of the parts, but 80000 rows, since checkOnly() takes
    // no number of parts and splits by size.
    std::string rows;
    for (int i = 0; i < 80000; ++i) {
        const std::string n = std::to_string(i);
        switch (i % 5) {
        case 0:
            rows += "<ROW N=\"" + n + "\" T=\"x><ROW N=" + n + " /><ROW \"/>";
            break;
        case 1:
            rows += "\r\n  <ROW N=\"" + n + "\" T='\"/><ROW N=\"1\"/>' N=\"9\"/>";
            break;
        case 2:
            rows += "<ROW RowState=\"4\" N=\"" + n + "\"></ROW>";
            break;
        case 3:
            rows += "<ROW\tT=\"&lt;ROW&gt; &#0;\" N=\"" + n + "\" />";
            break;
        default:
            rows += "<ROW/>";
            break;
        }
    }
    const std::string good = packetText(fields, "<PARAMS CHANGE_LOG=\"1 0 4 9 0 4\"/>", rows);
    QVERIFY(good.size() > 2u << 20); // read in parts
    row(QStringLiteral("large"), good);
    row(QStringLiteral("large, truncated"), good.substr(0, good.size() * 2 / 3));
    row(QStringLiteral("large, broken row late"),
        packetText(fields, "<PARAMS/>", rows + "<ROW N=1/>" + rows));
    // The child element is well formed by itself but not allowed in a row, so a walk that merely
    // looked for the end of each row would accept it.
    row(QStringLiteral("large, a row with a child"),
        packetText(fields, "<PARAMS/>", rows + "<ROW N=\"1\"><X/></ROW>" + rows));
    // No double quote follows up to the end of the text, so the value swallows the end tags.
    row(QStringLiteral("large, a value without its quote"),
        packetText(fields, "<PARAMS/>", rows + "<ROW N=\"1\" T=\"x/>"));
    std::string wide;
    for (int i = 0; i < 4000; ++i)
        wide += "<FIELD attrname=\"F" + std::to_string(i) + "\" fieldtype=\"i4\"/>";
    std::string empty;
    for (int i = 0; i < 100000; ++i)
        empty += "<ROW/>";
    // The same shape as in the test of the memory bound. checkOnly() builds no values and would
    // not run out of memory, yet it has to refuse the file as read() does.
    row(QStringLiteral("more values than the size allows"), packetText(wide, "<PARAMS/>", empty));
}

void TstPacketReader::checkOnlyGivesTheReadersVerdict()
{
    QFETCH(QByteArray, text);
    const std::string in = str(text);
    // Must be the string failure() returns for an accepted text, or every good file would fail the
    // comparison.
    QString checked = QStringLiteral("(read)");
    try {
        packet::checkOnly(in);
    } catch (const DataError &e) {
        checked = e.message();
    }
    QCOMPARE(checked, failure(in));
}

QTEST_GUILESS_MAIN(TstPacketReader)
#include "tst_packetreader.moc"
