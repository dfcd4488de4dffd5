// A character validator document and a text, validated the way the change handling validates
// the text of an input view after an edit.
//
// Input: <flags><document>\0<text>. flags: bit 0 set means the text is UTF-16 units,
// little-endian (unpaired surrogates included), else UTF-8 with U+FFFD for ill-formed sequences;
// bits 1-2 the line type; bits 3-7 pick the caret position within the text. Without a NUL the
// whole rest is the document and the text is the document itself.
//
// Checks that validating the whole text at once and judging it unit by unit, each unit against
// the units accepted before it, give the same text; then replays edits read from the same bytes
// on the text, checking after each that the validator resuming from its last call gives what a
// whole-text validation gives, under the document's validator and one built-in validation.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/utf.h"
#include "tests/validation/edit_replay.h"
#include "validation/character_validator.h"
#include "validation/json_text.h"
#include "validation/text_validator.h"

namespace {

std::u16string decode(std::string_view bytes, bool utf16) {
  if (!utf16) return zel::utf8ToUtf16Lossy(bytes);
  std::u16string units;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    units.push_back(char16_t(uint8_t(bytes[i]) | (uint8_t(bytes[i + 1]) << 8)));
  return units;
}

void require(bool holds) {
  if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t flags = data[0];
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const size_t nul = rest.find('\0');
  const std::string_view documentBytes = rest.substr(0, nul);
  const std::string_view textBytes = nul == std::string_view::npos ? rest : rest.substr(nul + 1);
  // The edit script is the tail of the text's bytes: the document's, which always begin with
  // {", would pick the same first edits every time, and could not change without breaking it.
  const std::string_view scriptBytes =
      textBytes.substr(textBytes.size() - std::min<size_t>(textBytes.size(), 192));

  std::shared_ptr<zel::JSONValue> json = zel::readJSONText(zel::utf8ToUtf16Lossy(documentBytes));
  if (!json) return 0;
  auto characterValidator = std::make_shared<zel::ZELCharacterValidator>(*json);

  const std::u16string text = decode(textBytes, flags & 1).substr(0, 4096);
  const int32_t lineType = (flags >> 1) & 3;
  const int32_t length = int32_t(text.size());
  // The view's selection start, and whether the selection is empty: caret 0 with no selection is
  // what a freshly edited field usually reports.
  const int32_t caret = length == 0 ? 0 : int32_t((flags >> 3) % (length + 1));
  const int32_t selectionStart = (flags & 0x80) ? caret : -1;

  zel::ZELTextValidator validator;
  validator.setValidation(int32_t(zel::CharacterValidation::CustomValidator));
  validator.setLineType(lineType);
  validator.setValidator(characterValidator);

  validator.validate(u"", text, caret, selectionStart);
  require(validator.resultText().has_value());
  const std::u16string whole = *validator.resultText();
  require(validator.resultCaretPosition() == caret);

  std::u16string accepted;
  accepted.reserve(text.size());
  for (char16_t c : text) {
    const int32_t n = int32_t(accepted.size());
    const char16_t kept = validator.validateChar(c, accepted.data(), n, n, caret, selectionStart);
    if (kept != 0) accepted.push_back(kept);
  }
  require(whole == accepted);
  require(std::find(whole.begin(), whole.end(), u'\0') == whole.end());
  if (lineType != 2) {
    require(whole.find(u'\n') == std::u16string::npos);
    require(whole.find(u'\r') == std::u16string::npos);
  }

  // Checkpoints a few units apart, so that short texts reach every way of resuming; the replay
  // is kept short, as every step validates the whole text afresh to compare.
  const auto spacing = static_cast<int32_t>(1 + size % 7);
  const std::vector<std::shared_ptr<zel::ZELCharacterValidator>> validators = {characterValidator};
  const std::u16string edited = text.substr(0, 512);
  const std::string_view script = scriptBytes;
  for (const int32_t validation : {8, static_cast<int32_t>(size % 12) - 1}) {
    require(zel::replayEdits(edited, validators, script, validation, spacing).empty());
  }
  return 0;
}
