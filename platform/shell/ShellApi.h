#pragma once
// The shell and sound calls: hand an address to the desktop, sound the system's beep.
#include <QWidget>
#include <functional>

using HWND = QWidget*;
using HINSTANCE = long long;
constexpr int SW_SHOW = 5;
constexpr unsigned MB_DEFAULT_BEEP = 0xFFFFFFFF;

// Hands file (an address) to the desktop's handler for it; the result only says whether
// the hand-over itself worked (greater than 32).
HINSTANCE ShellExecuteA(HWND owner, const char* verb, const char* file, const char* parameters,
                        const char* directory, int showCommand);

bool MessageBeep(unsigned type);
// Replaces how the beep sounds (tests count beeps here); an empty hook restores the system's.
void SetBeepHook(std::function<void(unsigned)> hook);
