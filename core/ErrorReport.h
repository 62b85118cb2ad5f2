// The one place where a window turns a failed action into a message: the
// error's text, without diacritics, in the message dialog titled with the
// action's name, kind error, button OK.
#pragma once

#include "core/Error.h"
#include "core/Helpers.h"
#include "core/Prompter.h"

#include <exception>
#include <utility>

namespace corvalis {

inline void showError(Prompter& prompter, const QString& title, const QString& message) {
    prompter.Mesaj(title, StripDiacritics(message), BtnOK, KindError);
}

// Runs `action`; an Error (or any other exception) is shown and false returned.
template <typename Action>
bool runAction(Prompter& prompter, const QString& title, Action&& action) {
    try {
        std::forward<Action>(action)();
        return true;
    } catch (const Error& e) {
        showError(prompter, title, e.message());
    } catch (const std::exception& e) {
        showError(prompter, title, QString::fromUtf8(e.what()));
    }
    return false;
}

} // namespace corvalis
