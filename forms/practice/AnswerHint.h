#pragma once
// A hint for a wrong answer that shows a beginner's typical slip: a condition that runs but can
// never mean what was meant.
#include <QString>

namespace AnswerHint {

// A Czech sentence for the first such slip in statement, empty when there is none:
// "= null" (is null), "= 'P%'" (like).
QString For(const QString& statement);

}  // namespace AnswerHint
