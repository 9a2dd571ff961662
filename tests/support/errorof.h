#pragma once

#include "data/errors.h"

#include <QString>

// The message of the error the call raises, or "<no error>".
template <class F>
QString errorOf(F &&f)
{
    try {
        f();
    } catch (const AppError &e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}
