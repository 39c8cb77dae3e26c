#pragma once
// A list of text lines that tells its owner when it changes.
#include <QObject>
#include <QStringList>
#include <functional>

using TObject = QObject;
// The modifier keys held during a mouse or key event.
using TShiftState = Qt::KeyboardModifiers;

class TStrings {
public:
    void Clear();
    void Add(const QString& line);
    void AddStrings(const QStringList& lines);
    int Count() const { return lines_.size(); }
    const QString& operator[](int i) const { return lines_.at(i); }
    const QStringList& Lines() const { return lines_; }
    // The text as an engine receives it: each line followed by CR LF.
    QString Text() const;

    std::function<void()> OnChange;

private:
    void changed();
    QStringList lines_;
};
