/*
 * Builds the county names once, in a static list made on the first call, and maps a stored index
 * to its name with a range check.
 */
#include "core/Counties.h"

namespace corvalis {

const QStringList& Counties() {
    // Position here is the stored index: inserting, removing or reordering a name changes which
    // county every saved index means, and the report header with it.
    static const QStringList list = {
        QStringLiteral("ALBA"),          QStringLiteral("ARAD"),
        QStringLiteral("ARGES"),         QStringLiteral("BACAU"),
        QStringLiteral("BIHOR"),         QStringLiteral("BISTRITA-NASAUD"),
        QStringLiteral("BOTOSANI"),      QStringLiteral("BRASOV"),
        QStringLiteral("BRAILA"),        QStringLiteral("BUZAU"),
        QStringLiteral("CARAS-SEVERIN"), QStringLiteral("CALARASI"),
        QStringLiteral("CLUJ"),          QStringLiteral("CONSTANTA"),
        QStringLiteral("COVASNA"),       QStringLiteral("DAMBOVITA"),
        QStringLiteral("DOLJ"),          QStringLiteral("GALATI"),
        QStringLiteral("GIURGIU"),       QStringLiteral("GORJ"),
        QStringLiteral("HARGHITA"),      QStringLiteral("HUNEDOARA"),
        QStringLiteral("IALOMITA"),      QStringLiteral("IASI"),
        QStringLiteral("ILFOV"),         QStringLiteral("MARAMURES"),
        QStringLiteral("MEHEDINTI"),     QStringLiteral("MURES"),
        QStringLiteral("NEAMT"),         QStringLiteral("OLT"),
        QStringLiteral("PRAHOVA"),       QStringLiteral("SATU-MARE"),
        QStringLiteral("SALAJ"),         QStringLiteral("SIBIU"),
        QStringLiteral("SUCEAVA"),       QStringLiteral("TELEORMAN"),
        QStringLiteral("TIMIS"),         QStringLiteral("TULCEA"),
        QStringLiteral("VASLUI"),        QStringLiteral("VALCEA"),
        QStringLiteral("VRANCEA"),       QStringLiteral("BUCURESTI"),
    };
    return list;
}

QString CountyAt(int index) {
    // The list holds 42 names, so 41 gives BUCURESTI while 42 or -1 gives an empty text instead of
    // reaching at() out of range.
    return index >= 0 && index < Counties().size() ? Counties().at(index) : QString();
}

} // namespace corvalis
