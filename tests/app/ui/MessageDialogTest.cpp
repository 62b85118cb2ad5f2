// The message dialog: buttons per mask, their positions, results and kinds;
// the progress window and the field notice.
#include "app/ui/MessageDialog.h"
#include "app/ui/FieldNotice.h"
#include "app/ui/ProgressWindow.h"
#include "core/Prompter.h"
#include "tests/support/Controls.h"

#include <QApplication>
#include <QBitmap>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>

namespace corvalis {
namespace {

using test::child;

// Lists the visible buttons in the fixed order Da, Nu, Renunt, OK. The tests compare captions,
// positions and results in that order.
QList<QPushButton*> shownButtons(MessageDialog& d) {
    QList<QPushButton*> out;
    for (const char* name : {"BtnDa", "BtnNu", "BtnRenunt", "BtnOK"}) {
        auto* b = d.findChild<QPushButton*>(QString::fromLatin1(name));
        if (!b->isHidden())
            out << b;
    }
    return out;
}

// Mask 15 turns on all four buttons. The shown buttons are centred on a row at y 138, each 72 by
// 25: one at 134; two at 65 and 203; three 103 apart from 30; four 83 apart (72 wide plus 11) from
// 10. BtnRenunt | BtnDa still shows Da first.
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
        // prepare returns how many buttons it shows.
        ASSERT_EQ(
            dialog.prepare(QStringLiteral("T"), QStringLiteral("x"), c.mask, KindConfirmation),
            c.captions.size());
        const auto buttons = shownButtons(dialog);
        ASSERT_EQ(buttons.size(), c.captions.size());
        for (int i = 0; i < buttons.size(); ++i) {
            EXPECT_EQ(buttons[i]->text(), c.captions[i]);
            EXPECT_EQ(buttons[i]->geometry(), QRect(c.lefts[i], 138, 72, 25));
            // Prepared and shown again before each click, since a click hides the dialog and sets
            // its result.
            dialog.prepare(QStringLiteral("T"), QStringLiteral("x"), c.mask, KindConfirmation);
            dialog.show();
            buttons[i]->click();
            EXPECT_EQ(dialog.result(), c.results[i]);
            EXPECT_FALSE(dialog.isVisible());
        }
    }
}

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

// Enter gives Nu whenever both Da and Nu are offered, with or without Renunt. With OK alone it
// gives OK, and with Da and Renunt it gives Da.
TEST(Mesaj, EnterAnswersNuWhenDaAndNuAreOffered) {
    const struct {
        int mask;
        const char* takesEnter;
        int enterResult;
    } cases[] = {
        {BtnDa | BtnNu, "BtnNu", ResultNu},
        {BtnDa | BtnNu | BtnRenunt, "BtnNu", ResultNu},
        {BtnOK, "BtnOK", ResultOK},
        {BtnDa | BtnRenunt, "BtnDa", ResultDa},
    };
    MessageDialog dialog;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mask);
        dialog.prepare(QStringLiteral("Sterge pozitia"), QStringLiteral("Sigur?"), c.mask,
                       KindWarning);
        dialog.show();
        // Activating the dialog makes its default button the application's focus widget.
        QApplication::setActiveWindow(&dialog);
        EXPECT_EQ(QApplication::focusWidget()->objectName(), QString::fromLatin1(c.takesEnter));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), c.enterResult);
    }
    // Da is a deliberate choice: move to it, then Enter.
    dialog.prepare(QStringLiteral("Sterge pozitia"), QStringLiteral("Sigur?"), BtnDa | BtnNu,
                   KindWarning);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    // Shift+Tab from Nu lands on Da, so Da comes just before Nu in the tab order.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("BtnDa"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(dialog.result(), ResultDa);
}

// BtnDefaultDa gives Da the focus, so Enter answers Da.
TEST(Mesaj, EnterAnswersDaWhereNuWouldSkipABackup) {
    MessageDialog dialog;
    dialog.prepare(QStringLiteral("Salvare Automata"),
                   QStringLiteral("\nDoriti sa facem o copie la datele de azi?"),
                   BtnDa | BtnNu | BtnDefaultDa, KindConfirmation);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("BtnDa"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), ResultDa);
    // The mark is no button: without Da it changes nothing.
    EXPECT_EQ(dialog.prepare(QStringLiteral("T"), QStringLiteral("x"), BtnOK | BtnDefaultDa,
                             KindInformation),
              1);
}

// How far apart two colours are: the sum of the channel differences.
int distance(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
           std::abs(a.blue() - b.blue());
}

// For each kind and mask, the button Enter presses must have a ring 1 to 3 pixels outside its
// edges that differs from the band by at least 150, and a bold font. Every other button must stay
// within 30 of the band, with a normal font.
TEST(Mesaj, TheButtonEnterPressesIsMarkedOnEveryBand) {
    const struct {
        int mask;
        const char* takesEnter;
    } masks[] = {{BtnDa | BtnNu, "BtnNu"},
                 {BtnDa | BtnNu | BtnDefaultDa, "BtnDa"},
                 {BtnOK, "BtnOK"},
                 {15, "BtnNu"}};
    MessageDialog dialog;
    for (int kind : {KindWarning, KindError, KindInformation, KindConfirmation}) {
        for (const auto& m : masks) {
            SCOPED_TRACE(testing::Message() << "kind " << kind << " mask " << m.mask);
            dialog.prepare(QStringLiteral("T"), QStringLiteral("x"), m.mask, kind);
            dialog.show();
            QApplication::setActiveWindow(&dialog);
            // Grabbing renders the dialog into an image, so the pixels can be read without the
            // screen.
            const QImage shot = dialog.grab().toImage();
            for (QPushButton* b : shownButtons(dialog)) {
                // The pixels just around the button against the band 7 pixels
                // out on the same side (the band's shade moves along the
                // dialog, so each side has its own).
                const QRect r = b->geometry();
                const QPoint c = r.center();
                const struct {
                    QPoint edge, outward;
                } sides[] = {{QPoint(r.left(), c.y()), QPoint(-1, 0)},
                             {QPoint(r.right(), c.y()), QPoint(1, 0)},
                             {QPoint(c.x(), r.top()), QPoint(0, -1)},
                             {QPoint(c.x(), r.bottom()), QPoint(0, 1)}};
                // The largest difference found on any of the four sides at distances 1 to 3, so
                // one marked side is enough.
                int around = 0;
                for (const auto& side : sides) {
                    // The band is sampled 7 pixels out on the same side, past the ring.
                    const QColor band = shot.pixelColor(side.edge + 7 * side.outward);
                    for (int d = 1; d <= 3; ++d)
                        around = std::max(
                            around, distance(shot.pixelColor(side.edge + d * side.outward), band));
                }
                if (b->objectName() == QString::fromLatin1(m.takesEnter)) {
                    EXPECT_GE(around, 150) << b->objectName().toStdString();
                    EXPECT_TRUE(b->font().bold());
                } else {
                    EXPECT_LE(around, 30) << b->objectName().toStdString();
                    EXPECT_FALSE(b->font().bold());
                }
            }
            dialog.hide();
        }
    }
    // Tab to Da makes Da the button Enter presses, and the mark goes with it.
    dialog.prepare(QStringLiteral("T"), QStringLiteral("x"), BtnDa | BtnNu, KindConfirmation);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
    // Moving the focus to Da moves the bold mark with it.
    EXPECT_TRUE(child<QPushButton>(dialog, "BtnDa")->font().bold());
    EXPECT_FALSE(child<QPushButton>(dialog, "BtnNu")->font().bold());
}

TEST(Mesaj, KindsAndTexts) {
    const struct {
        int kind;
        const char* caption;
    } cases[] = {
        {0, "Atentie !"}, {1, "Eroare"}, {2, "Informatie"}, {3, "Confirmare"}, {7, "Eroare"}};
    MessageDialog dialog;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        // The text mixes a lone "\r" with "\r\n"; both become "\n" in the label.
        dialog.prepare(QStringLiteral("Titlu"), QStringLiteral("\rUnu\r\nDoi"), BtnOK, c.kind);
        EXPECT_EQ(dialog.windowTitle(), QString::fromLatin1(c.caption));
        EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("TitleL"))->text(),
                  QStringLiteral("Titlu"));
        // A leading line break keeps its empty first line.
        EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("TextL"))->text(),
                  QStringLiteral("\nUnu\nDoi"));
    }
    // The dialog's size stays the same after every kind is prepared.
    EXPECT_EQ(dialog.size(), QSize(339, 171));
}

// ShowProgress resets the bar and disables the window that was active; HideProgress enables it
// again and clears the record. Calls in between only update the text and the bar through the
// ProgressSink interface.
TEST(Progress, ShowDisablesTheActiveWindowAndHideRestoresIt) {
    QWidget owner;
    owner.show();
    QApplication::setActiveWindow(&owner);
    ProgressWindow progress;
    progress.HideProgress(); // without ShowProgress: nothing happens
    EXPECT_TRUE(owner.isEnabled());

    child<QProgressBar>(progress, "Bar")->setValue(40);
    progress.ShowProgress();
    EXPECT_TRUE(progress.isVisible());
    // Showing resets the value set before it to 0.
    EXPECT_EQ(child<QProgressBar>(progress, "Bar")->value(), 0);
    // Activation may not take effect on every platform, so the owner is checked only when the
    // progress window recorded it as the window it disabled.
    if (progress.disabledWindow() == &owner) {
        EXPECT_FALSE(owner.isEnabled());
    }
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
    EXPECT_EQ(progress.disabledWindow(), nullptr);
}

// The notice is 300 wide, shows without taking activation (so the focus stays in the field) and
// hides after kShowMs, 5000 ms. It sits below the field with a gap of at most 4 pixels.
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
    // Under the field, pointing up at it, never over it.
    const QRect field(edit->mapToGlobal(QPoint(0, 0)), edit->size());
    EXPECT_FALSE(notice.geometry().intersects(field));
    EXPECT_TRUE(notice.pointsUp());
    EXPECT_GT(notice.geometry().top(), field.bottom());
    // The gap between the field's bottom edge and the notice's top is at most 4 pixels.
    EXPECT_LE(notice.geometry().top() - field.bottom(), 4);
}

TEST(FieldNoticeTest, IsOpaqueWithItsOwnRoundedShape) {
    QWidget owner;
    auto* edit = new QLineEdit(&owner);
    owner.show();
    FieldNotice notice;
    notice.showAt(edit, QStringLiteral("Lipseste Localitatea!"));
    EXPECT_FALSE(notice.testAttribute(Qt::WA_TranslucentBackground));
    // The mask gives the notice its shape, with no translucent background behind it.
    const QRegion shape = notice.mask();
    ASSERT_FALSE(shape.isEmpty());
    // The corners and the sides of the pointer are cut away; the body is kept.
    EXPECT_FALSE(shape.contains(QPoint(0, 0)));
    EXPECT_FALSE(shape.contains(QPoint(notice.width() - 1, notice.height() - 1)));
    EXPECT_TRUE(shape.contains(QPoint(notice.width() / 2, notice.height() / 2)));
    // Painted opaque: the body's pixels are the notice's colour.
    const QImage shot = notice.grab().toImage();
    // Masking with 0xFFFFFF drops the alpha byte, so only the colour channels are compared; the
    // point is 6 pixels above the bottom, inside the body.
    EXPECT_EQ(shot.pixelColor(notice.width() / 2, notice.height() - 6).rgb() & 0xFFFFFF, 0xFFFFE1u);
}

TEST(FieldNoticeTest, AtTheBottomOfTheScreenItStandsAboveTheField) {
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect area = screen->availableGeometry();
    QWidget owner;
    // The field is placed 60 pixels above the bottom of the available area, too low to fit a
    // notice below it.
    owner.setGeometry(area.x() + 10, area.bottom() - 60, 200, 40);
    auto* edit = new QLineEdit(&owner);
    owner.show();
    FieldNotice notice;
    notice.showAt(edit, QStringLiteral("E-mail incorect!"));
    const QRect field(edit->mapToGlobal(QPoint(0, 0)), edit->size());
    // Here the notice stands above the field, pointing down, and still does not cover it.
    EXPECT_FALSE(notice.pointsUp());
    EXPECT_FALSE(notice.geometry().intersects(field));
    EXPECT_LT(notice.geometry().bottom(), field.top());
}

} // namespace
} // namespace corvalis
