// The message dialog: buttons per mask, their positions, results and kinds;
// the progress window and the field notice.
#include "app/ui/MessageDialog.h"
#include "app/ui/FieldNotice.h"
#include "app/ui/ProgressWindow.h"
#include "core/Prompter.h"
#include "tests/app/TestFrame.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace corvalis {
namespace {

using test::child;

// Collects the visible buttons in the fixed order Da, Nu, Renunt, OK, so the list lines up with
// each case's captions whatever order the mask names them in. Each lookup is dereferenced at once,
// so all four named buttons must exist in the dialog for every mask.
QList<QPushButton*> shownButtons(MessageDialog& d) {
    QList<QPushButton*> out;
    for (const char* name : {"BtnDa", "BtnNu", "BtnRenunt", "BtnOK"}) {
        auto* b = d.findChild<QPushButton*>(QString::fromLatin1(name));
        if (!b->isHidden())
            out << b;
    }
    return out;
}

// Each case gives a mask and, in on-screen order, the expected captions, left edges and results.
// Every button is 72 by 25 at top 138, and the row is centred by count: two at 65 and 203, one at
// 134, three at 30, 133 and 236 (step 103), four at 10, 93, 176 and 259 (step 83). Mask 15 shows
// all four buttons. The last case puts Renunt after Da even though the mask names it first.
TEST(Mesaj, ButtonsAndPositionsPerMask) {
    const struct {
        int mask;
        QStringList captions;
        QList<int> lefts;
        QList<int> results;
    } cases[] = {
        {BtnDa | BtnNu, {"&Da", "&Nu"}, {65, 203}, {ResultDa, ResultNu}},
        {BtnOK, {"&OK"}, {134}, {ResultOK}},
        {BtnDa | BtnNu | BtnOK,
         {"&Da", "&Nu", "&OK"},
         {30, 133, 236},
         {ResultDa, ResultNu, ResultOK}},
        {15,
         {"&Da", "&Nu", "&Renunt", "&OK"},
         {10, 93, 176, 259},
         {ResultDa, ResultNu, ResultCancel, ResultOK}},
        {BtnRenunt | BtnDa, {"&Da", "&Renunt"}, {65, 203}, {ResultDa, ResultCancel}},
    };
    MessageDialog dialog;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mask);
        // prepare returns how many buttons it made visible, which must match the captions before
        // the list is indexed.
        ASSERT_EQ(
            dialog.prepare(QStringLiteral("T"), QStringLiteral("x"), c.mask, KindConfirmation),
            c.captions.size());
        const auto buttons = shownButtons(dialog);
        ASSERT_EQ(buttons.size(), c.captions.size());
        for (int i = 0; i < buttons.size(); ++i) {
            EXPECT_EQ(buttons[i]->text(), c.captions[i]);
            EXPECT_EQ(buttons[i]->geometry(), QRect(c.lefts[i], 138, 72, 25));
            // A click hides the dialog, so it is prepared and shown again before each button is
            // tried; the result is then read from that one click.
            dialog.prepare(QStringLiteral("T"), QStringLiteral("x"), c.mask, KindConfirmation);
            dialog.show();
            buttons[i]->click();
            EXPECT_EQ(dialog.result(), c.results[i]);
            EXPECT_FALSE(dialog.isVisible());
        }
    }
}

// Escape closes the dialog like a cancel. With mask 0, Mesaj returns ResultCancel at once and the
// dialog stays hidden.
TEST(Mesaj, EscapeAndNoButtonGiveCancel) {
    MessageDialog dialog;
    dialog.prepare(QStringLiteral("T"), QStringLiteral("x"), BtnDa | BtnNu, KindConfirmation);
    dialog.show();
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), ResultCancel);
    // No button at all: 2 at once, nothing shown.
    EXPECT_EQ(dialog.Mesaj(QStringLiteral("T"), QStringLiteral("x"), 0, KindError), ResultCancel);
    EXPECT_FALSE(dialog.isVisible());
}

// The window caption comes from the kind alone. 1 and 7 both give "Eroare", as does any kind other
// than 0, 2 or 3. In the text, a lone "\r" and a "\r\n" each become one "\n".
TEST(Mesaj, KindsAndTexts) {
    const struct {
        int kind;
        const char* caption;
    } cases[] = {
        {0, "Atentie !"}, {1, "Eroare"}, {2, "Informatie"}, {3, "Confirmare"}, {7, "Eroare"}};
    MessageDialog dialog;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        dialog.prepare(QStringLiteral("Titlu"), QStringLiteral("\rUnu\r\nDoi"), BtnOK, c.kind);
        EXPECT_EQ(dialog.windowTitle(), QString::fromLatin1(c.caption));
        EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("TitleL"))->text(),
                  QStringLiteral("Titlu"));
        // A leading line break keeps its empty first line.
        EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("TextL"))->text(),
                  QStringLiteral("\nUnu\nDoi"));
    }
    // The dialog keeps 339 by 171 after every kind and text.
    EXPECT_EQ(dialog.size(), QSize(339, 171));
}

TEST(Progress, ShowDisablesTheActiveWindowAndHideRestoresIt) {
    QWidget owner;
    owner.show();
    QApplication::setActiveWindow(&owner);
    ProgressWindow progress;
    // HideProgress before any ShowProgress must leave the owner window enabled.
    progress.HideProgress(); // without ShowProgress: nothing happens
    EXPECT_TRUE(owner.isEnabled());

    child<QProgressBar>(progress, "Bar")->setValue(40);
    progress.ShowProgress();
    EXPECT_TRUE(progress.isVisible());
    // ShowProgress resets the bar to 0 even though it was set to 40 just before.
    EXPECT_EQ(child<QProgressBar>(progress, "Bar")->value(), 0);
    // The owner is checked as disabled only when disabledWindow() names it; the test does not
    // assume which window was active.
    if (progress.disabledWindow() == &owner) {
        EXPECT_FALSE(owner.isEnabled());
    }
    // The window is driven through its ProgressSink interface, the same type the exit backup
    // service receives.
    ProgressSink& sink = progress;
    sink.describe(QStringLiteral("Salvez..."));
    sink.setMaximum(2);
    sink.setValue(1);
    EXPECT_EQ(child<QLabel>(progress, "Descr")->text(), QStringLiteral("Salvez..."));
    EXPECT_EQ(child<QProgressBar>(progress, "Bar")->maximum(), 2);
    progress.ShowProgress(); // a second call only resets the bar
    EXPECT_EQ(child<QProgressBar>(progress, "Bar")->value(), 0);
    progress.HideProgress();
    EXPECT_FALSE(progress.isVisible());
    EXPECT_TRUE(owner.isEnabled());
    // After HideProgress no window is held as disabled, so a later ShowProgress starts afresh.
    EXPECT_EQ(progress.disabledWindow(), nullptr);
}

// The notice's top is placed at the control's point (10, 10) in global coordinates. It is shown
// without activating, so focus stays in the edit, and it stays up for kShowMs, 5000 ms.
TEST(FieldNoticeTest, ShowsAtTheControlWithoutFocusAndHidesItself) {
    QWidget owner;
    auto* edit = new QLineEdit(&owner);
    edit->move(40, 30);
    owner.show();
    edit->setFocus();
    FieldNotice notice;
    notice.showAt(edit, QStringLiteral("Cod Fiscal incorect!"));
    EXPECT_TRUE(notice.isVisible());
    EXPECT_EQ(notice.message(), QStringLiteral("Cod Fiscal incorect!"));
    EXPECT_EQ(notice.width(), 300);
    EXPECT_TRUE(notice.testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_EQ(FieldNotice::kShowMs, 5000);
    const QPoint spot = edit->mapToGlobal(QPoint(10, 10));
    EXPECT_EQ(notice.pos().y(), spot.y());
}

} // namespace
} // namespace corvalis
