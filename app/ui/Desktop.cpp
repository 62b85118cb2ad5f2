#include "app/ui/Desktop.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QDateTimeEdit>
#include <QEvent>
#include <QHash>
#include <QLibraryInfo>
#include <QPointer>
#include <QProxyStyle>
#include <QScreen>
#include <QStyleFactory>
#include <QTranslator>

namespace corvalis {

namespace {

// Romanian for the texts of Qt's own dialogs and menus the clerk meets: the
// file and folder pickers, the input dialog, the edit fields' context menu
// and the standard buttons. Written without diacritics, as every other text
// of the program. Keys are Qt's context and source text.
struct QtText {
    const char* context;
    const char* source;
    const char* romanian;
};
constexpr QtText kQtTexts[] = {
    {"QPlatformTheme", "OK", "OK"},
    {"QPlatformTheme", "Save", "Salveaza"},
    {"QPlatformTheme", "Save All", "Salveaza tot"},
    {"QPlatformTheme", "Open", "Deschide"},
    {"QPlatformTheme", "&Yes", "&Da"},
    {"QPlatformTheme", "Yes to &All", "Da la &toate"},
    {"QPlatformTheme", "&No", "&Nu"},
    {"QPlatformTheme", "N&o to All", "N&u la toate"},
    {"QPlatformTheme", "Abort", "Abandon"},
    {"QPlatformTheme", "Retry", "Reincearca"},
    {"QPlatformTheme", "Ignore", "Ignora"},
    {"QPlatformTheme", "Close", "Inchide"},
    {"QPlatformTheme", "Cancel", "Renunt"},
    {"QPlatformTheme", "Discard", "Nu salva"},
    {"QPlatformTheme", "Help", "Ajutor"},
    {"QPlatformTheme", "Apply", "Aplica"},
    {"QPlatformTheme", "Reset", "Reseteaza"},
    {"QPlatformTheme", "Restore Defaults", "Valori implicite"},
    {"QGnomeTheme", "&OK", "&OK"},
    {"QGnomeTheme", "&Save", "&Salveaza"},
    {"QGnomeTheme", "&Cancel", "&Renunt"},
    {"QGnomeTheme", "&Close", "&Inchide"},
    {"QGnomeTheme", "Close without Saving", "Inchide fara salvare"},
    {"QFileDialog", "Look in:", "Cauta in:"},
    {"QFileDialog", "File &name:", "&Nume fisier:"},
    {"QFileDialog", "Files of type:", "Fisiere de tipul:"},
    {"QFileDialog", "Back", "Inapoi"},
    {"QFileDialog", "Go back", "Inapoi"},
    {"QFileDialog", "Forward", "Inainte"},
    {"QFileDialog", "Go forward", "Inainte"},
    {"QFileDialog", "Parent Directory", "Folderul parinte"},
    {"QFileDialog", "Go to the parent directory", "Mergi la folderul parinte"},
    {"QFileDialog", "Create New Folder", "Folder nou"},
    {"QFileDialog", "Create a New Folder", "Creeaza un folder nou"},
    {"QFileDialog", "List View", "Lista"},
    {"QFileDialog", "Change to list view mode", "Afisare ca lista"},
    {"QFileDialog", "Detail View", "Detalii"},
    {"QFileDialog", "Change to detail view mode", "Afisare cu detalii"},
    {"QFileDialog", "&Open", "&Deschide"},
    {"QFileDialog", "&Save", "&Salveaza"},
    {"QFileDialog", "Open", "Deschide"},
    {"QFileDialog", "Save As", "Salveaza ca"},
    {"QFileDialog", "Find Directory", "Alegeti folderul"},
    {"QFileDialog", "Directory:", "Folder:"},
    {"QFileDialog", "&Choose", "&Alege"},
    {"QFileDialog", "All Files (*)", "Toate fisierele (*)"},
    {"QFileDialog", "All files (*)", "Toate fisierele (*)"},
    {"QFileDialog", "New Folder", "Folder nou"},
    {"QFileDialog", "&New Folder", "Folder &nou"},
    {"QFileDialog", "&Rename", "&Redenumeste"},
    {"QFileDialog", "&Delete", "&Sterge"},
    {"QFileDialog", "Delete", "Sterge"},
    {"QFileDialog", "Remove", "Elimina"},
    {"QFileDialog", "Show &hidden files", "Arata fisierele &ascunse"},
    {"QFileDialog", "Recent Places", "Locuri recente"},
    {"QFileDialog", "Sidebar", "Bara laterala"},
    {"QFileDialog", "List of places and bookmarks", "Locuri si semne de carte"},
    {"QFileDialog", "Directories", "Foldere"},
    {"QFileDialog", "Files", "Fisiere"},
    {"QFileDialog", "%1 already exists.\nDo you want to replace it?",
     "%1 exista deja.\nDoriti sa il inlocuiti?"},
    {"QFileDialog", "%1\nFile not found.\nPlease verify the correct file name was given.",
     "%1\nFisierul nu a fost gasit.\nVerificati numele fisierului."},
    {"QFileDialog", "%1\nDirectory not found.\nPlease verify the correct directory name was given.",
     "%1\nFolderul nu a fost gasit.\nVerificati numele folderului."},
    {"QFileDialog", "Are you sure you want to delete '%1'?", "Sigur doriti sa stergeti '%1'?"},
    {"QFileDialog", "'%1' is write protected.\nDo you want to delete it anyway?",
     "'%1' este protejat la scriere.\nDoriti sa il stergeti totusi?"},
    {"QFileDialog", "Could not delete directory.", "Folderul nu a putut fi sters."},
    {"QFileSystemModel", "Name", "Nume"},
    {"QFileSystemModel", "Size", "Marime"},
    {"QFileSystemModel", "Kind", "Fel"},
    {"QFileSystemModel", "Type", "Tip"},
    {"QFileSystemModel", "Date Modified", "Data modificarii"},
    {"QFileSystemModel", "Computer", "Calculator"},
    {"QFileSystemModel", "My Computer", "Calculatorul meu"},
    {"QAbstractFileIconProvider", "File", "Fisier"},
    {"QAbstractFileIconProvider", "Folder", "Folder"},
    {"QAbstractFileIconProvider", "File Folder", "Folder"},
    {"QAbstractFileIconProvider", "Drive", "Unitate"},
    {"QAbstractFileIconProvider", "Unknown", "Necunoscut"},
    {"QAbstractFileIconProvider", "Shortcut", "Scurtatura"},
    {"QLineEdit", "&Undo", "&Anuleaza"},
    {"QLineEdit", "&Redo", "&Refa"},
    {"QLineEdit", "Cu&t", "&Taie"},
    {"QLineEdit", "&Copy", "&Copiaza"},
    {"QLineEdit", "&Paste", "&Lipeste"},
    {"QLineEdit", "Delete", "Sterge"},
    {"QLineEdit", "Select All", "Selecteaza tot"},
    {"QWidgetTextControl", "&Undo", "&Anuleaza"},
    {"QWidgetTextControl", "&Redo", "&Refa"},
    {"QWidgetTextControl", "Cu&t", "&Taie"},
    {"QWidgetTextControl", "&Copy", "&Copiaza"},
    {"QWidgetTextControl", "&Paste", "&Lipeste"},
    {"QWidgetTextControl", "Delete", "Sterge"},
    {"QWidgetTextControl", "Select All", "Selecteaza tot"},
    {"QWidgetTextControl", "Copy &Link Location", "Copiaza &adresa legaturii"},
    {"QAbstractSpinBox", "&Select All", "&Selecteaza tot"},
    {"QAbstractSpinBox", "&Step up", "&Creste"},
    {"QAbstractSpinBox", "Step &down", "&Scade"},
    {"QInputDialog", "Enter a value:", "Introduceti o valoare:"},
    {"QMessageBox", "Show Details...", "Arata detaliile..."},
    {"QMessageBox", "Hide Details...", "Ascunde detaliile..."},
};

class RomanianQtTexts : public QTranslator {
public:
    RomanianQtTexts() {
        for (const QtText& t : kQtTexts)
            texts_.insert(key(t.context, t.source), QString::fromUtf8(t.romanian));
    }
    QString translate(const char* context, const char* source, const char*, int) const override {
        return texts_.value(key(context, source));
    }
    bool isEmpty() const override { return false; }

private:
    static QByteArray key(const char* context, const char* source) {
        return QByteArray(context) + '\x04' + QByteArray(source);
    }
    QHash<QByteArray, QString> texts_;
};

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

// Gives every calendar and date field the Romanian locale as it is made ready
// for showing, so month and day names are Romanian while the run's numbers
// keep the C locale.
class CalendarLocaleFilter : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Polish &&
            (qobject_cast<QCalendarWidget*>(watched) || qobject_cast<QDateTimeEdit*>(watched))) {
            auto* w = static_cast<QWidget*>(watched);
            if (w->locale() != CalendarLocale())
                w->setLocale(CalendarLocale());
        }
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
    : ownTexts_(std::make_unique<RomanianQtTexts>()), qtCatalogue_(std::make_unique<QTranslator>()),
      calendarLocale_(std::make_unique<CalendarLocaleFilter>()) {
    // Titles read exactly as each window sets them: no display name is set,
    // since the platform appends it to every title (" — <name>").
    QCoreApplication::installTranslator(ownTexts_.get());
    // Qt's own catalogue, where the system has one, goes on top of ours.
    qtCatalogueLoaded_ =
        qtCatalogue_->load(QLocale(QLocale::Romanian), QStringLiteral("qtbase"),
                           QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    if (qtCatalogueLoaded_)
        QCoreApplication::installTranslator(qtCatalogue_.get());
    app.installEventFilter(calendarLocale_.get());
    QApplication::setStyle(new StarPasswordStyle(QStyleFactory::create(app.style()->name())));
}

DesktopSetup::~DesktopSetup() {
    QCoreApplication::removeTranslator(ownTexts_.get());
    if (qtCatalogueLoaded_)
        QCoreApplication::removeTranslator(qtCatalogue_.get());
}

void KeepCentredOnScreen(QWidget* window) {
    window->installEventFilter(new CentreOnShow(window));
}

} // namespace corvalis
