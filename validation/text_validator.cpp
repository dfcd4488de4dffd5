#include "validation/text_validator.h"

#include <algorithm>

#include "platform/foundation/character_set.h"
#include "validation/character_validator.h"
#include "validation/keyboard_configuration.h"
#include "validation/util.h"

namespace zel {

namespace {

constexpr int32_t kMultiLineNewLine = static_cast<int32_t>(LineType::MultiLineNewLine);
constexpr std::size_t kUnitCount = 65536;

bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool isAsciiAlphanumeric(char16_t c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || isDigit(c);
}
bool isSpaceOrApostrophe(int32_t unit) { return unit == u' ' || unit == u'\''; }

// The letter classes of the ASCII units, read once from the platform's sets: the cased letters
// (those whose case conversions differ) are all ASCII, so the judgement needs no set lookup.
class AsciiLetterClasses {
 public:
  static const AsciiLetterClasses& shared() {
    static const AsciiLetterClasses classes;
    return classes;
  }
  bool letter(char16_t c) const { return has(c, kLetter, NSCharacterSet::letterCharacterSet); }
  bool lower(char16_t c) const {
    return has(c, kLower, NSCharacterSet::lowercaseLetterCharacterSet);
  }
  bool upper(char16_t c) const {
    return has(c, kUpper, NSCharacterSet::uppercaseLetterCharacterSet);
  }

 private:
  static constexpr uint8_t kLetter = 1, kLower = 2, kUpper = 4;
  AsciiLetterClasses() {
    for (char16_t c = 0; c < 128; ++c) {
      classes_[c] = static_cast<uint8_t>(
          (NSCharacterSet::letterCharacterSet().characterIsMember(c) ? kLetter : 0) |
          (NSCharacterSet::lowercaseLetterCharacterSet().characterIsMember(c) ? kLower : 0) |
          (NSCharacterSet::uppercaseLetterCharacterSet().characterIsMember(c) ? kUpper : 0));
    }
  }
  bool has(char16_t c, uint8_t mask, const NSCharacterSet& (*set)()) const {
    return c < 128 ? (classes_[c] & mask) != 0 : set().characterIsMember(c);
  }
  uint8_t classes_[128] = {};
};

// A letter whose case conversions differ (so, in the POSIX locale, an ASCII letter).
bool isCasedLetter(char16_t c) {
  return ZELUtil::toUpper(c) != ZELUtil::toLower(c) && AsciiLetterClasses::shared().letter(c);
}
bool isLowercase(char16_t c) { return AsciiLetterClasses::shared().lower(c); }
bool isUppercase(char16_t c) { return AsciiLetterClasses::shared().upper(c); }

// The unit at index, or -1 outside text[0, textLength).
int32_t unitAt(const char16_t* text, int32_t textLength, int32_t index) {
  return index >= 0 && index < textLength ? text[index] : -1;
}

}  // namespace

// What the rules ask of the accepted text. Either searched for in the buffer when asked (any
// buffer, as validateChar gets it), or kept up to date unit by unit as validate accepts them.
class ZELTextValidator::TextFacts {
 public:
  TextFacts(const char16_t* text, int32_t textLength) : text_(text), textLength_(textLength) {}
  explicit TextFacts(int32_t* occurrences) : kept_(true), occurrences_(occurrences) {}

  // Records unit at index as accepted (kept facts only).
  void accept(char16_t unit, int32_t index) {
    switch (unit) {
      case u'.':
        ++fullStops_;
        lastFullStop_ = index;
        break;
      case u',':
        comma_ = true;
        break;
      case u'\'':
        apostrophe_ = true;
        break;
      case u'@':
        at_ = true;
        break;
      default:
        break;
    }
    if (occurrences_ != nullptr) ++occurrences_[unit];
  }

  bool containsFullStop() const {
    return kept_ ? fullStops_ > 0 : ZELUtil::contains(u'.', text_, textLength_);
  }
  bool containsComma() const {
    return kept_ ? comma_ : ZELUtil::contains(u',', text_, textLength_);
  }
  bool containsApostrophe() const {
    return kept_ ? apostrophe_ : ZELUtil::contains(u'\'', text_, textLength_);
  }
  bool containsAt() const { return kept_ ? at_ : ZELUtil::indexOf(u'@', text_, textLength_) != -1; }
  int32_t lastFullStop() const {
    return kept_ ? lastFullStop_ : ZELUtil::lastIndexOf(u'.', text_, textLength_);
  }
  int32_t fullStopCount() const {
    return kept_ ? fullStops_ : ZELUtil::countOccurences(u'.', text_, textLength_);
  }
  // The occurrence table for the character validator; none when it must count in the buffer.
  const int32_t* occurrenceCounts() const { return occurrences_; }

 private:
  const char16_t* text_ = nullptr;
  int32_t textLength_ = 0;
  bool kept_ = false;
  int32_t* occurrences_ = nullptr;
  int32_t fullStops_ = 0;
  int32_t lastFullStop_ = -1;
  bool comma_ = false;
  bool apostrophe_ = false;
  bool at_ = false;
};

ZELTextValidator::ZELTextValidator() = default;
ZELTextValidator::~ZELTextValidator() = default;

void ZELTextValidator::validate(const std::u16string& text, const std::u16string& textToAppend,
                                int32_t caretPosition, int32_t selectionStartPosition) {
  const auto textLength = static_cast<int32_t>(text.size());
  // The work buffer is the result's own, kept from call to call, so a call allocates only when
  // the text outgrows it; a fresh one when the caller hands that very result back in.
  std::u16string fresh;
  const bool aliased = resultText_ && (&*resultText_ == &text || &*resultText_ == &textToAppend);
  std::u16string& accepted = aliased ? fresh : (resultText_ ? *resultText_ : resultText_.emplace());
  accepted.resize(text.size() + textToAppend.size());

  const bool counting =
      static_cast<CharacterValidation>(validation_) == CharacterValidation::CustomValidator &&
      validator_ != nullptr;
  if (counting && occurrences_ == nullptr) {
    occurrences_ = std::make_unique<int32_t[]>(kUnitCount);
  }
  TextFacts facts(counting ? occurrences_.get() : nullptr);

  int32_t n = 0;
  const auto take = [&](char16_t c) {
    const char16_t unit =
        judge(c, accepted.data(), n, n, caretPosition, selectionStartPosition, facts);
    if (unit != 0) {
      accepted[static_cast<std::size_t>(n)] = unit;
      facts.accept(unit, n);
      ++n;
    }
  };
  for (const char16_t c : textToAppend) take(c);
  if (caretPosition < textLength) {
    for (int32_t i = std::max(caretPosition, 0); i < textLength; ++i) {
      take(text[static_cast<std::size_t>(i)]);
    }
  }

  if (counting) {
    for (int32_t i = 0; i < n; ++i) occurrences_[accepted[static_cast<std::size_t>(i)]] = 0;
  }
  accepted.resize(static_cast<std::size_t>(n));
  if (aliased) resultText_ = std::move(fresh);
  resultCaretPosition_ = caretPosition;
}

char16_t ZELTextValidator::validateChar(char16_t c, const char16_t* text, int32_t textLength,
                                        int32_t pos, int32_t caretPosition,
                                        int32_t selectionStartPosition) {
  const TextFacts facts(text, textLength);
  return judge(c, text, textLength, pos, caretPosition, selectionStartPosition, facts);
}

char16_t ZELTextValidator::judge(char16_t c, const char16_t* text, int32_t textLength, int32_t pos,
                                 int32_t caretPosition, int32_t selectionStartPosition,
                                 const TextFacts& facts) const {
  const auto isRefusedLineBreak = [this](char16_t unit) {
    return lineType_ != kMultiLineNewLine && (unit == u'\r' || unit == u'\n');
  };
  if (isRefusedLineBreak(c)) return 0;

  const int32_t before = unitAt(text, textLength, pos - 1);
  const int32_t after = unitAt(text, textLength, pos);

  const auto validation = static_cast<CharacterValidation>(validation_);
  switch (validation) {
    case CharacterValidation::None:
      return c;

    case CharacterValidation::CustomValidator:
      if (validator_ == nullptr) return c;
      {
        const char16_t answer = validator_->validate(
            c, text, textLength, pos, selectionStartPosition, facts.occurrenceCounts());
        // What a rule answers obeys the line type as much as what was typed.
        return isRefusedLineBreak(answer) ? 0 : answer;
      }

    case CharacterValidation::Integer:
    case CharacterValidation::Decimal:
    case CharacterValidation::DecimalForcePoint: {
      const bool leadingMinus = textLength > 0 && text[0] == u'-';
      const bool minusSelected =
          leadingMinus && ((caretPosition == 0 && selectionStartPosition > 0) ||
                           (selectionStartPosition == 0 && caretPosition > 0));
      const bool editAtStart = caretPosition == 0 || selectionStartPosition == 0;
      if (pos == 0 && leadingMinus && !minusSelected) return 0;
      if (isDigit(c)) return c;
      if (c == u'-' && (pos == 0 || editAtStart)) return c;
      if (validation == CharacterValidation::Decimal) {
        if (c == u'.' || c == u',') {
          return !facts.containsFullStop() && !facts.containsComma() ? c : 0;
        }
      } else if (validation == CharacterValidation::DecimalForcePoint) {
        if (c == u'.' || c == u',') return !facts.containsFullStop() ? u'.' : 0;
      }
      return 0;
    }

    case CharacterValidation::Alphanumeric:
      return isAsciiAlphanumeric(c) ? c : 0;

    case CharacterValidation::Name:
      if (isCasedLetter(c)) {
        if (isLowercase(c) && (pos == 0 || before == u' ')) return ZELUtil::toUpper(c);
        if (isUppercase(c) && pos > 0 && !isSpaceOrApostrophe(before)) {
          return ZELUtil::toLower(c);
        }
        return c;
      }
      if (c == u'\'' || c == u' ') {
        const bool beforeFree = pos <= 0 || !isSpaceOrApostrophe(before);
        const bool afterFree = pos >= textLength || !isSpaceOrApostrophe(after);
        if (c == u'\'' && facts.containsApostrophe()) return 0;
        return beforeFree && afterFree ? c : 0;
      }
      return 0;

    case CharacterValidation::EmailAddress: {
      static const std::u16string kSpecial = u"!#$%&'*+-/=?^_`{|}~";
      if (isAsciiAlphanumeric(c)) return c;
      if (c == u'@' && !facts.containsAt()) return c;
      if (Extensions::indexOf(kSpecial, c) != -1) return c;
      if (c == u'.') {
        char16_t previous = u' ';
        char16_t next = u'\n';
        if (textLength > 0) {
          const int64_t last = textLength - 1;
          previous = text[ZELUtil::clamp(pos, 0, last)];
          next = text[ZELUtil::clamp(static_cast<int64_t>(pos) + 1, 0, last)];
        }
        return previous != u'.' && next != u'.' ? c : 0;
      }
      return 0;
    }

    case CharacterValidation::IPAddress: {
      const int32_t last = facts.lastFullStop();
      if (last == -1) {
        if (isDigit(c)) return textLength < 3 ? c : 0;
        if (c == u'.') return textLength > 0 ? c : 0;
        return 0;
      }
      if (isDigit(c)) return textLength - 1 - last < 3 ? c : 0;
      if (c == u'.') return last != textLength - 1 && facts.fullStopCount() < 3 ? c : 0;
      return 0;
    }

    case CharacterValidation::Sentence:
      if (isCasedLetter(c) && isLowercase(c) &&
          (pos == 0 || (pos > 1 && before == u' ' && unitAt(text, textLength, pos - 2) == u'.'))) {
        return ZELUtil::toUpper(c);
      }
      return c;
  }
  return 0;
}

}  // namespace zel
