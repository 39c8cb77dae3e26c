#include "db/sqlite/BlobPreview.h"
#include "db/sqlite/Statement.h"
#include <sqlite3.h>

BlobPreview::BlobPreview(sqlite3* db, QString schema, QString table, QString column)
    : db_(db), schema_(schema.toUtf8()), table_(table.toUtf8()), column_(column.toUtf8())
{
}

BlobPreview::~BlobPreview()
{
    Close();
}

BlobPreview::BlobPreview(BlobPreview&& other) noexcept
    : db_(other.db_), schema_(std::move(other.schema_)), table_(std::move(other.table_)),
      column_(std::move(other.column_)), blob_(other.blob_)
{
    other.blob_ = nullptr;
}

void BlobPreview::Close()
{
    sqlite3_blob_close(blob_);
    blob_ = nullptr;
}

bool BlobPreview::moveTo(qint64 rowId)
{
    // Moving an open handle to another row costs a seek; opening one prepares a statement.
    if (blob_ && sqlite3_blob_reopen(blob_, rowId) == SQLITE_OK)
        return true;
    Close();  // a handle that failed to move is of no further use
    if (sqlite3_blob_open(db_, schema_.constData(), table_.constData(), column_.constData(), rowId, 0, &blob_)
        == SQLITE_OK)
        return true;
    Close();
    return false;
}

std::optional<QVariant> BlobPreview::Read(qint64 rowId, bool text)
{
    if (!moveTo(rowId))
        return std::nullopt;
    const int bytes = sqlite3_blob_bytes(blob_);
    // A preview needs its first PreviewBytes; a value no longer than that is shown whole.
    QByteArray start(std::min(bytes, PreviewBytes), Qt::Uninitialized);
    if (sqlite3_blob_read(blob_, start.data(), int(start.size()), 0) != SQLITE_OK) {
        Close();
        return std::nullopt;
    }
    return text ? TextValue(start.constData(), bytes, true) : BlobValue(start.constData(), bytes, true);
}
