/*
 * Rows live in numbered slots, and the slots of one partition form a linked list whose first slot
 * is found through a hash table of heads. Add puts a row at the front of its list; Take walks the
 * lists of the partitions near a row, confirms the numbers and unlinks the match. Freed slots are
 * reused, so slots_, kinds_ and bits_ grow only when no slot is free.
 */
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
        // A real is kept as its bit pattern, so one array serves both kinds of number; kinds_
        // tells matches how to read it back.
        bits_[at] = v.kind == Kind::Real ? std::bit_cast<quint64>(v.real) : quint64(v.integer);
    }
    Slot& s = slots_[slot];
    s.partition = h.Partition();
    s.index = quint32(index);
    const Head& head = heads_[probe(s.partition)];
    // Read before setHead, which may replace heads_ and leave the reference dangling. A new
    // partition gives -1, the end of the list.
    s.next = head.slot;
    setHead(s.partition, slot);
    ++size_;
}

size_t NearRows::probe(quint64 partition) const
{
    // The table's size is a power of two (64, then doubled), so the mask replaces a modulo. The
    // free heads setHead keeps guarantee that the loop ends.
    const size_t mask = heads_.size() - 1;
    size_t at = size_t(partition) & mask;
    while (heads_[at].slot >= 0 && heads_[at].partition != partition)
        at = (at + 1) & mask;
    return at;
}

void NearRows::setHead(quint64 partition, int slot)
{
    Head& head = heads_[probe(partition)];
    const bool added = head.slot < 0;
    head = {partition, slot};
    // Kept at most half full, so that probes stay short.
    if (!added || ++headCount_ * 2 <= heads_.size())
        return;
    // With 64 heads, the 33rd partition brings this doubling to 128. The mask changes with the
    // size, so each head is placed anew.
    std::vector<Head> old(heads_.size() * 2);
    old.swap(heads_);
    for (const Head& h : old)
        if (h.slot >= 0)
            heads_[probe(h.partition)] = h;
}

// Linear probing's deletion: the heads after the freed one move back where their probe would
// otherwise pass it.
void NearRows::eraseHead(size_t at)
{
    const size_t mask = heads_.size() - 1;
    size_t hole = at;
    for (size_t s = (at + 1) & mask; heads_[s].slot >= 0; s = (s + 1) & mask) {
        const size_t want = size_t(heads_[s].partition) & mask;
        // Both distances are taken round the table. With the hole at 10, a head at 12 that wants 9
        // moves (3 >= 2), while one that wants 11 stays (1 < 2), as its probe never passes the
        // hole.
        if (((s - want) & mask) >= ((s - hole) & mask)) {
            heads_[hole] = heads_[s];
            hole = s;
        }
    }
    heads_[hole] = Head();
    --headCount_;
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
        // For a partition not held, probe returns a free head, whose slot of -1 skips the loop.
        for (int slot = heads_[probe(key)].slot; slot >= 0; slot = slots_[slot].next)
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
    const size_t at = probe(s.partition);
    if (heads_[at].slot == slot) {
        // A head without a slot reads as free, so it cannot just be emptied: probes for later
        // heads would stop there.
        if (s.next < 0)
            eraseHead(at);
        else
            heads_[at].slot = s.next;
    } else {
        int before = heads_[at].slot;
        while (slots_[before].next != slot)
            before = slots_[before].next;
        slots_[before].next = s.next;
    }
    // The reset index, Free, is what makes Places pass over this slot.
    s = Slot();
    free_.push_back(slot);
    --size_;
}

qsizetype NearRows::Bytes() const
{
    // Free slots count too, since their memory is kept.
    return qsizetype(slots_.size()) * qsizetype(sizeof(Slot) + (sizeof(Kind) + sizeof(quint64)) * size_t(columns_))
           + qsizetype(heads_.size() * sizeof(Head));
}

std::vector<qint64> NearRows::Places() const
{
    std::vector<qint64> places;
    for (const Slot& s : slots_)
        if (s.index != Free)
            places.push_back(s.index);
    // Reused slots break the order of arrival, so it is restored here.
    std::sort(places.begin(), places.end());
    return places;
}
