/*
 * Meet adds each row's side to the net count of its hash and drops the entry once the count
 * returns to zero, so only unmatched hashes take up room. The table doubles as it fills, until the
 * byte budget forbids it; from then on Meet ignores further rows and Full reports it.
 */
#include "check/PendingRows.h"

PendingRows::PendingRows(qsizetype bytes) : slots_(64), most_(size_t(bytes) / sizeof(Entry)) {}

qint32 PendingRows::Net(quint64 hash) const
{
    for (size_t s = home(hash);; s = (s + 1) & (slots_.size() - 1)) {
        const Entry& e = slots_[s];
        if (e.net == 0)
            return 0;
        if (e.hash == hash)
            return e.net;
    }
}

void PendingRows::Meet(quint64 hash, int side, bool real)
{
    if (full_)
        return;
    size_t s = home(hash);
    for (;; s = (s + 1) & (slots_.size() - 1)) {
        Entry& e = slots_[s];
        if (e.net == 0)
            break;
        if (e.hash == hash) {
            e.real |= real;
            // Zero also marks a free slot, so an entry that balances out (+1, then -1) must be
            // erased properly or later probes would stop at it.
            if ((e.net += side) == 0)
                erase(s);
            return;
        }
    }
    slots_[s] = {hash, side, real};
    // Kept at most half full, so that probes stay short.
    if (++size_ * 2 > slots_.size())
        grow();
}

void PendingRows::grow()
{
    // The default 64 MiB allows 4194304 slots, so the 2097153rd pending hash sets full_. That
    // entry is already stored.
    if (slots_.size() * 2 > most_) {
        full_ = true;
        return;
    }
    std::vector<Entry> old(slots_.size() * 2);
    old.swap(slots_);
    for (const Entry& e : old) {
        if (e.net == 0)
            continue;
        // Hashes in old are distinct, so the first free slot will do.
        size_t s = home(e.hash);
        while (slots_[s].net != 0)
            s = (s + 1) & (slots_.size() - 1);
        slots_[s] = e;
    }
}

// Linear probing's deletion: the entries after the freed slot move back where their probe
// would otherwise pass it.
void PendingRows::erase(size_t slot)
{
    const size_t mask = slots_.size() - 1;
    size_t hole = slot;
    for (size_t s = (slot + 1) & mask; slots_[s].net != 0; s = (s + 1) & mask) {
        const size_t want = home(slots_[s].hash);
        if (((s - want) & mask) >= ((s - hole) & mask)) {
            slots_[hole] = slots_[s];
            hole = s;
        }
    }
    slots_[hole] = Entry();
    --size_;
}

bool PendingRows::AnyReal() const
{
    for (const Entry& e : slots_)
        if (e.net != 0 && e.real)
            return true;
    return false;
}

bool PendingRows::BothSides() const
{
    bool answer = false;
    bool expected = false;
    for (const Entry& e : slots_) {
        answer |= e.net > 0;
        expected |= e.net < 0;
    }
    return answer && expected;
}
