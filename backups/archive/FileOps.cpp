#include "backups/archive/FileOps.h"

#include "core/Error.h"

#include <QStringList>

namespace corvalis {

void MoveJournal::move(const QString& from, const QString& to) {
    if (!ops_.rename(from, to))
        throw Error(QStringLiteral("Nu pot muta fisierul %1 in %2.").arg(from, to));
    moves_.append({from, to});
}

QStringList MoveJournal::rollback() {
    QStringList stuck;
    while (!moves_.isEmpty()) {
        const Move m = moves_.takeLast();
        // The way back uses the plain rename: the seam only injects faults
        // into the forward path, and a real failure here is reported.
        if (!QFile::rename(m.to, m.from))
            stuck.append(m.to);
    }
    committed_ = true;
    return stuck;
}

} // namespace corvalis
