// A register window on a fresh data folder, shown offscreen (never in a
// modal loop), with the scripted prompter and helpers that drive the editor
// through its named controls.
#pragma once

#include "core/Progress.h"
#include "core/RunContext.h"
#include "history/HistoryLog.h"
#include "register/store/InvestmentStore.h"
#include "register/ui/PositionEditor.h"
#include "register/ui/RegisterList.h"
#include "register/ui/RegisterWindow.h"
#include "tests/register/ui/RegisterDataFolder.h"
#include "tests/support/ScriptedPrompter.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

// Readable QString values in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QStringList& list, std::ostream* os) {
    *os << '{' << list.join(QStringLiteral(" | ")).toStdString() << '}';
}

namespace corvalis::test {

// The scripted prompter with a look at the window while a message is shown.
class WatchingPrompter : public ScriptedPrompter {
public:
    std::function<void(const Message&)> whileShown;
    std::function<void(QWidget*, const QString&)> noticeShown;
    void fieldNotice(QObject* control, const QString& message) override {
        ScriptedPrompter::fieldNotice(control, message);
        if (noticeShown)
            noticeShown(qobject_cast<QWidget*>(control), message);
    }
    int Mesaj(const QString& title, const QString& text, int buttons, int kind) override {
        const int answer = ScriptedPrompter::Mesaj(title, text, buttons, kind);
        if (whileShown)
            whileShown(messages.last());
        return answer;
    }
};

// The objectName of the control that has the keyboard in `window` (a spin
// box's inner line edit counts as the spin box).
inline QString focusName(QWidget* window) {
    for (QWidget* w = window->focusWidget(); w; w = w->parentWidget())
        if (!w->objectName().isEmpty() && !w->objectName().startsWith(QStringLiteral("qt_")))
            return w->objectName();
    return {};
}

// Keys typed as a person types them: each goes to whatever control has the
// keyboard at that moment, with no event-loop turn in between.
inline void typeInto(QWidget* window, const QString& keys) {
    for (QChar c : keys)
        QTest::keyClick(window->focusWidget(), c.toLatin1());
}

// The unit the report tests use: "COMUNA TEST" in ALBA.
inline unit::UnitProfile testUnit(const QString& mayor = QStringLiteral("ION POPESCU"),
                                  const QString& accountant = QStringLiteral("MARIA IONESCU")) {
    unit::UnitProfile u;
    u.UNITATE = QStringLiteral("COMUNA TEST");
    u.JUDET = 0;
    u.PRIMAR = mayor;
    u.CONTABILSEF = accountant;
    u.DATACHELT = QDate(2026, 6, 30);
    return u;
}

// Values typed into the editor: classification combo index, name, and cells.
struct EditorEntry {
    int classificationIndex = 0;
    QString name;
    QList<std::tuple<int, int, QString>> cells; // row, column, text
};

class RegisterFixture : public ::testing::Test, protected RegisterDataFolder {
protected:
    WatchingPrompter prompter;
    NullProgress progress;
    std::unique_ptr<RegisterWindow> window;

    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        window = std::make_unique<RegisterWindow>(prompter, run, progress);
    }

    // Shows the window on a fresh view, as ShowRegister does, without a modal loop.
    void openWindow(int year) {
        setStoredYear(year);
        window->ResetView();
        window->show();
        QApplication::setActiveWindow(window.get());
    }
    void setStoredYear(int year);

    TInvestitie position(int year, int grup, const QString& name, const char* budgetI,
                         const char* budgetII = "0") {
        TInvestitie p;
        p.ANUL = year;
        p.GRUP = grup;
        p.NUME = name;
        p.V[0][1] = *Amount::parse(QString::fromUtf8(budgetI));
        p.V[1][1] = *Amount::parse(QString::fromUtf8(budgetII));
        return p;
    }
    int save(TInvestitie p) {
        store::SavePosition(run.dataFolder, p);
        return p.IDINV;
    }

    template <typename T> T* control(const char* name) {
        T* w = window->findChild<T*>(QString::fromUtf8(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QString text(const char* label) { return control<QLabel>(label)->text(); }
    QTableView* grid() { return control<QTableView>("SMDBGrid3"); }
    RegisterListModel& model() { return window->listModel(); }
    QList<int> listedIds() {
        QList<int> ids;
        for (int r = 0; r < model().rowCount(); ++r)
            ids << model().idAt(r);
        return ids;
    }
    int selectedId() { return model().idAt(grid()->currentIndex().row()); }
    void select(int id) { grid()->setCurrentIndex(model().index(model().rowOfId(id), 0)); }
    void click(const char* button) { control<QPushButton>(button)->click(); }
    void trigger(const char* action);
    void typeYear(const QString& text);

    // The editor, when shown, gets `entry` typed and saved (or cancelled).
    void editorWillSave(const EditorEntry& entry);
    void editorWillCancel();
};

} // namespace corvalis::test
