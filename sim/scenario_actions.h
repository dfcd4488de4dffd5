#pragma once
// The scenario's vocabulary: every "do" a line may name, the fields it takes and what performing
// it does. The player and ZELSim_perform read their lines through this table, the session fuzz
// target picks its steps from it, and the engine page's list of lines is held to it by a test.

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>

#include "sim/scenario.h"

namespace zel::sim {

// Engine lines are calls of the C ABI, which only the player makes; the others act on the
// simulated world, from the player or from ZELSim_perform.
enum class LineKind { Engine, User, Device, Wait };

// What a field's value must be. A value of another kind is refused with the kind's own message.
enum class FieldKind {
  String,           // a string
  Integer,          // a 32-bit integer, within the field's bounds where it has them
  Measure,          // a number at or above 0
  Boolean,          // true or false
  Choice,           // one of the field's choices, by name
  IntegerOrChoice,  // an integer, or the name of one of the field's choices
  Configuration,    // an object, or a string taken unchanged as its JSON text
  MessageOrNull,    // a string, or null
  CallbackNames,    // a list of the recording engine's callback names
};

struct Choice {
  const char* name;
  int64_t value;
};

struct Bounds {
  int32_t min, max;
};

struct Field {
  const char* name;
  FieldKind kind;
  bool required = false;
  std::optional<int32_t> fallback = std::nullopt;  // an integer's value when absent
  std::optional<Bounds> bounds = std::nullopt;     // an integer's range
  std::span<const Choice> choices = {};
};

// One per action of the table, in its order.
enum class ActionId {
  Initialize,
  EnableUpdates,
  DisableUpdates,
  HideKeyboard,
  RestoreKeyboard,
  RequestTextEditUpdate,
  EnableHardwareKeyboardUpdates,
  DisableHardwareKeyboardUpdates,
  ShowKeyboard,
  UpdateTextEdit,
  SaveCredentials,
  Type,
  Paste,
  Return,
  Delete,
  Select,
  DismissKeyboard,
  Autofill,
  Compose,
  Commit,
  AttachHardwareKeyboard,
  DetachHardwareKeyboard,
  Device,
  CredentialStore,
  Wait,
};

class LineFields;

// What performing a line met that its writer would not expect, though it is no error: a user
// line that found no input with the focus, a selection clamped into the text. None for nothing.
using Warning = std::optional<std::string>;
using PerformLine = std::function<Warning()>;

struct ScenarioAction {
  ActionId id;
  const char* name;
  LineKind kind;
  std::span<const Field> fields;  // in the order they are checked
  // What performing a line of this action does, from its checked fields. Throws ScenarioError
  // for what only the values together rule out (a caret outside its text); the callable throws
  // it for what the world's state rules out (a commit without marked text).
  PerformLine (*prepare)(const LineFields& line);

  const Field* field(std::string_view fieldName) const;  // null for one it does not take
};

// Every action, in the order of ActionId, which is the engine page's order.
std::span<const ScenarioAction> scenarioActions();

// The action a scenario object names in "do"; throws ScenarioError for anything else.
const ScenarioAction& actionOf(const Json& line);

// The fields of a line, checked against its action on construction: none but "do", "at" and the
// action's own, each of its kind and within its bounds, the required ones present. Throws
// ScenarioError for the first that is not: an unknown field (in the line's key order), then the
// action's fields in their order. Each reader gives a field's value, or its fallback (or none)
// when absent; it may be asked only for a field the action takes, of the reader's kind.
class LineFields {
 public:
  LineFields(const Json& line, const ScenarioAction& action);

  const Json& json() const { return line_; }
  const ScenarioAction& action() const { return action_; }
  bool has(const char* name) const { return line_.contains(name); }
  std::string string(const char* name) const;  // empty when absent
  std::optional<int32_t> integer(const char* name) const;
  std::optional<double> measure(const char* name) const;
  std::optional<bool> boolean(const char* name) const;
  std::optional<int64_t> choice(const char* name) const;       // the choice's value, or the integer
  std::string configuration(const char* name) const;           // "{}" when absent
  std::optional<std::string> message(const char* name) const;  // none when absent or null
  std::set<std::string> names(const char* name) const;

 private:
  const Field& declared(const char* name, FieldKind kind) const;

  const Json& line_;
  const ScenarioAction& action_;
};

// For the player, before a line's fields are checked: whether an engine line is to be made from
// an engine thread of its own ("thread": "engine"). Throws ScenarioError for another "thread",
// for initialize off the main thread, and for "thread" on any other line.
bool onEngineThread(const Json& line, const ScenarioAction& action);

// Checks a line's fields and returns what performing it does (the clock is the caller's
// business). Throws ScenarioError.
PerformLine prepareLine(const Json& line, const ScenarioAction& action);

// The same for a user, device or wait line, as ZELSim_perform takes them; an engine line is
// refused.
PerformLine worldAction(const Json& line);

// A scenario line read whole, as the player reads it before the clock moves to it: its action,
// its time (its "at", or the line before's), whether it runs on an engine thread, and what
// performing it does. Throws ScenarioError for a line the player refuses, time going back
// included; `previous` is the time of the line before, 0 for the first.
struct ScenarioLine {
  const ScenarioAction& action;
  int64_t time;  // nanoseconds since the start
  bool threaded;
  PerformLine perform;
};
ScenarioLine readScenarioLine(const Json& line, int64_t previous);

}  // namespace zel::sim
