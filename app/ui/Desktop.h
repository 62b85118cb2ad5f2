// How the program sits on the desktop: Qt's own dialogs, menus and calendars
// speak Romanian, password fields show "*", hints stay 6 seconds on white,
// window titles stay exactly as the windows set them (no program name
// appended by the platform), and the windows that must open centred do so.
#pragma once

#include <QLocale>
#include <QObject>
#include <QPalette>
#include <memory>

class QApplication;
class QTranslator;
class QWidget;

namespace corvalis {

// The locale of calendars and date fields: Romanian month and day names. The
// numbers of the whole run keep the C locale (see the start-up sequence).
QLocale CalendarLocale();

// How long a hint (tooltip) stays up, for every widget of the program.
inline constexpr int kHintShowMs = 6000;

// The desktop settings of one run, undone when the object goes (tests set
// them up for a while; the program for its whole run).
class DesktopSetup {
public:
    explicit DesktopSetup(QApplication& app);
    ~DesktopSetup();
    DesktopSetup(const DesktopSetup&) = delete;
    DesktopSetup& operator=(const DesktopSetup&) = delete;

    // Whether Qt's own Romanian catalogue (qtbase_ro) was found and loaded.
    // Debian's Qt translations ship none today; the program's own Romanian
    // texts of Qt's dialogs are installed either way.
    bool qtCatalogueLoaded() const { return qtCatalogueLoaded_; }

private:
    std::unique_ptr<QTranslator> ownTexts_;
    std::unique_ptr<QTranslator> qtCatalogue_;
    std::unique_ptr<QObject> polish_;
    QPalette previousTips_;
    bool qtCatalogueLoaded_ = false;
};

// Keeps `window` centred on the available area of its screen each time it is
// shown (instead of over its owner, which for the main strip would put it at
// the top of the screen over the buttons).
void KeepCentredOnScreen(QWidget* window);

} // namespace corvalis
