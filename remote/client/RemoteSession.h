// One account's exchanges with the remote backup service, without windows.
//
// An exchange: fetch the service's address from the web server, connect,
// identify with the e-mail and password, send the command file as a stream,
// receive the reply file as a stream; the service then closes the connection.
// The command file is never written out: its text and its attachments (an
// archive of hundreds of megabytes) are read straight into the stream's blocks.
// It waits in a local event loop, so the windows keep painting and the
// transport's events are handled; the response timer (60 s by default) bounds
// the login, the command and the service's work together.
//
// Reasons of a failed exchange (reason()): "Nu aveti internet!",
// "Timp de asteptare prea mare!", "Serverul nu raspunde!",
// "Eroare la transmisie.", "Oprire fortata.", and with TLS
// "Serverul de salvari nu a putut fi verificat (conexiune securizata)." when the
// service's certificate is not trusted (nothing is then sent, nor retried plain).
#pragma once

#include "core/RunContext.h"
#include "remote/client/RemoteHosts.h"
#include "remote/wire/StocTable.h"

#include <QFile>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

namespace corvalis::transport {
class StreamClient;
}

namespace corvalis::remote {

inline constexpr qint64 kMaxReplyBytes = 1024LL * 1024 * 1024;

// What a reply said, in the order the window applies it.
struct ReplyResult {
    bool wrongPassword = false;     // "/PASS NO": nothing after it was applied
    std::optional<bool> codeButton; // "/CODCONF": shown for exactly "NO"
    QString createdDate;            // "/DATAIN"
    QStringList messages;           // "/MSG_DLG" texts
    QStringList files;              // attachments written to the program temp folder
};

// What one call to the service came to, for the window to show. Every call
// below runs one exchange; a failed one says why in `reason`. A command file
// that cannot be written, a damaged reply or a list the table engine refuses
// raise corvalis::Error instead.
struct CallResult {
    enum class Outcome {
        Done,          // the service answered
        Failed,        // no answer: `reason` says why (empty when nothing was sent)
        WrongPassword, // the service refused the password ("/PASS NO")
        CodeNeeded,    // the account waits for the code sent by e-mail
    };
    Outcome outcome = Outcome::Failed;
    QString reason;
    QString createdDate;         // the account's creation date, when the reply gave it
    QStringList messages;        // the service's messages, to be shown in order
    QList<wire::StocRow> copies; // listCopies / deleteCopy: the copies kept
    QString archive;             // fetchCopy: the received archive in the program temp folder

    bool done() const { return outcome == Outcome::Done; }
};

class RemoteSession : public QObject {
    Q_OBJECT
public:
    enum class State { Waiting, Sending, Receiving, Delivered, Ended };

    RemoteSession(const RunContext& run, RemoteHosts hosts, QObject* parent = nullptr);
    ~RemoteSession() override;

    void setIdentity(const QString& email, const QString& password, const QString& locality,
                     const QString& county);
    static QString userNameFor(const QString& email);
    static QString roomFor(const QString& password, const QString& locality, const QString& county);

    RemoteHosts& hosts() { return hosts_; }

    // The address published by the web server, or empty.
    QString fetchServerAddress();

    // BeginCommand + WriteCommandFile + RunExchange. True when the reply file
    // exists; otherwise reason() says why. An attachment that cannot be opened
    // raises Error.
    bool exchange(const QStringList& lines, const QStringList& attachments = {});
    const QString& reason() const { return reason_; }
    QString replyFile() const { return replyFile_; }

    // Reads the reply, applies its keys in order and cuts its attachments into
    // the program temp folder; then deletes the reply file and its folder.
    // Raises Error for a damaged or hostile reply (nothing is then extracted).
    ReplyResult processReply();

    // The calls of the remote backup window. Each identifies with what
    // setIdentity was given last.
    //
    // "/INFO": Done, WrongPassword or CodeNeeded.
    CallResult login();
    // "/CHECKCOD" with `typed` as six digits, then "/INFO": Done once the
    // account is verified, CodeNeeded while the code is wrong.
    CallResult checkCode(const QString& typed);
    // "/EMAIL_PASS": the service mails the password (its answer is a message).
    CallResult sendPassword();
    // "/SET_PASS": the account's new password.
    CallResult changePassword(const QString& newPassword);
    // "/PUT_FILE" with `remark`: `write` fills the upload file "Srv" in the
    // program temp folder (false: nothing to send, the call fails without an
    // exchange). "Srv" is gone afterwards, whatever happened; what `write`
    // raises passes through.
    CallResult upload(const QString& remark,
                      const std::function<bool(const QString& target)>& write);
    // upload() of a copy of an existing archive.
    CallResult uploadCopyOf(const QString& archive, const QString& remark);
    // "/GET_STOC": the copies kept, from the list "Stoc.dbf" left in the
    // program temp folder until closeList().
    CallResult listCopies();
    // "/DEL": deletes a copy on the service and from the list received.
    CallResult deleteCopy(qint64 id);
    // "/GET_FILE": the copy as an archive named after its id in the program
    // temp folder; the list is closed.
    CallResult fetchCopy(qint64 id);
    // Deletes the list received by listCopies.
    void closeList();
    QString listFile() const;

    // Window closed: disconnect and end the running exchange.
    void abort();
    bool busy() const { return busy_; }

signals:
    void progressText(const QString& text);
    void progressValue(qint64 value, qint64 maximum);
    void changed(); // internal: the state or the abort flag moved

private:
    bool connectAndLogin();
    bool runExchange();
    void waitUntil(const std::function<bool()>& done);
    void setState(State s);
    void transmitBlock();
    void onEnded();
    void onResponseTimeout();
    void dropFiles();
    // One exchange and its reply, as a CallResult.
    CallResult call(const QStringList& lines, const QStringList& attachments = {});

    const RunContext& run_;
    RemoteHosts hosts_;
    std::unique_ptr<transport::StreamClient> client_;
    QTimer responseTimer_;
    State state_ = State::Ended;
    bool abort_ = false;
    bool busy_ = false;
    QString reason_;
    QString email_, password_, locality_, county_;
    std::unique_ptr<QIODevice> command_; // the command's bytes until they are sent
    QString replyFile_;
    std::unique_ptr<QIODevice> transfer_;
    bool codeNeeded_ = false; // the last reply asked for the e-mailed code
    bool tlsFailed_ = false;  // the connection's certificate was not trusted
};

} // namespace corvalis::remote
