#pragma once
// Strings as the timeline page holds them: escaped for HTML, cut to what the page shows, and
// the bytes each takes there, which the layout charges against the page's bound as it goes.

#include <cstddef>
#include <string>
#include <string_view>

namespace zel::sim {

// The text escaped for HTML: & < > always, " and ' too in an attribute value. Ill-formed UTF-8
// (a file name, say) becomes U+FFFD first, so the page is always valid text.
std::string pageText(std::string_view text, bool attribute = false);
// The bytes pageText writes for the text, without building it.
size_t pageTextBytes(std::string_view text, bool attribute = false);

// What stands in a cut string for the UTF-16 units left out there: "…(N units left out)…".
std::string leftOutMarker(size_t units);

// A string of at most `units` UTF-16 units as it is; a longer one as its two ends around the
// marker of what is left out between them. Surrogate pairs stay whole.
std::string shortened(std::string_view utf8, size_t units);

// The first `units` UTF-16 units of a longer string, and "…"; a shorter one as it is.
std::string truncated(std::string_view utf8, size_t units);

// The part of a text of `length` units that the page shows: `count` units from `offset`, at
// most `units` of them: [from, to) (a selection, clamped to the text) in the middle where it
// fits, else the part that ends at `to`. Surrogate pairs stay whole.
struct TextWindow {
  size_t offset = 0, count = 0;
};
TextWindow windowAround(std::u16string_view text, int64_t from, int64_t to, size_t units);

}  // namespace zel::sim
