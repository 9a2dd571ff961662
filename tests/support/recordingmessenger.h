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
    enum class Kind { Warning, Notice, Confirm, Information, Error };
    struct Message
    {
        Kind kind;
        QString text;
    };

    void warning(const QString &text) override { m_log.append({ Kind::Warning, text }); }
    void notice(const QString &text) override { m_log.append({ Kind::Notice, text }); }
    void information(const QString &text) override { m_log.append({ Kind::Information, text }); }
    void error(const QString &text) override { m_log.append({ Kind::Error, text }); }
    bool confirm(const QString &text) override
    {
        m_log.append({ Kind::Confirm, text });
        if (m_answers.isEmpty()) {
            QTest::qFail(
                qPrintable(QStringLiteral("unscripted question: ") + text), __FILE__, __LINE__);
            return false;
        }
        return m_answers.takeFirst();
    }

    void scriptAnswers(QList<bool> answers) { m_answers = std::move(answers); }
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

private:
    QList<Message> m_log;
    QList<bool> m_answers;
};
