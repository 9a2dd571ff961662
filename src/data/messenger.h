#pragma once

#include "errors.h"

#include <QString>

#include <exception>
#include <utility>

// Every message the program shows goes through this interface, so that tests can answer
// and record them without modal windows.
class Messenger
{
public:
    virtual ~Messenger() = default;
    virtual void warning(const QString &text) = 0; // title "Warning", warning icon, OK
    virtual void notice(const QString &text) = 0;  // title "Aviso", no icon, OK
    virtual bool confirm(const QString &text) = 0; // "Confirmação", question icon, Sim/Não
    // The same confirmation with "Não" as its default button, for what destroys work (zeroing
    // every offer, taking back a bulk change): an Enter typed by habit answers no.
    virtual bool confirmDestructive(const QString &text) { return confirm(text); }
    // "Confirmação", question icon, Sim/Não/Cancelar; Enter answers Sim, Esc Cancelar.
    enum class Answer { Sim, Nao, Cancelar };
    virtual Answer ask(const QString &text) { return confirm(text) ? Answer::Sim : Answer::Nao; }
    virtual void information(const QString &text) = 0; // "Informação", information icon, OK
    // The standard error box: error icon, OK, the application title; `text` is already
    // completed by standardErrorText().
    virtual void error(const QString &text) = 0;
    // What a command did, said in passing (the window's status bar): nothing to dismiss, and
    // nothing to answer.
    virtual void status(const QString &text) { (void)text; }
};

// The error's message with a full stop added when its last character comes after "." in
// character order.
QString standardErrorText(const QString &message);

// The executable's file name up to its first full stop, its first letter in upper case and
// every later letter in lower case ("propostas" gives "Propostas").
QString applicationTitle(const QString &executableFileName);

// The standard error box's text for something thrown that carries no message (not derived
// from std::exception).
inline const QString &unknownErrorText()
{
    static const QString text = QStringLiteral("Erro desconhecido.");
    return text;
}

// Runs one user action: a SilentAbort ends it quietly, any other error is shown in the
// standard error box, whatever was thrown. Nothing escapes, so it is safe around Qt slots.
// True when the action ran to its end.
template <class F>
bool guarded(Messenger &messenger, F &&action)
{
    try {
        std::forward<F>(action)();
        return true;
    } catch (const SilentAbort &) {
    } catch (const AppError &e) {
        messenger.error(standardErrorText(e.message()));
    } catch (const std::exception &e) {
        messenger.error(standardErrorText(QString::fromLocal8Bit(e.what())));
    } catch (...) {
        messenger.error(unknownErrorText());
    }
    return false;
}
