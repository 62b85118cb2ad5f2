// The remembered e-mail and password ("EM", "PS" in the local settings file):
// every character's Windows-1250 code written as three decimal digits
// ("abc" -> "097098099").
#pragma once

#include <QString>

namespace corvalis::remote {

// Raises corvalis::Error for a character without a Windows-1250 form.
QString encodeCredential(const QString& text);
// Takes the text three digits at a time; a group that is not a number from 0
// to 255 (or a short tail) ends the text there.
QString decodeCredential(const QString& digits);

} // namespace corvalis::remote
