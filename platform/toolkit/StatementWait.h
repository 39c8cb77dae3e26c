#pragma once
// While the engine runs a statement on the GUI thread: the windows keep painting, the user's
// input is held off (so that nothing reaches the engine in the middle of a statement), and Esc
// asks for the statement to stop.

// Paints what needs painting and handles other pending events for up to 20 ms; true if Esc
// was pressed meanwhile. Does nothing off the GUI thread or without a GUI.
bool KeepWindowsPainted();
