/*
 * Gives the register window keyboard access to its own buttons. It looks up the grid, the search
 * field and the add, modify and delete buttons by object name, and writes each one's key into its
 * tooltip. It binds Enter and Return plus Delete on the grid, and Ctrl+F in the whole window. Each
 * bound key goes through press(), so it acts only when the button itself could be clicked. A
 * control that isn't found gets no tooltip and no key.
 */
#include "register/ui/RegisterKeys.h"

#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTableView>

namespace corvalis {

namespace {

// Presses `button` when it can be pressed (an empty list disables modify
// and delete).
void press(QPushButton* button) {
    // A null pointer, from a control the window lacks, is skipped as well, and a hidden button is
    // never clicked.
    if (button && button->isEnabled() && button->isVisible())
        button->click();
}

} // namespace

// Parenting to the window ties this object's lifetime, and so the connections made with it as
// context, to the window.
RegisterKeys::RegisterKeys(QWidget* window) : QObject(window) {
    auto* grid = window->findChild<QTableView*>(QStringLiteral("SMDBGrid3"));
    auto* search = window->findChild<QLineEdit*>(QStringLiteral("NumeP"));
    auto* add = window->findChild<QPushButton*>(QStringLiteral("AddConB"));
    auto* edit = window->findChild<QPushButton*>(QStringLiteral("EditConB"));
    auto* remove = window->findChild<QPushButton*>(QStringLiteral("DelConB"));
    if (add)
        add->setToolTip(QStringLiteral("Adauga o investitie noua (F2)"));
    if (edit)
        edit->setToolTip(
            QStringLiteral("Modifica pozitia selectata (Enter pe rand sau dublu clic)"));
    if (remove)
        remove->setToolTip(QStringLiteral("Sterge pozitia selectata (Delete pe rand)"));
    if (search)
        search->setToolTip(QStringLiteral("Cauta in denumire (Ctrl+F)"));

    if (grid) {
        // Both the main Return key and the keypad Enter open the row. WidgetShortcut keeps them to
        // the grid, so Enter in the search field is left alone.
        for (int key : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
            auto* open =
                new QShortcut(QKeySequence(key), grid, nullptr, nullptr, Qt::WidgetShortcut);
            connect(open, &QShortcut::activated, this, [edit] { press(edit); });
        }
        auto* del =
            new QShortcut(QKeySequence(Qt::Key_Delete), grid, nullptr, nullptr, Qt::WidgetShortcut);
        connect(del, &QShortcut::activated, this, [remove] { press(remove); });
    }
    if (search) {
        // Window-wide, so Ctrl+F reaches the search from any control; selecting all lets the next
        // typing replace the old search.
        auto* find = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), window, nullptr, nullptr,
                                   Qt::WindowShortcut);
        connect(find, &QShortcut::activated, this, [search] {
            search->setFocus(Qt::ShortcutFocusReason);
            search->selectAll();
        });
    }
}

} // namespace corvalis
