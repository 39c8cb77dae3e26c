#pragma once
// The start of one table column's long values, read by rowid through the engine's blob
// interface: a preview costs the bytes it shows, where a statement would load every page of the
// value first. The handle holds a read of the file while it is open; Close lets go of it.
#include <QString>
#include <QVariant>
#include <optional>

struct sqlite3;
struct sqlite3_blob;

class BlobPreview {
public:
    BlobPreview(sqlite3* db, QString schema, QString table, QString column);
    ~BlobPreview();
    BlobPreview(BlobPreview&& other) noexcept;
    BlobPreview& operator=(BlobPreview&&) = delete;
    BlobPreview(const BlobPreview&) = delete;
    BlobPreview& operator=(const BlobPreview&) = delete;

    // The column's text (or binary value) in the row with this rowid, as a preview when long,
    // whole when not; nullopt when the interface cannot read it (a view, a virtual table, a
    // table with generated columns, a value that is neither text nor binary).
    std::optional<QVariant> Read(qint64 rowId, bool text);
    void Close();

private:
    bool moveTo(qint64 rowId);

    sqlite3* db_;
    QByteArray schema_, table_, column_;
    sqlite3_blob* blob_ = nullptr;
};
