// corvalis-form14-sample DATA_DIR YEAR realistic|COUNT NAMES.txt
//
// Writes a budget year of positions into the investments table of DATA_DIR
// for the printout checks (tests/workbooks/form14/print_check.py): either a
// realistic year of a commune (long names with diacritics, a few large
// amounts, "S" positions) or COUNT projects spread over the 30
// classifications with names of one to four lines. The project names go to
// NAMES.txt, one per line, so the check can follow each name across pages.
#include "core/Amount.h"
#include "core/Error.h"
#include "register/model/Classification.h"
#include "register/store/InvestmentStore.h"

#include <QCoreApplication>
#include <QFile>
#include <QSet>
#include <cstdio>

using namespace corvalis;

namespace {

// Rounds to two decimals before scaling, so fractions stay exact: 1250.5 -> llround(125050.0) =
// 125050 -> 12505000 raw, and 19.99 -> 1999 -> 199900 raw.
Amount thousands(double value) {
    return Amount::fromRaw(qint64(std::llround(value * 100)) * 100);
}

// Fills V[0] from rowI and V[1] from rowII, slot by slot from slot 0. Slots past the end of a list
// are left as TInvestitie sets them. Each caller here passes six values per row.
TInvestitie position(int year, int grup, const QString& name, const QString& tip,
                     std::initializer_list<double> rowI, std::initializer_list<double> rowII) {
    TInvestitie p;
    p.ANUL = year;
    p.GRUP = grup;
    p.TIP = tip;
    p.NUME = name;
    int k = 0;
    for (double v : rowI)
        p.V[0][k++] = thousands(v);
    k = 0;
    for (double v : rowII)
        p.V[1][k++] = thousands(v);
    return p;
}

TInvestitieList realistic(int year) {
    struct Project {
        int grup;
        const char* name;
        double spent, budget, next;
    };
    // Names as town halls write them: long, with diacritics, both cedilla and
    // comma-below forms, each ending with its own registration code.
    const Project projects[] = {
        {2,
         "Reabilitarea, modernizarea şi dotarea Şcolii Gimnaziale „Mihai Eminescu” din satul "
         "Floreşti, comuna Floreşti (cod SMIS 100201)",
         1250.5, 3400, 800},
        {2,
         "Extinderea reţelei de alimentare cu apă şi canalizare în satele Tăuţi şi Luna de Sus "
         "(cod SMIS 100202)",
         12345678.9, 5200.25, 1500},
        {3, "56 Pod peste râul Someşul Mic la Gheorgheni, cu acces pietonal (cod SMIS 100203)", 320,
         980.4, 0},
        {5, "Studiu de fezabilitate pentru centrul cultural din satul Sânnicoară (cod 100204)", 0,
         85.6, 0},
        {4, "Dotarea căminului cultural cu mobilier şi echipamente de sonorizare (cod 100205)", 0,
         142.3, 0},
        {6, "Ambulanţă pentru serviciul voluntar pentru situaţii de urgenţă (cod 100206)", 0, 410,
         0},
        {7, "Documentaţie tehnică pentru dispensarul uman din Chinteni (cod 100207)", 0, 48.75, 0},
        {8, "Proiect tehnic pentru baza sportivă multifuncţională din Luna de Sus (cod 100208)", 0,
         96.2, 0},
        {9,
         "Centru de zi pentru persoane vârstnice, finanţat din fonduri europene nerambursabile "
         "(cod 100209)",
         0, 2250, 1100},
        {11,
         "Modernizarea iluminatului public stradal cu corpuri de iluminat cu LED în toate satele "
         "comunei (cod 100210)",
         640, 1820, 300},
        {12,
         "Construirea unei creşe în satul Floreşti, prin Planul Naţional de Redresare şi "
         "Rezilienţă (cod 100211)",
         0, 4100.8, 2000},
        {13, "Modernizare drum comunal DC 142 Floreşti – Tăuţi, L = 4,2 km (cod 100212)", 2300,
         5600, 1200},
        {13,
         "Modernizare străzi în satul Luna de Sus: strada Principală, strada Morii, strada "
         "Bisericii şi strada Izvorului (cod 100213)",
         0, 3150.45, 0},
        {13, "Pod din beton armat peste pârâul Valea Caldă (cod 100214)", 150, 720, 0},
        {13, "Trotuare şi piste de biciclete pe DJ 107N (cod 100215)", 0, 1480, 650},
        {13, "Reţea de canalizare menajeră şi staţie de epurare în satul Tăuţi (cod 100216)", 3200,
         150000000, 4000},
        {13, "Extindere reţea de gaze naturale în zona Cartierului Tineretului (cod 100217)", 0,
         990, 0},
        {14,
         "Construire sală de sport cu 180 de locuri la Şcoala Gimnazială Luna de Sus (cod 100218)",
         0, 2750, 3100},
        {14, "Grădiniţă cu program prelungit în satul Sânnicoară (cod 100219)", 0, 1600, 900},
        {14, "Parc de joacă pentru copii şi amenajare spaţii verzi (cod 100220)", 0, 310.15, 0},
        {15, "Utilaj multifuncţional pentru deszăpezire şi întreţinere drumuri (cod 100221)", 0,
         780, 0},
        {16, "Studii geotehnice şi topografice pentru obiectivele noi ale anului (cod 100222)", 0,
         64.9, 0},
        {17, "Transfer către Asociaţia de Dezvoltare Intercomunitară pentru apă-canal (cod 100223)",
         0, 210, 0},
        {19, "Expertiză tehnică şi asistenţă tehnică pentru lucrările de reabilitare (cod 100224)",
         0, 55.5, 0},
        {20, "Blocuri de locuinţe sociale pentru tineri, componenta de împrumut PNRR (cod 100225)",
         0, 6200, 5400},
        {21, "Reabilitare termică a clădirii primăriei şi a dispensarului (cod 100226)", 480, 1340,
         0},
        {24, "Sistem de management integrat al deşeurilor, etapa a II-a (cod 100227)", 900, 2100,
         0},
        {25, "Reabilitare staţie de tratare a apei, credit intern (cod 100228)", 1100, 2600, 500},
        {26, "Cămin cultural nou în satul Tăuţi (cod 100229)", 0, 1850, 1200},
        {26, "Capela mortuară din cimitirul satului Floreşti (cod 100230)", 0, 420, 0},
        {26, "Piaţă agroalimentară comunală (cod 100231)", 0, 1300, 0},
        {26, "Centru de informare turistică şi promovare a produselor locale (cod 100232)", 0, 560,
         0},
        {27, "Echipamente IT pentru digitalizarea serviciilor primăriei prin PNRR (cod 100233)", 0,
         390, 0},
        {28, "Autoturism pentru poliţia locală (cod 100234)", 0, 145, 0},
        {29, "Plan urbanistic general actualizat al comunei (cod 100235)", 0, 240, 0},
        {30,
         "Cotizaţie de investiţii la Asociaţia de Dezvoltare Intercomunitară Zona Metropolitană "
         "(cod 100236)",
         0, 75, 0},
    };
    // Passing through fromUtf8 keeps the diacritics of the UTF-8 literals.
    TInvestitieList list;
    for (const Project& p : projects)
        list.append(position(year, p.grup, QString::fromUtf8(p.name), QStringLiteral("P"),
                             {p.spent, p.budget, p.next, 0, 0, 0}, {0, p.budget, p.next, 0, 0, 0}));
    // Amounts without projects, as every title pair of a real year carries.
    list.append(position(year, 1, QStringLiteral("Active nefinanciare"), QStringLiteral("S"),
                         {0, 120, 0, 0, 0, 0}, {0, 120, 0, 0, 0, 0}));
    list.append(position(year, 10, QStringLiteral("Active nefinanciare"), QStringLiteral("S"),
                         {0, 35.5, 0, 0, 0, 0}, {0, 35.5, 0, 0, 0, 0}));
    list.append(position(year, 22, QStringLiteral("Active nefinanciare"), QStringLiteral("S"),
                         {0, 88, 12, 0, 0, 0}, {0, 88, 12, 0, 0, 0}));
    list.append(position(year, 23, QStringLiteral("Active nefinanciare"), QStringLiteral("S"),
                         {0, 19.99, 0, 0, 0, 0}, {0, 19.99, 0, 0, 0, 0}));
    return list;
}

// Cycles through classifications 1 to 30 with i % 30 + 1. Each block of 30 projects uses one name
// suffix, and the four lengths repeat every 120. For example, i = 45 gives classification 16,
// "Investiţia 0045", suffix 1 and code 200045. Only classification 3 names get the "56 " prefix.
TInvestitieList many(int year, int count) {
    const QString lengths[] = {
        QString(),
        QStringLiteral(" pentru locuitorii comunei"),
        QStringLiteral(" din satele comunei, cu lucrările de racordare, proiectare şi asistenţă "
                       "tehnică aferente"),
        QStringLiteral(" din satele comunei, cu lucrările de racordare, proiectare, asistenţă "
                       "tehnică, dirigenţie de şantier şi recepţie, inclusiv exproprierile "
                       "necesare şi relocarea reţelelor de utilităţi existente pe traseu"),
    };
    TInvestitieList list;
    for (int i = 0; i < count; ++i) {
        const int grup = i % 30 + 1;
        const QString name = (grup == 3 ? QStringLiteral("56 ") : QString()) +
                             QStringLiteral("Investiţia %1: modernizare şi extindere")
                                 .arg(i, 4, 10, QLatin1Char('0')) +
                             lengths[(i / 30) % 4] + QStringLiteral(" (cod %1)").arg(200000 + i);
        const double base = (i * 7919) % 99991 + 0.25 * (i % 4);
        list.append(position(year, grup, name, QStringLiteral("P"),
                             {base, base * 2, base / 2, 0, 0, 1},
                             {0, base * 2, base / 2, 0, 0, 1}));
    }
    return list;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Needs exactly four arguments after the program name. Otherwise it prints the usage and exits
    // with 2, while an Error exits with 1 and success with 0.
    if (argc != 5) {
        std::fprintf(stderr,
                     "usage: corvalis-form14-sample DATA_DIR YEAR realistic|COUNT NAMES.txt\n");
        return 2;
    }
    const QString data = QString::fromLocal8Bit(argv[1]);
    // toInt gives 0 for text that isn't a number, so a bad YEAR becomes year 0, and a kind other
    // than "realistic" that isn't a number becomes a count of 0 and an empty list.
    const int year = QString::fromLocal8Bit(argv[2]).toInt();
    const QString kind = QString::fromLocal8Bit(argv[3]);
    try {
        TInvestitieList list = kind == u"realistic" ? realistic(year) : many(year, kind.toInt());
        // Creates the table before the positions are saved into it. Because the names file is
        // opened only afterwards, a failure to open it still leaves the positions stored.
        store::EnsureTable(data);
        store::SaveNewPositions(data, list);
        QFile names(QString::fromLocal8Bit(argv[4]));
        if (!names.open(QIODevice::WriteOnly))
            throw Error(QStringLiteral("Nu pot scrie lista numelor."));
        // Writes only "P" names, one per line in UTF-8, so the four "S" positions of the realistic
        // year are left out of the list the check follows.
        for (const TInvestitie& p : list)
            if (p.TIP == u"P")
                names.write((p.NUME + u'\n').toUtf8());
    } catch (const Error& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
