// Text edit synchronisation between the engine's text field and the hidden input views.

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "bridge/native_keyboard.h"
#include "platform/foundation/exception.h"
#include "platform/foundation/log.h"
#include "platform/foundation/main_thread.h"
#include "validation/keyboard_configuration.h"
#include "validation/text_validator.h"
#include "validation/util.h"

namespace zel {

namespace {

constexpr char16_t kLineFeed[] = u"\n";
constexpr int32_t kDeleteKeyCode = 1;
constexpr float kFocusDelay = 0.1f;
constexpr float kReleaseDelay = 3.5f;

// 32-bit wrap-around arithmetic, without signed overflow.
int32_t add32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
int32_t sub32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

struct Selection {
  int32_t start = 0, end = 0;
};

// Offsets from the start of the text, cut to 32 bits. No selection reads as 0, 0.
Selection readSelection(const UITextInput& view) {
  std::optional<UITextRange> range = view.selectedTextRange();
  if (!range) return {};
  const UITextPosition begin = view.beginningOfDocument();
  return {static_cast<int32_t>(view.offsetFromPosition(begin, range->start)),
          static_cast<int32_t>(view.offsetFromPosition(begin, range->end))};
}

NSRange insideText(NSRange range, uint64_t length) {
  const uint64_t location = std::min<uint64_t>(range.location, length);
  return {location, std::min<uint64_t>(range.length, length - location)};
}

// The length of stringByReplacingCharactersInRange:withString:, with the range kept inside the
// text, without building that text.
uint64_t lengthAfterReplacing(const std::u16string& text, NSRange range,
                              const std::u16string& replacement) {
  const NSRange kept = insideText(range, text.size());
  return text.size() - kept.length + replacement.size();
}

// A marked range's length in units; none is 0.
uint64_t markedLength(const std::optional<UITextRange>& marked) {
  return marked ? static_cast<uint64_t>(marked->end.offset - marked->start.offset) : 0;
}

void placeSelection(UITextInput& view, int32_t start, int32_t end) {
  view.setSelectedTextRange(
      view.textRangeFromPosition(view.positionFromPosition(view.beginningOfDocument(), start),
                                 view.positionFromPosition(view.beginningOfDocument(), end)));
}

// A commit refused as a paste would be: back to the text and selection from before the
// composition.
template <class Input>
void restoreTextBefore(Input& view, const ZELComposition& composition) {
  view.setText(composition.textBefore);
  placeSelection(view, composition.selectionStart, composition.selectionEnd);
}

}  // namespace

bool ZELNativeKeyboard::withinLimitAndFilter(const UIResponder& view, uint64_t currentLength,
                                             uint64_t resultLength,
                                             const std::u16string& replacement) const {
  const uint64_t limit = characterLimit_;
  if (limit != 0 && currentLength >= limit && resultLength > limit) return false;
  if (view.isFirstResponder() && !emojisAllowed_ && ZELUtil::containsEmoji(replacement))
    return false;
  return true;
}

template <class Input>
bool ZELNativeKeyboard::shouldChange(Input& view, NSRange range,
                                     const std::u16string& replacement) {
  // The input method edits its own provisional text freely; the commit is judged instead.
  if (view.markedTextRange()) return true;
  // Should this edit be a composition's first marked text, this is the text it replaces. A
  // secure input takes no marked text, and what it replaces (a password) is never kept.
  if (view.isSecureTextEntry()) {
    lastAskedEdit_ = {};
  } else {
    const Selection selection = readSelection(view);
    const NSRange kept = insideText(range, view.text().size());
    lastAskedEdit_ = {&view, kept, view.text().substr(kept.location, kept.length), selection.start,
                      selection.end};
  }

  if (replacement.empty()) return true;
  if (lineType_ != static_cast<int32_t>(LineType::MultiLineNewLine) && replacement == kLineFeed) {
    unityCallback_->onKeyboardDone();
    return false;
  }
  // Counted in the current view. Marked text never counts toward the limit.
  const uint64_t currentLength =
      currentView_->getText().size() - markedLength(currentView_->getMarkedTextRange());
  const uint64_t resultLength =
      characterLimit_ != 0 ? lengthAfterReplacing(view.text(), range, replacement) : 0;
  return withinLimitAndFilter(view, currentLength, resultLength, replacement);
}

template <class Input>
std::optional<ZELComposition> ZELNativeKeyboard::followComposition(const Input& view) {
  const std::optional<UITextRange> marked = view.markedTextRange();
  const std::optional<ZELComposition>& current = composition_;
  if (!marked) {
    if (!current || current->view != &view) return std::nullopt;
    std::optional<ZELComposition> ended = current;
    composition_.reset();
    return ended;
  }
  if (current && current->view == &view) return std::nullopt;
  // The marked text replaced what the last question named; without it, nothing.
  const ZELAskedEdit& asked = lastAskedEdit_;
  const auto location = static_cast<uint64_t>(marked->start.offset);
  const auto length = static_cast<uint64_t>(marked->end.offset) - location;
  const bool askedHere = asked.view == &view && asked.range.location == location;
  ZELComposition started{&view,
                         view.text(),
                         askedHere ? asked.selectionStart : int32_t(location),
                         askedHere ? asked.selectionEnd : int32_t(location),
                         {location, askedHere ? asked.replaced.size() : 0}};
  started.textBefore.replace(location, length, askedHere ? asked.replaced : u"");
  composition_ = std::move(started);
  return std::nullopt;
}

template <class Input>
bool ZELNativeKeyboard::acceptsCommit(const Input& view, const ZELComposition& composition) const {
  const std::u16string& text = view.text();
  const std::u16string& before = composition.textBefore;
  const NSRange replaced = composition.replaced;
  const uint64_t kept = before.size() - replaced.length;
  if (text.size() < kept) return true;
  const uint64_t committedLength = text.size() - kept;
  const uint64_t after = replaced.location + committedLength;
  // Only the composition's own range changed; anything else is no commit to judge.
  if (text.compare(0, replaced.location, before, 0, replaced.location) != 0 ||
      text.compare(after, std::u16string::npos, before, replaced.location + replaced.length) != 0)
    return true;
  if (committedLength == 0) return true;  // nothing brought in
  return withinLimitAndFilter(view, before.size(), text.size(),
                              text.substr(replaced.location, committedLength));
}

// They are stored first, in the buffer lastText already has, and the engine is handed lastText,
// which is converted before the engine is called.
template <class Input>
void ZELNativeKeyboard::reportText(const Input& view) {
  assignLastText(view.text());
  const Selection after = readSelection(view);
  lastSelectionStartPosition_ = after.start;
  lastSelectionEndPosition_ = after.end;
  unityCallback_->onTextEditUpdate(*lastText_, after.start, after.end);
}

void ZELNativeKeyboard::assignLastText(const std::u16string& text) {
  if (lastText_) {
    lastText_->assign(text);
  } else {
    lastText_.emplace(text);
  }
}

// Validates the whole text after a change, writes a filtered result back, and reports the text
// and selection the view ends up with. placeCaret puts a caret (no selection) at an offset and
// may raise.
template <class Input, class PlaceCaret>
void ZELNativeKeyboard::handleChange(Input& view, PlaceCaret placeCaret) {
  const Selection before = readSelection(view);
  const std::optional<UITextRange> marked = view.markedTextRange();
  const bool composing = marked.has_value();
  const std::optional<ZELComposition> ended = followComposition(view);
  // The end of a composition is told at once; a range only with the text it lies in, which
  // the engine does not hear while its own event is current.
  if (!composing || !currentEvent_) reportComposition(view.text(), marked);
  // The engine's own change (a show, hide or update in progress) is not echoed back. A hide
  // request's resign ends a composition unjudged; a commit the user makes while a show is
  // pending is still held to the limit and filter, as a paste then would be.
  if (currentEvent_) {
    if (ended && !dynamic_cast<const ZELKeyboardHideEvent*>(currentEvent_.get()) &&
        !acceptsCommit(view, *ended)) {
      restoreTextBefore(view, *ended);
    }
    return;
  }

  if (composing) {
    // Provisional text is neither validated nor written back: that would end the composition.
    reportText(view);
    return;
  }
  if (ended && !acceptsCommit(view, *ended)) {
    restoreTextBefore(view, *ended);
    reportText(view);
    return;
  }

  if (characterValidation_ != 0) {
    const std::u16string& text = view.text();
    const int32_t selectionStart = sub32(before.end, before.start) > 0 ? before.start : -1;
    textValidator_->validate(u"", text, before.start, selectionStart);
    const std::optional<std::u16string>& result = textValidator_->resultText();
    // A validator that produced nothing leaves the user's text alone.
    if (result && *result != text) {
      // The units the validator took out or put in are taken to lie before the caret.
      const int32_t newCaret = add32(before.start, sub32(static_cast<int32_t>(result->size()),
                                                         static_cast<int32_t>(text.size())));
      view.undoManager()->removeAllActions();
      view.setText(*result);
      try {
        placeCaret(newCaret);
      } catch (const NSException&) {
        NSLog("iOS: Failed to change caret: " + std::to_string(newCaret));
      }
    }
  }

  reportText(view);
}

bool ZELNativeKeyboard::textFieldShouldChangeCharactersInRange(
    UITextField& textField, NSRange range, const std::u16string& replacementString) {
  mainThread.assertHeld();  // the platform asks its delegates on the main thread
  return shouldChange(textField, range, replacementString);
}

bool ZELNativeKeyboard::textViewShouldChangeTextInRange(UITextView& textView, NSRange range,
                                                        const std::u16string& replacementText) {
  mainThread.assertHeld();
  return shouldChange(textView, range, replacementText);
}

void ZELNativeKeyboard::textFieldDidChange(UITextField& textField) {
  mainThread.assertHeld();
  handleChange(textField, [&textField](int32_t caret) {
    std::optional<UITextPosition> position =
        textField.positionFromPosition(textField.beginningOfDocument(), int64_t{caret});
    textField.setSelectedTextRange(textField.textRangeFromPosition(position, position));
  });
}

void ZELNativeKeyboard::textViewDidChange(UITextView& textView) {
  mainThread.assertHeld();
  handleChange(textView, [&textView](int32_t caret) {
    // A negative caret becomes a location far past the text, which the view refuses.
    textView.setSelectedRange({static_cast<uint64_t>(int64_t{caret}), 0});
  });
}

void ZELNativeKeyboard::textFieldDidBeginEditing(UITextField& textField) { (void)textField; }

void ZELNativeKeyboard::textViewDidBeginEditing(UITextView& textView) { (void)textView; }

void ZELNativeKeyboard::textViewDidEndEditing(UITextView& textView) { (void)textView; }

void ZELNativeKeyboard::textFieldDidDelete() {
  mainThread.assertHeld();
  unityCallback_->onSpecialKeyPressed(kDeleteKeyCode);
}

void ZELNativeKeyboard::setCompositionCallback(ZELCompositionChangedCallback onCompositionChanged) {
  // The callback table is read on the main thread only.
  performOnMainThread([onCompositionChanged](ZELNativeKeyboard& keyboard) {
    mainThread.assertHeld();
    keyboard.unityCallback_->setCompositionChanged(onCompositionChanged);
  });
}

void ZELNativeKeyboard::reportComposition(const std::u16string& text,
                                          const std::optional<UITextRange>& marked) {
  ZELCompositionRange range;
  if (marked) {
    // The engine sees the text only up to its first U+0000 (as with the selection).
    const auto visible = static_cast<int64_t>(std::min<size_t>(text.find(u'\0'), INT32_MAX));
    range = {static_cast<int32_t>(std::min(marked->start.offset, visible)),
             static_cast<int32_t>(std::min(marked->end.offset, visible))};
  }
  if (range == lastCompositionRange_) return;
  lastCompositionRange_ = range;
  unityCallback_->onCompositionChanged(range.start, range.end);
}

void ZELNativeKeyboard::updateTextEdit(const std::u16string& text, int32_t selectionStartPosition,
                                       int32_t selectionEndPosition) {
  auto event =
      std::make_shared<ZELTextEditUpdateEvent>(text, selectionStartPosition, selectionEndPosition);
  // The slot is written before the event can be drained, so a drained event never finds the
  // slot naming an older one.
  setNewestTextEditUpdateEventSafe(event);
  unityEventQueue_->enqueue(std::move(event));
}

void ZELNativeKeyboard::requestTextEditUpdate() {
  std::shared_ptr<ZELNativeKeyboard> self = shared_from_this();
  ZELUtil::runOnMainThread(
      [self] {
        mainThread.assertHeld();
        self->currentView_->requestFocus();
        self->currentView_->refreshInputViews();
        ZELUtil::runOnMainThread(
            [self] {
              mainThread.assertHeld();
              self->currentView_->loseFocus();
            },
            kReleaseDelay);
      },
      kFocusDelay);
}

void ZELNativeKeyboard::processTextEditUpdateEvent(
    const std::shared_ptr<ZELTextEditUpdateEvent>& event) {
  // A later update is still queued behind this one: only the newest is applied.
  if (getNewestTextEditUpdateEventSafe() != event) return;
  applyTextEditUpdate(event->text(), event->selectionStartPosition(), event->selectionEndPosition(),
                      false);
}

void ZELNativeKeyboard::applyTextEditUpdate(const std::u16string& text,
                                            int32_t selectionStartPosition,
                                            int32_t selectionEndPosition, bool forced) {
  ZELInputView& view = *currentView_;
  // An engine echoing the bridge's own report leaves a composition alone, selection included.
  const bool composing = view.getMarkedTextRange().has_value();
  try {
    if (forced || !lastText_ || *lastText_ != text) {
      view.changeText(text);
      assignLastText(text);
      view.changeSelection(selectionStartPosition, selectionEndPosition);
      lastSelectionStartPosition_ = selectionStartPosition;
      lastSelectionEndPosition_ = selectionEndPosition;
    } else if (!composing && (selectionStartPosition != lastSelectionStartPosition_ ||
                              selectionEndPosition != lastSelectionEndPosition_)) {
      view.changeSelection(selectionStartPosition, selectionEndPosition);
      lastSelectionStartPosition_ = selectionStartPosition;
      lastSelectionEndPosition_ = selectionEndPosition;
    }
  } catch (const NSException&) {
    // The engine sends its text again with its next update; nothing to report.
  }
  // The engine's text ended a composition: its own, so nothing of it is judged.
  if (composing) {
    const std::optional<UITextRange> marked = view.getMarkedTextRange();
    if (!marked) {
      composition_.reset();
      reportComposition(view.getText(), marked);
    }
  }
}

void ZELNativeKeyboard::setNewestTextEditUpdateEventSafe(
    std::shared_ptr<ZELTextEditUpdateEvent> event) {
  std::shared_ptr<ZELTextEditUpdateEvent> previous;
  {
    MutexLock lock(newestTextEditUpdateLock_);
    previous = std::exchange(newestTextEditUpdateEventSafe_, std::move(event));
  }
  // previous is released here, outside the lock.
}

std::shared_ptr<ZELTextEditUpdateEvent> ZELNativeKeyboard::getNewestTextEditUpdateEventSafe() {
  MutexLock lock(newestTextEditUpdateLock_);
  return newestTextEditUpdateEventSafe_;
}

}  // namespace zel
