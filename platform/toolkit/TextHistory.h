#pragma once
// The texts a box has run, oldest first, for stepping back and forth through them; the box's own
// text, not yet run, counts as the newest while it steps. Kept only while the program runs.
#include <QStringList>

class TextHistory {
public:
    // A text run: the newest entry, unless it is that already or empty. Stepping starts again
    // from the box's text.
    void Add(const QString& text);
    // The entry before or after the one the box shows, given the box's text now; the same text
    // at either end. A box whose text was changed since it was shown steps from that text.
    QString Older(const QString& current);
    QString Newer(const QString& current);

private:
    // Steps on from the entry the box shows; a box showing anything else starts again from its
    // own text, which comes after the entries unless it is the newest of them.
    void startFrom(const QString& current);
    qsizetype newest() const { return ownText_ ? entries_.size() : entries_.size() - 1; }
    QString at(qsizetype place) const { return place < entries_.size() ? entries_[place] : draft_; }

    QStringList entries_;
    bool stepping_ = false;
    qsizetype place_ = 0;
    QString draft_;
    bool ownText_ = false;
};
