// A graphics driver that draws each text in runs, each in a font that has the run's glyphs: the
// toolkit's Xft drawing takes one font per text, and shows a box for every character it lacks.
#include "widgets/ScriptFonts.h"

// The toolkit's Xft font in use is among its internals.
#define FL_INTERNALS

#include <FL/Fl.H>
#include <FL/Fl_Device.H>
#include <FL/fl_utf8.h>
#include <FL/x.H>
#include <X11/Xft/Xft.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

namespace {

struct PatternRelease {
    void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
using PatternOwner = std::unique_ptr<FcPattern, PatternRelease>;

struct CharSetRelease {
    void operator()(FcCharSet* characters) const { FcCharSetDestroy(characters); }
};
using CharSetOwner = std::unique_ptr<FcCharSet, CharSetRelease>;

// What fontconfig would give for `pattern`, after the desktop's substitutions.
PatternOwner matchedFont(PatternOwner pattern) {
    FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    return PatternOwner(FcFontMatch(nullptr, pattern.get(), &result));
}

std::string familyOf(const FcPattern& font) {
    FcChar8* family = nullptr;
    if (FcPatternGetString(&font, FC_FAMILY, 0, &family) != FcResultMatch || family == nullptr) {
        return std::string();
    }
    return reinterpret_cast<const char*>(family);
}

// Characters that join the one before them (marks, joiners, variation selectors): drawn in its
// font, as no font draws them alone.
bool joinsPrevious(unsigned int character) {
    return (character >= 0x0300 && character <= 0x036f) ||
           (character >= 0x200b && character <= 0x200f) ||
           (character >= 0xfe00 && character <= 0xfe0f) ||
           (character >= 0xe0100 && character <= 0xe01ef);
}

// The style letter of a face's Xft name (' ' regular, 'B' bold, 'I' italic, 'P' both).
char styleOf(Fl_Font face) {
    const char* name = Fl::get_font(face);
    if (name != nullptr && (name[0] == ' ' || name[0] == 'B' || name[0] == 'I' || name[0] == 'P')) {
        return name[0];
    }
    return ' ';
}

// The face of the fallback font of each character, found once and kept; a free font slot for
// each family and style met.
class FallbackFaces {
public:
    // The face to draw `character` in instead of `face`; `face` where no font has it.
    Fl_Font faceFor(unsigned int character, Fl_Font face) {
        auto known = familyOfCharacter_.find(character);
        if (known == familyOfCharacter_.end()) {
            known = familyOfCharacter_.emplace(character, familyWithCharacter(character)).first;
        }
        if (known->second.empty()) {
            return face;
        }
        const std::string name = styleOf(face) + known->second;
        auto slot = faceOfName_.find(name);
        if (slot == faceOfName_.end()) {
            slot = faceOfName_.emplace(name, nextFreeFace_++).first;
            // The toolkit keeps the name's pointer: the map's key lives as long as the driver,
            // which lives as long as the program.
            Fl::set_font(slot->second, slot->first.c_str());
        }
        return slot->second;
    }

private:
    std::unordered_map<unsigned int, std::string> familyOfCharacter_;
    std::map<std::string, Fl_Font> faceOfName_;
    Fl_Font nextFreeFace_ = FL_FREE_FONT;
};

// A stretch of a text drawn in one face.
struct TextRun {
    const char* start;
    int length;
    Fl_Font face;
};

class ScriptFallbackDriver : public Fl_Xlib_Graphics_Driver {
public:
    void draw(const char* text, int length, int x, int y) override {
        if (drawnAsIs(text, length)) {
            Fl_Xlib_Graphics_Driver::draw(text, length, x, y);
            return;
        }
        double pen = x;
        forEachRun(text, length, [&](const TextRun& run) {
            Fl_Xlib_Graphics_Driver::draw(run.start, run.length, static_cast<int>(std::lround(pen)),
                                          y);
            pen += Fl_Xlib_Graphics_Driver::width(run.start, run.length);
        });
    }

    double width(const char* text, int length) override {
        if (drawnAsIs(text, length)) {
            return Fl_Xlib_Graphics_Driver::width(text, length);
        }
        double total = 0;
        forEachRun(text, length, [&](const TextRun& run) {
            total += Fl_Xlib_Graphics_Driver::width(run.start, run.length);
        });
        return total;
    }

    double width(unsigned int character) override {
        char bytes[8];
        const int length = fl_utf8encode(character, bytes);
        return width(bytes, length);
    }

    void text_extents(const char* text, int length, int& dx, int& dy, int& w, int& h) override {
        if (drawnAsIs(text, length)) {
            Fl_Xlib_Graphics_Driver::text_extents(text, length, dx, dy, w, h);
            return;
        }
        double pen = 0;
        bool first = true;
        int left = 0;
        int top = 0;
        int right = 0;
        int bottom = 0;
        forEachRun(text, length, [&](const TextRun& run) {
            int runX = 0;
            int runY = 0;
            int runW = 0;
            int runH = 0;
            Fl_Xlib_Graphics_Driver::text_extents(run.start, run.length, runX, runY, runW, runH);
            const int runLeft = static_cast<int>(std::lround(pen)) + runX;
            left = first ? runLeft : std::min(left, runLeft);
            top = first ? runY : std::min(top, runY);
            right = first ? runLeft + runW : std::max(right, runLeft + runW);
            bottom = first ? runY + runH : std::max(bottom, runY + runH);
            first = false;
            pen += Fl_Xlib_Graphics_Driver::width(run.start, run.length);
        });
        dx = left;
        dy = top;
        w = right - left;
        h = bottom - top;
    }

private:
    // Text the font in use draws as it is: ASCII, or any text before a font is chosen.
    bool drawnAsIs(const char* text, int length) {
        return Fl_Graphics_Driver::size() <= 0 || std::all_of(text, text + length, [](char c) {
                   return static_cast<unsigned char>(c) < 0x80;
               });
    }

    // Calls `drawRun` with the face of each run current, then makes the face asked for current
    // again.
    template <typename RunFunction>
    void forEachRun(const char* text, int length, RunFunction drawRun) {
        const Fl_Font face = Fl_Graphics_Driver::font();
        const Fl_Fontsize size = Fl_Graphics_Driver::size();
        runs_.clear();
        const char* end = text + length;
        for (const char* at = text; at < end;) {
            int bytes = 1;
            const unsigned int character = fl_utf8decode(at, end, &bytes);
            bytes = std::max(bytes, 1);
            Fl_Font runFace = face;
            if (!runs_.empty() && joinsPrevious(character)) {
                runFace = runs_.back().face;
            } else if (!faceHasCharacter(face, size, character)) {
                runFace = fallbackFaces_.faceFor(character, face);
            }
            if (!runs_.empty() && runs_.back().face == runFace) {
                runs_.back().length += bytes;
            } else {
                runs_.push_back({at, bytes, runFace});
            }
            at += bytes;
        }
        // A copy: drawing a run may measure, which fills the runs again.
        const std::vector<TextRun> runs = runs_;
        for (const TextRun& run : runs) {
            Fl_Xlib_Graphics_Driver::font(run.face, size);
            drawRun(run);
        }
        Fl_Xlib_Graphics_Driver::font(face, size);
    }

    FallbackFaces fallbackFaces_;
    std::vector<TextRun> runs_;
};

}  // namespace

std::string matchedFontFamily(const char* pattern) {
    PatternOwner asked(FcNameParse(reinterpret_cast<const FcChar8*>(pattern)));
    if (!asked) {
        return std::string();
    }
    const PatternOwner font = matchedFont(std::move(asked));
    return font ? familyOf(*font) : std::string();
}

std::string familyWithCharacter(unsigned int character) {
    PatternOwner asked(FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif")));
    const CharSetOwner wanted(FcCharSetCreate());
    if (!asked || !wanted || !FcCharSetAddChar(wanted.get(), character) ||
        !FcPatternAddCharSet(asked.get(), FC_CHARSET, wanted.get())) {
        return std::string();
    }
    const PatternOwner font = matchedFont(std::move(asked));
    // The best match may still lack the character where no installed font has it. A font of
    // bitmaps only (as colour emoji fonts are) would draw at its one size, far larger than a line.
    FcCharSet* has = nullptr;
    FcBool scalable = FcFalse;
    if (!font || FcPatternGetCharSet(font.get(), FC_CHARSET, 0, &has) != FcResultMatch ||
        !FcCharSetHasChar(has, character) ||
        FcPatternGetBool(font.get(), FC_SCALABLE, 0, &scalable) != FcResultMatch || !scalable) {
        return std::string();
    }
    return familyOf(*font);
}

bool faceHasCharacter(Fl_Font face, Fl_Fontsize size, unsigned int character) {
    Fl_Graphics_Driver& driver = *Fl_Display_Device::display_device()->driver();
    const Fl_Font previousFace = driver.font();
    const Fl_Fontsize previousSize = driver.size();
    driver.font(face, size);
    const auto* font = static_cast<XftFont*>(fl_xftfont);
    const bool has = font != nullptr && XftCharExists(fl_display, const_cast<XftFont*>(font),
                                                      static_cast<FcChar32>(character)) != 0;
    // A new fallback font's slot resets the font in use to none (size 0), which is not opened.
    if (previousSize > 0) {
        driver.font(previousFace, previousSize);
    }
    return has;
}

void drawTextInEveryScript() {
    // Never destroyed: windows kept in statics still measure their text while the program ends,
    // after every static destroyed before them.
    static ScriptFallbackDriver* const driver = new ScriptFallbackDriver;
    Fl_Display_Device* display = Fl_Display_Device::display_device();
    if (display->driver() != driver) {
        display->driver(driver);
        display->set_current();
    }
}
