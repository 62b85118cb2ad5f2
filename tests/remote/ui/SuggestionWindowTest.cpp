#include "remote/ui/SuggestionWindow.h"
#include "tests/remote/ui/WindowFixture.h"
#include "tests/support/TestSupport.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace corvalis;
using namespace corvalis::test;

class SuggestionWindow : public RemoteWindowTest {
protected:
    std::unique_ptr<TSugestii> make() {
        auto w = std::make_unique<TSugestii>(run, settings, prompter, hosts);
        w->unitPlace = [] {
            return std::make_pair(QStringLiteral("Comuna X"), QStringLiteral("Iasi"));
        };
        return w;
    }
    void fill(TSugestii& w) {
        w.nume->setText(QStringLiteral("Ion Pop"));
        w.telefon_fax->setText(QStringLiteral("0232123456"));
        w.mail->setText(QStringLiteral("ion@comuna.ro"));
        w.produs->setPlainText(QStringLiteral("Merge bine"));
    }
};

TEST_F(SuggestionWindow, NoticesInOrder) {
    auto w = make();
    w->prepareShow();
    EXPECT_EQ(w->comuna->text(), QStringLiteral("Comuna X / Iasi"));
    struct Case {
        void (*change)(TSugestii&);
        const char* control;
        const char* notice;
    };
    const Case cases[] = {
        {[](TSugestii& s) { s.nume->setText(QStringLiteral(" Io ")); }, "nume", "Nume incorect!"},
        {[](TSugestii& s) { s.telefon_fax->setText(QStringLiteral("023212345")); }, "telefon_fax",
         "Telefon incorect!"},
        {[](TSugestii& s) { s.mail->setText(QStringLiteral("io@comuna.ro")); }, "mail",
         "Email incorect!"},
        {[](TSugestii& s) { s.produs->setPlainText(QStringLiteral("x")); }, "produs",
         "Sugestia dvs este prea scurta!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.notice);
        fill(*w);
        c.change(*w);
        w->MemoBut->click();
        EXPECT_EQ(prompter.lastNotice(), QString::fromLatin1(c.notice));
        EXPECT_EQ(prompter.notices.last().controlName, QString::fromLatin1(c.control));
    }
    EXPECT_FALSE(w->finishShow()); // nothing was attempted: nothing shown
    EXPECT_TRUE(prompter.messages.isEmpty());
    EXPECT_FALSE(QFile::exists(svc->suggestionsFile()));
}

TEST_F(SuggestionWindow, ConfirmedSendIsRememberedAndStored) {
    auto w = make();
    w->prepareShow();
    fill(*w);
    w->MemoBut->click();
    EXPECT_EQ(w->result(), QDialog::Accepted);
    EXPECT_TRUE(w->finishShow());
    EXPECT_EQ(prompter.messages.last().title, QStringLiteral("Transmitere Sugestie"));
    EXPECT_TRUE(prompter.lastText().startsWith(QStringLiteral("Mesajul a fost transmis!\n")));
    EXPECT_TRUE(w->produs->toPlainText().isEmpty());
    EXPECT_EQ(settings.ReadMachineSetting(keys::SugestieNume), QStringLiteral("Ion Pop"));
    EXPECT_EQ(settings.ReadMachineSetting(keys::Mail), QStringLiteral("ion@comuna.ro"));
    EXPECT_TRUE(readAll(svc->suggestionsFile()).contains("produs=CORVALIS:+Merge+bine%0D%0A"));
}

TEST_F(SuggestionWindow, FailedSendKeepsTheMessage) {
    svc.reset();
    auto w = make();
    w->prepareShow();
    fill(*w);
    w->MemoBut->click();
    EXPECT_FALSE(w->finishShow());
    EXPECT_TRUE(prompter.lastText().startsWith(QStringLiteral("Mesajul nu poate fi transmis!\n")));
    EXPECT_EQ(prompter.messages.last().kind, KindError);
    EXPECT_EQ(w->produs->toPlainText(), QStringLiteral("Merge bine"));
    EXPECT_TRUE(settings.ReadMachineSetting(keys::SugestieNume).isEmpty());
}
