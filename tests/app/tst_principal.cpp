#include <QtTest>

class TstPrincipal : public QObject
{
    Q_OBJECT
private slots:
    void placeholder() { QSKIP("not written yet"); }
};

QTEST_MAIN(TstPrincipal)
#include "tst_principal.moc"
