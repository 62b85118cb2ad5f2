// What the service does with one command file: the account rules and the
// reply lines. It sees files only, never a socket. Its work runs on the
// service's workers: process() for one account at a time, prove() for any.
#pragma once

#include "remote/service/AccountStore.h"
#include "remote/service/Guards.h"
#include "remote/service/Mailer.h"
#include "remote/service/ServiceConfig.h"
#include "remote/wire/CommandFile.h"

namespace corvalis::service {

// What the password check at identification found.
enum class Proof {
    Unknown,        // not checked, or no such account (yet)
    Right,          // the account's password
    RightTemporary, // the temporary password mailed on request
    Wrong,
};

struct Identity {
    Identity() = default;
    Identity(QString e, QString p) : email(std::move(e)), password(std::move(p)) {}
    QString email;    // lower case, a valid address
    QString password; // as identified (trimmed)
    QString address;  // the client's address, for the mail limits
    Proof proof = Proof::Unknown;
    QString provenHash; // the stored hash the password matched
};

struct ProofResult {
    Proof proof = Proof::Unknown;
    QString hash;
    bool verified = false; // the account is confirmed
};

struct ReplyPlan {
    QStringList lines;
    QList<wire::NamedAttachment> attachments;
};

class CommandProcessor {
public:
    CommandProcessor(AccountStore& store, Mailer& mailer, const ServiceConfig& config);

    // Checks `password` for `email`; as long for a missing account as for a
    // wrong password. Thread-safe.
    ProofResult prove(const QString& email, const QString& password) const;

    // Acts on `commandFile` for `who`; files to send back are made in
    // `scratch`. `restFile`, when given, holds what followed the command's
    // text part (IncomingCommand): an uploaded archive that fills it whole
    // becomes the copy itself. Never raises: failures become "/MSG_DLG" lines.
    ReplyPlan process(const Identity& who, const QString& commandFile, const QString& scratch,
                      const QString& restFile = {});

    qint64 nowMs() const;

private:
    // A mail within the limits of the account and of the client's address.
    bool mail(const QString& to, const QString& address, const QString& subject,
              const QString& body);

    AccountStore& store_;
    Mailer& mailer_;
    const ServiceConfig& config_;
    QString dummyHash_;
    WindowCounter mailsByAccount_;
    WindowCounter mailsByAddress_;
    WindowCounter codeTries_;
};

} // namespace corvalis::service
