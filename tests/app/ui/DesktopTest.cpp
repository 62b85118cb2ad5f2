// The program on the desktop: Romanian texts in Qt's own dialogs and
// calendars, "*" in password fields, titles without the program's name
// appended, and windows centred on the screen.
#include "app/ui/Desktop.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCalendarWidget>
#include <QDateEdit>
#include <QDialog>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QToolTip>
#include <gtest/gtest.h>
#include <memory>

namespace corvalis {
namespace {

// DesktopSetup puts Romanian texts into Qt's own strings only while it lives: before it and after
// its block, QPlatformTheme's Cancel stays English. Inside, the standard buttons, a line edit's
// context menu and Qt's own file dialog are checked.
TEST(Desktop, QtDialogsAndMenusSpeakRomanian) {
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
    {
        DesktopSetup desktop(*qApp);
        EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"),
                  QStringLiteral("Renunt"));
        EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&Yes"), QStringLiteral("&Da"));

        QLineEdit edit;
        std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
        QStringList entries;
        // Each menu text carries its shortcut after a tab, which is cut off before comparing.
        for (QAction* a : menu->actions())
            if (!a->isSeparator())
                entries << a->text().section(u'\t', 0, 0); // without the shortcut
        EXPECT_TRUE(entries.contains(QStringLiteral("&Copiaza")))
            << entries.join(u'|').toStdString();
        EXPECT_TRUE(entries.contains(QStringLiteral("Selecteaza tot")));

        QFileDialog picker;
        // Only Qt's own dialog is built from widgets such as the lookInLabel label; a native
        // dialog has none to find.
        picker.setOption(QFileDialog::DontUseNativeDialog);
        auto* lookIn = picker.findChild<QLabel*>(QStringLiteral("lookInLabel"));
        ASSERT_NE(lookIn, nullptr);
        EXPECT_EQ(lookIn->text(), QStringLiteral("Cauta in:"));
    }
    // Undone with the setup: other windows of a test run keep Qt's texts.
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
}

// Every text a window shows: labels, group titles, buttons, actions.
QStringList shownTexts(const QWidget& window) {
    // Collects the window title first, then every label, group title, button and action text among
    // the window's children at any depth. Empty texts are removed, so callers compare only what is
    // really shown.
    QStringList texts{window.windowTitle()};
    for (const QLabel* l : window.findChildren<QLabel*>())
        texts << l->text();
    for (const QGroupBox* g : window.findChildren<QGroupBox*>())
        texts << g->title();
    for (const QAbstractButton* b : window.findChildren<QAbstractButton*>())
        texts << b->text();
    for (const QAction* a : window.findChildren<QAction*>())
        texts << a->text();
    texts.removeAll(QString());
    return texts;
}

// Checks a few Romanian texts in the print preview and the print dialog. It then checks that none
// of the collected texts is still one of the English ones listed, which catches any of those
// strings the translation missed.
TEST(Desktop, PrintDialogAndPrintPreviewSpeakRomanian) {
    DesktopSetup desktop(*qApp);
    QPrinter printer;
    const QStringList english = {"Print",
                                 "Printer",
                                 "Copies",
                                 "Copies:",
                                 "Print range",
                                 "Print all",
                                 "Pages from",
                                 "Collate",
                                 "Options",
                                 "Fit width",
                                 "Fit page",
                                 "Page setup",
                                 "Zoom in",
                                 "Zoom out",
                                 "Next page",
                                 "Previous page",
                                 "First page",
                                 "Last page",
                                 "Portrait",
                                 "Landscape",
                                 "&Print",
                                 "&Name:",
                                 "P&roperties",
                                 "Output Settings",
                                 "Show single page",
                                 "Show facing pages",
                                 "Export to PDF"};
    QPrintPreviewDialog preview(&printer);
    const QStringList previewTexts = shownTexts(preview);
    for (const char* romanian : {"Latimea paginii", "Pagina intreaga", "Asezarea in pagina",
                                 "Tipareste", "Pagina urmatoare", "Mareste", "Portret"})
        EXPECT_TRUE(previewTexts.contains(QString::fromLatin1(romanian)))
            << romanian << ": " << previewTexts.join(u'|').toStdString();
    QPrintDialog dialog(&printer);
    const QStringList dialogTexts = shownTexts(dialog);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Tiparire"));
    for (const char* romanian : {"Imprimanta", "Ce se tipareste", "Copii:", "Toate paginile"})
        EXPECT_TRUE(dialogTexts.contains(QString::fromLatin1(romanian)))
            << romanian << ": " << dialogTexts.join(u'|').toStdString();
    // Both lists together: any listed English text left in either window fails and names that
    // text.
    for (const QString& text : previewTexts + dialogTexts)
        EXPECT_FALSE(english.contains(text)) << text.toStdString();
}

// With the setup, calendar month and day names are Romanian, Monday being luni. A date field with
// its own display format still shows 31.03.2026. Numbers formatted through the default locale keep
// a dot for decimals and no group separator, so 1234.5 gives 1234.50.
TEST(Desktop, CalendarsShowRomanianMonthsWhileNumbersKeepTheirFormat) {
    DesktopSetup desktop(*qApp);
    QCalendarWidget calendar;
    calendar.setSelectedDate(QDate(2026, 1, 15));
    calendar.show();
    // qt_calendar_monthbutton is the object name Qt gives the calendar's month button.
    auto* month = calendar.findChild<QToolButton*>(QStringLiteral("qt_calendar_monthbutton"));
    ASSERT_NE(month, nullptr);
    EXPECT_EQ(month->text().toLower(), QStringLiteral("ianuarie"));
    EXPECT_EQ(calendar.locale().dayName(1).toLower(), QStringLiteral("luni"));

    QDateEdit field;
    field.setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    field.setCalendarPopup(true);
    field.setDate(QDate(2026, 3, 31));
    field.show();
    EXPECT_EQ(field.calendarWidget()->locale().monthName(3).toLower(), QStringLiteral("martie"));
    EXPECT_EQ(field.text(), QStringLiteral("31.03.2026"));
    // The run's numbers keep "." decimals.
    EXPECT_EQ(QLocale().toString(1234.5, 'f', 2), QStringLiteral("1234.50"));
}

// Checked before the setup, a button's tooltip duration is -1. A button made after it shows its
// hint for 6000 ms, and the tooltip palette's base colour is white.
TEST(Desktop, HintsStaySixSecondsOnWhite) {
    QPushButton before(QStringLiteral("Inainte"));
    before.setToolTip(QStringLiteral("Inchide programul."));
    before.show();
    EXPECT_EQ(before.toolTipDuration(), -1); // Qt's own time without the setup
    DesktopSetup desktop(*qApp);
    QPushButton button(QStringLiteral("Iesire"));
    button.setToolTip(QStringLiteral("Inchide programul."));
    button.show();
    EXPECT_EQ(button.toolTipDuration(), 6000);
    EXPECT_EQ(QToolTip::palette().color(QPalette::ToolTipBase), QColor(Qt::white));
}

TEST(Desktop, PasswordFieldsShowStars) {
    DesktopSetup desktop(*qApp);
    QLineEdit password;
    password.setEchoMode(QLineEdit::Password);
    password.setText(QStringLiteral("abc"));
    // Three typed characters show as three stars.
    EXPECT_EQ(password.displayText(), QStringLiteral("***"));
}

TEST(Desktop, TitlesAreNotDecoratedWithTheProgramName) {
    // The platform appends the display name to every title when one is set.
    DesktopSetup desktop(*qApp);
    // applicationDisplayName falls back to the application name when none is set, so equality is
    // what can be checked here.
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QCoreApplication::applicationName());
}

// A dialog owned by a strip across the top of the screen is shown twice: once as Qt places it, and
// once after KeepCentredOnScreen. Centred means both centres lie within 2 pixels of the available
// area's centre, which leaves room for integer rounding, and the dialog does not overlap the
// strip. This must hold again after the dialog is hidden and shown.
TEST(Desktop, WindowsOpenCentredOnTheScreenNotOverTheirOwner) {
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect area = screen->availableGeometry();
    // An owner like the main window: a strip across the top of the screen.
    QWidget strip;
    strip.setGeometry(area.x(), area.y(), area.width(), 114);
    strip.show();
    for (bool centred : {false, true}) {
        SCOPED_TRACE(centred);
        QDialog window(&strip);
        window.setFixedSize(360, 240);
        if (centred)
            KeepCentredOnScreen(&window);
        window.show();
        const QPoint middle = window.geometry().center();
        if (centred) {
            EXPECT_LE(std::abs(middle.x() - area.center().x()), 2);
            EXPECT_LE(std::abs(middle.y() - area.center().y()), 2);
            EXPECT_FALSE(window.geometry().intersects(strip.geometry()));
        } else {
            // Qt's own placement, over the owner at the top of the screen.
            EXPECT_TRUE(window.geometry().intersects(strip.geometry()));
        }
        window.hide();
        if (centred) { // and again at a second opening
            window.show();
            EXPECT_LE(std::abs(window.geometry().center().y() - area.center().y()), 2);
        }
    }
}

} // namespace
} // namespace corvalis
