/*
 * Runs one command-and-reply exchange at a time with the backup service over a StreamClient, then
 * turns the reply into a CallResult. Each public call builds a command stream, and runExchange
 * then works through four steps. It fetches the service address over HTTP, connects and logs in,
 * and streams the command block by block. Throughout, it waits in nested event loops while client
 * signals move state_ through Waiting, Delivered, Sending, Receiving and Ended. processReply reads
 * the reply's key lines and unpacks its attachments into the program temp folder. abort_, reason_
 * and responseTimer_ are shared between the signal handlers and the waiting code, while
 * codeNeeded_ carries over from one call to the next.
 */
#include "remote/client/RemoteSession.h"

#include "core/Error.h"
#include "core/Helpers.h"
#include "remote/client/HttpGet.h"
#include "remote/client/StocList.h"
#include "remote/transport/SocketErrors.h"
#include "remote/transport/StreamClient.h"
#include "remote/wire/CommandFile.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QRegularExpression>

namespace corvalis::remote {

using transport::StreamClient;

namespace {
// These texts are the values given to reason_, which a failed call returns to its caller.
const QString kNoInternet = QStringLiteral("Nu aveti internet!");
const QString kTooLong = QStringLiteral("Timp de asteptare prea mare!");
const QString kNoAnswer = QStringLiteral("Serverul nu raspunde!");
const QString kTransferError = QStringLiteral("Eroare la transmisie.");
const QString kForcedStop = QStringLiteral("Oprire fortata.");
const QString kUntrusted =
    QStringLiteral("Serverul de salvari nu a putut fi verificat (conexiune securizata).");

// Deletes every file lying directly in `folder`; subfolders stay.
void emptyFolder(const QString& folder) {
    QDir dir(folder);
    // Hidden and System are included so that files a plain Files filter would skip are removed
    // too.
    const auto files = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& f : files)
        dir.remove(f);
}
} // namespace

// Every client signal is wired here once, for the whole life of the session. Most handlers check
// state_ first, so a signal arriving in the wrong phase is ignored.
RemoteSession::RemoteSession(const RunContext& run, RemoteHosts hosts, QObject* parent)
    : QObject(parent), run_(run), hosts_(std::move(hosts)),
      client_(std::make_unique<StreamClient>()) {
    client_->setMaxPing(30000);
    // The timer is single-shot. Each connect in connectAndLogin starts it, and it stops once a
    // reply is accepted or the exchange finishes.
    responseTimer_.setSingleShot(true);
    connect(&responseTimer_, &QTimer::timeout, this, &RemoteSession::onResponseTimeout);

    StreamClient* c = client_.get();
    // An accept counts only while waiting for login. A late one, after a timeout has ended the
    // session, changes nothing.
    connect(c, &StreamClient::serverAccept, this, [this] {
        if (state_ == State::Waiting)
            setState(State::Delivered);
    });
    // Both the accept of the announced stream and each request for more data send the next block,
    // so the command goes out one block per request from the server.
    connect(c, &StreamClient::serverAcceptStream, this, &RemoteSession::transmitBlock);
    connect(c, &StreamClient::serverNeedMoreData, this, &RemoteSession::transmitBlock);
    // The whole command has arrived at the server. The file is released, and the state returns to
    // Delivered to await the reply stream.
    connect(c, &StreamClient::serverReceivedStream, this, [this] {
        if (state_ != State::Sending)
            return;
        transfer_.reset();
        emit progressText(QStringLiteral("Astept raspuns..."));
        emit progressValue(0, 1);
        setState(State::Delivered);
    });
    connect(c, &StreamClient::newStreamComing, this,
            [this](qint64 size, const QString&, bool* accept) {
                // Only the reply to a delivered command, and of a sane size.
                if (state_ != State::Delivered || abort_ || size > kMaxReplyBytes)
                    return;
                // Once a reply is accepted, the response timer no longer runs. Truncate clears the
                // bytes of any earlier reply. If the file cannot be opened, the stream is refused
                // and the state stays Delivered.
                responseTimer_.stop();
                auto reply = std::make_unique<QFile>(replyFile_);
                if (!reply->open(QIODevice::WriteOnly | QIODevice::Truncate))
                    return;
                transfer_ = std::move(reply);
                *accept = true;
                emit progressValue(0, size);
                emit progressText(QStringLiteral("Primesc raspunsul..."));
                setState(State::Receiving);
            });
    connect(c, &StreamClient::packetCome, this, [this](const QByteArray& data) {
        if (state_ != State::Receiving || !transfer_)
            return;
        // A short write, such as on a full disk, drops the connection. onEnded then sees
        // Receiving, deletes the partial file and sets kTransferError.
        if (transfer_->write(data) != data.size()) {
            client_->setConnected(false);
            onEnded();
            return;
        }
        emit progressValue(client_->receivedCount(), client_->expectedSize());
        // More data is requested only while fewer bytes than announced have arrived. For example,
        // 4096 of 10000 asks for more, while 10000 of 10000 waits for streamReceived.
        if (client_->receivedCount() < client_->expectedSize())
            client_->requestMoreData();
    });
    connect(c, &StreamClient::streamReceived, this, [this] {
        if (state_ != State::Receiving)
            return;
        // Resetting transfer_ closes the file before Delivered is set, so the reply is complete on
        // disk when runExchange looks for it.
        transfer_.reset();
        setState(State::Delivered);
    });
    // Each way the connection or a stream can end leads to onEnded. During Sending or Receiving it
    // counts as a transfer error; in any other state it only marks Ended.
    for (auto signal : {&StreamClient::disconnected, &StreamClient::serverDenyStream,
                        &StreamClient::serverDisconnectAll, &StreamClient::serverDisconnectYou,
                        &StreamClient::serverKickYouOut, &StreamClient::serverNameInUse,
                        &StreamClient::serverNotLetIn, &StreamClient::serverStopReceivingStream,
                        &StreamClient::serverStopSendingStream, &StreamClient::timeOut})
        connect(c, signal, this, &RemoteSession::onEnded);
    connect(c, &StreamClient::errorOccurred, this, [this](int, int code, const QString&) {
        // tlsFailed_ is set before onEnded, so connectAndLogin, woken by the state change, can
        // report kUntrusted.
        if (code == transport::kTlsUntrusted)
            tlsFailed_ = true;
        onEnded();
    });
}

RemoteSession::~RemoteSession() {
    // Cutting the client's connections first keeps signals from setConnected(false) out of this
    // object's handlers during destruction. dropFiles then deletes any leftover reply file.
    client_->disconnect(this);
    client_->setConnected(false);
    dropFiles();
}

void RemoteSession::setIdentity(const QString& email, const QString& password,
                                const QString& locality, const QString& county) {
    email_ = email;
    password_ = password;
    locality_ = locality;
    county_ = county;
}

QString RemoteSession::userNameFor(const QString& email) {
    // The e-mail is prefixed with kProgramNumber as three zero-padded digits. For example, a value
    // of 7 would give "007" followed by the e-mail.
    return QStringLiteral("%1").arg(kProgramNumber, 3, 10, QLatin1Char('0')) + email;
}

QString RemoteSession::roomFor(const QString& password, const QString& locality,
                               const QString& county) {
    // The password is padded to 40 characters, then the cleaned "locality/county" follows, and the
    // whole is padded to 140. leftJustified never cuts text, so a password longer than 40 shifts
    // everything after it.
    return (password.leftJustified(40) + CleanText(locality + u'/' + county)).leftJustified(140);
}

void RemoteSession::setState(State s) {
    // Each change emits `changed`, which is what wakes waitUntil.
    state_ = s;
    emit changed();
}

void RemoteSession::dropFiles() {
    // transfer_ is reset first so the reply file is closed before it is removed.
    transfer_.reset();
    command_.reset();
    if (!replyFile_.isEmpty())
        QFile::remove(replyFile_);
}

void RemoteSession::onEnded() {
    // Only an end during Sending or Receiving sets kTransferError. An end in Waiting or Delivered
    // leaves reason_ for the waiting code to fill in.
    if (state_ == State::Sending || state_ == State::Receiving) {
        dropFiles();
        reason_ = kTransferError;
    }
    setState(State::Ended);
}

void RemoteSession::onResponseTimeout() {
    reason_ = kNoAnswer;
    // abort_ ends the wait in both connectAndLogin and runExchange. Before login, connectAndLogin
    // replaces the reason with kTooLong. After login, runExchange sees abort_ and puts kForcedStop
    // in its place.
    abort_ = true;
    responseTimer_.stop();
    onEnded();
}

void RemoteSession::abort() {
    // Follows the same path as a timeout, but drops the connection first.
    client_->setConnected(false);
    abort_ = true;
    onEnded();
}

// `done` is checked once before the loop, because the state may already satisfy it. Afterwards it
// is checked again only when `changed` fires, so a condition must depend on something that calls
// setState.
void RemoteSession::waitUntil(const std::function<bool()>& done) {
    if (done())
        return;
    QEventLoop loop;
    auto c = connect(this, &RemoteSession::changed, &loop, [&] {
        if (done())
            loop.quit();
    });
    loop.exec();
    disconnect(c);
}

QString RemoteSession::fetchServerAddress() {
    const QString file =
        FreeTempFileName(run_.workFolder, QStringLiteral("Down"), QStringLiteral(".txt"));
    if (file.isEmpty())
        return {};
    // The address file is capped at 4096 bytes and downloaded to a unique temp file, which is
    // deleted right after reading.
    const int r = DownloadToFile(
        webUrl(hosts_.webHost, hosts_.webPort, QStringLiteral("/demo/BackUpS/adr.txt")), file,
        hosts_.httpTimeoutMs, 4096);
    if (r != 0) {
        QFile::remove(file);
        return {};
    }
    QFile f(file);
    QString text;
    if (f.open(QIODevice::ReadOnly))
        text = QString::fromLatin1(f.readAll());
    f.close();
    QFile::remove(file);
    const QStringList lines =
        text.trimmed().split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    QString joined;
    for (const QString& l : lines)
        joined += l + QStringLiteral("\r\n");
    if (joined.size() <= 6 || joined.size() > 20)
        return {};
    return lines.first().trimmed();
}

bool RemoteSession::connectAndLogin() {
    const QString address = fetchServerAddress();
    if (address.isEmpty()) {
        reason_ = kNoInternet;
        return false;
    }
    // Any previous connection is dropped before the port, host, name, room and TLS settings
    // change.
    client_->setConnected(false);
    client_->setPort(hosts_.servicePort);
    client_->setHost(address);
    emit progressText(QStringLiteral("Conectare Server..."));
    client_->userName = userNameFor(email_);
    client_->room = roomFor(password_, locality_, county_);
    client_->setTls(hosts_.tls, hosts_.pinnedSha256);
    tlsFailed_ = false;
    setState(State::Waiting);
    // Each exchange gets the whole response time from its own connect.
    responseTimer_.start(hosts_.responseTimeoutMs);
    client_->setConnected(true);
    waitUntil([this] { return state_ != State::Waiting || abort_; });
    // Here abort_ means either the response timer fired or abort() was called, and both are
    // reported as kTooLong.
    if (abort_) {
        client_->setConnected(false);
        reason_ = kTooLong;
        return false;
    }
    // Delivered can only come from serverAccept during Waiting, so any other state here is Ended.
    if (state_ == State::Delivered)
        return true;
    client_->setConnected(false);
    // A service that cannot be verified is said so; the password never left.
    reason_ = tlsFailed_ ? kUntrusted : kNoAnswer;
    return false;
}

void RemoteSession::transmitBlock() {
    if (state_ != State::Sending || !transfer_ || abort_)
        return;
    // Progress is sent before the end check, so the final position reaches the full size. At the
    // end nothing more is sent, and serverReceivedStream moves the session on.
    emit progressValue(transfer_->pos(), transfer_->size());
    if (transfer_->atEnd())
        return;
    try {
        client_->sendStreamBlock(transfer_.get(), transport::kStreamBlockSize);
    } catch (const Error&) {
        // A thrown Error happens while the state is Sending, so onEnded records kTransferError.
        client_->setConnected(false);
        onEnded();
    }
}

// command_ is moved into transfer_, so each command is sent by one exchange only. busy_ is true
// only while this runs.
bool RemoteSession::runExchange() {
    abort_ = false;
    reason_.clear();
    busy_ = true;
    emit progressText(QStringLiteral("Verific conexiunea..."));
    emit progressValue(0, 1);
    const bool loggedIn = connectAndLogin();
    if (!loggedIn) {
        responseTimer_.stop();
        busy_ = false;
        return false;
    }
    const QString folder = MakeWorkSubfolder(run_.workFolder, QStringLiteral("TmpSrv"));
    replyFile_ = folder.isEmpty() ? QString() : QDir(folder).filePath(QStringLiteral("Primit.cmd"));
    transfer_ = std::move(command_);
    // The size check happens before anything is announced. For example, a 3 GB command fails with
    // kTransferError and nothing is sent.
    if (replyFile_.isEmpty() || !transfer_ || transfer_->size() > INT32_MAX) {
        transfer_.reset();
        client_->setConnected(false);
        responseTimer_.stop();
        reason_ = kTransferError;
        busy_ = false;
        return false;
    }
    setState(State::Sending);
    emit progressText(QStringLiteral("Transmit comanda..."));
    emit progressValue(0, transfer_->size());
    client_->announceStream(transfer_->size(), QStringLiteral("\"trimit\""));
    // The normal end is the service closing the connection after the reply. onEnded then sees
    // Delivered, sets no reason, and the reply file exists.
    waitUntil([this] { return abort_ || !client_->isConnected() || state_ == State::Ended; });
    if (abort_)
        reason_ = kForcedStop;
    // Whatever happened, this exchange's connection is over: the next command
    // connects again from a clean state.
    client_->setConnected(false);
    responseTimer_.stop();
    transfer_.reset();
    busy_ = false;
    // Success needs no abort, no reason, and a reply file on disk.
    const bool ok = !abort_ && reason_.isEmpty() && QFileInfo::exists(replyFile_);
    // The connection can also end after the command was delivered and before
    // a reply was announced; that is a failed transfer too, never a silent one.
    if (!ok && reason_.isEmpty())
        reason_ = kTransferError;
    return ok;
}

bool RemoteSession::exchange(const QStringList& lines, const QStringList& attachments) {
    QList<wire::NamedAttachment> named;
    // Each attachment is named by its file name alone, while the full path stays as its source.
    for (const QString& a : attachments)
        named.append({QFileInfo(a).fileName(), a});
    command_ = std::make_unique<wire::CommandFileStream>(lines, named);
    const bool ok = runExchange();
    command_.reset();
    return ok;
}

ReplyResult RemoteSession::processReply() {
    ReplyResult result;
    const QString reply = replyFile_;
    // cleanup removes the reply file and its whole folder, both after reading and when an
    // exception passes through.
    auto cleanup = [&] {
        QFile::remove(reply);
        QDir(QFileInfo(reply).absolutePath()).removeRecursively();
    };
    try {
        const wire::CommandFileText text = wire::readCommandFileText(reply);
        for (const QString& line : text.lines) {
            const wire::ReplyLine kv = wire::splitLine(line);
            // A reply of /PASS NO returns at once, so the lines after it are not read and no
            // attachments are extracted.
            if (kv.key == u"/PASS" && kv.value.compare(u"NO", Qt::CaseInsensitive) == 0) {
                result.wrongPassword = true;
                cleanup();
                return result;
            }
            if (kv.key == u"/CODCONF")
                result.codeButton = kv.value == u"NO";
            else if (kv.key == u"/DATAIN")
                result.createdDate = kv.value;
            else if (kv.key == u"/MSG_DLG")
                result.messages << kv.value;
        }
        if (text.attachmentTotal > 0) {
            QDir().mkpath(run_.programTempFolder);
            // Files already in the temp folder are removed before the new attachments are
            // extracted.
            emptyFolder(run_.programTempFolder);
            result.files = wire::extractAttachments(reply, text, run_.programTempFolder);
        }
    } catch (...) {
        cleanup();
        throw;
    }
    cleanup();
    return result;
}

CallResult RemoteSession::call(const QStringList& lines, const QStringList& attachments) {
    CallResult result;
    if (!exchange(lines, attachments)) {
        result.reason = reason_;
        return result;
    }
    const ReplyResult reply = processReply();
    result.createdDate = reply.createdDate;
    result.messages = reply.messages;
    // codeNeeded_ changes only when the reply carries /CODCONF, so it persists across calls. A
    // wrong password takes precedence over a code request.
    if (reply.codeButton)
        codeNeeded_ = *reply.codeButton;
    if (reply.wrongPassword)
        result.outcome = CallResult::Outcome::WrongPassword;
    else if (codeNeeded_)
        result.outcome = CallResult::Outcome::CodeNeeded;
    else
        result.outcome = CallResult::Outcome::Done;
    return result;
}

CallResult RemoteSession::login() {
    // A new login starts without a pending code; the reply says whether one is asked for.
    codeNeeded_ = false;
    return call({QStringLiteral("/INFO")});
}

CallResult RemoteSession::checkCode(const QString& typed) {
    // Non-numeric input becomes 0, so "abc" is sent as "000000" and "42" as "000042". /INFO
    // follows so the reply carries the same fields as a login.
    const QString code = QStringLiteral("%1").arg(typed.toInt(), 6, 10, QLatin1Char('0'));
    return call({QStringLiteral("/CHECKCOD ") + code, QStringLiteral("/INFO")});
}

CallResult RemoteSession::sendPassword() {
    return call({QStringLiteral("/EMAIL_PASS")});
}

CallResult RemoteSession::changePassword(const QString& newPassword) {
    return call({QStringLiteral("/SET_PASS ") + newPassword});
}

CallResult RemoteSession::upload(const QString& remark,
                                 const std::function<bool(const QString& target)>& write) {
    // Any old Srv file is removed first. RemoveAfter deletes the file on every return after that
    // point, including a failed `write` or a throwing call. `write` must create the file at the
    // path it is given.
    const QString srv = QDir(run_.programTempFolder).filePath(QStringLiteral("Srv"));
    QDir().mkpath(run_.programTempFolder);
    CallResult failed;
    if (QFile::exists(srv) && !QFile::remove(srv))
        return failed;
    struct RemoveAfter {
        QString path;
        ~RemoveAfter() { QFile::remove(path); }
    } removeAfter{srv};
    if (!write || !write(srv))
        return failed;
    return call({QStringLiteral("/PUT_FILE ") + remark}, {srv});
}

CallResult RemoteSession::uploadCopyOf(const QString& archive, const QString& remark) {
    // Capturing `archive` by reference is enough here, since the lambda runs inside upload.
    return upload(remark,
                  [&archive](const QString& target) { return QFile::copy(archive, target); });
}

QString RemoteSession::listFile() const {
    return QDir(run_.programTempFolder).filePath(QStringLiteral("Stoc.dbf"));
}

void RemoteSession::closeList() {
    QFile::remove(listFile());
}

CallResult RemoteSession::listCopies() {
    CallResult result = call({QStringLiteral("/GET_STOC")});
    // The list file is read only after a completed exchange.
    if (result.done())
        result.copies = readStocList(listFile());
    return result;
}

CallResult RemoteSession::deleteCopy(qint64 id) {
    CallResult result = call({QStringLiteral("/DEL ") + QString::number(id)});
    if (result.done()) {
        // The row is removed from the local list and the list is read again, so no second request
        // goes to the service.
        deleteStocRow(listFile(), id);
        result.copies = readStocList(listFile());
    }
    return result;
}

CallResult RemoteSession::fetchCopy(qint64 id) {
    CallResult result;
    try {
        result = call({QStringLiteral("/GET_FILE ") + QString::number(id)});
    } catch (...) {
        closeList();
        throw;
    }
    // The list goes once the service answered; after a failed exchange it stays for another try.
    if (result.outcome != CallResult::Outcome::Failed)
        closeList();
    // The archive is expected under the copy's id in the program temp folder, and it is returned
    // only if that file exists.
    const QString archive = QDir(run_.programTempFolder).filePath(QString::number(id));
    if (result.done() && QFileInfo::exists(archive))
        result.archive = archive;
    return result;
}

} // namespace corvalis::remote
