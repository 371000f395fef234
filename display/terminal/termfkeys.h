// termfkeys.h - what a function key number means on the terminal in use: the number libtermkey
// gives (the terminal description's kfN, or the VT220 number of a CSI n ~ form) turned into
// F1 to F12 and the modifiers held with it, read from the terminal's terminfo description.
#pragma once

// Modifier bits, as xterm's modifier parameter (less one) and libtermkey count them.
constexpr int FKEY_SHIFT = 1, FKEY_ALT = 2, FKEY_CTRL = 4;

// Reads the function keys of terminal type `term`'s description: 1, or 0 when it has none
// (then only the VT220 numbers are known).
int termfkeys_open(const char* term);
// Forgets the description.
void termfkeys_close();
// Function key number `number` as F`*key` (1 to 12) with the modifier bits `*mods`: true, or
// false when the terminal gives it no such meaning.
bool termfkeys_meaning(int number, int* key, int* mods);
