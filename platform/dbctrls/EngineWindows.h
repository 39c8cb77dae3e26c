#pragma once
// How the engine's work shows in the windows: the busy cursor while a command runs, the
// windows kept painted (and Esc heard) during a long statement, and, when the program ends
// with a transaction the user began still open, the question what to do with it.
class QObject;

// Sets the engine's wait hooks, once; the end question is asked for as long as owner lives.
void ConnectEngineToWindows(QObject* owner);

// Before the program ends: if a transaction the user began is still open, asks whether to
// commit it, roll it back or keep running. False to keep running, also when the commit fails,
// which the default error box then reports.
bool AskToEndTransaction();
