// cp437.h - the PC's character set (code page 437) as Unicode, for the displays and dumps.
#pragma once
#include <cstdint>

// The Unicode code point of PC character `c` (the PC's glyphs for the control codes too;
// 0 shows as a blank).
char32_t cp437_to_unicode(uint8_t c);
// The PC character for Unicode code point `u`, or -1 when code page 437 has none.
int cp437_from_unicode(char32_t u);
