// The dBase file itself: header reading and checking, field decoding and
// encoding, record reads in bounded chunks, in-place writes and table
// creation. Internal to the engine; callers use Query.h. Byte layout: FORMAT.md.
#pragma once

#include "dbf/Value.h"

#include <QByteArray>
#include <QString>
#include <QVector>
#include <functional>
#include <memory>
#include <sys/types.h>
#include <vector>

namespace corvalis::engine {

struct Field {
    QString name; // upper case
    char type = 'C';
    int length = 0;
    int decimals = 0;
    int offset = 0; // from the start of the record (byte 0 is the deleted flag)
    Column column() const { return {name, type, length, decimals}; }
};

class Transaction;

struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    qint64 size = -1;
    qint64 mtimeNs = 0;
    bool operator==(const FileStamp&) const = default;
};

// What it takes to decode a record once the file is closed (result sets keep
// the bytes of the rows they hold and decode a field when it is read).
struct RecordLayout {
    QVector<Field> fields;
    bool level7 = false;
    int recordLength = 0;
};

Value decodeField(const Field& field, bool level7, const char* record);

class DbfFile {
public:
    // Opens and checks the table. Raises Error when it is missing or invalid.
    // Inside `change` (a batch's) its writes go through the change, and the
    // rows it appended so far count already.
    DbfFile(const QString& path, bool writable, Transaction* change = nullptr);
    ~DbfFile();
    DbfFile(const DbfFile&) = delete;
    DbfFile& operator=(const DbfFile&) = delete;

    const QString& path() const { return path_; }
    const QVector<Field>& fields() const { return fields_; }
    int fieldIndex(const QString& upperName) const; // -1 when unknown
    qint64 recordCount() const { return count_; }
    int recordLength() const { return recordLength_; }
    int headerLength() const { return headerLength_; }
    unsigned char version() const { return version_; }
    const QByteArray& headerBytes() const { return header_; }
    FileStamp stamp() const;

    // Calls `visit(record, index)` for every record from index `from` on
    // (deleted ones too: byte 0 is '*'), reading at most about 1 MiB at a
    // time. `visit` returns false to stop.
    void scan(const std::function<bool(const char* record, qint64 index)>& visit,
              qint64 from = 0) const;
    // Reads the record at `index` (below recordCount()) into `into`.
    void readRecord(qint64 index, char* into) const;

    Value decode(int field, const char* record) const;
    std::shared_ptr<const RecordLayout> layout() const;
    // Fast path for numeric fields: the value in ten-thousandths; false when
    // the field is blank or not a plain number.
    bool decodeRaw(int field, const char* record, int64_t* raw) const;
    // Writes `value` into the field's bytes of `record`. Raises Error when it
    // does not fit or cannot be stored.
    void encode(int field, const Value& value, char* record) const;
    // A live record of nulls: blanks, and zero bytes in binary fields.
    QByteArray blankRecord() const;

    // In-place writes (writable files only); finishWrite() then stamps the
    // header's date once. Under an exclusive TableLock the old bytes of the
    // records go to the rollback journal first; protect() saves many at once.
    void protect(const std::vector<qint64>& indexes);
    void writeRecord(qint64 index, const char* record);
    void markDeleted(qint64 index);
    void finishWrite();
    // Appends after the last record, keeps the end mark, then updates the
    // header's count and date; returns the new record's index.
    qint64 append(const char* record);

    // Writes a new dBase III table (language driver Windows-1250) through a
    // temporary file; raises Error when the file cannot be written.
    static void create(const QString& path, const QVector<Field>& fields);

private:
    void fail(const QString& reason) const;
    void readAt(qint64 offset, char* into, qint64 length) const;
    void writeAt(qint64 offset, const char* from, qint64 length);
    void touchHeader();

    QString path_;
    int fd_ = -1;
    QByteArray header_;
    QVector<Field> fields_;
    qint64 fileSize_ = 0;
    qint64 count_ = 0;
    int headerLength_ = 0;
    int recordLength_ = 0;
    unsigned char version_ = 0;
    bool level7_ = false;
    mutable std::shared_ptr<const RecordLayout> layout_;
    Transaction* change_ = nullptr; // the batch's change of the table, if any
};

// "Tabela <path> ..." texts shared by the engine.
QString tableName(const QString& path);

} // namespace corvalis::engine
