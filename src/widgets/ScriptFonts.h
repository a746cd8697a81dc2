// Text in any script drawn with real glyphs: characters the font in use lacks are drawn in a
// font that has them.
#pragma once

#include <FL/Enumerations.H>

#include <string>

// The family fontconfig gives for `pattern` (such as "sans-serif"); empty when it gives none.
std::string matchedFontFamily(const char* pattern);

// The family of an installed font that has `character`; empty when no installed font has it.
std::string familyWithCharacter(unsigned int character);

// Whether `face` at `size` has a glyph of its own for `character`.
bool faceHasCharacter(Fl_Font face, Fl_Fontsize size, unsigned int character);

// The font every widget's text is drawn with from now on splits each text into runs by the font
// that has their glyphs: the font asked for where it has them, else a fallback font of the same
// style; it measures the same way, so that inputs place their cursor right.
void drawTextInEveryScript();
