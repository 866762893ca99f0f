// cp437.h - code page 437, the character set of every text the program keeps.
// Each byte has one Unicode glyph: 0x01-0x1F and 0x7F are the PC's symbols
// (smileys, card suits, arrows), 0x80-0xFF the accented letters, box drawing
// and Greek/maths signs; 0x00 shows as a space and 0xFF as a no-break space.
#pragma once

#include <cstdint>
#include <string>

// The glyph of a CP437 byte.
char32_t cp437_to_unicode(uint8_t b);
// The CP437 byte of a Unicode character, or -1 when it has none. Printable
// ASCII maps to itself, and so do TAB, LF and CR (text files keep them).
int cp437_from_unicode(char32_t c);
// UTF-8 of one CP437 byte's glyph, appended to out.
void cp437_append_utf8(uint8_t b, std::string& out);
