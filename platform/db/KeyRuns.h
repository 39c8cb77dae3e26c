#pragma once
// The places of a keyed result, in result order: runs of known keys, each after a gap of rows
// counted but not placed yet. A run grows at either end, from the gaps beside it; its bounds are
// the keys the reads on its sides stood at, which bound those gaps. Places of counted rows found
// gone stay, without a key; keys the grid wrote have their places already, and every later read
// passes them.
//
// Keys is a list of keys (KeySet for rowids, KeyList for anything else). How a gap is read, and
// when, is the engine's: this only keeps the places.
#include <QSet>
#include <numeric>
#include <optional>
#include <set>
#include <type_traits>
#include <vector>

// A plain list with KeySet's calls.
template <typename Key>
struct KeyList : std::vector<Key> {
    qint64 size() const { return qint64(std::vector<Key>::size()); }
    void set(qint64 index, Key key) { (*this)[size_t(index)] = std::move(key); }
    void insert(qint64 index, Key key) { std::vector<Key>::insert(this->begin() + index, std::move(key)); }
    void erase(qint64 index) { std::vector<Key>::erase(this->begin() + index); }
};

template <typename Keys>
class KeyRuns {
public:
    using Key = std::decay_t<decltype(std::declval<const Keys&>().at(0))>;

    struct Run {
        qint64 gapBefore = 0;  // rows counted but not placed between the run before and this one
        Keys down;             // placed before the run's first place, the nearest first
        Keys up;               // from that place on
        std::optional<Key> low, high;  // where the reads on its sides stood; none before any
        qint64 size() const { return down.size() + up.size(); }
        Key at(qint64 i) const { return i < down.size() ? down.at(down.size() - 1 - i) : up.at(i - down.size()); }
    };
    // Where a place is: in a run, or in the gap before it (run == Runs().size(): past the last).
    struct Place {
        size_t run = 0;
        qint64 offset = 0;
        bool inGap = false;
    };

    const std::vector<Run>& Runs() const { return runs_; }
    // A run, for its bounds; its keys and gap change through the calls below.
    Run& At(size_t run) { return runs_.at(run); }

    qint64 Places() const { return StartOf(runs_.size() - 1) + runs_.back().size(); }
    qint64 Gaps() const
    {
        return std::accumulate(runs_.begin(), runs_.end(), qint64(0), [](qint64 n, const Run& run) { return n + run.gapBefore; });
    }
    qint64 GapBefore(size_t run) const { return run < runs_.size() ? runs_[run].gapBefore : 0; }
    // The bounds of the gap before run: where the nearest reads beside it stood.
    std::optional<Key> BoundBefore(size_t run) const
    {
        for (size_t r = run; r-- > 0;)
            if (runs_[r].high)
                return runs_[r].high;
        return std::nullopt;
    }
    std::optional<Key> BoundFrom(size_t run) const
    {
        for (size_t r = run; r < runs_.size(); ++r)
            if (runs_[r].low)
                return runs_[r].low;
        return std::nullopt;
    }
    qint64 StartOf(size_t run) const
    {
        qint64 pos = runs_[run].gapBefore;
        for (size_t r = 0; r < run; ++r)
            pos += runs_[r].gapBefore + runs_[r].size();
        return pos;
    }
    Place Locate(qint64 index) const
    {
        qint64 pos = 0;
        for (size_t r = 0; r < runs_.size(); ++r) {
            const Run& run = runs_[r];
            if (index < pos + run.gapBefore)
                return {r, index - pos, true};
            pos += run.gapBefore;
            if (index < pos + run.size())
                return {r, index - pos, false};
            pos += run.size();
        }
        return {runs_.size(), index - pos, true};
    }
    // The key at a place in a run.
    Key KeyAt(qint64 index) const
    {
        const Place place = Locate(index);
        return runs_.at(place.run).at(place.offset);
    }

    // Places a key read on past the end of run, from the gap after it (if there is a run after
    // it), or back from its first, from the gap before it; returns its place.
    qint64 Append(size_t run, Key key)
    {
        Run& into = runs_[run];
        into.high = key;
        if (!into.low)
            into.low = key;
        into.up.push_back(std::move(key));
        if (run + 1 < runs_.size())
            --runs_[run + 1].gapBefore;
        return StartOf(run) + into.size() - 1;
    }
    qint64 Prepend(size_t run, Key key)
    {
        Run& into = runs_[run];
        into.low = key;
        if (!into.high)
            into.high = key;
        into.down.push_back(std::move(key));
        --into.gapBefore;
        return StartOf(run);
    }
    // Puts a run in the gap before the run now at `at`, run.gapBefore rows after its start; the
    // rest of the gap stays before the run after it.
    void InsertRun(size_t at, Run run)
    {
        if (at < runs_.size())
            runs_[at].gapBefore -= run.gapBefore + run.size();
        runs_.insert(runs_.begin() + qint64(at), std::move(run));
    }
    // Places the keys a read found, in result order, in `wanted` places of the gap before run,
    // `from` places into it: the read went on from the place before them, or backwards from the
    // place after them. Fewer keys than wanted leave the places farthest from the read's start
    // vanished. More than wanted (the read asked for one more than counted) are dropped beyond
    // those: then true, another program put rows among those counted. The read stopped at the last
    // key it found, or at passedTo when it passed keys beyond that (the grid's own).
    bool PlaceRead(size_t run, qint64 from, qint64 wanted, bool backwards, std::vector<Key> found,
                   std::optional<Key> passedTo = std::nullopt)
    {
        const bool beyond = qint64(found.size()) > wanted;
        if (beyond)
            found.erase(backwards ? found.begin() : found.begin() + wanted, backwards ? found.end() - wanted : found.end());
        Run read;
        read.gapBefore = from;
        const qint64 first = backwards ? wanted - qint64(found.size()) : 0;
        for (qint64 at = 0; at < wanted; ++at) {
            const qint64 i = at - first;
            read.up.push_back(i >= 0 && i < qint64(found.size()) ? found[size_t(i)] : Key{});
        }
        if (!found.empty()) {
            read.low = found.front();
            read.high = found.back();
        }
        if (passedTo)
            (backwards ? read.low : read.high) = passedTo;
        InsertRun(run, std::move(read));
        const qint64 place = StartOf(run);
        for (qint64 at = 0; at < wanted; ++at)
            if (at < first || at >= first + qint64(found.size()))
                MarkVanished(place + at);
        Join();
        return beyond;
    }
    // Runs with no gap between them become one, its bounds the outer ones.
    void Join()
    {
        for (size_t r = 1; r < runs_.size();) {
            if (runs_[r].gapBefore > 0) {
                ++r;
                continue;
            }
            Run& before = runs_[r - 1];
            Run& run = runs_[r];
            // The shorter run's keys move over, in order.
            if (before.size() >= run.size()) {
                for (qint64 i = 0; i < run.size(); ++i)
                    before.up.push_back(run.at(i));
            } else {
                for (qint64 i = before.size(); i-- > 0;)
                    run.down.push_back(before.at(i));
                std::swap(before.down, run.down);
                std::swap(before.up, run.up);
            }
            if (run.high)
                before.high = run.high;
            if (!before.low)
                before.low = run.low;
            runs_.erase(runs_.begin() + qint64(r));
        }
    }

    // A counted row's place whose row was gone before it was placed.
    void MarkVanished(qint64 index) { vanished_.insert(index); }
    bool Vanished(qint64 index) const { return !vanished_.empty() && vanished_.count(index) > 0; }
    bool AnyVanished() const { return !vanished_.empty(); }

    // The grid's changes at places in runs (an insert may also go just past a run's end).
    void Set(qint64 index, Key key)
    {
        vanished_.erase(index);
        const auto [keys, i] = slot(index);
        keys->set(i, std::move(key));
    }
    void Insert(qint64 index, Key key)
    {
        const Place place = Locate(index);
        if (place.inGap)  // just past the run before
            runs_.at(place.run - 1).up.push_back(std::move(key));
        else if (const auto [keys, i] = slot(index); keys == &runs_[place.run].down)
            keys->insert(i + 1, std::move(key));  // the nearest first: before the place is after it
        else
            keys->insert(i, std::move(key));
        shiftVanished(index, 1);
    }
    void Erase(qint64 index)
    {
        const auto [keys, i] = slot(index);
        keys->erase(i);
        vanished_.erase(index);
        shiftVanished(index + 1, -1);
    }

    // Keys the grid wrote: a read to come may yield them elsewhere, or not at all.
    void NoteWritten(const Key& key) { written_.insert(key); }
    bool Written(const Key& key) const { return !written_.isEmpty() && written_.contains(key); }
    const QSet<Key>& AllWritten() const { return written_; }

private:
    // The list holding a place of a run, and the place's index in it.
    std::pair<Keys*, qint64> slot(qint64 index)
    {
        const Place place = Locate(index);
        Run& run = runs_.at(place.run);
        if (place.offset < run.down.size())
            return {&run.down, run.down.size() - 1 - place.offset};
        return {&run.up, place.offset - run.down.size()};
    }
    void shiftVanished(qint64 from, qint64 by)
    {
        if (vanished_.empty())
            return;
        std::set<qint64> shifted;
        for (qint64 index : vanished_)
            shifted.insert(index < from ? index : index + by);
        vanished_ = std::move(shifted);
    }

    std::vector<Run> runs_ = std::vector<Run>(1);  // the first one starts the result
    std::set<qint64> vanished_;
    QSet<Key> written_;
};
