/*
 * Checks the suggestion dialog: field validation in a fixed order, a send through the fixture's
 * service or a local HTTP server, what is remembered after success or failure, Tab order, and the
 * progress window while the request is pending. A helper builds the window with a fixed place and
 * another fills every field with valid values, so each case changes only the part it tests. The
 * dialog is driven as prepareShow, a click on MemoBut, then finishShow, which reports whether a
 * send succeeded and shows its result message.
 */
#include "remote/ui/SuggestionWindow.h"
#include "core/Progress.h"
#include "tests/remote/ui/WindowFixture.h"
#include "tests/support/KeyboardWalk.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/TestSupport.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <algorithm>

using namespace corvalis;
using namespace corvalis::test;

class SuggestionWindowTest : public RemoteWindowTest {
protected:
    // The place hook feeds the read-only commune field, shown as "Comuna X / Iasi".
    std::unique_ptr<SuggestionWindow> make() {
        auto w = std::make_unique<SuggestionWindow>(run, settings, prompter, hosts);
        w->unitPlace = [] {
            return std::make_pair(QStringLiteral("Comuna X"), QStringLiteral("Iasi"));
        };
        return w;
    }
    // Values that pass every check; each case below breaks exactly one of them.
    void fill(SuggestionWindow& w) {
        child<QLineEdit>(w, "nume")->setText(QStringLiteral("Ion Pop"));
        child<QLineEdit>(w, "telefon_fax")->setText(QStringLiteral("0232123456"));
        child<QLineEdit>(w, "mail")->setText(QStringLiteral("ion@comuna.ro"));
        child<QPlainTextEdit>(w, "produs")->setPlainText(QStringLiteral("Merge bine"));
    }
};

TEST_F(SuggestionWindowTest, NoticesInOrder) {
    auto w = make();
    w->prepareShow();
    EXPECT_EQ(child<QLineEdit>(*w, "comuna")->text(), QStringLiteral("Comuna X / Iasi"));
    struct Case {
        void (*change)(SuggestionWindow&);
        const char* control;
        const char* notice;
    };
    // Each case refills the form and spoils one field, so the notice shows which check fires and
    // which control it names.
    const Case cases[] = {
        {[](SuggestionWindow& s) { child<QLineEdit>(s, "nume")->setText(QStringLiteral(" Io ")); },
         "nume", "Nume incorect!"},
        {[](SuggestionWindow& s) {
             // Nine digits are refused, while the ten from fill pass.
             child<QLineEdit>(s, "telefon_fax")->setText(QStringLiteral("023212345"));
         },
         "telefon_fax", "Telefon incorect!"},
        {[](SuggestionWindow& s) {
             child<QLineEdit>(s, "mail")->setText(QStringLiteral("io@comuna.ro"));
         },
         "mail", "Email incorect!"},
        {[](SuggestionWindow& s) {
             child<QPlainTextEdit>(s, "produs")->setPlainText(QStringLiteral("x"));
         },
         "produs", "Sugestia dvs este prea scurta!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.notice);
        fill(*w);
        c.change(*w);
        child<QPushButton>(*w, "MemoBut")->click();
        EXPECT_EQ(prompter.lastNotice(), QString::fromLatin1(c.notice));
        EXPECT_EQ(prompter.notices.last().controlName, QString::fromLatin1(c.control));
    }
    // Validation failures send nothing: finishShow returns false and shows no message, and the
    // service stores no file.
    EXPECT_FALSE(w->finishShow()); // nothing was attempted: nothing shown
    EXPECT_TRUE(prompter.messages.isEmpty());
    EXPECT_FALSE(QFile::exists(svc->suggestionsFile()));
}

TEST_F(SuggestionWindowTest, ConfirmedSendIsRememberedAndStored) {
    auto w = make();
    w->prepareShow();
    fill(*w);
    child<QPushButton>(*w, "MemoBut")->click();
    // A valid form accepts the dialog at once; the outcome is shown only by finishShow.
    EXPECT_EQ(w->result(), QDialog::Accepted);
    EXPECT_TRUE(w->finishShow());
    EXPECT_EQ(prompter.messages.last().title, QStringLiteral("Transmitere Sugestie"));
    EXPECT_TRUE(prompter.lastText().startsWith(QStringLiteral("Mesajul a fost transmis!\n")));
    // On success the message text is cleared, and the name and email are kept in machine settings.
    EXPECT_TRUE(child<QPlainTextEdit>(*w, "produs")->toPlainText().isEmpty());
    EXPECT_EQ(settings.ReadMachineSetting(keys::SugestieNume), QStringLiteral("Ion Pop"));
    EXPECT_EQ(settings.ReadMachineSetting(keys::Mail), QStringLiteral("ion@comuna.ro"));
    // The stored request is form-encoded, with the text prefixed by "CORVALIS:" and a CRLF
    // appended.
    EXPECT_TRUE(readAll(svc->suggestionsFile()).contains("produs=CORVALIS:+Merge+bine%0D%0A"));
}

TEST_F(SuggestionWindowTest, FailedSendKeepsTheMessage) {
    // With the service gone, the send fails with an error message, the text is kept for another
    // try, and nothing is remembered.
    svc.reset();
    auto w = make();
    w->prepareShow();
    fill(*w);
    child<QPushButton>(*w, "MemoBut")->click();
    EXPECT_FALSE(w->finishShow());
    EXPECT_TRUE(prompter.lastText().startsWith(QStringLiteral("Mesajul nu poate fi transmis!\n")));
    EXPECT_EQ(prompter.messages.last().kind, KindError);
    EXPECT_EQ(child<QPlainTextEdit>(*w, "produs")->toPlainText(), QStringLiteral("Merge bine"));
    EXPECT_TRUE(settings.ReadMachineSetting(keys::SugestieNume).isEmpty());
}

TEST_F(SuggestionWindowTest, TabLeavesTheMessageAndWalksBack) {
    auto w = make();
    w->prepareShow();
    // The read-only commune field and the plain text edit both take part in the cycle. The text
    // edit passes Tab on instead of inserting it, as the empty text afterwards shows.
    const QStringList order = {"nume",   "telefon_fax", "mail",     "comuna",
                               "produs", "MemoBut",     "CloseBut", "nume"};
    auto* first = child<QLineEdit>(*w, "nume");
    // Seven steps from "nume" come back to it, giving the eight names listed.
    EXPECT_EQ(tabWalk(*w, first, order.size() - 1), order);
    QStringList back = order;
    std::reverse(back.begin(), back.end());
    EXPECT_EQ(tabWalk(*w, first, order.size() - 1, true), back);
    EXPECT_EQ(child<QPlainTextEdit>(*w, "produs")->toPlainText(), QString()); // no Tab typed in
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Trimitere sugestie"));
    w->hide();
}

namespace {
// The progress window as the suggestion window sees it: what it shows, and
// whether it is up.
struct WatchedProgress : ProgressSink {
    // Mirrors the calls into plain fields and logs show/hide in order, so a test can read the
    // state mid-request and check the sequence afterwards.
    bool shown = false;
    QString text;
    int maximum = 100, value = 0;
    QStringList calls;
    void describe(const QString& t) override { text = t; }
    void setMaximum(int m) override { maximum = m; }
    void setValue(int v) override { value = v; }
    void ShowProgress() override {
        shown = true;
        value = 0; // the window resets its bar when it shows
        calls << QStringLiteral("show");
    }
    void HideProgress() override {
        shown = false;
        calls << QStringLiteral("hide");
    }
};
} // namespace

TEST_F(SuggestionWindowTest, TheProgressWindowStandsWhileTheServerIsAwaited) {
    LocalHttpServer server;
    // Sends the request to the local server, whose callback runs while the answer is still
    // pending.
    hosts.webPort = server.port();
    WatchedProgress progress;
    auto w = make();
    w->progress = &progress;
    w->prepareShow();
    fill(*w);
    // What the clerk sees while the server has the request and has not answered.
    bool shown = false, windowEnabled = true;
    QString text;
    int maximum = 0, value = 0;
    // Snapshots the progress state and the window's enabled state at the moment the request
    // arrives.
    server.onRequest = [&](const QString&) {
        shown = progress.shown;
        text = progress.text;
        maximum = progress.maximum;
        value = progress.value;
        windowEnabled = w->isEnabled();
    };
    child<QPushButton>(*w, "MemoBut")->click();
    ASSERT_EQ(server.requests.size(), 1);
    EXPECT_TRUE(server.requests[0].startsWith(QStringLiteral("GET /sugestii.php?nume=Ion+Pop")));
    EXPECT_TRUE(shown);
    EXPECT_EQ(text, QStringLiteral("Transmit mesajul..."));
    // While waiting, the bar is set to two steps with one done, and the dialog is disabled.
    EXPECT_EQ(maximum, 2);
    EXPECT_EQ(value, 1);
    EXPECT_FALSE(windowEnabled);
    // Gone again, the bar full, once the answer came.
    EXPECT_EQ(progress.calls, QStringList({QStringLiteral("show"), QStringLiteral("hide")}));
    EXPECT_EQ(progress.value, 2);
    EXPECT_TRUE(w->isEnabled());
    EXPECT_TRUE(w->finishShow());
}

TEST_F(SuggestionWindowTest, TheConfiguredWebServerIsUsedEvenWhenSetAfterWiring) {
    LocalHttpServer server;
    // Wired as the program wires it: before the start-up has decided the
    // folders, so the machine settings are not known yet.
    RunContext early;
    const Settings lateSettings(early);
    // Built with empty hosts. Hosts are instead read through hostsSource, at send time, after the
    // start-up values and the machine settings have been filled in.
    SuggestionWindow w(early, lateSettings, prompter, remote::RemoteHosts());
    w.hostsSource = [&] { return remote::RemoteHosts::fromSettings(lateSettings); };
    // The start-up decides the folders; the clerk's machine names the server.
    early = run;
    settings.WriteMachineSetting(QStringLiteral("WEBHOST"), QStringLiteral("127.0.0.1"));
    settings.WriteMachineSetting(QStringLiteral("WEBPORT"), QString::number(server.port()));
    w.prepareShow();
    fill(w);
    child<QPushButton>(w, "MemoBut")->click();
    ASSERT_EQ(server.requests.size(), 1);
    // The request reached the server named only in the later settings, so the hosts given at
    // construction were not used.
    EXPECT_TRUE(server.requests[0].contains(QStringLiteral("produs=CORVALIS:+Merge+bine")));
    EXPECT_TRUE(w.finishShow());
}
