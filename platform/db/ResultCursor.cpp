#include "db/ResultCursor.h"
#include "db/Session.h"
#include <sqlite3.h>

ResultCursor::ResultCursor(sqlite3_stmt* stmt) : stmt_(stmt)
{
    const int n = sqlite3_column_count(stmt_);
    fields_.reserve(n);
    for (int i = 0; i < n; ++i) {
        TField f;
        f.FieldName = QString::fromUtf8(sqlite3_column_name(stmt_, i));
        const char* decl = sqlite3_column_decltype(stmt_, i);
        f.DeclaredType = decl ? QString::fromUtf8(decl) : QString();
        f.DataType = FieldTypeFromDeclared(f.DeclaredType);
        fields_.push_back(f);
    }
    Session->RegisterCursor(this);
}

ResultCursor::~ResultCursor()
{
    Session->UnregisterCursor(this);
    sqlite3_finalize(stmt_);
}

void ResultCursor::Park()
{
    sqlite3_reset(stmt_);
    stmtPos_ = 0;
}

bool ResultCursor::step()
{
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) {
        ++stmtPos_;
        return true;
    }
    if (rc == SQLITE_DONE) {
        count_ = stmtPos_;
        sqlite3_reset(stmt_);  // the end is known; release the read lock at once
        stmtPos_ = 0;
        return false;
    }
    const QString message = QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(stmt_)));
    Park();
    throw EDatabaseError(message);
}

void ResultCursor::seek(qint64 index)
{
    if (stmtPos_ > index)
        Park();
    while (stmtPos_ < index)
        if (!step())
            return;
}

ResultCursor::Row ResultCursor::decode() const
{
    Row row;
    row.reserve(fields_.size());
    for (int i = 0; i < int(fields_.size()); ++i) {
        switch (sqlite3_column_type(stmt_, i)) {
        case SQLITE_INTEGER:
            row.emplace_back(qlonglong(sqlite3_column_int64(stmt_, i)));
            break;
        case SQLITE_FLOAT:
            row.emplace_back(sqlite3_column_double(stmt_, i));
            break;
        case SQLITE_TEXT:
            row.emplace_back(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i)),
                                               sqlite3_column_bytes(stmt_, i)));
            break;
        case SQLITE_BLOB:
            row.emplace_back(QByteArray(static_cast<const char*>(sqlite3_column_blob(stmt_, i)),
                                        sqlite3_column_bytes(stmt_, i)));
            break;
        default:
            row.emplace_back();
        }
    }
    return row;
}

const ResultCursor::Block* ResultCursor::block(qint64 b)
{
    auto found = blocks_.find(b);
    if (found != blocks_.end()) {
        lru_.splice(lru_.begin(), lru_, found->second.lruPos);
        return &found->second;
    }
    const qint64 start = b * BlockRows;
    if (count_ >= 0 && start >= count_)
        return nullptr;
    seek(start);
    if (stmtPos_ != start)
        return nullptr;  // the result ended before this block
    std::vector<Row> rows;
    rows.reserve(BlockRows);
    while (qint64(rows.size()) < BlockRows && step())
        rows.push_back(decode());
    if (rows.empty())
        return nullptr;
    if (blocks_.size() >= MaxBlocks) {
        blocks_.erase(lru_.back());
        lru_.pop_back();
    }
    lru_.push_front(b);
    Block& stored = blocks_[b];
    stored.rows = std::move(rows);
    stored.lruPos = lru_.begin();
    return &stored;
}

const ResultCursor::Row* ResultCursor::RowAt(qint64 index)
{
    if (index < 0 || (count_ >= 0 && index >= count_))
        return nullptr;
    const Block* blk = block(index / BlockRows);
    if (!blk)
        return nullptr;
    const qint64 offset = index % BlockRows;
    return offset < qint64(blk->rows.size()) ? &blk->rows[offset] : nullptr;
}

qint64 ResultCursor::Count()
{
    if (count_ < 0) {
        while (step()) {
        }
    }
    return count_;
}
