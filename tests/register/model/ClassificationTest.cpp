/*
 * Checks the classification table through ClassificationLabel, classification() and MatchesFilter.
 * Labels exist only for groups 1 through 30, and a filter compares each of its set fields by exact
 * equality over every group the loop visits, from 1 to kClassificationCount.
 */
#include "register/model/Classification.h"

#include <gtest/gtest.h>

using namespace corvalis;

TEST(Classification, Labels) {
    // Group 0 and group 31 lie outside the table, so both get an empty label rather than an error.
    EXPECT_EQ(ClassificationLabel(0), QString());
    EXPECT_EQ(ClassificationLabel(31), QString());
    EXPECT_EQ(ClassificationLabel(1),
              QStringLiteral("51.02 / C/c - Studii si proiecte / 02 Buget local / 71"));
    EXPECT_EQ(ClassificationLabel(3),
              QStringLiteral("65.02 / A - In continuare / 07 Credite interne / 56"));
    EXPECT_EQ(ClassificationLabel(14), QStringLiteral("70.02 / B - Noi / 02 Buget local / 71"));
    EXPECT_EQ(ClassificationLabel(22),
              QStringLiteral("74.02 / C/b - Dotari / 10 Venituri proprii / 71"));
    EXPECT_EQ(ClassificationLabel(30),
              QStringLiteral("84.02 / C/e - Cheltuieli asimilate / 02 Buget local / 55.01"));
    EXPECT_EQ(classification(26).RANDMODEL, 491);
}

TEST(Classification, Filters) {
    auto matching = [](const ClassificationFilter& f) {
        QList<int> out;
        for (int g = 1; g <= kClassificationCount; ++g) {
            TInvestitie p;
            p.GRUP = g;
            if (MatchesFilter(p, f))
                out << g;
        }
        return out;
    };
    // An empty filter matches every group, so this count of 30 must equal kClassificationCount.
    EXPECT_EQ(matching({}).size(), 30);
    ClassificationFilter ce;
    ce.GRUPA = "C";
    ce.CATEG = "e";
    EXPECT_EQ(matching(ce), (QList<int>{17, 18, 19, 30}));
    ClassificationFilter prefix;
    prefix.TITLU = "7";
    // TITLU "7" is only the start of a value, and equality matching finds no group with it.
    EXPECT_TRUE(matching(prefix).isEmpty()) << "equality, not prefix";
}

TEST(Investitie, CopyIsIndependent) {
    TInvestitie a;
    a.NUME = "Drum";
    // Changing the copy's name must leave the original's name as it was.
    TInvestitie b = a;
    b.NUME = "Pod";
    EXPECT_EQ(a.NUME, QStringLiteral("Drum"));
}
