#include "db/RowStore.h"
#include <QDir>
#include <cstring>
#include <sqlite3.h>

namespace {

// Beyond this, the rows go to the temporary file.
constexpr qsizetype PendingLimit = 1 << 20;

enum Tag : char { Null, Integer, Real, Text, Blob };

void put(QByteArray& out, const void* data, size_t size)
{
    out.append(static_cast<const char*>(data), qsizetype(size));
}

template <typename T>
T take(const char*& in)
{
    T value;
    std::memcpy(&value, in, sizeof value);
    in += sizeof value;
    return value;
}

}  // namespace

void RowStore::Append(sqlite3_stmt* stmt, int columns)
{
    if (count_ % blockRows_ == 0) {
        if (pending_.size() >= PendingLimit)
            flush();
        blockStarts_.push_back(fileBytes_ + pending_.size());
    }
    for (int i = 0; i < columns; ++i) {
        const int type = sqlite3_column_type(stmt, i);
        switch (type) {
        case SQLITE_INTEGER: {
            const qint64 v = sqlite3_column_int64(stmt, i);
            pending_.append(Integer);
            put(pending_, &v, sizeof v);
            break;
        }
        case SQLITE_FLOAT: {
            const double v = sqlite3_column_double(stmt, i);
            pending_.append(Real);
            put(pending_, &v, sizeof v);
            break;
        }
        case SQLITE_TEXT:
        case SQLITE_BLOB: {
            const void* data = type == SQLITE_TEXT ? static_cast<const void*>(sqlite3_column_text(stmt, i))
                                                   : sqlite3_column_blob(stmt, i);
            const quint32 size = quint32(sqlite3_column_bytes(stmt, i));
            pending_.append(type == SQLITE_TEXT ? Text : Blob);
            put(pending_, &size, sizeof size);
            if (size)
                put(pending_, data, size);
            break;
        }
        default:
            pending_.append(Null);
        }
    }
    ++count_;
}

void RowStore::flush()
{
    if (!file_) {
        auto file = std::make_unique<QTemporaryFile>(QDir::temp().filePath(QStringLiteral("quervo-rows-XXXXXX")));
        if (!file->open())
            throw EDatabaseError(QStringLiteral("The rows cannot be kept in the temporary folder: %1").arg(file->errorString()));
        file_ = std::move(file);
    }
    const qint64 written = file_->write(pending_);
    if (written != pending_.size() || !file_->flush()) {
        // What reached the file is not trusted: it is written again on the next try.
        const QString reason = file_->errorString();
        file_->resize(fileBytes_);
        file_->seek(fileBytes_);
        throw EDatabaseError(QStringLiteral("The rows cannot be kept in the temporary folder: %1").arg(reason));
    }
    fileBytes_ += written;
    pending_.clear();
}

QByteArray RowStore::bytesAt(qint64 from, qint64 to)
{
    if (from >= fileBytes_)
        return pending_.mid(from - fileBytes_, to - from);
    // Blocks begin in the file only when all of them went there: a block never straddles.
    QByteArray bytes(to - from, Qt::Uninitialized);
    if (!file_->seek(from) || file_->read(bytes.data(), bytes.size()) != bytes.size())
        throw EDatabaseError(QStringLiteral("The rows kept in the temporary folder cannot be read: %1").arg(file_->errorString()));
    file_->seek(fileBytes_);
    return bytes;
}

std::vector<TRow> RowStore::Read(qint64 start, qint64 count, int columns)
{
    std::vector<TRow> rows;
    if (start >= count_)
        return rows;
    count = std::min(count, count_ - start);
    const size_t b = size_t(start / blockRows_);
    const qint64 from = blockStarts_[b];
    const qint64 to = b + 1 < blockStarts_.size() ? blockStarts_[b + 1] : fileBytes_ + pending_.size();
    const QByteArray bytes = bytesAt(from, to);
    const char* in = bytes.constData();
    rows.reserve(size_t(count));
    for (qint64 r = 0; r < count; ++r) {
        TRow row;
        row.reserve(size_t(columns));
        for (int i = 0; i < columns; ++i) {
            switch (*in++) {
            case Integer:
                row.emplace_back(qlonglong(take<qint64>(in)));
                break;
            case Real:
                row.emplace_back(take<double>(in));
                break;
            case Text: {
                const quint32 size = take<quint32>(in);
                row.emplace_back(QString::fromUtf8(in, qsizetype(size)));
                in += size;
                break;
            }
            case Blob: {
                const quint32 size = take<quint32>(in);
                row.emplace_back(QByteArray(in, qsizetype(size)));
                in += size;
                break;
            }
            default:
                row.emplace_back();
            }
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

size_t RowStore::MemoryBytes() const
{
    return size_t(pending_.capacity()) + blockStarts_.capacity() * sizeof(qint64);
}
