// The remote backup window ("BackUp"): log in to an account of the backup
// service, send a copy of the data, list the copies kept, delete one, or fetch
// one and restore it. Thin: every exchange is RemoteSession's; the archive
// work is done by the hooks the frame wires in (packCurrentData,
// restoreArchive, endProgram).
#pragma once

#include "core/RunContext.h"
#include "remote/client/RemoteHosts.h"

#include <QDialog>
#include <functional>
#include <memory>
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
class TEditPassF;
namespace remote {
class RemoteSession;
class StocModel;
struct ReplyResult;
} // namespace remote

class TNetF : public QDialog {
    Q_OBJECT
public:
    TNetF(const RunContext& run, const Settings& settings, Prompter& prompter,
          remote::RemoteHosts hosts, QWidget* parent = nullptr);
    ~TNetF() override;

    // Wired by the frame.
    // Packs the current data folder into `target`; false when there is nothing
    // to pack; raises corvalis::Error on failure (PackDataFolder).
    std::function<bool(const QString& target)> packCurrentData;
    // Replaces the data by the archive (TForm6::RestoreArchive); true when done.
    std::function<bool(const QString& archive)> restoreArchive;
    // Ends the program after a completed restore.
    std::function<void()> endProgram;
    // The administration window's locality and county.
    std::function<std::pair<QString, QString>()> unitPlace;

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
    TEditPassF& passwordWindow() { return *passWindow_; }

    // Handlers.
    void LoginBClick();
    void CheckCodBClick();
    void SendPassBClick();
    void PassChangeBClick();
    void SaveButClick();
    void LoadButClick();
    void LoadSBClick();
    void DelSBClick();
    void BackButClick();

    // Controls (object names as here).
    QFrame *LoginP, *CodP, *ContP, *ActP, *ListP, *ProgP;
    QLineEdit *EmailE, *PassE, *CodE;
    QCheckBox* MemoCB;
    QPushButton *LoginB, *SendPassB, *CheckCodB, *PassChangeB, *SaveBut, *LoadBut, *LoadSB, *DelSB,
        *BackBut;
    QLabel *EmailL, *DataL, *ProgL;
    QProgressBar* ProgBar;
    QTableView* Grid1;

protected:
    void done(int r) override;

private:
    bool run(const QStringList& lines, const QStringList& attachments = {});
    // Applies a reply; false when it could not be read (already reported).
    bool applyReply(remote::ReplyResult* out = nullptr);
    void failed();
    void openList();
    void closeList();
    QString stocPath() const;
    qint64 currentId() const;
    void setProgressShown(bool on);

    const RunContext& run_;
    const Settings& settings_;
    Prompter& prompter_;
    std::unique_ptr<remote::RemoteSession> session_;
    std::unique_ptr<TEditPassF> passWindow_;
    remote::StocModel* model_;
    QString archiveToSend_;
    Panels panels_ = Panels::Login;
};

} // namespace corvalis
