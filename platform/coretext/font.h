#pragma once
// CoreText: fonts by name and the character set a font covers.
//
// "AppleColorEmoji" covers the code points with ICU's Emoji property together with the emoji
// components that the colour font draws (zero width joiner, variation selector 16, combining
// keycap, regional indicators, skin-tone modifiers, tags). Any other name covers nothing.

#include <memory>
#include <string_view>

#include "platform/foundation/character_set.h"

namespace zel {

struct CTFont;
using CTFontRef = std::shared_ptr<const CTFont>;

CTFontRef CTFontCreateWithName(std::u16string_view name, double size);
NSCharacterSet CTFontCopyCharacterSet(const CTFontRef& font);

}  // namespace zel
