#pragma once

#include <QString>

#include <exception>

// Ends the current user action quietly: the user was already told, or said no.
// Deliberately not derived from std::exception, so generic handlers cannot swallow it.
struct SilentAbort
{ };

// Base of every error this program raises with a message meant for the user.
class AppError : public std::exception
{
public:
    explicit AppError(QString message)
        : m_message(std::move(message))
        , m_utf8(m_message.toUtf8())
    { }
    const QString &message() const noexcept { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// Failures of the dataset and file layers ("QTecnica: Field 'PONTOS' not found").
class DataError final : public AppError
{
public:
    using AppError::AppError;
};

// The program's own failure text, raised by commands that wrap lower-level errors.
class EVaskException final : public AppError
{
public:
    using AppError::AppError;
};
