#pragma once

#include <QDialog>

class QTextBrowser;

// The user guide, compiled into the program: the pages and pictures of docs/ shown in a
// browser of their own, so that the guide is at hand wherever the program was copied.
class UserGuide final : public QDialog
{
    Q_OBJECT
public:
    explicit UserGuide(QWidget *parent = nullptr);

    QTextBrowser *browser() const { return m_browser; }

private:
    QTextBrowser *m_browser = nullptr;
};
