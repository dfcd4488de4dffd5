/*
 * Filters one typed UTF-16 unit through rules held in memory and returns the unit to insert.
 * Parsing runs downward: the validator builds a rule from each object in its list, and the rule
 * builds its conditions the same way. Judging follows the same path, with validate asking the
 * rules in list order and each rule asking its conditions until one fails. The action found, or
 * the fallback, ends in executeAction. Judging changes no member, so text, position and counts
 * come from the caller on each call.
 */
#include "validation/character_validator.h"

#include "platform/foundation/character_set.h"
#include "platform/foundation/utf.h"
#include "validation/util.h"

namespace zel {

namespace {

// The list under key, or none when it is missing or not a list.
const JSONValue* listForKey(const JSONValue& map, std::string_view key) {
  const JSONValue* value = objectForKey(map, key);
  return value != nullptr && value->is_array() ? value : nullptr;
}

}  // namespace

// Condition

ZELCharacterCondition::ZELCharacterCondition(const JSONValue& json) { parseJSON(json); }

void ZELCharacterCondition::parseJSON(const JSONValue& json) {
  conditionOperator_ = intValue(objectForKey(json, "conditionOperator"));
  conditionIntValue1_ = intValue(objectForKey(json, "conditionIntValue1"));
  conditionIntValue2_ = intValue(objectForKey(json, "conditionIntValue2"));
  // Cleared first because the assignment below runs only for a string; a second parse without the
  // key would otherwise keep the old one.
  conditionStringValue_.reset();
  const JSONValue* string = objectForKey(json, "conditionStringValue");
  if (string != nullptr && string->is_string()) {
    // Stored as UTF-16 because the lookup compares single units. A character beyond U+FFFF becomes
    // two surrogates, and each half matches separately.
    conditionStringValue_ = utf8ToUtf16Lossy(string->get_ref<const std::string&>());
  }
}

bool ZELCharacterCondition::isConditionMet(char16_t c, const char16_t* text, int32_t textLength,
                                           int32_t pos, int32_t /*selectionStartPosition*/,
                                           const int32_t* occurrenceCounts) const {
  const int32_t unit = c;
  const int32_t x = conditionIntValue1_;
  const int32_t y = conditionIntValue2_;
  // A lambda, so the text is walked only when an occurrence operator is chosen.
  const auto occurrences = [&] {
    return occurrenceCounts != nullptr ? occurrenceCounts[c]
                                       : ZELUtil::countOccurences(c, text, textLength);
  };
  switch (static_cast<ConditionOperator>(conditionOperator_)) {
    case ConditionOperator::CharacterEquals:
      return unit == x;
    case ConditionOperator::CharacterLessThan:
      return unit < x;
    case ConditionOperator::CharacterLessThanOrEqual:
      return unit <= x;
    case ConditionOperator::CharacterGreaterThan:
      return unit > x;
    case ConditionOperator::CharacterGreaterThanOrEqual:
      return unit >= x;
    // Both ends count: 48 and 57 accept the digits 0 to 9. Bounds in reverse order match nothing.
    case ConditionOperator::CharacterInRange:
      return x <= unit && unit <= y;
    case ConditionOperator::CharacterInRangeExclusive:
      return x < unit && unit < y;
    case ConditionOperator::CharacterInString:
      return conditionStringValue_ && conditionStringValue_->find(c) != std::u16string::npos;
    case ConditionOperator::PositionEquals:
      return pos == x;
    case ConditionOperator::PositionLessThan:
      return pos < x;
    case ConditionOperator::PositionLessThanOrEqual:
      return pos <= x;
    case ConditionOperator::PositionGreaterThan:
      return pos > x;
    case ConditionOperator::PositionGreaterThanOrEqual:
      return pos >= x;
    case ConditionOperator::PositionInRange:
      return x <= pos && pos <= y;
    case ConditionOperator::PositionInRangeExclusive:
      return x < pos && pos < y;
    // The occurrence tests take their limit from conditionIntValue2, unlike the other single-bound
    // tests, which use conditionIntValue1. With a limit of 1, this one holds while c is not yet in
    // the text.
    case ConditionOperator::OccurrencesLessThan:
      return occurrences() < y;
    case ConditionOperator::OccurrencesLessThanOrEqual:
      return occurrences() <= y;
    case ConditionOperator::OccurrencesGreaterThan:
      return occurrences() > y;
    case ConditionOperator::OccurrencesGreaterThanOrEqual:
      return occurrences() >= y;
    // At pos 0 the first test fails, which keeps text[-1] from being read.
    case ConditionOperator::RepeatsPreviousCharacter:
      // A pos beyond the text has no previous unit to compare with.
      return pos > 0 && pos <= textLength && text[pos - 1] == c;
  }
  // An operator number outside the enumeration reaches this line, so its condition never holds and
  // neither does the rule containing it.
  return false;
}

// Rule

ZELCharacterRule::ZELCharacterRule(const JSONValue& json) { parseJSON(json); }

void ZELCharacterRule::parseJSON(const JSONValue& json) {
  // Makes a repeated parse replace the conditions instead of adding to them.
  conditions_.clear();
  if (const JSONValue* list = listForKey(json, "conditions")) {
    conditions_.reserve(list->size());
    for (const JSONValue& element : *list) {
      if (element.is_object())
        conditions_.push_back(std::make_shared<ZELCharacterCondition>(element));
    }
  }
  action_ = intValue(objectForKey(json, "action"));
  actionIntValue_ = intValue(objectForKey(json, "actionIntValue"));
}

bool ZELCharacterRule::areConditionsMet(char16_t c, const char16_t* text, int32_t textLength,
                                        int32_t pos, int32_t selectionStartPosition,
                                        const int32_t* occurrenceCounts) const {
  // Without this line an empty rule would pass the loop, match every unit and hide the rules after
  // it.
  if (conditions_.empty()) return false;
  for (const auto& condition : conditions_) {
    if (!condition->isConditionMet(c, text, textLength, pos, selectionStartPosition,
                                   occurrenceCounts)) {
      return false;
    }
  }
  return true;
}

// Validator

ZELCharacterValidator::ZELCharacterValidator(const JSONValue& json) { parseJSON(json); }

void ZELCharacterValidator::parseJSON(const JSONValue& json) {
  rules_.clear();
  if (const JSONValue* list = listForKey(json, "rules")) {
    rules_.reserve(list->size());
    for (const JSONValue& element : *list) {
      if (element.is_object()) rules_.push_back(std::make_shared<ZELCharacterRule>(element));
    }
  }
  // Missing keys read as 0, which is Allow, so a document without rules or fallback lets every
  // unit through unchanged.
  otherCharacterAction_ = intValue(objectForKey(json, "otherCharacterAction"));
  otherCharacterActionIntValue_ = intValue(objectForKey(json, "otherCharacterActionIntValue"));
}

char16_t ZELCharacterValidator::validate(char16_t c, const char16_t* text, int32_t textLength,
                                         int32_t pos, int32_t selectionStartPosition,
                                         const int32_t* occurrenceCounts) const {
  // Order matters. With one rule allowing 48 to 57 and Reject as the fallback, '5' comes back as
  // 53 and 'a' as 0.
  for (const auto& rule : rules_) {
    if (rule->areConditionsMet(c, text, textLength, pos, selectionStartPosition,
                               occurrenceCounts)) {
      return executeAction(c, rule->action(), rule->actionIntValue());
    }
  }
  return executeAction(c, otherCharacterAction_, otherCharacterActionIntValue_);
}

char16_t ZELCharacterValidator::executeAction(char16_t c, int32_t action,
                                              int32_t actionValue) const {
  switch (static_cast<CharacterAction>(action)) {
    case CharacterAction::Allow:
      return c;
    case CharacterAction::Reject:
      return 0;
    // A unit already in the uppercase set skips the conversion; the lowercase case mirrors this.
    case CharacterAction::ToUpperCase:
      return NSCharacterSet::uppercaseLetterCharacterSet().characterIsMember(c)
                 ? c
                 : ZELUtil::toUpper(c);
    case CharacterAction::ToLowerCase:
      return NSCharacterSet::lowercaseLetterCharacterSet().characterIsMember(c)
                 ? c
                 : ZELUtil::toLower(c);
    case CharacterAction::Replace:
      // The unsigned cast lets the mask work on the bit pattern: 65601 (0x10041) gives 'A', and -1
      // gives 0xFFFF. A result of 0 reads as a rejection.
      return static_cast<char16_t>(static_cast<uint32_t>(actionValue) & 0xFFFFu);
  }
  return c;
}

}  // namespace zel
