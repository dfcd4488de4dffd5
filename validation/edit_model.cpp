#include "validation/edit_model.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <climits>
#include <memory>

#include "validation/keyboard_configuration.h"
#include "validation/util.h"

namespace zel {

namespace {

constexpr char16_t kReplacementCharacter = u'\uFFFD';

// Whether units [at - 1, at] of text are a surrogate pair, so that at lies inside it.
bool insidePair(std::u16string_view text, int64_t at) {
  return at > 0 && at < static_cast<int64_t>(text.size()) &&
         U16_IS_LEAD(text[static_cast<std::size_t>(at - 1)]) &&
         U16_IS_TRAIL(text[static_cast<std::size_t>(at)]);
}

// The character break iterator, made once per thread: the cut is rare, but making one costs
// more than a keystroke. Between uses it holds an empty text of its own.
struct CharacterBreaks {
  CharacterBreaks() {
    UErrorCode status = U_ZERO_ERROR;
    iterator.reset(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) iterator.reset();
  }
  const icu::UnicodeString empty;
  std::unique_ptr<icu::BreakIterator> iterator;
};

}  // namespace

ZELEditDecision ZELEditModel::decideEdit(const ZELEdit& edit) const {
  const std::u16string& replacement = edit.replacement;
  if (edit.composing || replacement.empty()) return {};
  if (rules_.lineType != static_cast<int32_t>(LineType::MultiLineNewLine) && replacement == u"\n") {
    return {ZELEditAction::Done};
  }
  // The filter judges the whole replacement: an emoji is not cut off to make the rest fit.
  if (edit.focused && !rules_.emojisAllowed && ZELUtil::containsEmoji(replacement)) {
    return {ZELEditAction::Refuse};
  }
  const uint64_t limit = rules_.characterLimit;
  if (limit == 0) return {};
  const std::size_t location = std::min(edit.range.location, edit.text.size());
  const std::size_t replaced = std::min(edit.range.length, edit.text.size() - location);
  const uint64_t kept = edit.text.size() - replaced;
  if (kept + replacement.size() <= limit) return {};
  const std::size_t room = kept < limit ? static_cast<std::size_t>(limit - kept) : 0;
  const std::size_t inserted = fittingPrefix(replacement, room);
  if (inserted == 0) return {ZELEditAction::Refuse};
  // A paste cut down to a lone line break would be Return, which a paste never is.
  if (inserted == 1 && replacement[0] == u'\n' &&
      rules_.lineType != static_cast<int32_t>(LineType::MultiLineNewLine)) {
    return {ZELEditAction::Refuse};
  }
  return {ZELEditAction::Cut, inserted};
}

ZELCommitDecision ZELEditModel::decideCommit(const ZELCompositionOrigin& origin,
                                             std::u16string_view text, bool focused) const {
  const std::u16string_view before = origin.textBefore;
  const ZELTextSpan replaced = origin.replaced;
  const std::size_t kept = before.size() - replaced.length;
  if (text.size() <= kept) return {};  // nothing committed, or more than the range taken
  const ZELTextSpan committed{replaced.location, text.size() - kept};
  // Only the composition's own range may differ from the text before it.
  if (text.substr(0, replaced.location) != before.substr(0, replaced.location) ||
      text.substr(committed.end()) != before.substr(replaced.end())) {
    return {};
  }
  const std::u16string units(text.substr(committed.location, committed.length));
  const ZELEditDecision decision =
      decideEdit({before, replaced, units, focused, /*composing=*/false});
  return {decision.action, committed, decision.insertedLength};
}

ZELCompositionOrigin ZELEditModel::compositionOrigin(std::u16string_view text, ZELTextSpan marked,
                                                     const ZELEditQuestion* question) {
  const bool askedHere = question != nullptr && question->range.location == marked.location;
  const auto at = static_cast<int32_t>(marked.location);
  ZELCompositionOrigin origin{std::u16string(text),
                              askedHere ? question->selectionStart : at,
                              askedHere ? question->selectionEnd : at,
                              {marked.location, askedHere ? question->replaced.size() : 0}};
  origin.textBefore.replace(marked.location, marked.length,
                            askedHere ? question->replaced : std::u16string());
  return origin;
}

std::size_t ZELEditModel::fittingPrefix(std::u16string_view text, std::size_t room) {
  if (room >= text.size()) return text.size();
  thread_local CharacterBreaks breaks;
  if (breaks.iterator && text.size() <= static_cast<std::size_t>(INT32_MAX)) {
    const icu::UnicodeString alias(false, text.data(), static_cast<int32_t>(text.size()));
    breaks.iterator->setText(alias);
    // preceding() takes an offset inside a pair to the pair's start, so it is asked from the
    // unit after room: the last boundary before that, room itself being none.
    const auto at = static_cast<int32_t>(room);
    const int32_t boundary =
        breaks.iterator->isBoundary(at) ? at : breaks.iterator->preceding(at + 1);
    breaks.iterator->setText(breaks.empty);  // the alias ends here
    return boundary == icu::BreakIterator::DONE ? 0 : static_cast<std::size_t>(boundary);
  }
  // Without a break iterator, whole code points.
  return insidePair(text, static_cast<int64_t>(room)) ? room - 1 : room;
}

ZELSelection ZELEditModel::onCharacterBoundaries(std::u16string_view text, ZELSelection selection) {
  const auto back = [&](int32_t at) { return insidePair(text, at) ? at - 1 : at; };
  const auto forward = [&](int32_t at) { return insidePair(text, at) ? at + 1 : at; };
  if (selection.start == selection.end) {
    const int32_t caret = back(selection.start);
    return {caret, caret};
  }
  if (selection.start < selection.end) return {back(selection.start), forward(selection.end)};
  return {forward(selection.start), back(selection.end)};
}

std::size_t ZELEditModel::visibleLength(std::u16string_view text) {
  return std::min(text.find(u'\0'), text.size());
}

ZELSelection ZELEditModel::compositionRangeForEngine(std::u16string_view text,
                                                     const std::optional<ZELTextSpan>& marked) {
  if (!marked) return {-1, -1};
  // Both ends are cut, so the range never comes out inverted.
  const std::size_t visible = std::min<std::size_t>(visibleLength(text), INT32_MAX);
  return {static_cast<int32_t>(std::min(marked->location, visible)),
          static_cast<int32_t>(std::min(marked->end(), visible))};
}

bool ZELEditModel::engineHeard(std::u16string_view told, std::u16string_view heard) {
  if (told == heard) return true;
  const std::size_t visible = visibleLength(told);
  // Each lone surrogate becomes one U+FFFD, so what the engine heard is as long as what it saw.
  if (heard.size() != visible) return false;
  for (std::size_t i = 0; i < visible; ++i) {
    const char16_t unit = told[i];
    if (U16_IS_SURROGATE(unit)) {
      const bool paired = U16_IS_LEAD(unit) ? i + 1 < visible && U16_IS_TRAIL(told[i + 1])
                                            : i > 0 && U16_IS_LEAD(told[i - 1]);
      if (!paired) {
        if (heard[i] != kReplacementCharacter) return false;
        continue;
      }
    }
    if (heard[i] != unit) return false;
  }
  return true;
}

}  // namespace zel
