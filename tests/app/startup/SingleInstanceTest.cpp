// One running program per user and display: a second start asks the first to
// come to the front; a socket left by a crashed program is taken over.
#include "app/startup/SingleInstance.h"
#include "tests/support/TestSupport.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace corvalis {
namespace {

TEST(SingleInstance, SecondStartRaisesTheFirst) {
    QTemporaryDir dir;
    const QString name = dir.path() + QStringLiteral("/corvalis-test");
    SingleInstance first(name);
    ASSERT_TRUE(first.listen());
    QSignalSpy raised(&first, &SingleInstance::raiseRequested);

    SingleInstance second(name);
    EXPECT_TRUE(second.askRunningToRaise());
    EXPECT_TRUE(raised.wait(5000));
    EXPECT_EQ(raised.count(), 1);
}

TEST(SingleInstance, NobodyListeningMeansThisIsTheFirst) {
    QTemporaryDir dir;
    const QString name = dir.path() + QStringLiteral("/corvalis-test");
    // What a crashed program leaves: the socket's file, with nobody behind it.
    test::writeAll(name, "");
    SingleInstance start(name);
    EXPECT_FALSE(start.askRunningToRaise(500));
    EXPECT_FALSE(QFileInfo::exists(name));
    EXPECT_TRUE(start.listen());
    SingleInstance later(name);
    EXPECT_TRUE(later.askRunningToRaise());
}

TEST(SingleInstance, NamesFromUserAndDisplay) {
    EXPECT_EQ(SingleInstance::serverName(QStringLiteral("ion"), QStringLiteral(":0")),
              QStringLiteral("corvalis-ion-_0"));
    EXPECT_EQ(SingleInstance::serverName(QStringLiteral("a b/c"), QStringLiteral("wayland-0")),
              QStringLiteral("corvalis-a_b_c-wayland-0"));
}

} // namespace
} // namespace corvalis
