/*
 * Keeps result rows as one run of encoded bytes, cut into blocks of a fixed number of rows. New
 * rows go to a buffer in memory, which is written to a temporary file once it is large enough and
 * a new block begins. Block offsets count from the start of the whole run, so they stay right when
 * bytes move from the buffer to the file. A row inside a block has no offset of its own: reading
 * or proving one loads its block and decodes past the rows before it. Rows can only be added at
 * the end or dropped all together.
 */
#include "db/RowStore.h"
#include <QDir>
#include <algorithm>
#include <cstring>

namespace {

// Beyond this, the rows go to the temporary file.
constexpr qsizetype PendingLimit = 1 << 20;

// Copies the value out because a one-byte tag precedes it, so it may lie at an address not aligned
// for T. Bytes are in the machine's own order, as put wrote them.
template <typename T>
T take(const char*& in)
{
    T value;
    std::memcpy(&value, in, sizeof value);
    in += sizeof value;
    return value;
}

}  // namespace

void RowStore::Append(Encoder& row)
{
    append([&](QByteArray& into) { row.Encode(*this, into); });
}

void RowStore::Append(const TRow& row)
{
    append([&](QByteArray& into) { encode(row, into); });
}

template <typename Encode>
void RowStore::append(const Encode& encodeInto)
{
    // Flushing only between blocks keeps each block whole, either in the file or in memory; the
    // buffer may therefore pass PendingLimit by up to one block. The flush comes before anything
    // is recorded, so if it throws, the count and the offsets still agree.
    if (count_ % blockRows_ == 0) {
        if (pending_.size() >= PendingLimit)
            flush();
        blockStarts_.push_back(fileBytes_ + pending_.size());
    }
    encodeInto(pending_);
    ++count_;
    matchIndex_ = -1;  // the block being proved may have grown
}

bool RowStore::Matches(qint64 index, int columns, Encoder& row)
{
    return matches(index, columns, [&](QByteArray& into) { row.Encode(*this, into); });
}

bool RowStore::Matches(qint64 index, const TRow& row)
{
    return matches(index, int(row.size()), [&](QByteArray& into) { encode(row, into); });
}

// Encodes the candidate and compares bytes, so no kept value has to be rebuilt. Going through the
// rows in order loads each block once; a jump to another index loads the block anew and walks to
// the row.
template <typename Encode>
bool RowStore::matches(qint64 index, int columns, const Encode& encodeInto)
{
    if (index < 0 || index >= count_)
        return false;
    // Rows are proved one after the other: the block read for one serves the next.
    if (index != matchIndex_) {
        matchBlock_ = blockBytes(index);
        matchAt_ = 0;
        const char* in = matchBlock_.constData();
        for (qint64 r = index - index % blockRows_; r < index; ++r)
            decodeRow(in, columns, false, nullptr);
        matchAt_ = in - matchBlock_.constData();
    }
    // An encoded row tells its own length: the same bytes from the kept row's start are the
    // same row.
    scratch_.resize(0);
    encodeInto(scratch_);
    // The length test comes first so that the comparison cannot run past the block's end.
    const bool same = matchBlock_.size() - matchAt_ >= scratch_.size()
                      && std::memcmp(scratch_.constData(), matchBlock_.constData() + matchAt_, size_t(scratch_.size())) == 0;
    // After a block's last row the next row lies in another block, so -1 forces a load. With
    // blocks of 100 rows, proving row 99 gives -1 and proving row 98 gives 99.
    matchIndex_ = (index + 1) % blockRows_ == 0 ? -1 : index + 1;
    matchAt_ += scratch_.size();
    return same;
}

char* RowStore::Room(QByteArray& into, qsizetype size)
{
    const qsizetype at = into.size();
    // The store's buffer gets a quarter more than the limit at once (1,310,720 bytes), or double
    // its need if that is larger, so that appends seldom reallocate. Other arrays get just what
    // the row needs.
    if (into.capacity() < at + size)
        into.reserve(&into == &pending_ ? std::max(PendingLimit + PendingLimit / 4, 2 * (at + size)) : at + size);
    into.resize(at + size);
    return into.data() + at;
}

char* RowStore::PutBytes(char* out, Tag tag, const void* data, quint32 bytes)
{
    out = put(out, tag, bytes);
    // With no bytes, data may be null, which memcpy does not allow even for a length of 0.
    if (bytes)
        std::memcpy(out, data, bytes);
    return out + bytes;
}

void RowStore::encode(const TRow& row, QByteArray& into)
{
    encodeTo(Room(into, encodedSize(row, texts_)), row, texts_);
}

QByteArray RowStore::Encoded(const TRow& row)
{
    std::vector<QByteArray> texts;
    QByteArray bytes(encodedSize(row, texts), Qt::Uninitialized);
    encodeTo(bytes.data(), row, texts);
    return bytes;
}

TRow RowStore::Decoded(const QByteArray& bytes, int columns)
{
    TRow row;
    if (bytes.isEmpty())
        return row;
    const char* in = bytes.constData();
    decodeRow(in, columns, false, &row);
    return row;
}

// Must choose the same cases as encodeTo, which writes without checking for room. A null, the
// integer 5 and the text "ab" take 3 tags + 8 + (4 + 2) = 17 bytes. The converted texts are left
// in texts so that encodeTo need not convert them again.
qsizetype RowStore::encodedSize(const TRow& row, std::vector<QByteArray>& texts)
{
    // Texts as UTF-8, as the engine's values come.
    texts.resize(size_t(row.size()));
    qsizetype size = row.size();
    for (qsizetype i = 0; i < row.size(); ++i) {
        const QVariant& v = row[i];
        switch (v.typeId()) {
        case QMetaType::UnknownType: break;
        case QMetaType::LongLong: case QMetaType::Int: case QMetaType::Double: size += 8; break;
        case QMetaType::QByteArray: size += 4 + v.toByteArray().size(); break;
        default:
            texts[size_t(i)] = v.toString().toUtf8();
            size += 4 + texts[size_t(i)].size();
        }
    }
    return size;
}

char* RowStore::encodeTo(char* out, const TRow& row, const std::vector<QByteArray>& texts)
{
    for (qsizetype i = 0; i < row.size(); ++i) {
        const QVariant& v = row[i];
        switch (v.typeId()) {
        case QMetaType::UnknownType: *out++ = Null; break;
        // Both integer types are stored as 8 bytes under one tag, so an Int 5 and a LongLong 5
        // encode alike, while a Double 5 differs by its tag.
        case QMetaType::LongLong: case QMetaType::Int: out = put(out, Integer, v.toLongLong()); break;
        case QMetaType::Double: out = put(out, Real, v.toDouble()); break;
        case QMetaType::QByteArray: {
            const QByteArray bytes = v.toByteArray();
            out = PutBytes(out, Blob, bytes.constData(), quint32(bytes.size()));
            break;
        }
        default:
            out = PutBytes(out, Text, texts[size_t(i)].constData(), quint32(texts[size_t(i)].size()));
        }
    }
    return out;
}

// Moves the whole buffer to the file's end, creating the file on first use. The buffer is emptied
// only after both the write and the file's own flush succeed, so a failure loses no row.
void RowStore::flush()
{
    if (!file_) {
        auto file = std::make_unique<QTemporaryFile>(QDir::temp().filePath(QStringLiteral("quervo-rows-XXXXXX")));
        if (!file->open())
            throw EDatabaseError(QStringLiteral("Řádky výsledku nelze uložit do dočasné složky: %1").arg(file->errorString()));
        file_ = std::move(file);
    }
    // A write cut short says nothing of why: writing the rest meets the cause (a full disk).
    qint64 written = 0;
    for (qint64 n = 0; written < pending_.size(); written += n)
        if ((n = file_->write(pending_.constData() + written, pending_.size() - written)) <= 0)
            break;
    if (written != pending_.size() || !file_->flush()) {
        // What reached the file is not trusted: it is written again on the next try.
        const QString reason = file_->errorString();
        // Cuts off the partial write and goes back to the old end, where the next try begins.
        file_->resize(fileBytes_);
        file_->seek(fileBytes_);
        throw EDatabaseError(QStringLiteral("Řádky výsledku nelze uložit do dočasné složky: %1").arg(reason));
    }
    fileBytes_ += written;
    pending_.resize(0);  // keeps its room for the next rows
}

QByteArray RowStore::bytesAt(qint64 from, qint64 to)
{
    // Offsets from fileBytes_ on are still in memory: with 1000 bytes in the file, offset 1200 is
    // byte 200 of the buffer.
    if (from >= fileBytes_)
        return pending_.mid(from - fileBytes_, to - from);
    // Blocks begin in the file only when all of them went there: a block never straddles.
    QByteArray bytes(to - from, Qt::Uninitialized);
    if (!file_->seek(from) || file_->read(bytes.data(), bytes.size()) != bytes.size())
        throw EDatabaseError(QStringLiteral("Řádky výsledku uložené v dočasné složce nelze přečíst: %1").arg(file_->errorString()));
    // flush writes at the current position, so a read has to put it back at the end.
    file_->seek(fileBytes_);
    return bytes;
}

// A block ends where the next one starts; the last block ends with the last byte kept. The index
// must be that of a kept row, which callers check first.
QByteArray RowStore::blockBytes(qint64 index)
{
    const size_t b = size_t(index / blockRows_);
    const qint64 from = blockStarts_[b];
    const qint64 to = b + 1 < blockStarts_.size() ? blockStarts_[b + 1] : fileBytes_ + pending_.size();
    return bytesAt(from, to);
}

std::vector<TRow> RowStore::Read(qint64 start, qint64 count, int columns)
{
    std::vector<TRow> rows;
    if (start < 0 || start >= count_)
        return rows;
    // Limiting count by the rows left, before adding start, keeps a very large count from
    // overflowing. With 250 rows kept, start 200 and count 100 give end 250.
    const qint64 end = start + std::min(count, count_ - start);
    rows.reserve(size_t(end - start));
    // Block by block; rows before start in its block are passed over.
    for (qint64 blockStart = start - start % blockRows_; blockStart < end; blockStart += blockRows_) {
        const QByteArray bytes = blockBytes(blockStart);
        const char* in = bytes.constData();
        const qint64 blockEnd = std::min(end, blockStart + blockRows_);
        for (qint64 r = blockStart; r < blockEnd; ++r) {
            if (r < start) {
                decodeRow(in, columns, true, nullptr);
                continue;
            }
            rows.emplace_back();
            decodeRow(in, columns, true, &rows.back());
        }
    }
    return rows;
}

TRow RowStore::ReadWhole(qint64 index, int columns)
{
    TRow row;
    if (index < 0 || index >= count_)
        return row;
    const QByteArray bytes = blockBytes(index);
    const char* in = bytes.constData();
    // Rows before the wanted one are decoded only to move in forward: with blocks of 100, row 250
    // passes rows 200 to 249.
    for (qint64 r = index - index % blockRows_; r < index; ++r)
        decodeRow(in, columns, false, nullptr);
    decodeRow(in, columns, false, &row);
    return row;
}

// The bytes hold neither a row length nor a column count, so columns must be the number the row
// was encoded with; otherwise in stops in the wrong place for the rows that follow. It moves in
// past the row whether or not row is given.
void RowStore::decodeRow(const char*& in, int columns, bool previews, TRow* row)
{
    if (row)
        row->reserve(size_t(columns));
    for (int i = 0; i < columns; ++i) {
        const char tag = *in++;
        switch (tag) {
        case Integer: {
            const qint64 n = take<qint64>(in);
            if (row)
                row->emplace_back(qlonglong(n));
            break;
        }
        case Real: {
            const double d = take<double>(in);
            if (row)
                row->emplace_back(d);
            break;
        }
        case Text:
        case Blob: {
            const quint32 size = take<quint32>(in);
            if (row)
                row->push_back(tag == Text ? TextValue(in, qsizetype(size), previews) : BlobValue(in, qsizetype(size), previews));
            in += size;
            break;
        }
        // A null is its tag alone, with no bytes to pass.
        default:
            if (row)
                row->emplace_back();
        }
    }
}

// Dropping the file object also removes the temporary file; the next flush makes a new one. The
// proving position is reset because its block belongs to the dropped rows.
void RowStore::Clear()
{
    count_ = 0;
    blockStarts_.clear();
    pending_.resize(0);
    fileBytes_ = 0;
    file_.reset();
    matchIndex_ = -1;
}

size_t RowStore::MemoryBytes() const
{
    return size_t(pending_.capacity()) + blockStarts_.capacity() * sizeof(qint64);
}
