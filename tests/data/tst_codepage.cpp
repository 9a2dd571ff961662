#include <QtTest>

class TstCodepage : public QObject
{
    Q_OBJECT
private slots:
    void placeholder() { QSKIP("not written yet"); }
};

QTEST_GUILESS_MAIN(TstCodepage)
#include "tst_codepage.moc"
