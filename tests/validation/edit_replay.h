#pragma once
// Replays a script of edits on a text, as a user and the change handling would make them, and
// checks after each that the validator resuming from its last call gives exactly what a fresh
// validator gives for the whole text. Shared by the validator tests and the validator fuzz
// target.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/utf.h"
#include "tests/validation/test_seams.h"
#include "validation/character_validator.h"
#include "validation/text_validator.h"

namespace zel {

// Units the edits type: what every validation keeps, converts or drops somewhere.
// Beyond ASCII: a small and a title-case letter, a letter without case, a combining mark, a digit
// of another script, and the halves of a surrogate pair, typed one at a time.
inline const std::u16string kEditUnits =
    u"0123456789-.,'@ aAzZmM+_!\n\r\u00E9\u01C5\u4E00\u0301\u0663\xD83D\xDE00";

// Returns a description of the first disagreement, or an empty string.
//
// Each step reads bytes of the script: an operation, then what it needs. Operations: type a unit
// at the caret, delete the unit before it, paste up to three units over a selection, move the
// caret or the selection, write the validator's result back into the text (as the change handling
// does when it differs), or change the validation, the line type and the letters of every script
// together, or the character validator. The text is
// validated after every step with the view's caret and selection, as the change handling passes
// them.
inline std::string replayEdits(
    std::u16string text, const std::vector<std::shared_ptr<ZELCharacterValidator>>& validators,
    std::string_view script, int32_t validation, int32_t checkpointSpacing) {
  ZELTextValidator resuming;
  ZELTextValidatorTestSeam::setCheckpointSpacing(resuming, checkpointSpacing);
  resuming.setValidation(validation);
  std::size_t validatorIndex = 0;
  if (!validators.empty()) resuming.setValidator(validators[0]);
  std::size_t start = text.size(), end = text.size();  // the selection

  std::size_t at = 0;
  const auto next = [&]() -> uint32_t {
    return at < script.size() ? static_cast<uint8_t>(script[at++]) : 0;
  };
  const auto position = [&](std::size_t length) {
    const uint32_t value = next() | (next() << 8);
    return length == 0 ? std::size_t{0} : value % (length + 1);
  };
  const auto unit = [&] { return kEditUnits[next() % kEditUnits.size()]; };

  while (at < script.size()) {
    switch (next() % 9) {
      case 0:
      case 1:
        text.replace(start, end - start, 1, unit());
        start = end = start + 1;
        break;
      case 2:
        if (start != end) {
          text.erase(start, end - start);
        } else if (start > 0) {
          text.erase(--start, 1);
        }
        end = start;
        break;
      case 3: {
        std::u16string pasted;
        for (uint32_t k = next() % 4; k > 0; --k) pasted += unit();
        text.replace(start, end - start, pasted);
        start = end = start + pasted.size();
        break;
      }
      case 4:
        start = position(text.size());
        end = next() % 2 ? start : position(text.size());
        if (start > end) std::swap(start, end);
        break;
      case 5:
        if (resuming.resultText()) {
          text = *resuming.resultText();
          start = end = std::min(start, text.size());
        }
        break;
      case 6:
        resuming.setValidation(static_cast<int32_t>(next() % 12) - 1);
        break;
      case 7: {
        const auto setup = static_cast<int32_t>(next() % 6);
        resuming.setLineType(setup % 3);
        resuming.setUnicodeLetters(setup >= 3);
        break;
      }
      default:
        if (!validators.empty()) {
          validatorIndex = (validatorIndex + 1) % (validators.size() + 1);
          resuming.setValidator(validatorIndex < validators.size() ? validators[validatorIndex]
                                                                   : nullptr);
        }
        break;
    }
    const auto caret = static_cast<int32_t>(start);
    const int32_t selectionStart = end > start ? caret : -1;
    resuming.validate(u"", text, caret, selectionStart);

    ZELTextValidator whole;
    whole.setValidation(resuming.validation());
    whole.setLineType(resuming.lineType());
    whole.setUnicodeLetters(resuming.unicodeLetters());
    whole.setValidator(resuming.validator());
    whole.validate(u"", text, caret, selectionStart);
    if (resuming.resultText() != whole.resultText()) {
      return "validation " + std::to_string(resuming.validation()) + " line type " +
             std::to_string(resuming.lineType()) +
             (resuming.unicodeLetters() ? " every script" : "") + " caret " +
             std::to_string(caret) + " selection " + std::to_string(selectionStart) +
             " after byte " + std::to_string(at) + " of the script, text of " +
             std::to_string(text.size()) + " units: resumed " +
             std::to_string(resuming.resultText()->size()) + " units, whole " +
             std::to_string(whole.resultText()->size()) + " units";
    }
  }
  return {};
}

}  // namespace zel
