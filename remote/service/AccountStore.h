// Accounts and their copies, one folder per account under "<root>/accounts".
// The folder name is derived from the e-mail (lower-cased, reduced to safe
// characters, plus a hash), never taken from the wire as a path. Passwords are
// kept only as salted hashes (libsodium's crypto_pwhash_str).
//
// Layout of an account folder:
//   account.json          e-mail, creation date, verification state, hashes, next id
//   copies/<id>.crv       the archive of copy <id>
//   copies/<id>.json      its date and time and remark
// Every file is written through a temporary file and a rename.
#pragma once

#include "remote/wire/StocTable.h"

#include <QDate>
#include <QList>
#include <QString>
#include <optional>

namespace corvalis::service {

struct Account {
    QString email;  // lower case
    QString folder; // full path
    QDate created;
    bool verified = false;
    QString code; // six digits while not verified; empty when void
    QString passHash;
    QString tempHash; // a password mailed on request; empty when none
    qint64 nextId = 1;
};

class AccountStore {
public:
    AccountStore(QString root, bool fastHashing);

    static QString folderName(const QString& email);

    std::optional<Account> find(const QString& email) const;
    // A new account with `password`, a fresh code and today's date.
    Account create(const QString& email, const QString& password);
    void save(const Account& account) const;

    // True when `password` is the account's password or the mailed temporary
    // one; a temporary password that is used becomes the password.
    bool checkPassword(Account& account, const QString& password) const;
    void setPassword(Account& account, const QString& password) const;
    // A fresh temporary password (8 capitals), and keeping one beside the real one.
    static QString makePassword();
    void setTemporaryPassword(Account& account, const QString& password) const;
    static QString makeCode();
    // True when `password` matches the stored hash (false for an empty one).
    static bool verify(const QString& storedHash, const QString& password);

    QList<wire::StocRow> copies(const Account& account) const;
    QString copyPath(const Account& account, qint64 id) const; // empty when none
    // Takes `bytes` bytes at `offset` of `source` as a new copy; returns its id.
    // With `maySourceBecomeCopy`, a source that is exactly those bytes (and on
    // the same file system) is synced and renamed into place instead of copied.
    qint64 addCopy(Account& account, const QString& source, qint64 offset, qint64 bytes,
                   const QString& remark, bool maySourceBecomeCopy = false) const;
    bool removeCopy(const Account& account, qint64 id) const;

    QString hash(const QString& password) const;

private:
    QString root_;
    bool fast_;
};

} // namespace corvalis::service
