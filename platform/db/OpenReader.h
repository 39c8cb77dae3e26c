#pragma once
// An open result as the session sees it: it reads through a connection, lets go of the file
// before a write and once the program is idle, and may read on meanwhile.
#include <QtGlobal>

class OpenReader {
public:
    // The engine's connection it reads through, as an identity only.
    virtual const void* ReadsThrough() const = 0;
    // Whether its read keeps other programs from writing meanwhile.
    virtual bool BlocksWriters() const = 0;
    // Lets go of the file; a later read goes on where it was.
    virtual void Park() = 0;
    // Reading on while the program waits for the user, within the read the latest action
    // began: for a result that would otherwise run its statement again to go on, until its end
    // or until the time given (a clock reading in nanoseconds), when it lets go.
    virtual bool MayReadOn() const = 0;
    // How long its statement's latest run took to its first row (a sort or a grouping is done
    // by then), in nanoseconds of the session's clock; 0 if it does not tell.
    virtual qint64 FirstRowNs() const = 0;
    virtual void StartReadingOn(qint64 untilNs) = 0;
    virtual bool ReadingOn() const = 0;
    // Reads on until the clock passes sliceEndNs; lets go once past the time given to read on.
    virtual void ReadOnUntil(qint64 sliceEndNs) = 0;

protected:
    ~OpenReader() = default;
};
