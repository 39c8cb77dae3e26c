#pragma once
// The rows a read-only result has yielded, kept so that none is computed twice: encoded as
// they come from the statement, the newest in memory and the rest in a temporary file, found
// again by the offset of each block of rows.
#include "db/RowSource.h"
#include <QByteArray>
#include <QTemporaryFile>
#include <cstring>
#include <memory>
#include <vector>

class RowStore {
public:
    explicit RowStore(qint64 blockRows) : blockRows_(blockRows) {}

    qint64 Count() const { return count_; }
    // A row in the store's encoding, written by the engine that read it straight from its
    // own values: each value a tag, numbers in 8 bytes, texts (UTF-8) and binary data as a
    // 4-byte length and the bytes.
    enum Tag : char { Null, Integer, Real, Text, Blob };
    class Encoder {
    public:
        // Writes the row at the end of into; Room gives the place for it.
        virtual void Encode(RowStore& store, QByteArray& into) = 0;

    protected:
        ~Encoder() = default;
    };
    // Grows into by size bytes and returns where they start.
    char* Room(QByteArray& into, qsizetype size);
    static char* PutNull(char* out)
    {
        *out++ = Null;
        return out;
    }
    static char* PutInteger(char* out, qint64 value) { return put(out, Integer, value); }
    static char* PutReal(char* out, double value) { return put(out, Real, value); }
    static char* PutBytes(char* out, Tag tag, const void* data, quint32 bytes);
    static constexpr qsizetype NumberBytes = 1 + 8;
    static constexpr qsizetype BytesHead = 1 + 4;

    // Appends a row. Throws EDatabaseError if the rows cannot be written to the temporary
    // folder; the rows kept before stay readable.
    void Append(Encoder& row);
    // The same for a row of values.
    void Append(const TRow& row);
    // Whether a row of columns values is the kept row at index, value for value and kind for
    // kind. Throws EDatabaseError if the kept rows cannot be read.
    bool Matches(qint64 index, int columns, Encoder& row);
    bool Matches(qint64 index, const TRow& row);
    // The kept rows from start on (a block's first row), up to count of them, long values as
    // previews (TCellPreview).
    std::vector<TRow> Read(qint64 start, qint64 count, int columns);
    // The kept row at index with every value whole.
    TRow ReadWhole(qint64 index, int columns);
    // A row alone in the store's encoding, as a key: rows of equal values of equal kinds are
    // equal bytes. Decoded gives the values back.
    static QByteArray Encoded(const TRow& row);
    static TRow Decoded(const QByteArray& bytes, int columns);
    // Drops every kept row, as for a new run.
    void Clear();
    // The bytes kept in memory, for the memory figures.
    size_t MemoryBytes() const;

private:
    template <typename Encode>
    void append(const Encode& encodeInto);
    template <typename Encode>
    bool matches(qint64 index, int columns, const Encode& encodeInto);
    template <typename T>
    static char* put(char* out, Tag tag, const T& value)
    {
        *out++ = tag;
        std::memcpy(out, &value, sizeof value);
        return out + sizeof value;
    }
    // Appends a row of values, encoded, to into.
    void encode(const TRow& row, QByteArray& into);
    // The bytes row takes encoded, its texts as UTF-8 put in texts; then the row written at out.
    static qsizetype encodedSize(const TRow& row, std::vector<QByteArray>& texts);
    static char* encodeTo(char* out, const TRow& row, const std::vector<QByteArray>& texts);
    void flush();
    QByteArray bytesAt(qint64 from, qint64 to);
    QByteArray blockBytes(qint64 index);  // the block that holds the row at index
    // Decodes the row in at into row, or passes it when row is null.
    static void decodeRow(const char*& in, int columns, bool previews, TRow* row);

    const qint64 blockRows_;
    qint64 count_ = 0;
    std::vector<qint64> blockStarts_;  // offset of each block's first row
    QByteArray pending_;               // what follows the file's end
    qint64 fileBytes_ = 0;
    std::unique_ptr<QTemporaryFile> file_;
    std::vector<QByteArray> texts_;       // a row of values' texts as UTF-8
    // Where proving rows stands: the block of the next row to prove, and that row's offset.
    qint64 matchIndex_ = -1;
    QByteArray matchBlock_;
    qsizetype matchAt_ = 0;
    QByteArray scratch_;
};
