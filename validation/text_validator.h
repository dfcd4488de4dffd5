#pragma once
// The built-in text validator: judges text one UTF-16 unit at a time, by the validation in
// force, the line type (line breaks pass only with MultiLineNewLine) and, for CustomValidator,
// the character validator. A validation outside the table drops every unit.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zel {

class ZELCharacterValidator;

enum class CharacterValidation : int32_t {
  None = 0,
  Integer = 1,
  Decimal = 2,
  Alphanumeric = 3,
  Name = 4,
  EmailAddress = 5,
  IPAddress = 6,
  Sentence = 7,
  CustomValidator = 8,
  DecimalForcePoint = 9
};

class ZELTextValidator {
 public:
  ZELTextValidator();
  ~ZELTextValidator();

  // Judges each unit of textToAppend, then of text from caretPosition on (from 0 when
  // caretPosition is negative), against the units accepted before it; resultText is the
  // accepted units and resultCaretPosition is caretPosition. Linear in the texts' length: what
  // the rules ask of the accepted text is kept up to date as units are accepted.
  //
  // With an empty text (the change handling's call) the validator resumes from the last text it
  // judged this way: it starts again at a checkpoint within the part before the first changed
  // unit, and stops where what it keeps about the accepted text agrees with what it kept at the
  // same place of the unchanged rest last time, taking the rest of the last result as it was. It
  // judges the whole text again when the validation, line type or character validator (by
  // identity: a validator is not changed after parsing) differ from last time, and, under the
  // number validations, when the caret or selection changed what the minus-sign rules see.
  void validate(const std::u16string& text, const std::u16string& textToAppend,
                int32_t caretPosition, int32_t selectionStartPosition);
  // The unit to insert for c at pos in the accepted text[0, textLength); 0 rejects c. Searches
  // the buffer for what the rules ask of it. Units outside [0, textLength) are never read.
  char16_t validateChar(char16_t c, const char16_t* text, int32_t textLength, int32_t pos,
                        int32_t caretPosition, int32_t selectionStartPosition);

  // What validateChar and validate judge by; the bridge sets them for each show.
  int32_t validation() const { return validation_; }
  // Off: letters are the 52 ASCII ones. On, Name and Alphanumeric take the letters of every
  // script (general category L) with their combining marks, and Alphanumeric the decimal digits
  // of every script; Name raises a small letter that begins a word to its title case and lowers
  // a capital inside one, leaving a letter alone where its case mapping would change its length
  // in units. Under these two, validate judges a surrogate pair as the one character it encodes
  // and drops a lone surrogate; validateChar, given one unit, refuses a surrogate.
  bool unicodeLetters() const { return unicodeLetters_; }
  void setUnicodeLetters(bool unicodeLetters) { unicodeLetters_ = unicodeLetters; }
  void setValidation(int32_t validation) { validation_ = validation; }
  int32_t lineType() const { return lineType_; }
  void setLineType(int32_t lineType) { lineType_ = lineType; }
  const std::shared_ptr<ZELCharacterValidator>& validator() const { return validator_; }
  void setValidator(std::shared_ptr<ZELCharacterValidator> validator) {
    validator_ = std::move(validator);
  }

  // What the last validate gave.
  const std::optional<std::u16string>& resultText() const { return resultText_; }
  int32_t resultCaretPosition() const { return resultCaretPosition_; }

 private:
  // The tests set checkpointSpacing_ through it, so that they reach every resumption with
  // short texts.
  friend class ZELTextValidatorTestSeam;

  class TextFacts;
  // What the rules ask of the accepted text, kept up to date as units are accepted.
  struct Facts {
    int32_t fullStops = 0, lastFullStop = -1, commas = 0, apostrophes = 0, ats = 0;
  };
  // The state after judging input units [0, input): `accepted` units kept, with their facts.
  struct Checkpoint {
    int32_t input = 0, accepted = 0;
    Facts facts;
  };
  // What the judgement of a text depends on besides the text.
  struct Setup {
    int32_t validation = 0, lineType = 0;
    bool unicodeLetters = false;
    const ZELCharacterValidator* validator = nullptr;
    int32_t caretClass = 0;  // what the minus-sign rules make of the caret and selection
    friend bool operator==(const Setup&, const Setup&) = default;
  };
  // What the character validator's conditions look at besides the typed unit: occurrence
  // counts (kept in the occurrence table), the position, the unit before.
  struct Outlook {
    bool counting = false, positions = false, repeats = false;
  };
  // The state at one place of the accepted text, as the next judgements see it.
  struct Place {
    int32_t accepted;
    const Facts& facts;
    int32_t last, beforeLast;  // its last two units, -1 where there is none
  };

  // The one judgement behind validate and validateChar; facts answers what the rules ask of
  // text[0, textLength).
  char16_t judge(char16_t c, const char16_t* text, int32_t textLength, int32_t pos,
                 int32_t caretPosition, int32_t selectionStartPosition,
                 const TextFacts& facts) const;
  // Whether units are judged by the letters of every script: a pair as one character.
  bool judgesCharacters() const;
  // Name and Alphanumeric over every script, for a code point c beyond ASCII (no apostrophe,
  // space or full stop, so nothing to count); 0 rejects it.
  char32_t judgeCharacter(char32_t c, const char16_t* text, int32_t textLength, int32_t pos) const;
  // Judges input into resultText, resuming from the last call when keep is set and the setup
  // is the same; keep also records what the next call resumes from.
  void judgeAll(const std::u16string& input, int32_t caretPosition, int32_t selectionStartPosition,
                bool keep);
  Setup setupFor(int32_t caretPosition, int32_t selectionStartPosition) const;
  Outlook outlook() const;
  // True when every later unit is judged alike after a and after b.
  bool sameFuture(const Place& a, const Place& b, const Outlook& outlook) const;
  void pushCheckpoint(const Checkpoint& checkpoint);
  // Makes the occurrence table all zero again, if it holds the counts of resultText.
  void releaseOccurrences();

  int32_t validation_ = 0;
  int32_t lineType_ = 0;
  bool unicodeLetters_ = false;
  std::shared_ptr<ZELCharacterValidator> validator_;
  std::optional<std::u16string> resultText_;
  int32_t resultCaretPosition_ = 0;
  // Checkpoints lie this many input units apart (at least 1).
  int32_t checkpointSpacing_ = 1024;

  // How often each unit occurs in the accepted text, for the character validator's occurrence
  // tests; when occurrencesHeld_, the counts of resultText, else all zero.
  std::unique_ptr<int32_t[]> occurrences_;
  bool occurrencesHeld_ = false;

  // What validate resumes from: the input and setup last judged, and checkpoints by input
  // position, the first at 0 and the last at the input's end.
  bool resumable_ = false;
  Setup setup_;
  std::u16string input_;
  std::vector<Checkpoint> checkpoints_;
  // Scratch, kept to spare allocations: the last result after the resumed checkpoint, and the
  // checkpoints after it.
  std::u16string tail_;
  std::vector<Checkpoint> later_;
};

}  // namespace zel
