#include "app/ui/Desktop.h"

#include "app/ui/RomanianQtTexts.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QDateTimeEdit>
#include <QEvent>
#include <QLibraryInfo>
#include <QPointer>
#include <QProxyStyle>
#include <QScreen>
#include <QStyleFactory>
#include <QToolTip>
#include <QTranslator>

namespace corvalis {

namespace {

// "*" in password fields, as the windows were drawn, instead of the style's bullet.
class StarPasswordStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_LineEdit_PasswordCharacter)
            return '*';
        if (hint == SH_LineEdit_PasswordMaskDelay)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// As each widget is made ready for showing: every calendar and date field
// gets the Romanian locale, so month and day names are Romanian while the
// run's numbers keep the C locale; every widget's hint stays up kHintShowMs
// (Qt's own time grows with the text's length).
class PolishFilter : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Polish || !watched->isWidgetType())
            return false;
        auto* w = static_cast<QWidget*>(watched);
        if ((qobject_cast<QCalendarWidget*>(w) || qobject_cast<QDateTimeEdit*>(w)) &&
            w->locale() != CalendarLocale())
            w->setLocale(CalendarLocale());
        if (w->toolTipDuration() < 0)
            w->setToolTipDuration(kHintShowMs);
        return false;
    }
};

// Moves its window to the centre of the screen's free area when it is shown
// (after QDialog placed it over its owner, before it reaches the screen).
class CentreOnShow : public QObject {
public:
    explicit CentreOnShow(QWidget* window) : QObject(window), window_(window) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && event->type() == QEvent::Show) {
            QScreen* screen = window_->screen();
            if (!screen)
                screen = QGuiApplication::primaryScreen();
            if (screen) {
                const QRect area = screen->availableGeometry();
                const QSize size = window_->frameGeometry().size();
                window_->move(area.x() + (area.width() - size.width()) / 2,
                              area.y() + (area.height() - size.height()) / 2);
            }
        }
        return false;
    }

private:
    QPointer<QWidget> window_;
};

} // namespace

QLocale CalendarLocale() {
    return QLocale(QLocale::Romanian, QLocale::Romania);
}

DesktopSetup::DesktopSetup(QApplication& app)
    : ownTexts_(MakeRomanianQtTexts()), qtCatalogue_(std::make_unique<QTranslator>()),
      polish_(std::make_unique<PolishFilter>()) {
    // Titles read exactly as each window sets them: no display name is set,
    // since the platform appends it to every title (" — <name>").
    QCoreApplication::installTranslator(ownTexts_.get());
    // Qt's own catalogue, where the system has one, goes on top of ours.
    qtCatalogueLoaded_ =
        qtCatalogue_->load(QLocale(QLocale::Romanian), QStringLiteral("qtbase"),
                           QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    if (qtCatalogueLoaded_)
        QCoreApplication::installTranslator(qtCatalogue_.get());
    app.installEventFilter(polish_.get());
    // Hints on white, as the program always drew them.
    previousTips_ = QToolTip::palette();
    QPalette tips = previousTips_;
    tips.setColor(QPalette::ToolTipBase, Qt::white);
    QToolTip::setPalette(tips);
    QApplication::setStyle(new StarPasswordStyle(QStyleFactory::create(app.style()->name())));
}

DesktopSetup::~DesktopSetup() {
    QToolTip::setPalette(previousTips_);
    QCoreApplication::removeTranslator(ownTexts_.get());
    if (qtCatalogueLoaded_)
        QCoreApplication::removeTranslator(qtCatalogue_.get());
}

void KeepCentredOnScreen(QWidget* window) {
    window->installEventFilter(new CentreOnShow(window));
}

} // namespace corvalis
