/*
 * Tests code points for membership in an ICU UnicodeSet held through a shared pointer. Copying a
 * set copies just the pointer, so the methods that change one call makeWritable first, which gives
 * the object contents of its own. The built-in category sets are parsed on first use, frozen and
 * then reused.
 */
#include "platform/foundation/character_set.h"

#include <unicode/uchar.h>
#include <unicode/uniset.h>
#include <unicode/utf16.h>

#include <stdexcept>
#include <string>

namespace zel {

struct NSCharacterSet::Impl {
  icu::UnicodeSet set;
};

NSCharacterSet::NSCharacterSet() : impl_(std::make_shared<Impl>()) {}

// Shared sets are frozen: immutable, and faster to query.
NSCharacterSet NSCharacterSet::fromPattern(const char16_t* pattern) {
  NSCharacterSet result;
  UErrorCode status = U_ZERO_ERROR;
  result.impl_->set.applyPattern(icu::UnicodeString(pattern), status);
  if (U_FAILURE(status)) {
    throw std::runtime_error(std::string("character set pattern: ") + u_errorName(status));
  }
  // Must follow applyPattern, since a frozen set ignores changes.
  result.impl_->set.freeze();
  return result;
}

const NSCharacterSet& NSCharacterSet::letterCharacterSet() {
  static const NSCharacterSet set = fromPattern(u"[[:L:][:M:]]");
  return set;
}

const NSCharacterSet& NSCharacterSet::lowercaseLetterCharacterSet() {
  static const NSCharacterSet set = fromPattern(u"[:Ll:]");
  return set;
}

const NSCharacterSet& NSCharacterSet::uppercaseLetterCharacterSet() {
  static const NSCharacterSet set = fromPattern(u"[[:Lu:][:Lt:]]");
  return set;
}

bool NSCharacterSet::characterIsMember(char16_t unit) const {
  // A surrogate is tested as itself, not as half of a pair: U+1D400 is a letter, but its units
  // D835 and DC00 are not.
  return impl_->set.contains(static_cast<UChar32>(unit));
}

bool NSCharacterSet::longCharacterIsMember(char32_t codePoint) const {
  // Checked before the cast, which would turn 0xFFFFFFFF into -1.
  if (codePoint > UCHAR_MAX_VALUE) return false;
  return impl_->set.contains(static_cast<UChar32>(codePoint));
}

NSCharacterSet NSCharacterSet::mutableCopy() const {
  NSCharacterSet copy;
  std::unique_ptr<icu::UnicodeSet> thawed(impl_->set.cloneAsThawed());
  copy.impl_->set = *thawed;
  return copy;
}

void NSCharacterSet::makeWritable() {
  // Copies share their contents until one of them changes.
  if (impl_.use_count() > 1 || impl_->set.isFrozen()) {
    // The replacement is complete before impl_ lets go of the old contents. It is thawed because
    // ICU would silently ignore edits to a frozen set.
    auto own = std::make_shared<Impl>();
    std::unique_ptr<icu::UnicodeSet> thawed(impl_->set.cloneAsThawed());
    own->set = *thawed;
    impl_ = std::move(own);
  }
}

void NSCharacterSet::removeCharactersInString(std::u16string_view characters) {
  makeWritable();
  for (std::size_t i = 0; i < characters.size();) {
    UChar32 cp = 0;
    // Moves i by one unit, or by two for a surrogate pair; an unpaired surrogate comes out as
    // itself.
    U16_NEXT(characters.data(), i, characters.size(), cp);
    impl_->set.remove(cp);
  }
}

void NSCharacterSet::addCharactersInRange(char32_t first, char32_t last) {
  if (first > last || first > UCHAR_MAX_VALUE) return;
  // 0x10FFF0 to 0x110005 thus adds 0x10FFF0 to 0x10FFFF.
  if (last > UCHAR_MAX_VALUE) last = UCHAR_MAX_VALUE;
  makeWritable();
  impl_->set.add(static_cast<UChar32>(first), static_cast<UChar32>(last));
}

long NSCharacterSet::findCharacterFromSet(std::u16string_view text) const {
  for (std::size_t i = 0; i < text.size();) {
    // Kept because U16_NEXT moves i past the character: a match on a pair at units 1 and 2 returns
    // 1, not 3.
    std::size_t start = i;
    UChar32 cp = 0;
    U16_NEXT(text.data(), i, text.size(), cp);
    if (impl_->set.contains(cp)) return static_cast<long>(start);
  }
  return -1;
}

}  // namespace zel
