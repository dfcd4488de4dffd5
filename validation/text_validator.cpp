#include "validation/text_validator.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <cstring>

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

// The general category of the character that ends at pos in text[0, textLength) (a pair read
// whole), as a U_GC_*_MASK bit; 0 where there is none.
uint32_t categoryBefore(const char16_t* text, int32_t textLength, int32_t pos) {
  if (pos <= 0 || pos > textLength) return 0;
  UChar32 c = 0;
  U16_PREV(text, 0, pos, c);
  return U_GET_GC_MASK(c);
}

// c's case mapping, unless it would take another number of units.
char32_t sameLength(char32_t c, UChar32 mapped) {
  return U16_LENGTH(mapped) == U16_LENGTH(c) ? static_cast<char32_t>(mapped) : c;
}

}  // namespace

// What the rules ask of the accepted text. Either searched for in the buffer when asked (any
// buffer, as validateChar gets it), or kept up to date unit by unit as validate accepts them.
class ZELTextValidator::TextFacts {
 public:
  TextFacts(const char16_t* text, int32_t textLength) : text_(text), textLength_(textLength) {}
  // text_ stays null in this form, so each question must test kept_ before it touches the buffer.
  // kept is the caller's own Facts: a checkpoint copied from it includes what accept has just
  // recorded.
  TextFacts(Facts& kept, int32_t* occurrences) : kept_(&kept), occurrences_(occurrences) {}

  // Records unit at index as accepted (kept facts only).
  void accept(char16_t unit, int32_t index) {
    switch (unit) {
      case u'.':
        ++kept_->fullStops;
        kept_->lastFullStop = index;
        break;
      case u',':
        ++kept_->commas;
        break;
      case u'\'':
        ++kept_->apostrophes;
        break;
      case u'@':
        ++kept_->ats;
        break;
      default:
        break;
    }
    if (occurrences_ != nullptr) ++occurrences_[unit];
  }

  bool containsFullStop() const {
    return kept_ ? kept_->fullStops > 0 : ZELUtil::contains(u'.', text_, textLength_);
  }
  bool containsComma() const {
    return kept_ ? kept_->commas > 0 : ZELUtil::contains(u',', text_, textLength_);
  }
  bool containsApostrophe() const {
    return kept_ ? kept_->apostrophes > 0 : ZELUtil::contains(u'\'', text_, textLength_);
  }
  bool containsAt() const {
    return kept_ ? kept_->ats > 0 : ZELUtil::indexOf(u'@', text_, textLength_) != -1;
  }
  int32_t lastFullStop() const {
    return kept_ ? kept_->lastFullStop : ZELUtil::lastIndexOf(u'.', text_, textLength_);
  }
  int32_t fullStopCount() const {
    return kept_ ? kept_->fullStops : ZELUtil::countOccurences(u'.', text_, textLength_);
  }
  // The occurrence table for the character validator; none when it must count in the buffer.
  const int32_t* occurrenceCounts() const { return occurrences_; }

 private:
  const char16_t* text_ = nullptr;
  int32_t textLength_ = 0;
  Facts* kept_ = nullptr;
  int32_t* occurrences_ = nullptr;
};

namespace {

bool isNumberValidation(int32_t validation) {
  const auto v = static_cast<CharacterValidation>(validation);
  return v == CharacterValidation::Integer || v == CharacterValidation::Decimal ||
         v == CharacterValidation::DecimalForcePoint;
}

// How many units a and b share from their start, and then from their end (not overlapping it).
std::size_t commonPrefix(const std::u16string& a, const std::u16string& b) {
  const std::size_t length = std::min(a.size(), b.size());
  constexpr std::size_t kBlock = 256;
  std::size_t i = 0;
  while (i + kBlock <= length &&
         std::memcmp(a.data() + i, b.data() + i, kBlock * sizeof(char16_t)) == 0) {
    i += kBlock;
  }
  while (i < length && a[i] == b[i]) ++i;
  return i;
}
std::size_t commonSuffix(const std::u16string& a, const std::u16string& b, std::size_t prefix) {
  // Units already in the prefix are left out of the suffix. From "abc" to "abcabc" the prefix is
  // 3, and 3 - 3 leaves a suffix of 0; without the subtraction it would be 3 as well, and the
  // length of the changed middle that judgeAll works out, 3 - 3 - 3, would fall below zero.
  const std::size_t length = std::min(a.size(), b.size()) - prefix;
  const char16_t* const aEnd = a.data() + a.size();
  const char16_t* const bEnd = b.data() + b.size();
  constexpr std::size_t kBlock = 256;
  std::size_t i = 0;
  while (i + kBlock <= length &&
         std::memcmp(aEnd - i - kBlock, bEnd - i - kBlock, kBlock * sizeof(char16_t)) == 0) {
    i += kBlock;
  }
  while (i < length &&
         aEnd[-1 - static_cast<std::ptrdiff_t>(i)] == bEnd[-1 - static_cast<std::ptrdiff_t>(i)]) {
    ++i;
  }
  return i;
}

}  // namespace

ZELTextValidator::ZELTextValidator() = default;
ZELTextValidator::~ZELTextValidator() = default;

void ZELTextValidator::releaseOccurrences() {
  if (!occurrencesHeld_) return;
  // Must run while resultText_ still holds the text that was counted. Taking its units off again
  // costs only its length, where clearing the table would touch all 65536 entries.
  for (const char16_t unit : *resultText_) --occurrences_[unit];
  occurrencesHeld_ = false;
}

void ZELTextValidator::validate(const std::u16string& text, const std::u16string& textToAppend,
                                int32_t caretPosition, int32_t selectionStartPosition) {
  const auto textLength = static_cast<int32_t>(text.size());
  // judgeAll writes into resultText_ while it reads its input, so an argument that is resultText_
  // itself has to go through the copy below, even when text is empty.
  const bool aliased = resultText_ && (&*resultText_ == &text || &*resultText_ == &textToAppend);
  if (text.empty() && !aliased) {
    judgeAll(textToAppend, caretPosition, selectionStartPosition, true);
  } else {
    // The general form, which the bridge does not use, is judged whole and not resumed.
    std::u16string input = textToAppend;
    if (caretPosition < textLength) {
      input.append(text, static_cast<std::size_t>(std::max(caretPosition, 0)));
    }
    judgeAll(input, caretPosition, selectionStartPosition, false);
  }
  resultCaretPosition_ = caretPosition;
}

ZELTextValidator::Setup ZELTextValidator::setupFor(int32_t caretPosition,
                                                   int32_t selectionStartPosition) const {
  Setup setup{validation_, lineType_, unicodeLetters_, validator_.get(), 0};
  if (isNumberValidation(validation_)) {
    // The number rules see the caret and selection only through these two facts.
    const bool minusMaySelect = (caretPosition == 0 && selectionStartPosition > 0) ||
                                (selectionStartPosition == 0 && caretPosition > 0);
    const bool editAtStart = caretPosition == 0 || selectionStartPosition == 0;
    setup.caretClass = (minusMaySelect ? 1 : 0) | (editAtStart ? 2 : 0);
  }
  return setup;
}

ZELTextValidator::Outlook ZELTextValidator::outlook() const {
  Outlook outlook;
  if (static_cast<CharacterValidation>(validation_) != CharacterValidation::CustomValidator ||
      validator_ == nullptr) {
    return outlook;
  }
  for (const auto& rule : validator_->rules()) {
    for (const auto& condition : rule->conditions()) {
      const int32_t op = condition->conditionOperator();
      // These tests go by ranges of enumerators, so they hold only while the occurrence operators,
      // and likewise the position operators, stay consecutive in ConditionOperator. One condition
      // that looks at something is enough to set its flag for the whole validator.
      outlook.counting |=
          op >= static_cast<int32_t>(ConditionOperator::OccurrencesLessThan) &&
          op <= static_cast<int32_t>(ConditionOperator::OccurrencesGreaterThanOrEqual);
      outlook.positions |= op >= static_cast<int32_t>(ConditionOperator::PositionEquals) &&
                           op <= static_cast<int32_t>(ConditionOperator::PositionInRangeExclusive);
      outlook.repeats |= op == static_cast<int32_t>(ConditionOperator::RepeatsPreviousCharacter);
    }
  }
  return outlook;
}

bool ZELTextValidator::sameFuture(const Place& a, const Place& b, const Outlook& outlook) const {
  const auto spaceOrApostrophe = [](const Place& p) {
    return p.accepted == 0 ? 0 : p.last == u' ' ? 1 : p.last == u'\'' ? 2 : 3;
  };
  switch (static_cast<CharacterValidation>(validation_)) {
    case CharacterValidation::Integer:
    case CharacterValidation::Decimal:
    case CharacterValidation::DecimalForcePoint:
      // The leading minus counts only where nothing is accepted yet, so it plays no part.
      return (a.accepted == 0) == (b.accepted == 0) &&
             (a.facts.fullStops > 0) == (b.facts.fullStops > 0) &&
             (a.facts.commas > 0) == (b.facts.commas > 0);
    case CharacterValidation::Name:
      return spaceOrApostrophe(a) == spaceOrApostrophe(b) &&
             (a.facts.apostrophes > 0) == (b.facts.apostrophes > 0);
    case CharacterValidation::EmailAddress:
      return (a.facts.ats > 0) == (b.facts.ats > 0) && (a.last == u'.') == (b.last == u'.');
    case CharacterValidation::IPAddress:
      return a.facts.fullStops == b.facts.fullStops &&
             a.accepted - a.facts.lastFullStop == b.accepted - b.facts.lastFullStop;
    case CharacterValidation::Sentence: {
      // A letter is raised at the start and after a full stop and a space, so what the last
      // two units are matters, the last being a full stop included.
      const auto afterFullStop = [](const Place& p) {
        return p.last == u' ' && p.beforeLast == u'.';
      };
      return (a.accepted == 0) == (b.accepted == 0) && afterFullStop(a) == afterFullStop(b) &&
             (a.last == u'.') == (b.last == u'.');
    }
    case CharacterValidation::CustomValidator:
      // The occurrence counts differ wherever the accepted texts before differ.
      if (outlook.counting) return false;
      return (!outlook.positions || a.accepted == b.accepted) &&
             (!outlook.repeats || a.last == b.last);
    case CharacterValidation::Alphanumeric:
      // A combining mark is taken after any accepted character, never first.
      return !unicodeLetters_ || (a.accepted == 0) == (b.accepted == 0);
    case CharacterValidation::None:
      return true;
  }
  return true;  // a validation outside the table drops every unit
}

bool ZELTextValidator::judgesCharacters() const {
  const auto validation = static_cast<CharacterValidation>(validation_);
  return unicodeLetters_ && (validation == CharacterValidation::Name ||
                             validation == CharacterValidation::Alphanumeric);
}

void ZELTextValidator::pushCheckpoint(const Checkpoint& checkpoint) {
  // Checkpoints lie checkpointSpacing_ input units apart, but for the last.
  while (checkpoints_.size() >= 2 &&
         checkpoints_.back().input - checkpoints_[checkpoints_.size() - 2].input <
             checkpointSpacing_) {
    // With a spacing of 1024, pushing 2548 onto 0, 1024, 1500 drops 1500, only 476 past its
    // neighbour, and leaves 0, 1024, 2548. The size test keeps the checkpoint at 0, which judgeAll
    // relies on.
    checkpoints_.pop_back();
  }
  checkpoints_.push_back(checkpoint);
}

void ZELTextValidator::judgeAll(const std::u16string& input, int32_t caretPosition,
                                int32_t selectionStartPosition, bool keep) {
  const Setup setup = setupFor(caretPosition, selectionStartPosition);
  const Outlook outlook = this->outlook();
  if (outlook.counting && occurrences_ == nullptr) {
    occurrences_ = std::make_unique<int32_t[]>(kUnitCount);
  }
  std::u16string& accepted = resultText_ ? *resultText_ : resultText_.emplace();
  const auto length = static_cast<int32_t>(input.size());
  const auto lastLength = static_cast<int32_t>(input_.size());
  const auto lastAccepted = static_cast<int32_t>(accepted.size());

  // Where to start: the last checkpoint within the part before the first changed unit.
  std::size_t prefix = 0, suffix = 0;
  Checkpoint start;
  later_.clear();
  tail_.clear();
  const bool pairs = judgesCharacters();
  if (keep && resumable_ && setup == setup_ && outlook.counting == occurrencesHeld_) {
    prefix = commonPrefix(input_, input);
    suffix = commonSuffix(input_, input, prefix);
    // A lead surrogate before the first changed unit may pair with it now: start before it.
    const std::size_t unchanged =
        pairs && prefix > 0 && U16_IS_LEAD(input[prefix - 1]) ? prefix - 1 : prefix;
    auto at = std::upper_bound(
        checkpoints_.begin(), checkpoints_.end(), unchanged,
        [](std::size_t p, const Checkpoint& c) { return p < static_cast<std::size_t>(c.input); });
    --at;  // the first checkpoint is at 0
    start = *at;
    later_.assign(at + 1, checkpoints_.end());
    checkpoints_.erase(at + 1, checkpoints_.end());
    tail_.assign(accepted, static_cast<std::size_t>(start.accepted));
    if (outlook.counting) {
      for (const char16_t unit : tail_) --occurrences_[unit];
    }
  } else {
    releaseOccurrences();
    checkpoints_.assign(1, Checkpoint{});
  }
  occurrencesHeld_ = outlook.counting;

  int32_t n = start.accepted;
  Facts facts = start.facts;
  TextFacts kept(facts, outlook.counting ? occurrences_.get() : nullptr);
  accepted.resize(static_cast<std::size_t>(n + (length - start.input)));

  // The last result's unit at index k, from the part kept in place or the tail put aside.
  const auto lastUnit = [&](int32_t k) -> int32_t {
    if (k < 0) return -1;
    return k < start.accepted ? accepted[static_cast<std::size_t>(k)]
                              : tail_[static_cast<std::size_t>(k - start.accepted)];
  };
  const int32_t shift = length - lastLength;
  const auto unchangedFrom = static_cast<int32_t>(input.size() - suffix);
  std::size_t candidate = 0;

  for (int32_t i = start.input; i < length; ++i) {
    if (i > start.input) {
      // Where the rest of the input is the last input's rest, and this place's future is
      // the future the same place had last time, the rest of the result is the last one's.
      if (i >= unchangedFrom) {
        while (candidate < later_.size() && later_[candidate].input + shift < i) ++candidate;
        if (candidate < later_.size() && later_[candidate].input + shift == i) {
          const Checkpoint& then = later_[candidate];
          const auto unitAtNow = [&](int32_t k) {
            return k >= 0 ? static_cast<int32_t>(accepted[static_cast<std::size_t>(k)]) : -1;
          };
          const Place now{n, facts, unitAtNow(n - 1), unitAtNow(n - 2)};
          const Place before{then.accepted, then.facts, lastUnit(then.accepted - 1),
                             lastUnit(then.accepted - 2)};
          if (sameFuture(now, before, outlook)) {
            const int32_t moved = n - then.accepted;
            accepted.resize(static_cast<std::size_t>(n + (lastAccepted - then.accepted)));
            std::copy(tail_.begin() + (then.accepted - start.accepted), tail_.end(),
                      accepted.begin() + n);
            pushCheckpoint({i, n, facts});
            for (std::size_t k = candidate + 1; k < later_.size(); ++k) {
              const Checkpoint& c = later_[k];
              Facts f;
              f.fullStops = c.facts.fullStops - then.facts.fullStops + facts.fullStops;
              f.commas = c.facts.commas - then.facts.commas + facts.commas;
              f.apostrophes = c.facts.apostrophes - then.facts.apostrophes + facts.apostrophes;
              f.ats = c.facts.ats - then.facts.ats + facts.ats;
              f.lastFullStop = c.facts.lastFullStop >= then.accepted ? c.facts.lastFullStop + moved
                                                                     : facts.lastFullStop;
              pushCheckpoint({c.input + shift, c.accepted + moved, f});
            }
            n = -1;  // done
            break;
          }
        }
      }
      if (i - checkpoints_.back().input >= checkpointSpacing_) pushCheckpoint({i, n, facts});
    }
    const char16_t c = input[static_cast<std::size_t>(i)];
    if (pairs && U16_IS_SURROGATE(c)) {
      // A pair is judged as the character it encodes, a lone surrogate dropped.
      const auto next = static_cast<std::size_t>(i) + 1;
      if (U16_IS_LEAD(c) && next < input.size() && U16_IS_TRAIL(input[next])) {
        const char32_t character = judgeCharacter(
            static_cast<char32_t>(U16_GET_SUPPLEMENTARY(c, input[next])), accepted.data(), n, n);
        ++i;
        if (character != 0) {
          for (const char16_t half : {U16_LEAD(character), U16_TRAIL(character)}) {
            accepted[static_cast<std::size_t>(n)] = half;
            kept.accept(half, n);
            ++n;
          }
        }
      }
      continue;
    }
    const char16_t unit =
        judge(c, accepted.data(), n, n, caretPosition, selectionStartPosition, kept);
    if (unit != 0) {
      accepted[static_cast<std::size_t>(n)] = unit;
      kept.accept(unit, n);
      ++n;
    }
  }
  if (n >= 0) {
    accepted.resize(static_cast<std::size_t>(n));
    pushCheckpoint({length, n, facts});
  }

  resumable_ = keep;
  if (!keep) return;
  setup_ = setup;
  if (prefix == 0 && suffix == 0) {
    input_.assign(input);
  } else {
    input_.replace(prefix, input_.size() - prefix - suffix, input, prefix,
                   input.size() - prefix - suffix);
  }
}

char16_t ZELTextValidator::validateChar(char16_t c, const char16_t* text, int32_t textLength,
                                        int32_t pos, int32_t caretPosition,
                                        int32_t selectionStartPosition) {
  // Leaves the last result and its checkpoints alone, so it can be called between two validate
  // calls. Here pos may lie inside the text, while judgeAll passes the accepted length as pos.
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
      // Beyond ASCII, the rules for every script; within it they agree with the ASCII ones.
      if (unicodeLetters_ && c >= 128) {
        return static_cast<char16_t>(judgeCharacter(c, text, textLength, pos));
      }
      return isAsciiAlphanumeric(c) ? c : 0;

    case CharacterValidation::Name:
      if (unicodeLetters_ && c >= 128) {
        return static_cast<char16_t>(judgeCharacter(c, text, textLength, pos));
      }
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

char32_t ZELTextValidator::judgeCharacter(char32_t c, const char16_t* text, int32_t textLength,
                                          int32_t pos) const {
  const uint32_t category = U_GET_GC_MASK(static_cast<UChar32>(c));
  const uint32_t before = categoryBefore(text, textLength, pos);
  if (static_cast<CharacterValidation>(validation_) == CharacterValidation::Alphanumeric) {
    if ((category & (U_GC_L_MASK | U_GC_ND_MASK)) != 0) return c;
    if ((category & U_GC_M_MASK) != 0) {
      return (before & (U_GC_L_MASK | U_GC_ND_MASK | U_GC_M_MASK)) != 0 ? c : 0;
    }
    return 0;
  }
  // Name: the case rules are those of the ASCII letters, with the mappings of every script.
  if ((category & U_GC_L_MASK) != 0) {
    const int32_t unitBefore = unitAt(text, textLength, pos - 1);
    if ((category & U_GC_LL_MASK) != 0 && (pos == 0 || unitBefore == u' ')) {
      return sameLength(c, u_totitle(static_cast<UChar32>(c)));
    }
    if ((category & (U_GC_LU_MASK | U_GC_LT_MASK)) != 0 && pos > 0 &&
        !isSpaceOrApostrophe(unitBefore)) {
      return sameLength(c, u_tolower(static_cast<UChar32>(c)));
    }
    return c;  // a letter without case, or one that keeps its case here
  }
  if ((category & U_GC_M_MASK) != 0) return (before & (U_GC_L_MASK | U_GC_M_MASK)) != 0 ? c : 0;
  return 0;
}

}  // namespace zel
