/*
 * Builds packet texts in memory and sends them through two routes, Dataset's load and save and
 * packet::copyFile(), using one helper, both(), which leaves the results under two fixed names in
 * a temporary folder. The tests then look at three things: the copy's verdict, the bytes of the
 * two files and which files exist. The folder is shared by the whole run, so init() and both()
 * clear the two names first; without that, a file from an earlier case would pass for a result.
 * The last two tests call the copy alone while writing fails.
 */
#include "data/dataset.h"
#include "data/errors.h"
#include "data/filewriter.h"
#include "data/packetcopy.h"

#include "smalldisk.h"

#include <QtTest>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

// The copy that passes rows from the reader to the writer as it reads them must write what a
// load and a save write, byte for byte, or decline and write nothing: every case below is run
// both ways and the files compared.

namespace {

// N is deduced from the literal and counts its closing NUL, hence N - 1. A constructor that takes
// just a pointer would stop at the first NUL inside the text.
template <std::size_t N>
QByteArray bytes(const char (&text)[N])
{
    return QByteArray(text, qsizetype(N - 1)); // NUL bytes included
}

const QByteArray Prolog = "<?xml version=\"1.0\" standalone=\"yes\"?>  ";

// The three parts are inserted as they are, so callers escape values themselves and can also pass
// malformed pieces.
QByteArray packetOf(const QByteArray &fields, const QByteArray &params, const QByteArray &rows)
{
    return Prolog + "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>" + fields + "</FIELDS>" + params
        + "</METADATA><ROWDATA>" + rows + "</ROWDATA></DATAPACKET>";
}

// Every field type the format knows, one column each.
const QByteArray EveryType
    = "<FIELD attrname=\"I1\" fieldtype=\"i1\"/>"
      "<FIELD attrname=\"I2\" fieldtype=\"i2\"/>"
      "<FIELD attrname=\"I4\" fieldtype=\"i4\"/>"
      "<FIELD attrname=\"I8\" fieldtype=\"i8\"/>"
      "<FIELD attrname=\"U1\" fieldtype=\"ui1\"/>"
      "<FIELD attrname=\"U2\" fieldtype=\"ui2\"/>"
      "<FIELD attrname=\"U4\" fieldtype=\"ui4\"/>"
      "<FIELD attrname=\"U8\" fieldtype=\"ui8\"/>"
      "<FIELD attrname=\"R8\" fieldtype=\"r8\"/>"
      "<FIELD attrname=\"R4\" fieldtype=\"r4\"/>"
      "<FIELD attrname=\"R10\" fieldtype=\"r10\"/>"
      "<FIELD attrname=\"FX\" fieldtype=\"fixed\" DECIMALS=\"2\" WIDTH=\"8\"/>"
      "<FIELD attrname=\"FF\" fieldtype=\"fixedFMT\"/>"
      "<FIELD attrname=\"S\" fieldtype=\"string\" WIDTH=\"20\"/>"
      "<FIELD attrname=\"W\" fieldtype=\"string.uni\" WIDTH=\"20\"/>"
      "<FIELD attrname=\"D\" fieldtype=\"date\"/>"
      "<FIELD attrname=\"T\" fieldtype=\"time\"/>"
      "<FIELD attrname=\"DT\" fieldtype=\"dateTime\"/>"
      "<FIELD attrname=\"SD\" fieldtype=\"SQLdateTime\"/>"
      "<FIELD attrname=\"SO\" fieldtype=\"SQLdateTimeOffset\"/>"
      "<FIELD attrname=\"B\" fieldtype=\"boolean\"/>"
      "<FIELD attrname=\"BH\" fieldtype=\"bin.hex\" WIDTH=\"4\"/>"
      "<FIELD attrname=\"N\" fieldtype=\"nested\"/>"
      "<FIELD attrname=\"IA\" fieldtype=\"IntArray\"/>"
      "<FIELD attrname=\"UA\" fieldtype=\"UIntArray\"/>";

const QByteArray Two = "<FIELD attrname=\"A\" fieldtype=\"i4\"/>"
                       "<FIELD attrname=\"S\" fieldtype=\"string\" WIDTH=\"10\"/>";

// A table of rows past several of the copy's batches, the last one short, the texts varied.
QByteArray manyRows(int count, bool withLog)
{
    QByteArray rows, log;
    for (int i = 1; i <= count; ++i) {
        // The number, the tail of up to 49 letters and the middle part vary from row to row, so
        // rows differ in length. Two rows in three hold raw code page bytes, the third holds
        // references and a tab. Row 1 reads "item 919", two raw bytes, "o" and one "x".
        rows += "<ROW RowState=\"4\" A=\"" + QByteArray::number(i) + "\" S=\"item "
            + QByteArray::number(i * 7919 % 1000) + (i % 3 ? "\xe7\xe3o" : " &lt;&amp;&gt; \t")
            + QByteArray(i % 50, 'x') + "\"/>";
        // A log entry is three numbers, here record, 0 and 4, so two rows give "1 0 4 2 0 4".
        log += (i > 1 ? " " : "") + QByteArray::number(i) + " 0 4";
    }
    return packetOf(Two, withLog ? "<PARAMS CHANGE_LOG=\"" + log + "\"/>" : "<PARAMS/>", rows);
}

// A file that cannot be opened gives an empty array, so two missing files would compare equal. The
// tests check that the load and the save succeeded before they compare.
QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct Paths
{
    QString old, fast;
};

} // namespace

class TstPacketCopy : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void copiesAsLoadAndSave_data();
    void copiesAsLoadAndSave();
    void everyCutOfAFileCopiesOrDeclines_data();
    void everyCutOfAFileCopiesOrDeclines();
    void theFuzzCorpusCopiesAsLoadAndSave();
    void aFailedWriteLeavesNoFile();
    void aFullDiskLeavesNoFile();

private:
    // The load and the save, then the copy, of `in`; the copy's verdict.
    bool both(const QByteArray &in, Paths &paths, bool &loaded);
    // One folder serves all tests; it is removed with its contents when the test object is
    // destroyed.
    QTemporaryDir m_dir { tempRoot() };

    static QString tempRoot()
    {
        // A fresh file is synced at every commit; in memory that costs nothing.
        return QDir(QStringLiteral("/dev/shm")).exists()
            ? QStringLiteral("/dev/shm/tst_packetcopy-XXXXXX")
            : QDir::tempPath() + QStringLiteral("/tst_packetcopy-XXXXXX");
    }
};

// QtTest calls this before each test and before each row of a table.
void TstPacketCopy::init()
{
    QVERIFY(m_dir.isValid());
    QFile::remove(m_dir.filePath(QStringLiteral("old.xml")));
    QFile::remove(m_dir.filePath(QStringLiteral("fast.xml")));
}

// The verdicts of the two routes are kept apart, `loaded` for the load and save and the return
// value for the copy, because the copy may decline a packet that loads well.
bool TstPacketCopy::both(const QByteArray &in, Paths &paths, bool &loaded)
{
    paths.old = m_dir.filePath(QStringLiteral("old.xml"));
    paths.fast = m_dir.filePath(QStringLiteral("fast.xml"));
    // init() runs once per row, but some tests call this helper many times within one row, so the
    // files of the previous call have to go here.
    QFile::remove(paths.old);
    QFile::remove(paths.fast);
    loaded = false;
    try {
        Dataset ds(QStringLiteral("qAuxDados"));
        ds.loadFromBytes(std::string_view(in.constData(), std::size_t(in.size())));
        ds.SaveToFile(paths.old, DataFormat::dfXML);
        // Reached only when the save has finished too. A DataError leaves `loaded` false; another
        // exception type would leave the helper and fail the test.
        loaded = true;
    } catch (const DataError &) { }
    return packet::copyFile(std::string_view(in.constData(), std::size_t(in.size())), paths.fast);
}

void TstPacketCopy::copiesAsLoadAndSave_data()
{
    QTest::addColumn<QByteArray>("in");
    QTest::addColumn<bool>("copied"); // false: declined, left to the load and the save

    // Many values are not in the form the save writes, such as "007", " +12" or "12.3400", and
    // some are out of range, such as 256 for ui1. A copy that passed the attribute text through
    // unchanged would differ from the saved file.
    QTest::newRow("every type, canonical and loose values") << packetOf(EveryType, "<PARAMS/>",
        "<ROW I1=\"-128\" I2=\"007\" I4=\" +12\" I8=\"9223372036854775807\" U1=\"256\" "
        "U2=\"65535\" U4=\"-1\" U8=\"18446744073709551615\" R8=\"3582.\" R4=\"1.50\" "
        "R10=\"2e3\" FX=\"12.3400\" FF=\"x\" S=\"Pre\xe7o\" W=\"&#8364;&#65;\" "
        "D=\"2024-01-31\" T=\"10:20:30500\" DT=\"20240131T14:30:05123\" SD=\"20240101\" "
        "SO=\"z\" B=\"t\" BH=\"0A1B\" N=\"n\" IA=\"1 2\" UA=\"3\"/>"
        "<ROW I4=\"12abc\" R8=\"7.000000000000001e-002\" D=\"20240230\" T=\"25:00:00000\" "
        "DT=\"20240131t1\" B=\"FALSE\" U8=\"1e3\" I1=\"999\"/>"
        "<ROW R8=\"1e400\" D=\"20241231\" DT=\"20241231\" B=\"x\"/>"
        "<ROW R8=\"-0\" I8=\"-9223372036854775809\" R4=\"\" S=\"\" W=\"\"/>"
        "<ROW I1=\"-0\" I2=\"0\" I4=\"00\" I8=\"-922337203685477580\" U1=\"-1\" "
        "U2=\"65536\" U4=\"4294967295\" D=\"99991231\" DT=\"00000101\" B=\"TRUE\"/>"
        "<ROW I1=\"127\" I2=\"-32769\" I4=\"2147483648\" I8=\"1234567890123456789\" "
        "D=\"00000101\" B=\"True\"/>"
        "<ROW I4=\"-2147483648\" D=\"2024013\" B=\"FALSE\" U2=\"-0\"/>")
                                                            << true;
    QTest::newRow("NUL bytes and controls in text") << packetOf(
        Two, "<PARAMS/>", bytes("<ROW A=\"1\" S=\"a\0b\"/><ROW A=\"2\" S=\"\x01\x7f\r\n\t\\'\"/>"))
                                                    << true;
    // Complete references stand next to incomplete ones, "&#;" and "&#x;", and a lone ampersand,
    // which the reader keeps as plain text.
    QTest::newRow("character references") << packetOf(Two, "<PARAMS/>",
        "<ROW A=\"&#49;2\" S=\"&lt;&gt;&amp;&apos;&quot;&#x41;&#231;&#8364;& &#;&#x;\"/>")
                                          << true;
    // The byte-order mark makes the whole file UTF-8: the field name, its attribute in the row and
    // the NOTE param need converting as well as the values. The last character lies beyond 16 bits
    // and takes two UTF-16 units.
    QTest::newRow("wide text, UTF-8 file") << QByteArray("\xef\xbb\xbf")
            + packetOf("<FIELD attrname=\"N\xc3\xa3o\" fieldtype=\"string\" WIDTH=\"10\"/>"
                       "<FIELD attrname=\"W\" fieldtype=\"string.uni\" WIDTH=\"10\"/>",
                "<PARAMS LCID=\"1046\" NOTE=\"\xc3\xa7\"/>",
                "<ROW N\xc3\xa3o=\"a\xc3\xa7\xe2\x82\xac\" "
                "W=\"\xe2\x82\xac&#1234;x\xf0\x9f\x98\x80\"/>")
                                           << true;
    // mid() removes the usual prolog so that the declaring one takes its place.
    QTest::newRow("declared UTF-8")
        << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>")
            + packetOf(Two, "<PARAMS/>", "<ROW A=\"1\" S=\"\xc3\xa7\"/>").mid(Prolog.size())
        << true;
    // 0xE7 opens a three-byte sequence but a quote follows, so the rows contradict the
    // declaration. The load takes such a file as plain bytes; the copy declines it.
    QTest::newRow("declared UTF-8, rows that are none")
        << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>")
            + packetOf(Two, "<PARAMS/>", "<ROW A=\"1\" S=\"\xe7\"/>").mid(Prolog.size())
        << false;
    // The log holds five triples and a stray 9. The triple for record 0 names no row, which can be
    // told without counting the rows, and the packet is still copied.
    QTest::newRow("change log, kept attributes and params") << packetOf(
        "<FIELD attrname=\"A\" fieldtype=\"i4\" readonly=\"true\" X=\"1\">"
        "<PARAM Name=\"P\" Value=\"&lt;v&gt;\" Type=\"i4\" Roundtrip=\"True\"/></FIELD>"
        "<FIELD attrname=\"S\" fieldtype=\"string\" WIDTH=\"10\"/>",
        "<PARAMS PRIMARY_KEY=\"1\" CHANGE_LOG=\"1 0 4 2 0 4 3 1 8 0 0 4 2 0 2 9\" "
        "LCID=\"1046\"><PARAM Name=\"CHANGE_LOG\" Value=\"7\"/></PARAMS>",
        "<ROW RowState=\"1\" A=\"1\" S=\"old\"/><ROW RowState=\"6\" A=\"2\"/>"
        "<ROW RowState=\"8\" A=\"1\" S=\"new\"/>") << true;
    // &#95; is an underscore, so both attributes spell the same name once decoded, though their
    // bytes differ. The copy has to treat the pair as the load does.
    QTest::newRow("change log under a referenced name") << packetOf(Two,
        "<PARAMS CHANGE&#95;LOG=\"1 0 4\" CHANGE_LOG=\"9 0 4\"/>", "<ROW RowState=\"4\" A=\"1\"/>")
                                                        << true;
    // The references stand for blanks and a tab, so the log has to be decoded before it is split
    // into numbers.
    QTest::newRow("change log with references")
        << packetOf(Two, "<PARAMS CHANGE_LOG=\"1&#32;0&#x20;4 2&#9;0 4\"/>",
               "<ROW RowState=\"4\" A=\"1\"/><ROW RowState=\"4\" A=\"2\"/>")
        << true;
    // The second entry names record 5 of two. The load drops such an entry, but the log stands
    // before the rows in the file, so a copy that writes while it reads learns of it too late and
    // declines.
    QTest::newRow("change log naming a record past the rows")
        << packetOf(Two, "<PARAMS CHANGE_LOG=\"1 0 4 5 1 8\"/>",
               "<ROW RowState=\"1\" A=\"1\"/><ROW RowState=\"8\" A=\"2\"/>")
        << false;
    // With no log the row states decide what is saved, and both routes have to judge "x" and "300"
    // alike.
    QTest::newRow("no change log: only live rows, with their state") << packetOf(Two, "<PARAMS/>",
        "<ROW RowState=\"1\" A=\"1\"/><ROW RowState=\"2\" A=\"2\"/><ROW RowState=\"4\" "
        "A=\"3\"/><ROW RowState=\"x\" A=\"4\"/><ROW RowState=\"300\" A=\"5\"/>")
                                                                     << true;
    // The order asks for A=1 before A=2. Rows passed on as they are read cannot be sorted, so the
    // copy leaves this packet to the load and the save.
    QTest::newRow("default order without change log")
        << packetOf(Two, "<PARAMS DEFAULT_ORDER=\"1\"/>", "<ROW A=\"2\"/><ROW A=\"1\"/>") << false;
    QTest::newRow("default order with a change log")
        << packetOf(Two, "<PARAMS DEFAULT_ORDER=\"1\" CHANGE_LOG=\"1 0 4\"/>",
               "<ROW RowState=\"4\" A=\"2\"/><ROW A=\"1\"/>")
        << true;
    QTest::newRow("empty packet") << packetOf(Two, "<PARAMS/>", "") << true;
    QTest::newRow("empty rows element") << Prolog + "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
            + Two + "</FIELDS></METADATA><ROWDATA/></DATAPACKET>"
                                        << true;
    // The row's attribute matches no field, and the text after the end tag is ignored.
    QTest::newRow("no fields, no metadata, no packet element")
        << QByteArray("<ROWDATA><ROW A=\"1\"/></ROWDATA> trailing") << true;
    // In the second row A is 3: the single-quoted S ends the attribute list, so the later A="9"
    // does not count. The first row has A twice as well, and the metadata repeats the name S and
    // has a field called RowState.
    QTest::newRow("odd whitespace, attribute order, repeats and strangers") << QByteArray(
        "\n\t <?xml version=\"1.0\"?>\r\n<?other?>\n<DATAPACKET Version = \"2.0\" >\n"
        " <METADATA >\n  <FIELDS >\n   <FIELD\tattrname=\"A\"   fieldtype=\"i4\" />\n"
        "   <FIELD attrname=\"S\" fieldtype=\"string\" WIDTH=\"5\"></FIELD>\n"
        "   <FIELD fieldname=\"S\" attrname=\"S\" fieldtype=\"string\"/>\n"
        "   <FIELD attrname=\"RowState\" fieldtype=\"i4\"/>\n"
        "  </FIELDS>\n  <PARAMS\n/>\n </METADATA>\n <ROWDATA >\n"
        "  <ROW S = \"x\"\n A=\"1\" A=\"2\" Z=\"?\" RowState=\"4\"/>\n"
        "  <ROW A=\"3\" S='single' A=\"9\"></ROW >\n"
        "  <ROW/>\n </ROWDATA >\n</DATAPACKET >\n") << true;
    // The characters that need care stand between runs of 200000 and 70000 bytes, away from both
    // ends of the value.
    QTest::newRow("a value longer than the writer's pieces") << packetOf(Two, "<PARAMS/>",
        "<ROW A=\"1\" S=\"" + QByteArray(200000, 'a') + "<&&quot; &" + QByteArray(70000, 'b')
            + "\"/>") << true;
    QTest::newRow("many rows, change log") << manyRows(6000, true) << true;
    QTest::newRow("many rows, no change log") << manyRows(6000, false) << true;
    // The metadata and many rows are good, so the missing end shows only after a long stretch of
    // rows.
    QTest::newRow("truncated in the rows") << manyRows(3000, true).chopped(30000) << false;
    // 1000 bytes end inside the change log, before the first row.
    QTest::newRow("cut short") << manyRows(3000, true).left(1000) << false;
    QTest::newRow("truncated in the metadata") << manyRows(10, true).left(300) << false;
    // ROWX begins like ROW, so the element name has to be compared whole.
    QTest::newRow("a row out of place")
        << packetOf(Two, "<PARAMS/>", "<ROW A=\"1\"/><ROWX/>") << false;
    QTest::newRow("bad field type")
        << packetOf("<FIELD attrname=\"A\" fieldtype=\"i5\"/>", "<PARAMS/>", "") << false;
    // sizeof counts the literal's closing NUL; less 1 it is the length of the end tag.
    QTest::newRow("end tag missing")
        << packetOf(Two, "<PARAMS/>", "").chopped(int(sizeof "</DATAPACKET>") - 1) << false;
    QTest::newRow("binary form") << QByteArray("\x96\x19\xe0\xbd\x01\x00\x00\x00", 8) << false;
    QTest::newRow("empty file") << QByteArray() << false;
}

void TstPacketCopy::copiesAsLoadAndSave()
{
    QFETCH(QByteArray, in);
    QFETCH(bool, copied);
    Paths paths;
    bool loaded = false;
    QCOMPARE(both(in, paths, loaded), copied);
    if (copied) {
        QVERIFY(loaded);
        QCOMPARE(contents(paths.fast), contents(paths.old));
    } else {
        QVERIFY(!QFile::exists(paths.fast));
    }
    // Counts hidden files too, so a temporary file left behind would show. A packet that loads but
    // is declined leaves one file, old.xml; a copied one leaves two.
    QCOMPARE(
        QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden).size(), int(loaded) + int(copied));
}

// Whatever a file's end, the copy writes what the load and the save write, or nothing; and it
// never writes a file the load refuses.
void TstPacketCopy::everyCutOfAFileCopiesOrDeclines_data()
{
    QTest::addColumn<QByteArray>("in");
    // The text has both kinds of quote, PARAM elements at two levels and a reference, so the cuts
    // fall inside each of these forms.
    QTest::newRow("change log and params") << packetOf(
        "<FIELD attrname=\"A\" fieldtype=\"i4\"><PARAM Name=\"P\" Value=\"1\"/></FIELD>"
        "<FIELD attrname=\"S\" fieldtype=\"string\" WIDTH=\"10\"/>",
        "<PARAMS CHANGE_LOG=\"1 0 4 2 0 4\" LCID=\"1046\"><PARAM Name=\"Q\" Value=\"2\"/></PARAMS>",
        "<ROW RowState=\"4\" A=\"1\" S=\"a&amp;b\"/><ROW RowState=\"4\" A=\"2\" S='x'/>");
    // Here cuts also fall inside the byte-order mark and inside a two-byte character.
    QTest::newRow("UTF-8") << QByteArray("\xef\xbb\xbf")
            + packetOf(Two, "<PARAMS/>", "<ROW A=\"1\" S=\"\xc3\xa7&#65;\"/><ROW/>");
}

void TstPacketCopy::everyCutOfAFileCopiesOrDeclines()
{
    QFETCH(QByteArray, in);
    // Both ends are included: n = 0 gives an empty file and n = in.size() the whole packet.
    for (qsizetype n = 0; n <= in.size(); ++n) {
        const QByteArray cut = in.left(n);
        Paths paths;
        bool loaded = false;
        const bool copied = both(cut, paths, loaded);
        if (copied) {
            // Checked in one direction only: a copied text must load, but a loadable text may be
            // declined.
            QVERIFY2(loaded, cut.constData());
            QVERIFY2(contents(paths.fast) == contents(paths.old), cut.constData());
        } else {
            QVERIFY2(!QFile::exists(paths.fast), cut.constData());
        }
    }
}

void TstPacketCopy::theFuzzCorpusCopiesAsLoadAndSave()
{
    const QDir corpus(QStringLiteral(PROPOSTAS_SOURCE_DIR "/fuzz/corpus"));
    const QStringList names = corpus.entryList(QDir::Files);
    // With an empty folder the loop below would check nothing and the test would pass.
    QVERIFY(!names.isEmpty());
    int copies = 0;
    for (const QString &name : names) {
        const QByteArray in = contents(corpus.filePath(name));
        Paths paths;
        bool loaded = false;
        const bool copied = both(in, paths, loaded);
        if (copied) {
            QVERIFY2(loaded, qPrintable(name));
            QVERIFY2(contents(paths.fast) == contents(paths.old), qPrintable(name));
            ++copies;
        } else {
            QVERIFY2(!QFile::exists(paths.fast), qPrintable(name));
        }
    }
    // A copy that declined everything would pass the loop above; more than half of the corpus has
    // to be copied in earnest.
    QVERIFY(copies > names.size() / 2);
}

// A write the system refuses halfway: the copy says so, and leaves neither the file nor a
// temporary one behind.
void TstPacketCopy::aFailedWriteLeavesNoFile()
{
    const QByteArray in = manyRows(6000, true);
    const QString out = m_dir.filePath(QStringLiteral("fast.xml"));
    for (const filewriter::Fault::At at :
        { filewriter::Fault::At::Write, filewriter::Fault::At::Flush }) {
        // One object per pass, alive until the folder has been checked. ENOSPC is the system's
        // error for a full disk.
        const filewriter::InjectedFault fault({ at, ENOSPC, 200000, {} });
        // The failure has to come back as false; an exception would fail the test.
        QVERIFY(!packet::copyFile(std::string_view(in.constData(), std::size_t(in.size())), out));
        // The folder must be wholly empty, which relies on init() having removed both result
        // files.
        QVERIFY(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }
}

void TstPacketCopy::aFullDiskLeavesNoFile()
{
    fixture::SmallDisk disk;
    // Mounting needs rights that an ordinary run lacks, so the test is skipped then, not failed.
    if (!disk.isMounted())
        QSKIP("a small disk of its own needs root (a tmpfs mount)");
    const QByteArray in = manyRows(6000, true);
    // Stops the test if manyRows() is ever changed to give a small text, which might fit on the
    // disk and leave the failure untested.
    QVERIFY(in.size() > 256 * 1024);
    const QString out = disk.filePath(QStringLiteral("out.xml"));
    QVERIFY(!packet::copyFile(std::string_view(in.constData(), std::size_t(in.size())), out));
    QCOMPARE(disk.entries(), QStringList());
}

QTEST_GUILESS_MAIN(TstPacketCopy)
#include "tst_packetcopy.moc"
