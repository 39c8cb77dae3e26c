#pragma once
// The verdict of the last check: read-only text a screen reader can read and is told of when
// it changes (a text box's own accessibility), green for a right answer, red otherwise.
// Tab reaches it; a verdict longer than the box scrolls instead of being cut.
#include "toolkit/ComCtrls.h"

class TVerdictBox : public TRichEdit {
    Q_OBJECT
public:
    explicit TVerdictBox(QWidget* parent);
    void Show(const QString& verdict, bool right);
    // The verdict as shown, empty when there is none.
    QString text() const { return toPlainText(); }
};
