#pragma once

#include "data/messenger.h"

#include <QString>

#include <memory>

class QMessageBox;
class QWidget;

// Shows the program's messages as modal message boxes. This is the only place that knows
// QMessageBox; everything else talks to the Messenger interface.
class QtMessenger final : public Messenger
{
public:
    // `errorTitle` is the title of the standard error box; by default the application title
    // of the running executable.
    explicit QtMessenger(QString errorTitle = defaultErrorTitle());

    void warning(const QString &text) override;
    void notice(const QString &text) override;
    bool confirm(const QString &text) override;
    bool confirmDestructive(const QString &text) override;
    Answer ask(const QString &text) override;
    void information(const QString &text) override;
    void error(const QString &text) override;
    // In the status bar of the window in front (its own, or the main window's behind a
    // dialog), for a few seconds.
    void status(const QString &text) override;

    static QString defaultErrorTitle();

private:
    enum class Kind { Warning, Notice, Confirm, Information, Error };

    // The box of that kind, built but not shown; owned by the active window, if any.
    std::unique_ptr<QMessageBox> makeBox(Kind kind, const QString &text) const;

    QString m_errorTitle;
};
