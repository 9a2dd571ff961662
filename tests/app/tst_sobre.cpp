/*
 * Checks the version line and close button of the TFrm_Sobre box. Test rows build byte arrays,
 * with or without a version record, write them to a temporary file and open the box on it. The
 * label's text after showing is compared with the expected line, and one test reads the built
 * program itself.
 */
#include "app/tfrm_sobre.h"
#include "app/versioninfo.h"

#include <QLabel>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

namespace {

QString writeFile(const QTemporaryDir &dir, const QByteArray &bytes)
{
    // An empty path reports failure, so callers check it before use. The QFile destructor closes
    // the file on return, which puts the bytes on disk before the box reads them.
    const QString path = dir.filePath(QStringLiteral("propostas"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return path;
}

// Bytes around the record, as in an executable: code, text, zeros.
QByteArray filler(int size)
{
    QByteArray bytes;
    for (int i = 0; i < size; ++i)
        bytes.append(char((i * 37) % 256));
    return bytes;
}

QString versionLineOf(const QString &path)
{
    TFrm_Sobre box(nullptr, path);
    auto *line = box.findChild<QLabel *>(QStringLiteral("LabelVersao"));
    // A failed check returns a text no caller expects, so the caller's QCOMPARE fails and prints
    // the reason.
    if (!line || line->text() != QStringLiteral("Versão: XXX"))
        return QStringLiteral("(not \"Versão: XXX\" before the box shows)");
    box.show();
    // Read with no event loop in between: the box must set the line while show() runs.
    return line->text();
}

} // namespace

class TstSobre : public QObject
{
    Q_OBJECT
private slots:
    void versionLine_data();
    void versionLine();
    void withoutVersion_data();
    void withoutVersion();
    void builtExecutable();
    void closeButton();
};

void TstSobre::versionLine_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("line");
    // 70000 bytes put the record beyond the first 64 KiB of the file.
    const QByteArray before = filler(70000), after = filler(333);
    QTest::newRow("2.5.10.3") << before + versionRecord({ 2, 5, 10, 3 }) + after
                              << "Versão: 2.5.10.3";
    QTest::newRow("zeros and the largest part")
        << before + versionRecord({ 0, 0, 0, 65535 }) + after << "Versão: 0.0.0.65535";
    // Parts with a filled high byte: 4660 is 0x1234, and its low byte alone would read as 52. The
    // record also starts at the file's first byte.
    QTest::newRow("every byte of a part counts")
        << versionRecord({ 256, 4660, 65280, 1 }) << "Versão: 256.4660.65280.1";
    QTest::newRow("record at the very end")
        << before + versionRecord({ 7, 0, 1, 12 }) << "Versão: 7.0.1.12";
}

void TstSobre::versionLine()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, line);
    QTemporaryDir dir;
    const QString path = writeFile(dir, bytes);
    QVERIFY(!path.isEmpty());
    QCOMPARE(versionLineOf(path), line);
}

void TstSobre::withoutVersion_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("no record") << filler(5000);
    QTest::newRow("empty file") << QByteArray();
    // The marker alone, its four parts cut off.
    QTest::newRow("record cut short") << filler(100) + versionRecord({ 1, 2, 3, 4 }).chopped(3);
}

void TstSobre::withoutVersion()
{
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    const QString path = writeFile(dir, bytes);
    QVERIFY(!path.isEmpty());
    QCOMPARE(versionLineOf(path), QStringLiteral("Versão: ..."));
    // A file that does not exist gives the same line as one without a record.
    QCOMPARE(versionLineOf(dir.filePath(QStringLiteral("missing"))), QStringLiteral("Versão: ..."));
}

void TstSobre::builtExecutable()
{
#ifdef Q_OS_WIN
    const QString propostas = QStringLiteral(PROPOSTAS_BIN_DIR "/propostas.exe");
#else
    const QString propostas = QStringLiteral(PROPOSTAS_BIN_DIR "/propostas");
#endif
    QVERIFY2(QFile::exists(propostas), qPrintable(propostas));
    const QString expected = QStringLiteral("Versão: %1.%2.%3.%4")
                                 .arg(PROPOSTAS_VERSION_MAJOR)
                                 .arg(PROPOSTAS_VERSION_MINOR)
                                 .arg(PROPOSTAS_VERSION_PATCH)
                                 .arg(PROPOSTAS_VERSION_TWEAK);
    QCOMPARE(versionLineOf(propostas), expected);
}

void TstSobre::closeButton()
{
    TFrm_Sobre box;
    QCOMPARE(box.windowTitle(), QStringLiteral("Sobre"));
    QVERIFY(box.windowFlags() & Qt::FramelessWindowHint);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QCOMPARE(box.size(), QSize(562, 419));
    auto *x = box.findChild<QToolButton *>(QStringLiteral("SpeedButton1"));
    QVERIFY(x);
    QCOMPARE(x->toolTip(), QStringLiteral("Fechar"));
    QTest::mouseClick(x, Qt::LeftButton);
    // Polls until the click has taken effect. The box lives on the stack, so closing must hide it,
    // not delete it.
    QTRY_VERIFY(!box.isVisible());
}

QTEST_MAIN(TstSobre)
#include "tst_sobre.moc"
