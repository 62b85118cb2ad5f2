// The suggestion sender without its window: the checks of the fields, the
// query, and the HTTP GET of "/sugestii.php" that counts as confirmed when the
// answer contains "SUCCES".
#pragma once

#include "remote/client/RemoteHosts.h"

#include <QString>

namespace corvalis::remote {

struct SuggestionFields {
    QString nume, telefon_fax, mail, comuna, produs;
};

enum class SuggestionField { None, Nume, Telefon, Mail, Produs };

struct SuggestionCheck {
    SuggestionField field = SuggestionField::None; // the control that is wrong
    QString notice;                                // its field notice
};

// Cleans `nume` and `telefon_fax` in place (the window writes them back) and
// checks the fields in order; the first failure is returned.
SuggestionCheck checkSuggestion(SuggestionFields& f);

// The query string: the keys nume, comuna, telefon_fax, mail, produs; blanks
// as "+", "@" "/" "{" "}" as %40 %2F %7B %7D. Characters that would change the
// request itself ("%", "&", "#", "+", "=", line breaks) are percent-encoded
// too, so no field can add keys or break the request line.
QString buildSuggestionQuery(const SuggestionFields& f);

// Sends the query; true when the server confirmed. Uses a temporary answer
// file "Rez<n>.txt" in the work folder's Temp, deleted after reading.
bool sendSuggestion(const RemoteHosts& hosts, const QString& workFolder, const QString& query);

} // namespace corvalis::remote
