/*
 * Steps by index: place_ runs from 0 to newest(), and the slot just past the last entry stands for
 * draft_.
 */
#include "toolkit/TextHistory.h"

void TextHistory::Add(const QString& text)
{
    if (!text.isEmpty() && (entries_.isEmpty() || entries_.last() != text))
        entries_ << text;
    stepping_ = false;
}

void TextHistory::startFrom(const QString& current)
{
    if (stepping_ && at(place_) == current)
        return;
    stepping_ = true;
    draft_ = current;
    // With entries A and B and the box showing B, newest() is 1, so Older() gives A.
    ownText_ = entries_.isEmpty() || entries_.last() != current;
    place_ = newest();
}

QString TextHistory::Older(const QString& current)
{
    startFrom(current);
    if (place_ > 0)
        --place_;
    return at(place_);
}

QString TextHistory::Newer(const QString& current)
{
    startFrom(current);
    if (place_ < newest())
        ++place_;
    return at(place_);
}
