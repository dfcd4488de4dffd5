#pragma once
// NSCharacterSet / CFCharacterSet over ICU. A set of code points with value semantics: copies
// share their contents until one of them is changed, so the shared sets are never changed
// through a copy.

#include <memory>
#include <string_view>

namespace zel {

class NSCharacterSet {
 public:
  NSCharacterSet();  // empty
  // General categories L and M.
  static const NSCharacterSet& letterCharacterSet();
  // Ll.
  static const NSCharacterSet& lowercaseLetterCharacterSet();
  // Lu and Lt.
  static const NSCharacterSet& uppercaseLetterCharacterSet();

  bool characterIsMember(char16_t unit) const;
  bool longCharacterIsMember(char32_t codePoint) const;

  // CFCharacterSetCreateMutableCopy and CFCharacterSetRemoveCharactersInString.
  NSCharacterSet mutableCopy() const;
  void removeCharactersInString(std::u16string_view characters);
  void addCharactersInRange(char32_t first, char32_t last);

  // CFStringFindCharacterFromSet over the whole string: the UTF-16 index of the first member,
  // a surrogate pair tested as the code point it encodes; -1 when none.
  long findCharacterFromSet(std::u16string_view text) const;

 private:
  static NSCharacterSet fromPattern(const char16_t* pattern);
  void makeWritable();
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace zel
