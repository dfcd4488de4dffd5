#pragma once
// A custom per-character filter defined as data: rules of conditions and one action each, read
// from a JSON document. The first rule whose conditions all hold decides; otherwise the
// other-character action does. The answer is the UTF-16 unit to insert, 0 rejecting.
//
// Reading: numbers go through intValue, so fractions truncate toward zero and a number beyond
// 32 bits (1e400 included) saturates at INT32_MIN or INT32_MAX. A value of another kind than the
// document expects (null, a list or map in place of a number or string, a "rules" or
// "conditions" that is not a list) reads as missing, and a rule or condition that is not an
// object is skipped.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/json.h"

namespace zel {

enum class CharacterAction : int32_t {
  Allow = 0,
  Reject = 1,
  ToUpperCase = 2,
  ToLowerCase = 3,
  Replace = 4
};

enum class ConditionOperator : int32_t {
  CharacterEquals = 0,
  CharacterLessThan = 1,
  CharacterLessThanOrEqual = 2,
  CharacterGreaterThan = 3,
  CharacterGreaterThanOrEqual = 4,
  CharacterInRange = 5,
  CharacterInRangeExclusive = 6,
  CharacterInString = 7,
  PositionEquals = 8,
  PositionLessThan = 9,
  PositionLessThanOrEqual = 10,
  PositionGreaterThan = 11,
  PositionGreaterThanOrEqual = 12,
  PositionInRange = 13,
  PositionInRangeExclusive = 14,
  OccurrencesLessThan = 15,
  OccurrencesLessThanOrEqual = 16,
  OccurrencesGreaterThan = 17,
  OccurrencesGreaterThanOrEqual = 18,
  RepeatsPreviousCharacter = 19
};

// The judging operations take the typed unit c, the accepted text[0, textLength), the insertion
// position pos and the selection start (passed through, never looked at). occurrenceCounts, when
// given, is a table of 65536 entries holding how often each unit occurs in text[0, textLength);
// a caller that keeps such a tally saves the occurrence tests their pass over the text. Without
// it they count in the buffer.

// Each of the three is read from its JSON object when made and only read afterwards; made
// without one, it holds every key's default.

class ZELCharacterCondition {
 public:
  ZELCharacterCondition() = default;
  explicit ZELCharacterCondition(const JSONValue& json);  // initWithJSON:

  bool isConditionMet(char16_t c, const char16_t* text, int32_t textLength, int32_t pos,
                      int32_t selectionStartPosition,
                      const int32_t* occurrenceCounts = nullptr) const;

  int32_t conditionOperator() const { return conditionOperator_; }
  int32_t conditionIntValue1() const { return conditionIntValue1_; }
  int32_t conditionIntValue2() const { return conditionIntValue2_; }
  const std::optional<std::u16string>& conditionStringValue() const {
    return conditionStringValue_;
  }

 private:
  void parseJSON(const JSONValue& json);

  int32_t conditionOperator_ = 0;
  int32_t conditionIntValue1_ = 0;
  int32_t conditionIntValue2_ = 0;
  std::optional<std::u16string> conditionStringValue_;
};

class ZELCharacterRule {
 public:
  ZELCharacterRule() = default;
  explicit ZELCharacterRule(const JSONValue& json);  // initWithJSON:

  // True when there is at least one condition and every condition holds.
  bool areConditionsMet(char16_t c, const char16_t* text, int32_t textLength, int32_t pos,
                        int32_t selectionStartPosition,
                        const int32_t* occurrenceCounts = nullptr) const;

  int32_t action() const { return action_; }
  int32_t actionIntValue() const { return actionIntValue_; }
  const std::vector<std::shared_ptr<ZELCharacterCondition>>& conditions() const {
    return conditions_;
  }

 private:
  friend class ZELCharacterValidatorTestSeam;  // how the tests parse again
  void parseJSON(const JSONValue& json);

  int32_t action_ = 0;
  int32_t actionIntValue_ = 0;
  std::vector<std::shared_ptr<ZELCharacterCondition>> conditions_;
};

class ZELCharacterValidator {
 public:
  ZELCharacterValidator() = default;
  explicit ZELCharacterValidator(const JSONValue& json);  // initWithJSON:

  char16_t validate(char16_t c, const char16_t* text, int32_t textLength, int32_t pos,
                    int32_t selectionStartPosition,
                    const int32_t* occurrenceCounts = nullptr) const;
  // The unit an action yields for c: an action outside the table keeps c; Replace gives the low
  // 16 bits of actionValue.
  char16_t executeAction(char16_t c, int32_t action, int32_t actionValue) const;

  int32_t otherCharacterAction() const { return otherCharacterAction_; }
  int32_t otherCharacterActionIntValue() const { return otherCharacterActionIntValue_; }
  const std::vector<std::shared_ptr<ZELCharacterRule>>& rules() const { return rules_; }

 private:
  friend class ZELCharacterValidatorTestSeam;  // how the tests parse again
  void parseJSON(const JSONValue& json);

  int32_t otherCharacterAction_ = 0;
  int32_t otherCharacterActionIntValue_ = 0;
  std::vector<std::shared_ptr<ZELCharacterRule>> rules_;
};

}  // namespace zel
