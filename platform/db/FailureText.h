#pragma once
// A failure told in Czech: the sentence chosen by its kind, and the text a message box shows,
// with the engine's own words below the sentence, never alone.
#include <QString>

class Exception;

// The Czech sentence on what went wrong, by the failure's kind.
QString FailureSentence(const Exception& failure);
// What a message box says of a failure: the program's own message as it is (it is Czech); an
// engine's message below the Czech sentence; a stop (Esc, the time limit) by the sentence
// alone, since the engine's words for it only echo the program's own request, saying too when
// it took the open transaction with it.
QString FailureMessage(const Exception& failure);
