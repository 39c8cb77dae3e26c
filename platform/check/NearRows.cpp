#include "check/NearRows.h"
#include <algorithm>
#include <bit>

using namespace RowDigest;
using Kind = CheckedValue::Kind;

namespace {

bool isNumber(Kind kind)
{
    return kind == Kind::Integer || kind == Kind::Real;
}

}  // namespace

void NearRows::Add(const RowHasher& h, const Values& values, qint64 index)
{
    int slot = 0;
    if (free_.empty()) {
        slot = int(slots_.size());
        slots_.emplace_back();
        kinds_.resize(kinds_.size() + size_t(columns_));
        bits_.resize(bits_.size() + size_t(columns_));
    } else {
        slot = free_.back();
        free_.pop_back();
    }
    for (int c = 0; c < columns_; ++c) {
        const CheckedValue& v = values[c];
        const size_t at = size_t(slot) * columns_ + c;
        kinds_[at] = v.kind;
        bits_[at] = v.kind == Kind::Real ? std::bit_cast<quint64>(v.real) : quint64(v.integer);
    }
    Slot& s = slots_[slot];
    s.partition = h.Partition();
    s.index = quint32(index);
    auto it = first_.find(s.partition);
    if (it == first_.end()) {
        s.next = -1;
        first_.insert(s.partition, slot);
    } else {
        s.next = *it;
        *it = slot;
    }
    ++size_;
}

// The partition hash stands for the values other than numbers; the numbers are compared here.
bool NearRows::matches(int slot, const Values& values) const
{
    const size_t at = size_t(slot) * columns_;
    for (int c = 0; c < columns_; ++c) {
        const CheckedValue& v = values[c];
        const Kind kind = kinds_[at + c];
        if (isNumber(v.kind) != isNumber(kind))
            return false;
        if (!isNumber(v.kind))
            continue;
        CheckedValue number;
        number.kind = kind;
        if (kind == Kind::Real)
            number.real = std::bit_cast<double>(bits_[at + c]);
        else
            number.integer = qint64(bits_[at + c]);
        if (!ValuesEqual(v, number))
            return false;
    }
    return true;
}

bool NearRows::Take(const RowHasher& h, const Values& values)
{
    if (size_ == 0)
        return false;
    h.PartitionsNear(values, near_);
    for (const quint64 key : near_) {
        const auto it = first_.constFind(key);
        if (it == first_.cend())
            continue;
        for (int slot = *it; slot >= 0; slot = slots_[slot].next)
            if (matches(slot, values)) {
                unlink(slot);
                return true;
            }
    }
    return false;
}

void NearRows::unlink(int slot)
{
    Slot& s = slots_[slot];
    auto it = first_.find(s.partition);
    if (*it == slot) {
        if (s.next < 0)
            first_.erase(it);
        else
            *it = s.next;
    } else {
        int before = *it;
        while (slots_[before].next != slot)
            before = slots_[before].next;
        slots_[before].next = s.next;
    }
    s = Slot();
    free_.push_back(slot);
    --size_;
}

qsizetype NearRows::Bytes() const
{
    // A hash node with its share of free buckets takes about 24 bytes.
    return qsizetype(slots_.size()) * qsizetype(sizeof(Slot) + (sizeof(Kind) + sizeof(quint64)) * size_t(columns_))
           + first_.size() * 24;
}

std::vector<qint64> NearRows::Places() const
{
    std::vector<qint64> places;
    for (const Slot& s : slots_)
        if (s.index != Free)
            places.push_back(s.index);
    std::sort(places.begin(), places.end());
    return places;
}
