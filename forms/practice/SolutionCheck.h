#pragma once
// A teacher's expected statements tried on the learner's database when their file loads, so
// that a broken or endless one is told to the teacher with its line, not to the learner as a
// failed check.
#include "practice/TaskSet.h"

class TSession;

// Checks the solutions of the tasks read from a file (those with a line): a query's is
// prepared in the check's read and run to its first row; a change's is prepared, and run on a
// copy of the table it writes where the copy is quickly made. A task whose solution fails, or
// does not end on such a copy, is left out with a fault naming its line. The runs have a
// budget of their own, so opening the window stays quick on big tables; past it, solutions
// are only prepared. A database that cannot be reached or is busy now ends the check with the
// tasks as they are: the check of an answer will tell it.
void CheckSolutions(TSession& session, TaskSet& set);
