// The remembered e-mail and password ("EM", "PS" in the local settings file):
// every character's Windows-1250 code written as three decimal digits
// ("abc" -> "097098099").
#pragma once

#include <QString>

namespace corvalis {
class Settings;
}

namespace corvalis::remote {

// The login the remote backup window fills in: remembered when "MEMOPASS" in
// the data settings says "DA" (any case), then the e-mail and password of the
// local settings file.
struct RememberedLogin {
    bool remembered = false;
    QString email;
    QString password;
};
RememberedLogin ReadRememberedLogin(const Settings& settings);
// With `remember` the login is stored and "MEMOPASS" set to "DA"; without it
// only "MEMOPASS" changes, to "NU" (the stored login stays as it was). Raises
// Error when the texts cannot be stored.
void RememberLogin(const Settings& settings, bool remember, const QString& email,
                   const QString& password);

// Raises corvalis::Error for a character without a Windows-1250 form.
QString encodeCredential(const QString& text);
// Takes the text three digits at a time; a group that is not a number from 0
// to 255 (or a short tail) ends the text there.
QString decodeCredential(const QString& digits);

} // namespace corvalis::remote
