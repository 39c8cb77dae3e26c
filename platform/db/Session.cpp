/*
 * Keeps the commands run on the engine, the open results and the program's event loop out of each
 * other's way. While a Work object lives, workDepth_ is above zero, and a zero-delay timer firing
 * then puts its task off until the outermost Work ends. Once the program is idle, registered
 * cursors either park or read on in short slices, one slice queueing the next. KeepGoing, asked
 * during a statement, answers from the slice's deadline, the time limit or the user's wish to
 * stop.
 */
#include "db/Session.h"
#include "db/EngineFactory.h"
#include <QCoreApplication>
#include <QScopeGuard>
#include <QTimer>
#include <algorithm>


static TSession defaultSession;
TSession* Session = &defaultSession;

TSession::TSession() : engine_(MakeEngine(*this, QString())) {}

TSession::~TSession()
{
    Close();
}

void TSession::SetDatabase(const QString& address)
{
    // Goes to the old engine, so it has to come before engine_ is replaced.
    Close();
    engine_ = MakeEngine(*this, address);
}

int TSession::AddTransactionLost(Callback callback)
{
    transactionLost_.emplace(++nextCallback_, std::move(callback));
    return nextCallback_;
}

void TSession::RemoveTransactionLost(int id)
{
    transactionLost_.erase(id);
}

void TSession::TransactionWasLost()
{
    const auto callbacks = transactionLost_;  // a callback may remove itself
    for (const auto& [id, callback] : callbacks)
        callback();
}

void TSession::ReleaseReaders()
{
    for (OpenReader* c : cursors_)
        c->Park();
    engine_->LetGoRead();
}

void TSession::ParkReadersOf(const void* connection)
{
    for (OpenReader* c : cursors_)
        if (c->ReadsThrough() == connection)
            c->Park();
}

bool TSession::Reads(const void* connection) const
{
    return std::any_of(cursors_.begin(), cursors_.end(), [&](OpenReader* c) { return c->ReadsThrough() == connection; });
}

void TSession::HoldRead()
{
    // The user's action reads what the database holds now, not what a result reading on
    // still sees.
    for (OpenReader* c : cursors_)
        if (c->ReadingOn())
            c->Park();
    engine_->HoldRead();
    ReleaseWhenIdle();
}

void TSession::ReleaseWhenIdle()
{
    // One queued release serves any number of reads before it fires. Without an application there
    // is no event loop to wait for, so nothing is queued.
    if (releaseQueued_ || !QCoreApplication::instance())
        return;
    releaseQueued_ = true;
    QTimer::singleShot(0, QCoreApplication::instance(), [this] {
        releaseQueued_ = false;
        if (workDepth_ > 0)
            releaseAfterWork_ = true;  // a statement is being stepped below this event
        else
            becomeIdle();
    });
}

void TSession::becomeIdle()
{
    const qint64 now = NowNs();
    for (OpenReader* c : cursors_) {
        // A result already reading on keeps the deadline it was given; a new one at each idle
        // moment would let it hold its read without end.
        if (c->ReadingOn())
            continue;
        // As long as its first row took, at least: another program waits at most twice what
        // the statement already made it wait, and a sort is not done again.
        if (c->MayReadOn())
            c->StartReadingOn(now + std::max(c->FirstRowNs(), c->BlocksWriters() ? ReadOnBlockingNs : ReadOnNs));
        else
            c->Park();
    }
    // Comes after the loop, when the cursors that are not reading on have parked.
    engine_->LetGoRead();
    if (ReadingOn())
        queueReadOn();
}

bool TSession::ReadingOn() const
{
    return std::any_of(cursors_.begin(), cursors_.end(), [](OpenReader* c) { return c->ReadingOn(); });
}

void TSession::queueReadOn()
{
    if (readOnQueued_ || !QCoreApplication::instance())
        return;
    readOnQueued_ = true;
    QTimer::singleShot(0, QCoreApplication::instance(), [this] { readOnSlice(); });
}

void TSession::readOnSlice()
{
    readOnQueued_ = false;
    if (workDepth_ > 0 || pumping_) {
        releaseAfterWork_ = true;  // a statement is being stepped below this event
        return;
    }
    const qint64 sliceEnd = NowNs() + ReadOnSliceNs;
    // A step that runs on long past the slice is stopped: the window would stop taking input,
    // and a rollback journal would keep others waiting.
    readOnStopNs_ = sliceEnd + ReadOnSliceNs;
    // Runs on an exception too. A stop time left set would make InReadOnSlice() stay true and
    // KeepGoing() judge later commands by an old deadline.
    const auto sliceOver = qScopeGuard([this] { readOnStopNs_ = 0; });
    // Works on a copy because cursors_ may change while a cursor reads; the count() test below
    // then skips one that has gone.
    const std::vector<OpenReader*> cursors(cursors_.begin(), cursors_.end());
    for (OpenReader* c : cursors)
        if (cursors_.count(c) && c->ReadingOn())
            c->ReadOnUntil(sliceEnd);
    if (ReadingOn())
        queueReadOn();
}

qint64 TSession::NowNs() const
{
    if (clock_)
        return clock_();
    static QElapsedTimer steady = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return steady.nsecsElapsed();
}

void TSession::Close()
{
    for (OpenReader* c : cursors_)
        c->Park();
    engine_->Close();
}

void TSession::UnregisterCursor(OpenReader* c)
{
    // Erased first, so that Reads() no longer counts this cursor when the engine is told.
    cursors_.erase(c);
    engine_->ReaderEnded();
}

void TSession::Defer(QObject* context, std::function<void()> fn)
{
    deferred_.emplace_back(context, std::move(fn));
    queueDeferred();
}

void TSession::queueDeferred()
{
    if (deferredQueued_ || !QCoreApplication::instance())
        return;
    deferredQueued_ = true;
    QTimer::singleShot(0, QCoreApplication::instance(), [this] {
        deferredQueued_ = false;
        if (workDepth_ > 0)
            return;  // below this event a command runs; its end queues them again
        // The list is emptied before the calls, so a function that defers another adds it to a
        // fresh list with its own timer, not to the one being walked.
        const auto due = std::move(deferred_);
        deferred_.clear();
        for (const auto& [context, fn] : due)
            if (context)
                fn();
    });
}

TSession::Work::Work(bool timeLimited, qint64 limitMs)
{
    // A nested Work changes nothing but the depth: clock, limit and cancelled state stay those of
    // the outermost.
    if (Session->workDepth_++ == 0) {
        Session->workLimited_ = timeLimited;
        Session->workLimitMs_ = limitMs;
        Session->work_.start();
        Session->lastPump_ = 0;
        Session->cancelled_ = false;
        Session->stoppedByLimit_ = false;
        if (Session->hooks_.WorkBegins)
            Session->hooks_.WorkBegins();
    }
}

TSession::Work::~Work()
{
    if (--Session->workDepth_ > 0)
        return;
    Session->SetLockWait(false);
    if (Session->hooks_.WorkEnds)
        Session->hooks_.WorkEnds();
    // A release or slice that came due during the command only left this flag; it is queued again
    // here.
    if (Session->releaseAfterWork_) {
        Session->releaseAfterWork_ = false;
        Session->ReleaseWhenIdle();
    }
    if (!Session->deferred_.empty())
        Session->queueDeferred();
}

qint64 TSession::WorkLimitMs() const
{
    static const qint64 limit = [] {
        bool ok = false;
        // Read once per run of the program: 5 gives 5000 ms, 0 gives no limit, and a negative or
        // unreadable value falls back to 60000 ms.
        const int seconds = qEnvironmentVariableIntValue("QUERVO_STATEMENT_LIMIT", &ok);
        return ok && seconds >= 0 ? qint64(seconds) * 1000 : qint64(60000);
    }();
    return limit;
}

void TSession::SetLockWait(bool waiting)
{
    if (waiting == lockWait_)
        return;
    lockWait_ = waiting;
    if (hooks_.LockWait)
        hooks_.LockWait(waiting);
}

bool TSession::KeepGoing()
{
    // A slice of reading on is bound by its own stop time alone, at most 10 ms after it began; the
    // command limit and the hooks play no part.
    if (readOnStopNs_ > 0)
        return NowNs() <= readOnStopNs_;
    if (workDepth_ == 0 || pumping_)
        return true;
    const qint64 ms = work_.elapsed();
    // Between checks the last verdict stands. Asked at 30, 60, 90 and 110 ms, it checks at 60 (too
    // early to paint) and at 110, where it paints.
    if (ms - lastPump_ < 50)
        return !cancelled_;
    lastPump_ = ms;
    const qint64 limit = workLimitMs_ > 0 ? workLimitMs_ : WorkLimitMs();
    if (limit > 0 && ms > limit && workLimited_)
        cancelled_ = stoppedByLimit_ = true;
    if (!cancelled_ && ms >= 100 && hooks_.KeepPainted) {
        // KeepPainted may let other events run; with pumping_ set, a call from inside it returns
        // at once and a slice of reading on is put off.
        pumping_ = true;
        cancelled_ = hooks_.KeepPainted();
        pumping_ = false;
    }
    return !cancelled_;
}
