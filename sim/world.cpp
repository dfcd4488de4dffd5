/*
 * Plays a person and a device against the headless platform. Each user action looks up the key
 * window's first responder, gives up with NoInput when there is none, and otherwise edits that
 * input through the system keyboard or the text-input helpers. Actions from outside the input
 * method first end a running composition, so offsets and lengths are read only after that. Times
 * are counted from start_, which reset() takes anew from the main loop, while device and
 * credential settings go to their own shared objects.
 */
#include "sim/world.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <vector>

#include "platform/dispatch/main_queue.h"
#include "platform/headless/credential_store.h"
#include "platform/headless/device.h"
#include "platform/headless/main_loop.h"
#include "platform/headless/system_keyboard.h"
#include "platform/headless/uikit.h"
#include "platform/uikit/text_input.h"

namespace zel::sim {

namespace {

// The user-perceived characters of a text, in order.
std::vector<std::u16string> characters(const std::u16string& text) {
  std::vector<std::u16string> out;
  if (text.empty()) return out;
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> it(
      icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  // Without an iterator each UTF-16 unit becomes its own entry, so a surrogate pair is split, but
  // the joined pieces still give the whole text.
  if (U_FAILURE(status) || !it) {
    for (char16_t c : text) out.emplace_back(1, c);
    return out;
  }
  icu::UnicodeString u(text.data(), static_cast<int32_t>(text.size()));
  it->setText(u);
  int32_t from = it->first();
  // Boundaries are UTF-16 offsets, as substr needs. For "a" followed by an emoji of two units they
  // are 0, 1 and 3, giving the pieces [0,1) and [1,3).
  for (int32_t to = it->next(); to != icu::BreakIterator::DONE; from = to, to = it->next()) {
    out.push_back(text.substr(static_cast<size_t>(from), static_cast<size_t>(to - from)));
  }
  return out;
}

// A key outside the input method commits its composition as it stands.
void commitComposition(UITextInput& input) {
  if (input.markedTextRange()) input.unmarkText();
}

}  // namespace

World::World() : start_(MainLoop::main().now()) {}

World& World::shared() {
  static World world;
  return world;
}

void World::reset() {
  MainLoop::main().reset(MainLoop::Clock::Virtual);
  HeadlessDevice::shared().reset();
  CredentialStore::shared().reset();
  // Read after the loop's reset, as an earlier reading would belong to the clock that was just
  // replaced.
  start_ = MainLoop::main().now();
}

int64_t World::elapsed() const { return MainLoop::main().now() - start_; }

double World::seconds() const { return static_cast<double>(elapsed()) / NSEC_PER_SEC; }

void World::runUntil(int64_t target, const std::function<void()>& afterTask) {
  // Checked before the addition: the limit is about 3.15e18 and int64_t ends near 9.22e18, so a
  // huge target is refused instead of overflowing the sum.
  if (target > kMaxElapsed) throw std::out_of_range("the virtual clock ends after 100 years");
  MainLoop::main().runUntil(start_ + target, afterTask);
}

UITextInput* World::focused() const { return SystemKeyboard::shared().focusedInput(); }

World::Outcome World::type(const std::u16string& text) {
  if (focused() == nullptr) return Outcome::NoInput;
  // Looked for at each keystroke, as handling one may move the focus.
  for (const std::u16string& c : characters(text)) {
    UITextInput* input = focused();
    // Losing the focus midway drops the remaining characters, yet the outcome stays Done because
    // the check at the top found an input.
    if (input == nullptr) break;
    SystemKeyboard::shared().typeKey(*input, c);
  }
  return Outcome::Done;
}

World::Outcome World::paste(const std::u16string& text) {
  UITextInput* input = focused();
  if (input == nullptr) return Outcome::NoInput;
  commitComposition(*input);
  NSRange range;
  // Read after the commit, so that the range fits the text as it now stands. A selection from 2 to
  // 5 gives location 2 and length 3; a caret gives length 0, a plain insertion.
  if (auto selection = input->selectedTextRange()) {
    range.location = static_cast<uint64_t>(selection->start.offset);
    range.length = static_cast<uint64_t>(selection->end.offset - selection->start.offset);
  } else {
    range.location = HeadlessTextInput::text(*input).size();
  }
  HeadlessTextInput::replaceRange(*input, range, text);
  return Outcome::Done;
}

World::Outcome World::pressReturn() {
  UITextInput* input = focused();
  if (input == nullptr) return Outcome::NoInput;
  // Left marked, the composition would be replaced by the line break instead of being kept in
  // front of it.
  commitComposition(*input);
  input->insertText(u"\n");
  return Outcome::Done;
}

World::Outcome World::deleteBackward(int count) {
  if (focused() == nullptr) return Outcome::NoInput;
  // A count of zero or less deletes nothing and still gives Done. No composition is committed
  // here, since deleting belongs to the input method too.
  for (int i = 0; i < count; ++i) {
    UITextInput* input = focused();
    if (input == nullptr) break;
    input->deleteBackward();
  }
  return Outcome::Done;
}

World::Outcome World::select(int64_t start, int64_t end) {
  UITextInput* input = focused();
  if (input == nullptr) return Outcome::NoInput;
  if (start > end) std::swap(start, end);
  // Needs start and end in order, hence the swap above. With 3 to 6 marked, selecting 4 to 6 keeps
  // the composition, while 2 to 4 reaches outside it and commits it.
  if (auto marked = input->markedTextRange();
      marked && (start < marked->start.offset || end > marked->end.offset)) {
    commitComposition(*input);
  }
  // Negative offsets become 0 before the cast, which would turn -1 into a huge unsigned number.
  HeadlessTextInput::userSelect(*input, static_cast<uint64_t>(std::max<int64_t>(start, 0)),
                                static_cast<uint64_t>(std::max<int64_t>(end, 0)));
  return Outcome::Done;
}

World::Outcome World::dismissKeyboard() {
  UITextInput* input = focused();
  if (input == nullptr) return Outcome::NoInput;
  HeadlessTextInput::responder(*input).resignFirstResponder();
  return Outcome::Done;
}

World::Outcome World::autofill(const std::u16string& text) {
  UITextInput* input = focused();
  if (input == nullptr) return Outcome::NoInput;
  commitComposition(*input);
  HeadlessTextInput::replaceRange(*input, {0, HeadlessTextInput::text(*input).size()}, text);
  return Outcome::Done;
}

World::Outcome World::compose(const std::u16string& text, std::optional<uint64_t> caret) {
  UITextInput* input = focused();
  if (input == nullptr) return Outcome::NoInput;
  // Comes before the secure check, so clearing a composition that does not exist is Done even on a
  // secure input.
  if (text.empty() && !input->markedTextRange()) return Outcome::Done;
  if (input->isSecureTextEntry()) return Outcome::SecureInput;
  input->setMarkedText(text, NSRange{caret.value_or(text.size()), 0});
  return Outcome::Done;
}

World::Outcome World::commit(const std::optional<std::u16string>& text) {
  UITextInput* input = focused();
  if (input == nullptr) return Outcome::NoInput;
  // These offsets cut out the marked text for reinsertion when no text is given: 2 to 5 takes
  // three units from 2. An empty string is not "none"; it replaces the marked text with nothing.
  const std::optional<UITextRange> marked = input->markedTextRange();
  if (!marked) return Outcome::NoMarkedText;
  // While marked text exists, inserted text replaces it: the input method's commit.
  input->insertText(text.value_or(HeadlessTextInput::text(*input).substr(
      static_cast<size_t>(marked->start.offset),
      static_cast<size_t>(marked->end.offset - marked->start.offset))));
  return Outcome::Done;
}

std::optional<uint64_t> World::focusedTextLength() const {
  UITextInput* input = focused();
  if (input == nullptr) return std::nullopt;
  return HeadlessTextInput::text(*input).size();
}

void World::setHardwareKeyboardAttached(bool attached) {
  // Starts from the current settings, because apply() takes a whole set and the other values must
  // stay as they are.
  DeviceSettings settings = HeadlessDevice::shared().settings();
  settings.hardwareKeyboardAttached = attached;
  HeadlessDevice::shared().apply(settings);
}

void World::applyDevice(const DeviceSettings& settings) {
  HeadlessDevice::shared().apply(settings);
}

void World::setCredentialFailure(std::optional<std::string> message) {
  CredentialStore::shared().setFailure(std::move(message));
}

}  // namespace zel::sim
