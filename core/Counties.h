// The 42 counties in the order their index is stored in the data settings
// ("JUDET"; 0 = "ALBA"). The administration window lists them and the report
// writes the chosen one into its header.
#pragma once

#include <QString>
#include <QStringList>

namespace corvalis {

const QStringList& Counties();
// The county of `index`, or an empty text outside 0..41.
QString CountyAt(int index);

} // namespace corvalis
