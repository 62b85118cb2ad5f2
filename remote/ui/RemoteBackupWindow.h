// The remote backup window "BackUp" (object name "NetF"): log in to an
// account of the backup service, send a copy of the data, list the copies
// kept, delete one, or fetch one and restore it. Thin: every call and every
// file of the exchange is RemoteSession's; the window shows what a call came
// to. The archive work is done by the hooks the frame wires in
// (packCurrentData, restoreArchive, endProgram).
#pragma once

#include "core/RunContext.h"
#include "remote/client/RemoteHosts.h"
#include "remote/wire/StocTable.h"

#include <QDialog>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableView;

namespace corvalis {
class Prompter;
class Settings;
class PasswordChangeWindow;
namespace remote {
class RemoteSession;
class StocModel;
struct CallResult;
} // namespace remote

class RemoteBackupWindow : public QDialog {
    Q_OBJECT
public:
    RemoteBackupWindow(const RunContext& run, const Settings& settings, Prompter& prompter,
                       remote::RemoteHosts hosts, QWidget* parent = nullptr);
    ~RemoteBackupWindow() override;

    // Wired by the frame.
    // Packs the current data folder into `target`; false when there is nothing
    // to pack; raises corvalis::Error on failure (PackDataFolder).
    std::function<bool(const QString& target)> packCurrentData;
    // Replaces the data by the archive (the backup window's RestoreArchive); true when done.
    std::function<bool(const QString& archive)> restoreArchive;
    // Ends the program after a completed restore.
    std::function<void()> endProgram;
    // The administration window's locality and county.
    std::function<std::pair<QString, QString>()> unitPlace;
    // Where the service is, read anew at each showing (the machine settings
    // are only known once the start-up has decided the folders); unset, the
    // hosts given at construction stay.
    std::function<remote::RemoteHosts()> hostsSource;

    // Shows the login panel, remembers the archive to send, fills the login
    // fields and shows the window modally; closes the list afterwards.
    void ShowRemoteWindow(const QString& archiveToSend);
    // The halves around the modal showing (tests drive the window between them).
    void prepareShow(const QString& archiveToSend);
    void finishShow();

    enum class Panels { Login, Code, Account, List };
    void ShowPanels(Panels state);
    Panels panels() const { return panels_; }
    remote::RemoteSession& session() { return *session_; }
    PasswordChangeWindow& passwordWindow() { return *passWindow_; }

    // Handlers, public so that tests press them without a modal loop.
    void loginBClick();
    void checkCodBClick();
    void sendPassBClick();
    void passChangeBClick();
    void saveButClick();
    void loadButClick();
    void loadSBClick();
    void delSBClick();
    void backButClick();

protected:
    void done(int r) override;

private:
    // Runs one session call with the typed identity and the progress panel,
    // shows the service's messages and applies the creation date. Empty when
    // the call failed or raised; that is already reported.
    std::optional<remote::CallResult> call(const std::function<remote::CallResult()>& work);
    void showCopies(const QList<wire::StocRow>& rows);
    void closeList();
    qint64 currentId() const;
    void setProgressShown(bool on);
    void uploadFailed();

    QFrame* LoginP = nullptr;
    QFrame* CodP = nullptr;
    QFrame* ContP = nullptr;
    QFrame* ActP = nullptr;
    QFrame* ListP = nullptr;
    QFrame* ProgP = nullptr;
    QLineEdit* EmailE = nullptr;
    QLineEdit* PassE = nullptr;
    QLineEdit* CodE = nullptr;
    QCheckBox* MemoCB = nullptr;
    QPushButton* LoginB = nullptr;
    QPushButton* SendPassB = nullptr;
    QPushButton* CheckCodB = nullptr;
    QPushButton* PassChangeB = nullptr;
    QPushButton* SaveBut = nullptr;
    QPushButton* LoadBut = nullptr;
    QPushButton* LoadSB = nullptr;
    QPushButton* DelSB = nullptr;
    QPushButton* BackBut = nullptr;
    QLabel* EmailL = nullptr;
    QLabel* DataL = nullptr;
    QLabel* ProgL = nullptr;
    QProgressBar* ProgBar = nullptr;
    QTableView* Grid1 = nullptr;

    const RunContext& run_;
    const Settings& settings_;
    Prompter& prompter_;
    std::unique_ptr<remote::RemoteSession> session_;
    std::unique_ptr<PasswordChangeWindow> passWindow_;
    remote::StocModel* model_ = nullptr;
    QString archiveToSend_;
    Panels panels_ = Panels::Login;
};

} // namespace corvalis
