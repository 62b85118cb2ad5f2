// One account's exchanges with the remote backup service, without windows.
//
// An exchange: fetch the service's address from the web server, connect,
// identify with the e-mail and password, send the command file as a stream,
// receive the reply file as a stream; the service then closes the connection.
// It waits in a local event loop, so the windows keep painting and the
// transport's events are handled; the response timer (60 s by default) bounds
// the login, the command and the service's work together.
//
// Reasons of a failed exchange (reason()): "Nu aveti internet!",
// "Timp de asteptare prea mare!", "Serverul nu raspunde!",
// "Eroare la transmisie.", "Oprire fortata.".
#pragma once

#include "core/RunContext.h"
#include "remote/client/RemoteHosts.h"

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
    // exists; otherwise reason() says why. Command-file failures raise Error.
    bool exchange(const QStringList& lines, const QStringList& attachments = {});
    const QString& reason() const { return reason_; }
    QString replyFile() const { return replyFile_; }

    // Reads the reply, applies its keys in order and cuts its attachments into
    // the program temp folder; then deletes the reply file and its folder.
    // Raises Error for a damaged or hostile reply (nothing is then extracted).
    ReplyResult processReply();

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

    const RunContext& run_;
    RemoteHosts hosts_;
    std::unique_ptr<transport::StreamClient> client_;
    QTimer responseTimer_;
    State state_ = State::Ended;
    bool abort_ = false;
    bool busy_ = false;
    QString reason_;
    QString email_, password_, locality_, county_;
    QString commandFile_;
    QString replyFile_;
    std::unique_ptr<QFile> transfer_;
};

} // namespace corvalis::remote
