/*
 * Keeps a long sequence of 64-bit keys in blocks. New keys gather in a plain tail, which is
 * encoded as a sealed chunk once an append fills it, and chunkOf sends each index to a chunk or to
 * the tail. Changing a sealed chunk decodes it whole, edits it, encodes it again and renumbers the
 * chunks from there on. chunks_ and starts_ must stay parallel, and sealedCount_ is where the tail
 * begins.
 */
#include "db/KeySet.h"
#include <algorithm>
#include <cstring>
#include <stdexcept>

KeySet::Chunk KeySet::encode(const std::vector<qint64>& keys)
{
    Chunk c;
    c.count = qint64(keys.size());
    if (keys.empty())
        return c;
    // Runs of consecutive keys, rising (a table in rowid order) or falling (backwards).
    for (const int step : {1, -1}) {
        bool run = true;
        for (size_t i = 1; i < keys.size() && run; ++i)  // unsigned: wraps instead of overflowing
            run = quint64(keys[i]) == (step > 0 ? quint64(keys[0]) + i : quint64(keys[0]) - i);
        if (run) {
            c.base = keys[0];
            c.width = step > 0 ? 0 : -1;
            return c;
        }
    }
    // With the smallest key as base no delta is negative, and the unsigned difference holds even
    // the full qint64 range. Keys 10, 12, 300 give base 10 and widest 290, so two bytes each.
    c.base = *std::min_element(keys.begin(), keys.end());
    quint64 widest = 0;
    for (qint64 k : keys)
        widest = std::max(widest, quint64(k) - quint64(c.base));
    c.width = widest <= 0xff ? 1 : widest <= 0xffff ? 2 : widest <= 0xffffffffu ? 4 : 8;
    c.deltas.resize(keys.size() * size_t(c.width));
    char* out = c.deltas.data();
    for (qint64 k : keys) {
        const quint64 delta = quint64(k) - quint64(c.base);
        std::memcpy(out, &delta, size_t(c.width));  // little-endian: the low bytes come first
        out += c.width;
    }
    return c;
}

qint64 KeySet::keyOf(const Chunk& c, qint64 offset)
{
    if (c.width == 0)
        return qint64(quint64(c.base) + quint64(offset));
    if (c.width < 0)
        return qint64(quint64(c.base) - quint64(offset));
    // Cleared first, because only the low width bytes are copied in.
    quint64 delta = 0;
    std::memcpy(&delta, c.deltas.data() + offset * c.width, size_t(c.width));
    return qint64(quint64(c.base) + delta);
}

std::vector<qint64> KeySet::decode(const Chunk& c)
{
    std::vector<qint64> keys(size_t(c.count));
    for (qint64 i = 0; i < c.count; ++i)
        keys[size_t(i)] = keyOf(c, i);
    return keys;
}

qint64 KeySet::chunkOf(qint64 index, qint64* offset) const
{
    if (index < 0 || index >= size())
        throw std::out_of_range("KeySet index");
    if (index >= sealedCount_) {
        *offset = index - sealedCount_;
        return -1;
    }
    // Chunks are never left empty, so starts_ rises strictly from 0 and next is past the first
    // entry. With starts 0 and 4096, index 5000 gives chunk 1, offset 904.
    const auto next = std::upper_bound(starts_.begin(), starts_.end(), index);
    const qint64 c = qint64(next - starts_.begin()) - 1;
    *offset = index - starts_[size_t(c)];
    return c;
}

qint64 KeySet::at(qint64 index) const
{
    qint64 offset;
    const qint64 c = chunkOf(index, &offset);
    return c < 0 ? tail_[size_t(offset)] : keyOf(chunks_[size_t(c)], offset);
}

void KeySet::push_back(qint64 key)
{
    tail_.push_back(key);
    if (qint64(tail_.size()) < ChunkKeys)
        return;
    // The start is the sealed count before this chunk is added to it.
    starts_.push_back(sealedCount_);
    sealedCount_ += qint64(tail_.size());
    chunks_.push_back(encode(tail_));
    tail_.clear();
}

template <typename Change>
void KeySet::rewrite(qint64 c, Change change)
{
    std::vector<qint64> keys = decode(chunks_[size_t(c)]);
    change(keys);
    // The first half is stored through this iterator before the second is inserted, as inserting
    // may move the chunks. 8193 keys split into 4096 and 4097.
    const auto at = chunks_.begin() + c;
    if (keys.empty()) {
        chunks_.erase(at);
        starts_.erase(starts_.begin() + c);
    } else if (qint64(keys.size()) > 2 * ChunkKeys) {
        const auto half = keys.begin() + ptrdiff_t(keys.size() / 2);
        *at = encode(std::vector<qint64>(keys.begin(), half));
        chunks_.insert(at + 1, encode(std::vector<qint64>(half, keys.end())));
        // The 0 only holds the place until renumber fills in the start.
        starts_.insert(starts_.begin() + c + 1, 0);
    } else {
        *at = encode(keys);
    }
    renumber(size_t(c));
}

void KeySet::renumber(size_t from)
{
    // If the last chunk was just erased, the loop does nothing and this alone gives the new
    // sealedCount_.
    qint64 start = from == 0 ? 0 : starts_[from - 1] + chunks_[from - 1].count;
    for (size_t i = from; i < chunks_.size(); ++i) {
        starts_[i] = start;
        start += chunks_[i].count;
    }
    sealedCount_ = start;
}

void KeySet::set(qint64 index, qint64 key)
{
    qint64 offset;
    const qint64 c = chunkOf(index, &offset);
    if (c < 0)
        tail_[size_t(offset)] = key;
    else if (keyOf(chunks_[size_t(c)], offset) != key)
        rewrite(c, [&](std::vector<qint64>& keys) { keys[size_t(offset)] = key; });
}

void KeySet::insert(qint64 index, qint64 key)
{
    // chunkOf throws for an index equal to size(), and only push_back seals a full tail.
    if (index == size()) {
        push_back(key);
        return;
    }
    qint64 offset;
    const qint64 c = chunkOf(index, &offset);
    if (c < 0)
        tail_.insert(tail_.begin() + offset, key);
    else
        rewrite(c, [&](std::vector<qint64>& keys) { keys.insert(keys.begin() + offset, key); });
}

void KeySet::erase(qint64 index)
{
    qint64 offset;
    const qint64 c = chunkOf(index, &offset);
    if (c < 0)
        tail_.erase(tail_.begin() + offset);
    else
        rewrite(c, [&](std::vector<qint64>& keys) { keys.erase(keys.begin() + offset); });
}

size_t KeySet::MemoryBytes() const
{
    // Capacities, not sizes, so room reserved but unused counts too.
    size_t bytes = chunks_.capacity() * sizeof(Chunk) + starts_.capacity() * sizeof(qint64)
                   + tail_.capacity() * sizeof(qint64);
    for (const Chunk& c : chunks_)
        bytes += c.deltas.capacity();
    return bytes;
}
