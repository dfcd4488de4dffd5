/*
 * Holds the keyboard configuration and character validator documents as constant tables and
 * answers lookups in them. Value tables feed the Enumeration objects, which the keys point to;
 * keys are grouped into levels, and a key holding nested data points to the level below. A caller
 * starts from configurationLevel() or characterValidatorLevel(), looks a key up with find(), then
 * follows its enumeration to name a number or its elements to go a level deeper. The objects are
 * linked by pointers and spans into one another, so they are built bottom up and live as long as
 * the program.
 */
#include "validation/document_keys.h"

#include <algorithm>

namespace zel {

namespace {

// Each number is written beside its name because nameOf() compares the stored value and ignores
// the row's place. Reordering rows is harmless to lookups, while changing a number changes what a
// document's value is called.
constexpr EnumerationValue kKeyboardTypes[] = {
    {0, "Default"},   {1, "ASCIICapable"}, {2, "DecimalPad"},   {3, "URL"},
    {4, "NumberPad"}, {5, "PhonePad"},     {6, "EmailAddress"}, {7, "NumbersAndPunctuation"}};
constexpr EnumerationValue kCharacterValidations[] = {{0, "None"},
                                                      {1, "Integer"},
                                                      {2, "Decimal"},
                                                      {3, "Alphanumeric"},
                                                      {4, "Name"},
                                                      {5, "EmailAddress"},
                                                      {6, "IPAddress"},
                                                      {7, "Sentence"},
                                                      {8, "CustomValidator"},
                                                      {9, "DecimalForcePoint"}};
constexpr EnumerationValue kLineTypes[] = {
    {0, "SingleLine"}, {1, "MultiLineSubmit"}, {2, "MultiLineNewLine"}};
constexpr EnumerationValue kAutocapitalizationTypes[] = {
    {0, "None"}, {1, "Characters"}, {2, "Words"}, {3, "Sentences"}};
// Names are unique only within their own table: "Name" is 5 here but 4 in kCharacterValidations,
// and "EmailAddress" is 6 in kKeyboardTypes but 5 there. A name therefore means nothing without
// its Enumeration.
constexpr EnumerationValue kAutofillTypes[] = {{0, "None"},
                                               {1, "Username"},
                                               {2, "Password"},
                                               {3, "NewPassword"},
                                               {4, "OneTimeCode"},
                                               {5, "Name"},
                                               {6, "GivenName"},
                                               {7, "MiddleName"},
                                               {8, "FamilyName"},
                                               {9, "Location"},
                                               {10, "FullStreetAddress"},
                                               {11, "StreetAddressLine1"},
                                               {12, "StreetAddressLine2"},
                                               {13, "AddressCity"},
                                               {14, "AddressState"},
                                               {15, "AddressCityAndState"},
                                               {16, "CountryName"},
                                               {17, "PostalCode"},
                                               {18, "TelephoneNumber"}};
constexpr EnumerationValue kReturnKeyTypes[] = {
    {0, "Default"}, {1, "Go"}, {2, "Send"}, {3, "Search"}};
// Numbers and names repeat enum class CharacterAction in character_validator.h. The compiler does
// not tie the two together, so a new action has to be added in both places.
constexpr EnumerationValue kCharacterActions[] = {
    {0, "Allow"}, {1, "Reject"}, {2, "ToUpperCase"}, {3, "ToLowerCase"}, {4, "Replace"}};
// Repeats enum class ConditionOperator in character_validator.h by hand, with the same numbers, so
// the two have to change together.
constexpr EnumerationValue kConditionOperators[] = {{0, "CharacterEquals"},
                                                    {1, "CharacterLessThan"},
                                                    {2, "CharacterLessThanOrEqual"},
                                                    {3, "CharacterGreaterThan"},
                                                    {4, "CharacterGreaterThanOrEqual"},
                                                    {5, "CharacterInRange"},
                                                    {6, "CharacterInRangeExclusive"},
                                                    {7, "CharacterInString"},
                                                    {8, "PositionEquals"},
                                                    {9, "PositionLessThan"},
                                                    {10, "PositionLessThanOrEqual"},
                                                    {11, "PositionGreaterThan"},
                                                    {12, "PositionGreaterThanOrEqual"},
                                                    {13, "PositionInRange"},
                                                    {14, "PositionInRangeExclusive"},
                                                    {15, "OccurrencesLessThan"},
                                                    {16, "OccurrencesLessThanOrEqual"},
                                                    {17, "OccurrencesGreaterThan"},
                                                    {18, "OccurrencesGreaterThanOrEqual"},
                                                    {19, "RepeatsPreviousCharacter"}};

// The span takes its length from the array, so a row added to a table is picked up here with no
// count to adjust. It refers to the array without copying it, which is why the tables are
// namespace-scope constants.
constexpr Enumeration kKeyboardType{"KeyboardType", kKeyboardTypes};
constexpr Enumeration kCharacterValidation{"CharacterValidation", kCharacterValidations};
constexpr Enumeration kLineType{"LineType", kLineTypes};
constexpr Enumeration kAutocapitalizationType{"AutocapitalizationType", kAutocapitalizationTypes};
constexpr Enumeration kAutofillType{"AutofillType", kAutofillTypes};
constexpr Enumeration kReturnKeyType{"ReturnKeyType", kReturnKeyTypes};
// Two keys share this one object, "action" of a rule and "otherCharacterAction" of the validator,
// so both accept the same set of values.
constexpr Enumeration kCharacterAction{"CharacterAction", kCharacterActions};
constexpr Enumeration kConditionOperator{"ConditionOperator", kConditionOperators};

// These are the same objects the keys point to, so an entry can be matched to a key's enumeration
// by address. The list is not derived from the keys: a new Enumeration must be added here too, or
// documentEnumerations() leaves it out.
constexpr const Enumeration* kEnumerations[] = {
    &kKeyboardType, &kCharacterValidation, &kLineType,        &kAutocapitalizationType,
    &kAutofillType, &kReturnKeyType,       &kCharacterAction, &kConditionOperator};

// Each level in the order its reader reads the keys; a level comes before the list leading to it.
constexpr DocumentKey kConditionKeys[] = {
    {"conditionOperator", KeyKind::Integer, "0", &kConditionOperator, nullptr},
    {"conditionIntValue1", KeyKind::Integer, "0", nullptr, nullptr},
    {"conditionIntValue2", KeyKind::Integer, "0", nullptr, nullptr},
    {"conditionStringValue", KeyKind::String, "none", nullptr, nullptr},
};
constexpr DocumentLevel kConditionLevel{"condition", kConditionKeys};

// The default "0" for the action names Allow in kCharacterAction. The default "[]" for the
// conditions gives a rule that decides nothing, since a rule needs at least one condition to hold.
constexpr DocumentKey kRuleKeys[] = {
    {"conditions", KeyKind::List, "[]", nullptr, &kConditionLevel},
    {"action", KeyKind::Integer, "0", &kCharacterAction, nullptr},
    {"actionIntValue", KeyKind::Integer, "0", nullptr, nullptr},
};
constexpr DocumentLevel kRuleLevel{"rule", kRuleKeys};

constexpr DocumentKey kValidatorKeys[] = {
    {"rules", KeyKind::List, "[]", nullptr, &kRuleLevel},
    {"otherCharacterAction", KeyKind::Integer, "0", &kCharacterAction, nullptr},
    {"otherCharacterActionIntValue", KeyKind::Integer, "0", nullptr, nullptr},
};
// Reached in two ways: directly through characterValidatorLevel(), and from the configuration
// through the elements pointer of "characterValidatorJSON".
constexpr DocumentLevel kValidatorLevel{"character validator", kValidatorKeys};

// The defaults are text, not parsed values. "smartPunctuation" is the one Boolean key with "none"
// instead of "false", which keeps an absent key distinct from an explicit false.
constexpr DocumentKey kConfigurationKeys[] = {
    {"keyboardType", KeyKind::Integer, "0", &kKeyboardType, nullptr},
    {"characterValidation", KeyKind::Integer, "0", &kCharacterValidation, nullptr},
    {"lineType", KeyKind::Integer, "0", &kLineType, nullptr},
    {"autocapitalizationType", KeyKind::Integer, "0", &kAutocapitalizationType, nullptr},
    {"autofillType", KeyKind::Integer, "0", &kAutofillType, nullptr},
    {"returnKeyType", KeyKind::Integer, "0", &kReturnKeyType, nullptr},
    {"autocorrection", KeyKind::Boolean, "false", nullptr, nullptr},
    {"secure", KeyKind::Boolean, "false", nullptr, nullptr},
    {"richTextEditing", KeyKind::Boolean, "false", nullptr, nullptr},
    {"emojisAllowed", KeyKind::Boolean, "false", nullptr, nullptr},
    {"hasNext", KeyKind::Boolean, "false", nullptr, nullptr},
    {"characterLimit", KeyKind::Integer, "0", nullptr, nullptr},
    {"smartPunctuation", KeyKind::Boolean, "none", nullptr, nullptr},
    {"unicodeLetters", KeyKind::Boolean, "false", nullptr, nullptr},
    {"characterValidatorJSON", KeyKind::JSONText, "none", nullptr, &kValidatorLevel},
};
constexpr DocumentLevel kConfigurationLevel{"configuration", kConfigurationKeys};

}  // namespace

// Scans the table from the top and returns the first match. For kLineType, 2 gives
// "MultiLineNewLine" and 3 gives no name. The returned view refers to a string literal, so it may
// be kept.
std::optional<std::string_view> Enumeration::nameOf(int64_t value) const {
  for (const EnumerationValue& v : values) {
    // The 32-bit table value is widened to 64 bits for the comparison, and the argument is never
    // narrowed. 4294967297 therefore matches nothing, where a cut to 32 bits would turn it into 1.
    if (v.value == value) return v.name;
  }
  return std::nullopt;
}

// The match is exact, including case, and covers this level alone: "action" is found in the rule
// level but not in the validator level above it. An unknown key gives null, which the caller has
// to check.
const DocumentKey* DocumentLevel::find(std::string_view key) const {
  auto it =
      std::find_if(keys.begin(), keys.end(), [key](const DocumentKey& k) { return k.name == key; });
  // The pointer leads into the constant key array, not to a copy, so it outlasts this call. The
  // end test comes first because the end iterator must not be dereferenced.
  return it == keys.end() ? nullptr : &*it;
}

const DocumentLevel& configurationLevel() { return kConfigurationLevel; }
const DocumentLevel& characterValidatorLevel() { return kValidatorLevel; }
std::span<const Enumeration* const> documentEnumerations() { return kEnumerations; }

}  // namespace zel
