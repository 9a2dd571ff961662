#pragma once

#include <QDialog>
#include <QString>

class QLabel;

// The about box: who made the program and which version of the executable runs. A new box
// is created for every opening and shown modally.
class TFrm_Sobre final : public QDialog
{
    Q_OBJECT
public:
    // `executablePath` is the file whose version the box shows: the running executable.
    explicit TFrm_Sobre(QWidget *parent = nullptr, QString executablePath = {});

    // Fills the four parts from the file's version; a file without one leaves them as they
    // were.
    void ObtemVersao(const QString &path);

    QString MaiorVersao, MenorVersao, Release, Build;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormShow();

    QString m_executablePath;
    QLabel *m_labelVersao = nullptr;
};
