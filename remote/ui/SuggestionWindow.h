// The suggestion window "Trimitere sugestie" (object name "Sugestii"): name,
// phone, e-mail, locality and the message, sent as one HTTP GET to the
// maker's web server.
#pragma once

#include "core/RunContext.h"
#include "remote/client/RemoteHosts.h"

#include <QDialog>
#include <functional>
#include <utility>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace corvalis {
class Prompter;
class ProgressSink;
class Settings;

class SuggestionWindow : public QDialog {
    Q_OBJECT
public:
    SuggestionWindow(const RunContext& run, const Settings& settings, Prompter& prompter,
                     remote::RemoteHosts hosts, QWidget* parent = nullptr);

    // The progress window while the request runs (optional, set by the frame).
    ProgressSink* progress = nullptr;
    // The administration window's locality and county (prefill of `comuna`).
    std::function<std::pair<QString, QString>()> unitPlace;
    // Where the web server is, read anew at each send (the machine settings
    // are only known once the start-up has decided the folders); unset, the
    // hosts given at construction stay.
    std::function<remote::RemoteHosts()> hostsSource;

    // Shows the window modally; true when a suggestion was sent and confirmed.
    bool ShowSuggestionForm();
    // The halves around the modal showing (tests drive the window between them).
    void prepareShow();
    bool finishShow();

    void sendSuggestion();

    remote::RemoteHosts& hosts() { return hosts_; }

private:
    QLineEdit* nume = nullptr;
    QLineEdit* telefon_fax = nullptr;
    QLineEdit* mail = nullptr;
    QLineEdit* comuna = nullptr;
    QPlainTextEdit* produs = nullptr;
    QPushButton* MemoBut = nullptr;
    QPushButton* CloseBut = nullptr;
    const RunContext& run_;
    const Settings& settings_;
    Prompter& prompter_;
    remote::RemoteHosts hosts_;
    bool attempted_ = false;
    bool sent_ = false;
};

} // namespace corvalis
