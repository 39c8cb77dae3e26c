/*
 * Keeps distinct rows in reusable slots, each with a repeat count, and finds them through two hash
 * indexes: the exact one first, then the partitions an equal row may lie in. Take and CancelWith
 * remove rows through that search, and a slot whose count reaches zero leaves both indexes for
 * free_. Freed slots keep a count of 0, by which CancelWith and Left pass over them.
 */
#include "check/RowPool.h"
#include <algorithm>

using namespace RowDigest;

void RowPool::Add(TRow row, qint64 index, qint64 count)
{
    row.resize(columns_);
    Values values(columns_);
    for (int i = 0; i < columns_; ++i)
        values[i] = CheckedValueOf(row[i]);
    hasher_.Hash(values);
    size_ += count;
    if (const auto it = exact_.constFind(hasher_.Fine()); it != exact_.cend() && RowsEqual(slots_[*it].values, values, columns_)) {
        slots_[*it].count += count;
        return;
    }
    int slot = 0;
    if (free_.empty()) {
        slot = int(slots_.size());
        slots_.emplace_back();
    } else {
        slot = free_.back();
        free_.pop_back();
    }
    Entry& e = slots_[slot];
    // values point into the row's own strings and arrays, which moving the row keeps.
    e.row = std::move(row);
    e.values = std::move(values);
    e.count = count;
    e.first = index;
    // When two unequal rows share a fine hash, the newer takes this entry and the older is still
    // found through partitions_.
    exact_.insert(hasher_.Fine(), slot);
    partitions_[hasher_.Partition()].push_back(slot);
}

int RowPool::find(const Values& values)
{
    if (size_ == 0)
        return -1;
    hasher_.Hash(values);
    if (const auto it = exact_.constFind(hasher_.Fine()); it != exact_.cend() && RowsEqual(slots_[*it].values, values, columns_))
        return *it;
    hasher_.PartitionsNear(values, near_);
    for (const quint64 key : near_)
        if (const auto it = partitions_.constFind(key); it != partitions_.cend())
            for (const int slot : *it)
                if (RowsEqual(slots_[slot].values, values, columns_))
                    return slot;
    return -1;
}

bool RowPool::Take(const Values& values)
{
    const int slot = find(values);
    if (slot < 0)
        return false;
    --size_;
    if (--slots_[slot].count == 0)
        drop(slot);
    return true;
}

void RowPool::drop(int slot)
{
    Entry& e = slots_[slot];
    // The hasher may still hold the row searched for, whose hashes can differ from this slot's, so
    // the slot's own values are hashed before they are cleared.
    hasher_.Hash(e.values);
    if (const auto it = exact_.find(hasher_.Fine()); it != exact_.end() && *it == slot)
        exact_.erase(it);
    if (auto it = partitions_.find(hasher_.Partition()); it != partitions_.end()) {
        std::erase(*it, slot);
        if (it->empty())
            partitions_.erase(it);
    }
    e = Entry();
    free_.push_back(slot);
}

void RowPool::CancelWith(RowPool& other)
{
    for (int slot = 0; slot < int(slots_.size()); ++slot) {
        Entry& e = slots_[slot];
        qint64 taken = 0;
        // With 3 held here and 2 equal rows in other, taken ends at 2 and one stays; Take has
        // already lowered other's size_.
        while (e.count > taken && other.Take(e.values))
            ++taken;
        if (taken == 0)
            continue;
        size_ -= taken;
        if ((e.count -= taken) == 0)
            drop(slot);
    }
}

std::vector<const RowPool::Entry*> RowPool::Left() const
{
    std::vector<const Entry*> left;
    for (const Entry& e : slots_)
        if (e.count > 0)
            left.push_back(&e);
    // Freed slots are reused, so slot order need not be arrival order.
    std::sort(left.begin(), left.end(), [](const Entry* x, const Entry* y) { return x->first < y->first; });
    return left;
}
