#pragma once
// Rows of two results that have not met their partner yet, held by their fine hash alone: a net
// count (the answer's rows less the expected ones) per hash, in an open-addressing table of 16
// bytes a slot, so that a row meeting its partner at another place costs a lookup and no copy.
#include <QtGlobal>
#include <vector>

class PendingRows {
public:
    struct Entry {
        quint64 hash = 0;
        qint32 net = 0;   // 0: the slot is free
        quint32 real = 0; // some row of this hash held a real
    };
    // At most this many bytes of slots; Full then tells the rows no longer fit.
    explicit PendingRows(qsizetype bytes = qsizetype(64) << 20);
    // Counts a row of the answer (side +1) or of the expected result (side -1).
    void Meet(quint64 hash, int side, bool real);
    // The net count of a hash, 0 when none is pending.
    qint32 Net(quint64 hash) const;
    bool Empty() const { return size_ == 0; }
    bool Full() const { return full_; }
    // Whether a hash pending holds a real, and whether both results have rows pending.
    bool AnyReal() const;
    bool BothSides() const;
    const std::vector<Entry>& Slots() const { return slots_; }

private:
    size_t home(quint64 hash) const { return size_t(hash) & (slots_.size() - 1); }
    void grow();
    void erase(size_t slot);

    std::vector<Entry> slots_;
    size_t size_ = 0;
    size_t most_;  // slots the budget allows
    bool full_ = false;
};
