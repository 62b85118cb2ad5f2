/*
 * Out-of-line helpers of RegisterFixture that store the shown year in the settings, trigger a
 * named action, type into the year spin box, and replace the editor's modal run with a script that
 * fills and saves or cancels. editorWillSave and editorWillCancel must be called before the click
 * that opens the editor, because their runner runs at that moment.
 */
#include "tests/register/ui/RegisterFixture.h"

#include "core/Settings.h"

#include <QAction>

namespace corvalis::test {

void RegisterFixture::setStoredYear(int year) {
    Settings(run).WriteDataNumber(keys::CORVALIS, keys::ANUL, Amount::fromInt(year));
}

void RegisterFixture::trigger(const char* action) {
    QAction* a = window->findChild<QAction*>(QString::fromUtf8(action));
    ASSERT_NE(a, nullptr) << action;
    a->trigger();
}

void RegisterFixture::typeYear(const QString& text) {
    // The spin box's own line edit, as a user would type into it.
    QLineEdit* edit = control<QSpinBox>("AnulE")->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    edit->setText(text);
}

void RegisterFixture::editorWillSave(const EditorEntry& entry) {
    PositionEditor& editor = window->editor();
    // The entry is captured by value, so a temporary EditorEntry passed by the caller is still
    // valid when the runner fires later. Cell coordinates are shifted by one row and one column
    // into the grid.
    editor.setModalRunner([&editor, entry](QDialog&) {
        editor.findChild<QComboBox*>("Incadrare")->setCurrentIndex(entry.classificationIndex);
        if (!entry.name.isNull())
            editor.findChild<QPlainTextEdit*>("Denumire")->setPlainText(entry.name);
        auto* grid = editor.findChild<QTableWidget*>("Valori");
        for (const auto& [row, column, value] : entry.cells)
            grid->item(row + 1, column + 1)->setText(value);
        // MemoBut saves. Whatever result the editor sets is returned as the outcome of the modal
        // run.
        editor.findChild<QPushButton*>("MemoBut")->click();
        return editor.result();
    });
}

void RegisterFixture::editorWillCancel() {
    PositionEditor& editor = window->editor();
    editor.setModalRunner([&editor](QDialog&) {
        editor.findChild<QPlainTextEdit*>("Denumire")->setPlainText("ignorat");
        // The name typed just before CloseBut must not reach the store.
        editor.findChild<QPushButton*>("CloseBut")->click();
        return editor.result();
    });
}

} // namespace corvalis::test
