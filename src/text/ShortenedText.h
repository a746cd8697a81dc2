// Text made to fit a width by leaving out its middle.
#pragma once

#include <functional>
#include <string>
#include <string_view>

// The horizontal ellipsis "…" in UTF-8, which stands for what was left out.
extern const char* const kEllipsis;

// `text` as it is when `widthOf` says it fits in `width`; otherwise as much of its beginning and
// end as fits with "…" between them (the beginning keeps the odd character, spaces next to the
// "…" go), cut only between UTF-8 characters; "…" alone when no character fits beside it, and
// empty when not even that does. `widthOf` measures a text as it will be drawn.
std::string shortenedInTheMiddle(std::string_view text, int width,
                                 const std::function<int(std::string_view)>& widthOf);

// A folder path ("VoronDesign/Voron-2/Test_Prints") made to fit `width`: its first folders are
// left out before anything else, since the nearest folders tell files apart
// ("…/Voron-2/Test_Prints", then "…/Test_Prints"); a last folder too long even alone is
// shortened in its middle.
std::string shortenedFolder(std::string_view folder, int width,
                            const std::function<int(std::string_view)>& widthOf);
