#pragma once
// CoreText: fonts by name and the character set a font covers.
//
// "AppleColorEmoji" is the colour emoji font: its set holds the code points with emoji
// presentation and the components it draws into sequences (zero width joiner, variation selector
// 16, combining keycap, regional indicators, skin-tone modifiers, tags), and also the digits,
// number sign and asterisk that keycaps begin with. A font the system lacks covers nothing.

#include <memory>
#include <string_view>

#include "platform/foundation/character_set.h"

namespace zel {

struct CTFont;
using CTFontRef = std::shared_ptr<const CTFont>;

CTFontRef CTFontCreateWithName(std::u16string_view name, double size);
// The caller's own copy.
NSCharacterSet CTFontCopyCharacterSet(const CTFontRef& font);

}  // namespace zel
