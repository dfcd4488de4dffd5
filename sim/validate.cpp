/*
 * Runs texts through the native keyboard under a given configuration in the simulated world and
 * prints the text its input ends up holding. Both line readers go through one loop, which feeds
 * them lines and turns malformed input, failed reads and failed writes into exit codes. For each
 * text a fresh keyboard is shown, then the text is either set whole and announced as an edit, or
 * typed through the world. The world and the system keyboard are shared and reset for every text,
 * so nothing carries over between lines and two runs must not overlap.
 */
#include "sim/validate.h"

#include <algorithm>
#include <cerrno>
#include <functional>
#include <istream>
#include <memory>
#include <ostream>
#include <stdexcept>

#include "bridge/zelkeyboard.h"
#include "platform/foundation/utf.h"
#include "platform/headless/system_keyboard.h"
#include "platform/headless/uikit.h"
#include "platform/uikit/text_field.h"
#include "platform/uikit/text_view.h"
#include "sim/scenario.h"
#include "sim/world.h"

namespace zel::sim {

namespace {

constexpr int64_t kSettle = 3 * 1'000'000'000LL;  // past the show and its 1.5 s limit

std::string outputText(const std::u16string& text) { return utf16ToUtf8Lossy(text); }

// Removes one trailing carriage return at most, so a line from a CRLF file is validated without
// it; "a\r\r" still keeps one.
std::string stripCarriageReturn(std::string line) {
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// The input that the keyboard, shown empty under the configuration in a fresh world, serves.
std::shared_ptr<UITextInput> shownInput(const std::string& configurationJSON) {
  World& world = World::shared();
  world.reset();
  ZELNativeKeyboard_initialize(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr);
  ZELNativeKeyboard_enableUpdates();
  ZELNativeKeyboard_showKeyboard("", 0, 0, configurationJSON.c_str());
  world.runUntil(world.elapsed() + kSettle);
  UITextInput* input = SystemKeyboard::shared().focusedInput();
  // A fresh world has a key window and no hardware keyboard: a show always focuses its input.
  if (input == nullptr) throw std::logic_error("the shown keyboard serves no input");
  // The pointer shares ownership of the responder but points at its text input interface, so the
  // input stays alive as long as the caller holds it.
  return {HeadlessTextInput::responder(*input).shared_from_this(), input};
}

// Runs `each` on every line of `in`, stopping at the first malformed line, failed read or
// failed write, with the codes and messages of validateJSONLines.
int eachLine(std::istream& in, std::ostream& out, std::ostream& err, const std::string& source,
             const std::function<void(const std::string&)>& each) {
  LineReader lines(in);
  std::string text;
  try {
    while (lines.next(text)) {
      each(text);
      // Stops reading once the output has failed; the check after the loop then reports it.
      if (out.fail()) break;
    }
  } catch (const ScenarioError& e) {
    // Results of the earlier lines go out before the message about the bad one.
    out.flush();
    err << source << ':' << lines.number() << ": " << e.what() << '\n';
    return 2;
  } catch (const ReadError& e) {
    out.flush();
    err << source << ": " << e.what() << '\n';
    return 1;
  }
  // Buffered output may fail only when flushed, so the flush has to come before the check that
  // decides on success.
  out.flush();
  if (!out.fail()) return 0;
  err << ioFailure("cannot write the output", errno) << '\n';
  return 1;
}

}  // namespace

// Sets the text in one step and returns what the input holds once its change handler has run.
// Offsets are UTF-16 units, clamped to the text and put in order: for a text of 5 units, 9 and 2
// become 5 and 2, then the range 2 to 5.
std::u16string writeBack(const std::string& configurationJSON, const std::u16string& text,
                         int32_t selectionStart, int32_t selectionEnd) {
  const std::shared_ptr<UITextInput> shown = shownInput(configurationJSON);
  UITextInput& input = *shown;
  HeadlessTextInput::setText(input, text);
  const auto length = static_cast<int64_t>(text.size());
  int64_t start = std::clamp<int64_t>(selectionStart, 0, length);
  int64_t end = std::clamp<int64_t>(selectionEnd, 0, length);
  if (start > end) std::swap(start, end);
  input.setSelectedTextRange(
      input.textRangeFromPosition(UITextPosition{start}, UITextPosition{end}));

  // The edit is announced by hand, as a control event for a field and through the delegate for a
  // view. It comes after the selection is set, so the handler sees both the text and the caret.
  if (auto* field = dynamic_cast<UITextField*>(&input)) {
    field->sendActionsForControlEvents(UIControlEventEditingChanged);
  } else if (auto* view = dynamic_cast<UITextView*>(&input)) {
    if (auto delegate = view->delegate()) delegate->textViewDidChange(*view);
  }
  return HeadlessTextInput::text(input);
}

std::u16string typed(const std::string& configurationJSON, const std::u16string& text) {
  const std::shared_ptr<UITextInput> input = shownInput(configurationJSON);
  World::shared().type(text);
  return HeadlessTextInput::text(*input);
}

// Rejects unknown fields before reading any, so a misspelt name is reported with the allowed ones
// instead of being ignored. The text is read before the selection, which needs its length in
// UTF-16 units.
ValidateLine readValidateLine(const Json& line) {
  static constexpr std::string_view kFields[] = {"config", "text", "selectionStart",
                                                 "selectionEnd"};
  if (!line.is_object()) throw ScenarioError("a line must be a JSON object");
  for (auto it = line.begin(); it != line.end(); ++it) {
    const std::string& key = it.key();
    if (std::find(std::begin(kFields), std::end(kFields), key) == std::end(kFields)) {
      throw UnknownName(namingError("unknown field", key), key,
                        {std::begin(kFields), std::end(kFields)});
    }
  }
  ValidateLine read{configurationField(line, "config"), utf8ToUtf16Lossy(stringField(line, "text")),
                    0, 0};
  const Selection selection = selectionFields(line, static_cast<int32_t>(read.text.size()));
  read.selectionStart = selection.start;
  read.selectionEnd = selection.end;
  return read;
}

// Blank and comment lines print nothing, so output lines may be fewer than input lines. When
// typing, the selection is still parsed but has no effect.
int validateJSONLines(std::istream& in, std::ostream& out, std::ostream& err, bool typing,
                      const std::string& source) {
  return eachLine(in, out, err, source, [&out, typing](const std::string& text) {
    if (isBlankOrComment(text)) return;
    const ValidateLine line = readValidateLine(parseJSONLine(text));
    std::u16string result =
        typing ? typed(line.configuration, line.text)
               : writeBack(line.configuration, line.text, line.selectionStart, line.selectionEnd);
    out << "{\"text\":"
        << Json(outputText(result)).dump(-1, ' ', false, Json::error_handler_t::replace) << "}\n";
  });
}

// Each line is taken as text, blank ones included, with the caret placed at its end.
int validatePlainLines(const std::string& configurationJSON, std::istream& in, std::ostream& out,
                       std::ostream& err, bool typing, const std::string& source) {
  return eachLine(in, out, err, source, [&](const std::string& line) {
    std::u16string value = utf8ToUtf16Lossy(stripCarriageReturn(line));
    const auto caret = static_cast<int32_t>(value.size());
    out << outputText(typing ? typed(configurationJSON, value)
                             : writeBack(configurationJSON, value, caret, caret))
        << '\n';
  });
}

}  // namespace zel::sim
