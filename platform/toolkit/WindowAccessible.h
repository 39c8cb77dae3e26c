#pragma once
// How a screen reader classes our windows: a window with a minimise button is a frame, the
// others (modal windows and their companions) are dialogs. Without this every window of ours,
// being a plain widget, is read as a mere filler.
void InstallWindowAccessibility();
