#pragma once
// The recording engine: the nine callbacks and the composition callback, which write one trace
// line each, plus the log lines, the credential writes and (when asked) the controller's state
// changes, interleaved in the order they happen. A password is never written: credential writes
// give its length, and a text reported while it may hold one prints as one bullet (U+2022) per
// UTF-16 unit, as it does again wherever it turns up in a later line.
//
// Trace lines are JSON Lines, each starting with "at": seconds since the world's time 0 with
// exactly three decimals.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/unity_callback.h"
#include "bridge/zelkeyboard.h"
#include "platform/foundation/mutex.h"
#include "platform/headless/credential_store.h"
#include "sim/scenario.h"

namespace zel {
class UITextInput;
class ZELNativeKeyboard;
}  // namespace zel

namespace zel::sim {

// "at" as the trace prints it: nanoseconds rounded to milliseconds, three decimals.
std::string formatSeconds(int64_t nanoseconds);

// Secure text as the trace shows it: one bullet (U+2022) per UTF-16 unit of the UTF-8 text.
std::string masked(const std::string& text);

// What was secret in the texts the bridge reports, followed as they are edited and masked
// wherever it turns up again, one bullet per UTF-16 unit.
//
// An input's texts are followed from one to the next: what an edit leaves of the text before
// (what the two share at their start and end) keeps its secret parts, and what a secret edit
// inserted becomes one; a text put in whole starts anew. So a password typed into a user name's
// input stays masked when the user name's own letters are deleted, and when the password itself
// is edited later. Of each secret part, as of each secret text whole, the longest and the latest
// form are kept (and so is a form replaced by one that neither holds it nor is held by it), and
// masked wherever they turn up in any line (the account a save stores, another input, an engine
// line).
// Not every form on the way: a password typed one letter at a time would mask every letter.
class SecretTexts {
 public:
  // A text of `input` (compared only; null when not known, which follows nothing), reported or
  // seen there, that is secret now or not: what the trace shows of it. `edited`: it came from
  // the last one seen there by an edit, which keeps the rest, rather than put in whole (the
  // engine's text).
  std::string seen(const void* input, const std::string& text, bool secret, bool edited);
  // Whether `text` is the last seen of `input`.
  bool follows(const void* input, const std::string& text) const {
    auto it = inputs_.find(input);
    return it != inputs_.end() && it->second.text == text;
  }
  // Forgets the inputs followed: they are gone. What was secret stays kept.
  void forgetInputs() {
    inputs_.clear();
    lastInput_ = nullptr;
  }
  bool empty() const { return kept_.empty(); }
  // Masks every part of `text` that a kept secret covers (overlapping and adjoining ones taken
  // together, so that none of either shows); true when one did. One pass over the text, whatever
  // their number.
  bool mask(std::string& text);

 private:
  // The longest and the latest form of one secret part, or of one secret text whole.
  struct Kept {
    std::string longest, latest;
  };
  // Bytes [begin, end) of a text are secret, from kept_[kept]; kNew for none yet.
  struct Part {
    size_t begin, end;
    uint32_t kept;
  };
  static constexpr uint32_t kNew = UINT32_MAX;
  struct Input {
    std::string text;
    std::vector<Part> secret;
  };
  // In order of their starts, overlapping and adjoining parts joined, each keeping the older of
  // the kept forms it joins.
  static void mergeParts(std::vector<Part>& parts);
  // The text with the parts masked.
  static std::string maskedParts(const std::string& text, const std::vector<Part>& parts);
  // The parts of `text` that kept secrets cover, in order, merged.
  std::vector<Part> matches(const std::string& text);
  // Gives each part its own kept form (a new one where it has none, or shares one with a part
  // before it) and updates that form.
  void keepParts(const std::string& text, std::vector<Part>& parts);
  void update(uint32_t kept, std::string form);
  void retire(std::string form);  // kept on its own

  // The texts' bytes as a trie whose nodes also know where to go on when the next byte does
  // not follow (the node of the longest proper suffix of their bytes that begins a text) and
  // the longest text that ends there: Aho and Corasick's automaton, built when a text is masked
  // after a change.
  struct Node {
    uint32_t firstChild = 0, sibling = 0;  // 0 for none: the root is no one's child
    uint32_t fail = 0;
    uint32_t longest = 0;  // bytes of the longest text ending here, 0 for none
    uint32_t kept = 0;     // the kept form it is of
    unsigned char byte = 0;
  };
  void build();
  void add(const std::string& text, uint32_t kept);
  uint32_t child(uint32_t node, unsigned char byte) const;

  std::vector<Kept> kept_;
  std::map<const void*, Input> inputs_;
  // The input of the last report, and the kept form of its whole text while it was secret.
  const void* lastInput_ = nullptr;
  uint32_t lastWhole_ = kNew;
  std::vector<Node> nodes_;
  std::array<uint32_t, 256> rootNext_{};  // the root's children by byte: most bytes start there
  bool built_ = false;
};

// Writes the trace while it lives; one at a time per process.
class RecordingEngine {
 public:
  RecordingEngine(std::ostream& out, bool traceState);
  ~RecordingEngine();
  RecordingEngine(const RecordingEngine&) = delete;
  RecordingEngine& operator=(const RecordingEngine&) = delete;

  // The recording callbacks, with those named in `nulls` left null. Names are the trace's
  // callback names ("onSpecialKeyPressed" may also be given as "onKeyboardDelete"). Throws
  // std::invalid_argument naming an unknown name.
  static ZELEngineCallbacks callbacks(const std::set<std::string>& nulls = {});
  // Every name callbacks() takes.
  static std::span<const std::string_view> callbackNames();

  // Memory ran out while a line was made: the line is dropped, and nothing more is written, as
  // the trace has failed. The recording callbacks catch it so that it never unwinds into the
  // bridge.
  void lost() ZEL_EXCLUDES(mutex_);
  bool outOfMemory() const ZEL_EXCLUDES(mutex_);

  // How many engine callbacks have been written so far.
  std::size_t callbacksWritten() const ZEL_EXCLUDES(mutex_);

  // After each scenario line: notes the state, and follows the text of the input that holds the
  // focus, which the line may have edited without a report (while a show or hide is pending),
  // so that what was secret there stays masked in the next report.
  void linePerformed() ZEL_EXCLUDES(mutex_);
  // After each task of the main loop: notes the state, and follows the focused input's text,
  // which a task puts in whole (the engine's text, applied by the update step).
  void taskRun() ZEL_EXCLUDES(mutex_);

  // Writes a state line when the controller's state differs from the last one written, and,
  // with keyboard tracing on, a keyboard line when the system keyboard has come up or the traits
  // of the input it serves have changed while it is up.
  void noteState() ZEL_EXCLUDES(mutex_);
  void setTraceKeyboard(bool on) ZEL_EXCLUDES(mutex_);

  // Hears every trace line as written (without its line end), and also the state lines that
  // traceState and the keyboard lines that keyboard tracing would write when they are off.
  // Called under the writer's lock, so it never writes itself.
  void setObserver(std::function<void(const std::string& line)> observer) ZEL_EXCLUDES(mutex_);

  // A scenario line about to be performed, told by the player before each: a show request says
  // whether the texts sent from now on are bound for an input that takes a password, before the
  // bridge has taken it.
  void scenarioLine(const Json& line, const std::string& action) ZEL_EXCLUDES(mutex_);

  // Whether the text a scenario line sends now is secret: a show's goes into the input it asks
  // for, any other's is judged as a text reported now is (secretNowLocked()). Main thread, after
  // scenarioLine().
  bool sendsSecret(const std::string& action) const ZEL_EXCLUDES(mutex_);
  // Masks in `text` every part that a text reported while secret covers, so that it stays
  // masked wherever it turns up again; true when there was one.
  bool maskSecrets(std::string& text) ZEL_EXCLUDES(mutex_);
  // Whether a text reported while secret is kept, so that maskSecrets() may find one.
  bool holdsSecrets() const ZEL_EXCLUDES(mutex_);

  // The line of onTextEditUpdate: the text masked while it is secret, as are the secret texts
  // reported before it wherever they turn up in it; written and counted as writeCallback().
  void writeTextEdit(std::string text, int32_t start, int32_t end) ZEL_EXCLUDES(mutex_);

  // The line of an engine callback, {"at":…,<body>} (body the rest of the object, already
  // JSON), written and counted.
  void writeCallback(const std::string& body) ZEL_EXCLUDES(mutex_);

 private:
  void emitLocked(const std::string& body, bool print) ZEL_REQUIRES(mutex_);
  void noteKeyboardLocked() ZEL_REQUIRES(mutex_);
  void followControllerLocked() ZEL_REQUIRES(mutex_);
  void followFocused(bool edited) ZEL_EXCLUDES(mutex_);
  // Whether a text that goes into the app's input now, or comes out of it, is secret: it is
  // bound for an input that takes a password, which is the one the keyboard types into now or
  // the one the last show asked for (taken or not). The bridge's current view counts focused or
  // not (a window without key status still holds it). Main thread.
  bool secretNowLocked() const ZEL_REQUIRES(mutex_);
  void writeLog(const std::string& message) ZEL_EXCLUDES(mutex_);
  void writeCredential(const CredentialStore::Credential& credential) ZEL_EXCLUDES(mutex_);

  mutable Mutex mutex_;
  std::ostream& out_;  // written under mutex_
  const bool traceState_;
  std::function<void(const std::string&)> observer_ ZEL_GUARDED_BY(mutex_);
  std::optional<int32_t> lastState_ ZEL_GUARDED_BY(mutex_);
  bool traceKeyboard_ ZEL_GUARDED_BY(mutex_) = false;
  // The traits last written while the keyboard is up.
  std::optional<std::string> lastKeyboard_ ZEL_GUARDED_BY(mutex_);
  std::size_t callbacks_ ZEL_GUARDED_BY(mutex_) = 0;
  bool outOfMemory_ ZEL_GUARDED_BY(mutex_) = false;
  // The last show request asked for an input that takes a password.
  bool secureShow_ ZEL_GUARDED_BY(mutex_) = false;
  SecretTexts secrets_ ZEL_GUARDED_BY(mutex_);
  std::weak_ptr<ZELNativeKeyboard> controller_ ZEL_GUARDED_BY(mutex_);  // whose inputs it follows
  // The focused input's text when last looked at, so that a look that finds it unchanged costs
  // no conversion.
  const UITextInput* observedInput_ ZEL_GUARDED_BY(mutex_) = nullptr;  // compared only
  std::u16string observedText_ ZEL_GUARDED_BY(mutex_);
};

}  // namespace zel::sim
