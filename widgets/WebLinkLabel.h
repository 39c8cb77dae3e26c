#pragma once
// A label that behaves like a link to the maker's web site: hand-point cursor and a hint, blue
// while the mouse is over it, black once the mouse moves over the window's background, and a
// click hands http://<caption>/ to the desktop. The window wires the three moments to its own
// handlers.
#include "shell/ShellApi.h"
#include "toolkit/StdCtrls.h"

class TWebLinkLabel : public TLabel {
    Q_OBJECT
public:
    TWebLinkLabel(QWidget* parent, const QString& address, int left, int top);

    // The address opened: an http URL whose host is the caption and whose path is the root.
    QString Url() const;

    void MouseOverLabel();       // the mouse moves over the label
    void MouseOverBackground();  // the mouse moves over the window's own background
    void Open(HWND owner);       // the label was clicked; the shell's result is ignored
};
