#pragma once
// The editing model: the decisions on one edit of an input's text, apart from any platform. What
// a typed key, a paste, an autofill or an input method's commit may bring in (Return, the emoji
// filter, the character limit with its cut at a character boundary), what a composition keeps of
// the text before it, where the bridge may put a selection, and what the engine heard of a text.
// The controller asks it and applies the answer. Positions and lengths count UTF-16 units.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zel {

// Units [location, location + length) of a text.
struct ZELTextSpan {
  std::size_t location = 0, length = 0;
  std::size_t end() const { return location + length; }
  friend bool operator==(const ZELTextSpan&, const ZELTextSpan&) = default;
};

// A selection as the engine and the views count it: signed offsets, in either order.
struct ZELSelection {
  int32_t start = 0, end = 0;
  friend bool operator==(const ZELSelection&, const ZELSelection&) = default;
};

// What the keyboard's configuration asks of every edit.
struct ZELEditRules {
  int32_t lineType = 0;         // only MultiLineNewLine lets Return insert a line break
  uint64_t characterLimit = 0;  // the most units the text may hold; 0 is no limit
  bool emojisAllowed = false;
};

// One edit: replacement in place of range of text (a range reaching past the text is cut to it).
struct ZELEdit {
  std::u16string_view text;
  ZELTextSpan range;
  const std::u16string& replacement;
  bool focused = true;     // the emoji filter judges only the focused input's edits
  bool composing = false;  // the input holds marked text, which its input method edits freely
};

enum class ZELEditAction : int32_t {
  Apply,   // as it is
  Refuse,  // nothing changes
  Done,    // Return: the engine hears done and nothing changes
  Cut,     // only the first insertedLength units of the replacement, as one edit
};

struct ZELEditDecision {
  ZELEditAction action = ZELEditAction::Apply;
  std::size_t insertedLength = 0;  // Cut only
  friend bool operator==(const ZELEditDecision&, const ZELEditDecision&) = default;
};

// What a should-change question was about: the range, the units it would replace, and the
// selection then. Asked just before a composition's first marked text, it tells what that text
// replaced.
struct ZELEditQuestion {
  ZELTextSpan range;
  std::u16string replaced;
  int32_t selectionStart = 0, selectionEnd = 0;
};

// A composition's origin: the text and selection just before its first marked text, and the
// range of that text which the composition replaces.
struct ZELCompositionOrigin {
  std::u16string textBefore;
  int32_t selectionStart = 0, selectionEnd = 0;
  ZELTextSpan replaced;
};

// What to make of the text a composition left: the action as for an edit, where the committed
// units lie in that text, and for a cut how many of them stay. Refuse and Done go back to the
// origin's text and selection.
struct ZELCommitDecision {
  ZELEditAction action = ZELEditAction::Apply;
  ZELTextSpan committed;
  std::size_t insertedLength = 0;
  friend bool operator==(const ZELCommitDecision&, const ZELCommitDecision&) = default;
};

class ZELEditModel {
 public:
  explicit ZELEditModel(ZELEditRules rules) : rules_(rules) {}
  const ZELEditRules& rules() const { return rules_; }

  // The first rule that applies decides: marked text is the input method's (apply); a deletion
  // applies; Return alone is done unless the line type takes line breaks; a replacement holding
  // an emoji is refused, as a whole, where emoji are not allowed; under a limit, an edit that
  // leaves the text within it applies, one that does not is cut to the longest prefix of its
  // replacement that ends on a character boundary and fits, and refused when none does (or when
  // that prefix is a lone line break the line type does not take).
  ZELEditDecision decideEdit(const ZELEdit& edit) const;

  // Judges what the input holds once a composition has ended, `text`, as one paste of the
  // committed units over the range it replaced in its origin's text. When more changed than that
  // range (the engine's text, an edit that took the composition along) or nothing was committed,
  // there is no commit to judge: Apply.
  ZELCommitDecision decideCommit(const ZELCompositionOrigin& origin, std::u16string_view text,
                                 bool focused) const;

  // The origin of a composition whose first marked text spans `marked` of `text`. `question` is
  // the input's last should-change question, if it was this input's: when it was asked at the
  // marked text's place it names what the marked text replaced and the selection before; else
  // the marked text replaced nothing, at a caret at its start.
  static ZELCompositionOrigin compositionOrigin(std::u16string_view text, ZELTextSpan marked,
                                                const ZELEditQuestion* question);

  // The longest prefix of text, in units, that ends on a grapheme-cluster boundary and is at most
  // room units long: never half a surrogate pair, a flag, an emoji sequence, or a base without
  // its combining marks.
  static std::size_t fittingPrefix(std::u16string_view text, std::size_t room);

  // The selection with neither end inside a surrogate pair: a caret there moves before the pair;
  // of a range, the lower end moves back and the upper end forward, in whichever order they
  // come. Ends outside the text stay as they are.
  static ZELSelection onCharacterBoundaries(std::u16string_view text, ZELSelection selection);

  // How many units of text the engine sees: those before its first U+0000.
  static std::size_t visibleLength(std::u16string_view text);
  // The marked range as the engine hears it, cut like the text at its first U+0000; -1, -1
  // without marked text.
  static ZELSelection compositionRangeForEngine(std::u16string_view text,
                                                const std::optional<ZELTextSpan>& marked);
  // Whether `heard` is what the engine made of being told `told`: told up to its first U+0000,
  // each lone surrogate as U+FFFD.
  static bool engineHeard(std::u16string_view told, std::u16string_view heard);

 private:
  ZELEditRules rules_;
};

}  // namespace zel
