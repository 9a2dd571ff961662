#include <QtTest>

class TstCnpjcpf : public QObject
{
    Q_OBJECT
private slots:
    void placeholder() { QSKIP("not written yet"); }
};

QTEST_GUILESS_MAIN(TstCnpjcpf)
#include "tst_cnpjcpf.moc"
