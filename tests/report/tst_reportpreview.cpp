#include "data/proposalstore.h"
#include "packetfixture.h"
#include "recordingmessenger.h"
#include "report/reportpreview.h"
#include "storestartup.h"

#include <QApplication>
#include <QPrintPreviewWidget>
#include <QTimer>
#include <QtTest>

using namespace fixture;

class TstReportPreview : public QObject
{
    Q_OBJECT
private slots:
    void previewIsModalAndSavesPdf();
};

void TstReportPreview::previewIsModalAndSavesPdf()
{
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    QTemporaryDir dir;
    {
        QFile f(dir.filePath(QStringLiteral("Comercial.xml")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(comercialPacket(
            { itemRow(1, 1).set("VALORPROPOSTA", "2"), itemRow(1, 2), itemRow(2, 1) })
                    .bytes());
    }
    ProposalStore store(dir.path());
    QVERIFY(startUp(store).commercialError.isEmpty());
    RecordingMessenger messenger;

    bool seen = false;
    const QString pdf = dir.filePath(QStringLiteral("saida"));
    QTimer::singleShot(0, this, [&] {
        auto *preview = qobject_cast<report::ReportPreview *>(QApplication::activeModalWidget());
        QVERIFY(preview);
        seen = true;
        QVERIFY(preview->isModal());
        // The filter of "Imprimir somente itens com valor" is in force only while laying out.
        QCOMPARE(preview->document().pages.size(), std::size_t(1));
        QCOMPARE(preview->savePdfAction()->text(), QStringLiteral("Salvar PDF"));
        QCOMPARE(preview->findChild<QPrintPreviewWidget *>()->zoomMode(),
            QPrintPreviewWidget::FitInView);
        QVERIFY(preview->savePdf(pdf));
        // A folder that cannot be written: the error box, nothing else.
        QVERIFY(!preview->savePdf(dir.filePath(QStringLiteral("none/x.pdf"))));
        preview->reject();
    });
    report::ReportOptions o;
    o.somenteComValor = true;
    report::runCommercialReport(store, o, nullptr, messenger);
    QVERIFY(seen);
    QFile f(pdf + QStringLiteral(".pdf"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(f.read(5) == "%PDF-");
    QCOMPARE(messenger.texts(RecordingMessenger::Kind::Error).size(), 1);
    QVERIFY(!store.QComercial.filtered());
    QCOMPARE(store.QComercial.recordCount(), 3);
}

QTEST_MAIN(TstReportPreview)
#include "tst_reportpreview.moc"
