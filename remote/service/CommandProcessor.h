// What the service does with one command file: the account rules and the
// reply lines. It sees files only, never a socket.
#pragma once

#include "remote/service/AccountStore.h"
#include "remote/service/Mailer.h"
#include "remote/service/ServiceConfig.h"
#include "remote/wire/CommandFile.h"

namespace corvalis::service {

struct Identity {
    QString email;    // lower case, a valid address
    QString password; // as identified (trimmed)
};

struct ReplyPlan {
    QStringList lines;
    QList<wire::NamedAttachment> attachments;
};

class CommandProcessor {
public:
    CommandProcessor(AccountStore& store, Mailer& mailer, const ServiceConfig& config)
        : store_(store), mailer_(mailer), config_(config) {}

    // Acts on `commandFile` for `who`; files to send back are made in
    // `scratch`. Never raises: failures become "/MSG_DLG" lines.
    ReplyPlan process(const Identity& who, const QString& commandFile, const QString& scratch);

private:
    AccountStore& store_;
    Mailer& mailer_;
    const ServiceConfig& config_;
};

} // namespace corvalis::service
