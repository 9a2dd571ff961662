#pragma once

#include <QDialog>

class Dataset;
class DatasetTableModel;
class Messenger;
class QLineEdit;
class QTableView;
class QToolButton;

// The item search dialog: a text, a button that searches, and a grid of the searched
// dataset's descriptions ("Item"). The grid shows the main window's own dataset, read-only,
// so the row found, or picked in the grid, is the dataset's current row and stays current
// after the dialog closes. One dialog per opening, shown modally.
//
// Enter in the text, or leaving it, searches when the text is not empty; the button searches
// whatever the text. The search then moves the focus to the grid. A double click on a row,
// "Fechar" or its key F4 close the dialog.
class TFrm_Pesquisa final : public QDialog
{
    Q_OBJECT
public:
    TFrm_Pesquisa(Dataset &dataset, Messenger &messenger, QWidget *parent = nullptr);
    ~TFrm_Pesquisa() override;

    // The search: locates the text among the descriptions, then focuses the grid. Shows its
    // own errors; throws nothing.
    void SpeedButton1Click();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createControls();
    void Edit1KeyPress();
    void Edit1Exit();
    void FecharClick();

    Dataset &m_dataset;
    Messenger &m_messenger;
    DatasetTableModel *m_model = nullptr;
    QLineEdit *Edit1 = nullptr;
    QToolButton *SpeedButton1 = nullptr;
    QToolButton *Fechar = nullptr;
    QTableView *DBGrid1 = nullptr;
};
