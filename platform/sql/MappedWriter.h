#pragma once
// Building a rewritten statement text and, if asked for, its map back to the source text.
#include "sql/SqlText.h"

namespace SqlText {

class MappedWriter {
public:
    MappedWriter(const QString& sql, SourceMap* map) : sql_(sql), map_(map)
    {
        out_.reserve(sql.size() + 8);
        if (map_) {
            map_->Sources.clear();
            map_->Sources.reserve(sql.size() + 9);
        }
    }
    // Source characters from..end, unchanged.
    void Copy(qsizetype from, qsizetype end)
    {
        out_ += QStringView(sql_).mid(from, end - from);
        if (map_)
            for (qsizetype i = from; i < end; ++i)
                map_->Sources.append(i);
    }
    // A character made from the source character at source.
    void Put(QChar c, qsizetype source)
    {
        out_ += c;
        if (map_)
            map_->Sources.append(source);
    }
    // The inside of the quoted run from..close (its marks excluded) between new marks,
    // reading a doubled old mark as one and doubling the new mark.
    void Requote(qsizetype from, qsizetype close, QChar oldMark, QChar newMark)
    {
        Put(newMark, from);
        for (qsizetype j = from + 1; j < close; ++j) {
            if (sql_[j] == newMark)
                Put(newMark, j);
            Put(sql_[j], j);
            if (sql_[j] == oldMark && oldMark != u']')
                ++j;  // a doubled mark stands for one
        }
        Put(newMark, close);
    }
    QString Finish()
    {
        if (map_)
            map_->Sources.append(sql_.size());
        return out_;
    }

private:
    const QString& sql_;
    SourceMap* map_;
    QString out_;
};

}  // namespace SqlText
