// The text of the UserError an action throws, for comparing with the message the user sees.
#pragma once

#include "core/UserError.h"

#include <QString>

#include <functional>

// The error's text, or the empty text when the action throws none.
inline QString errorText(const std::function<void()>& action)
{
    try {
        action();
    } catch (const UserError& error) {
        return QString::fromStdString(error.what());
    }
    return {};
}
