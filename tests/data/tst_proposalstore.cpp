#include <QtTest>

class TstProposalstore : public QObject
{
    Q_OBJECT
private slots:
    void placeholder() { QSKIP("not written yet"); }
};

QTEST_GUILESS_MAIN(TstProposalstore)
#include "tst_proposalstore.moc"
