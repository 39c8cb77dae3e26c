#pragma once
// How a screen reader meets the grid's table: as Qt's own table, except that its current cell
// claims the focus only while the table holds the keyboard focus. Qt marks the current cell
// focused wherever the focus is, so a box or a message box with the focus would share it.
// Installed once, before the first grid's table is made.
void InstallGridAccessibility();
