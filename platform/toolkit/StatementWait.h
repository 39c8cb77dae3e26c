#pragma once
// While the engine runs a statement on the GUI thread: the windows keep painting, the user's
// input is held off (so that nothing reaches the engine in the middle of a statement), and Esc
// asks for the statement to stop.

// Paints what needs painting and handles other pending events for up to 20 ms; true if Esc
// was pressed meanwhile, or a window was asked to close (the close box, Alt+F4): that stops
// the statement too, and the window is closed once the command has ended. Does nothing off
// the GUI thread or without a GUI.
class QString;

bool KeepWindowsPainted();
// After a command: closes the windows whose close was asked for while it ran.
void CloseWindowsAskedToClose();
// A note over the active window on what the command waits for (its object name is
// "WaitSign"), until hidden; it takes no focus and no input.
void ShowWaitSign(const QString& text);
void HideWaitSign();
