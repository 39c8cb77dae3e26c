#pragma once
// Centring a window on the screen, its frame included. The frame is known only once the window
// manager has placed the window, so the window is centred again then; windows shown later
// start where the frame the window manager gave the earlier ones puts them.
class QWidget;

// Centres window now, before it is shown, and again once it has been placed.
void CentreOnScreen(QWidget* window);
