#pragma once

#include "data/messenger.h"

#include <QList>
#include <QString>
#include <QTest>

// Records every message instead of showing it; confirmations are answered from a script,
// and an unscripted question fails the running test.
class RecordingMessenger final : public Messenger
{
public:
    enum class Kind { Warning, Notice, Confirm, Information, Error, Question };
    struct Message
    {
        Kind kind;
        QString text;
        // A confirmation whose default button (the one Enter presses) is "Não".
        bool defaultNo = false;
    };

    void warning(const QString &text) override { m_log.append({ Kind::Warning, text }); }
    void notice(const QString &text) override { m_log.append({ Kind::Notice, text }); }
    void information(const QString &text) override { m_log.append({ Kind::Information, text }); }
    void error(const QString &text) override { m_log.append({ Kind::Error, text }); }
    // Kept apart from the boxes: a status line asks nothing and is not one of them.
    void status(const QString &text) override { m_statuses.append(text); }
    const QStringList &statuses() const { return m_statuses; }
    bool confirm(const QString &text) override { return answer({ Kind::Confirm, text }); }
    bool confirmDestructive(const QString &text) override
    {
        return answer({ Kind::Confirm, text, true });
    }
    Answer ask(const QString &text) override
    {
        m_log.append({ Kind::Question, text });
        if (m_choices.isEmpty()) {
            QTest::qFail(
                qPrintable(QStringLiteral("unscripted question: ") + text), __FILE__, __LINE__);
            return Answer::Cancelar;
        }
        return m_choices.takeFirst();
    }

    // Answers of confirm() and confirmDestructive(), in order.
    void scriptAnswers(QList<bool> answers) { m_answers = std::move(answers); }
    // Answers of ask(), in order.
    void scriptChoices(QList<Answer> choices) { m_choices = std::move(choices); }
    const QList<Message> &log() const { return m_log; }
    QStringList texts(Kind kind) const
    {
        QStringList out;
        for (const auto &m : m_log)
            if (m.kind == kind)
                out << m.text;
        return out;
    }
    void clear() { m_log.clear(); }

    // The confirmations asked, each with its default: true where "Não" was the default.
    QList<std::pair<QString, bool>> confirmations() const
    {
        QList<std::pair<QString, bool>> out;
        for (const auto &m : m_log)
            if (m.kind == Kind::Confirm)
                out.append({ m.text, m.defaultNo });
        return out;
    }

private:
    bool answer(const Message &asked)
    {
        m_log.append(asked);
        if (m_answers.isEmpty()) {
            QTest::qFail(qPrintable(QStringLiteral("unscripted question: ") + asked.text), __FILE__,
                __LINE__);
            return false;
        }
        return m_answers.takeFirst();
    }

    QList<Message> m_log;
    QStringList m_statuses;
    QList<bool> m_answers;
    QList<Answer> m_choices;
};
