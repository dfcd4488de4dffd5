/*
 * Turns the live traits of a text input into one line of JSON for the trace. Numeric traits are
 * looked up by value in small constant tables, and the autofill content type is matched by its
 * text against the platform's constants. Something that no table lists still shows, as its raw
 * number or text, so a new platform value is not lost. Nothing is kept between calls: the
 * recording engine compares the returned string with the previous one to detect a change, so equal
 * traits must give identical text.
 */
#include "sim/keyboard_traits.h"

#include <nlohmann/json.hpp>
#include <utility>

#include "platform/foundation/utf.h"
#include "platform/headless/uikit.h"
#include "platform/uikit/text_input.h"

namespace zel::sim {

namespace {

using Json = nlohmann::ordered_json;

// The name of a platform value in a table of (value, name) pairs; a value outside it as its
// number.
template <size_t N>
Json nameOf(int64_t value, const std::pair<int64_t, const char*> (&names)[N]) {
  for (const auto& [v, name] : names) {
    if (v == value) return name;
  }
  // With kKeyboardTypes, 4 gives the string "NumberPad", while 12 is not listed and stays the
  // number 12.
  return value;
}

constexpr std::pair<int64_t, const char*> kKeyboardTypes[] = {
    {0, "Default"},      {1, "ASCIICapable"}, {2, "NumbersAndPunctuation"},
    {3, "URL"},          {4, "NumberPad"},    {5, "PhonePad"},
    {6, "NamePhonePad"}, {7, "EmailAddress"}, {8, "DecimalPad"},
    {9, "Twitter"},      {10, "WebSearch"},   {11, "ASCIICapableNumberPad"}};
constexpr std::pair<int64_t, const char*> kReturnKeys[] = {
    {0, "Default"}, {1, "Go"},    {2, "Google"},         {3, "Join"},
    {4, "Next"},    {5, "Route"}, {6, "Search"},         {7, "Send"},
    {8, "Yahoo"},   {9, "Done"},  {10, "EmergencyCall"}, {11, "Continue"}};
constexpr std::pair<int64_t, const char*> kAutocapitalizations[] = {
    {0, "None"}, {1, "Words"}, {2, "Sentences"}, {3, "AllCharacters"}};
// Serves both smart quotes and smart dashes, whose values are numbered alike.
constexpr std::pair<int64_t, const char*> kSmartTypes[] = {{0, "Default"}, {1, "No"}, {2, "Yes"}};

Json contentTypeName(const std::optional<UITextContentType>& type) {
  if (!type) return nullptr;
  // Holds pointers to the constants, so building the table on each call copies no strings.
  const std::pair<const UITextContentType*, const char*> names[] = {
      {&UITextContentTypeUsername, "Username"},
      {&UITextContentTypePassword, "Password"},
      {&UITextContentTypeNewPassword, "NewPassword"},
      {&UITextContentTypeOneTimeCode, "OneTimeCode"},
      {&UITextContentTypeName, "Name"},
      {&UITextContentTypeGivenName, "GivenName"},
      {&UITextContentTypeMiddleName, "MiddleName"},
      {&UITextContentTypeFamilyName, "FamilyName"},
      {&UITextContentTypeLocation, "Location"},
      {&UITextContentTypeFullStreetAddress, "FullStreetAddress"},
      {&UITextContentTypeStreetAddressLine1, "StreetAddressLine1"},
      {&UITextContentTypeStreetAddressLine2, "StreetAddressLine2"},
      {&UITextContentTypeAddressCity, "AddressCity"},
      {&UITextContentTypeAddressState, "AddressState"},
      {&UITextContentTypeAddressCityAndState, "AddressCityAndState"},
      {&UITextContentTypeCountryName, "CountryName"},
      {&UITextContentTypePostalCode, "PostalCode"},
      {&UITextContentTypeTelephoneNumber, "TelephoneNumber"}};
  for (const auto& [constant, name] : names) {
    // Compares the text and not the address, so an equal string from elsewhere is named too.
    if (*constant == *type) return name;
  }
  return utf16ToUtf8Lossy(*type);
}

}  // namespace

std::string keyboardTraits(UITextInput& input) {
  // Only an explicit No counts as off; the default counts as on.
  const bool autocorrection =
      input.autocorrectionType() != static_cast<int64_t>(UITextAutocorrectionType::No);
  const UITextInputAssistantItem& shortcut = HeadlessTextInput::inputAssistantItem(input);
  // An ordered object writes its keys in the order they are assigned below, so reordering these
  // lines changes the trace text.
  Json traits;
  traits["type"] = nameOf(input.keyboardType(), kKeyboardTypes);
  traits["returnKey"] = nameOf(input.returnKeyType(), kReturnKeys);
  traits["autocapitalization"] = nameOf(input.autocapitalizationType(), kAutocapitalizations);
  traits["autocorrection"] = autocorrection;
  traits["spellChecking"] = autocorrection;
  traits["smartQuotes"] = nameOf(input.smartQuotesType(), kSmartTypes);
  traits["smartDashes"] = nameOf(input.smartDashesType(), kSmartTypes);
  traits["secure"] = input.isSecureTextEntry();
  traits["contentType"] = contentTypeName(input.textContentType());
  // Groups on either side are enough to report the bar as on.
  traits["shortcutBar"] =
      !shortcut.leadingBarButtonGroups().empty() || !shortcut.trailingBarButtonGroups().empty();
  // An indent of -1 keeps the object on one line, as the trace needs. The replace handler
  // substitutes invalid UTF-8, where the default one would throw.
  return traits.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace zel::sim
