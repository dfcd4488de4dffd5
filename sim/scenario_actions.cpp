/*
 * Turns one JSON scenario line into a closure that performs it later, driven by a table with a row
 * per "do". actionOf() finds the row, the LineFields constructor checks the line's fields against
 * the row's declarations, and the row's prepare function reads the values and captures them in a
 * PerformLine. Most mistakes therefore throw before the line has any effect; those that depend on
 * the input in focus come out when the closure runs, as a ScenarioError or a returned warning.
 * Closures reach the bridge through its ZELNativeKeyboard_ functions and the simulated user and
 * device through the shared World. readScenarioLine() adds the line's time and thread.
 */
#include "sim/scenario_actions.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <iterator>
#include <stdexcept>
#include <vector>

#include "bridge/zelkeyboard.h"
#include "platform/foundation/utf.h"
#include "platform/headless/device.h"
#include "sim/recording_engine.h"
#include "sim/world.h"

namespace zel::sim {

namespace {

// --- Reading a field of each kind -------------------------------------------------------------

const Choice* findChoice(const Field& field, const std::string& name) {
  // A linear search by exact, case-sensitive name. The result points into the field's own choices,
  // so it stays valid as long as those do; null means the name is not among them.
  auto it = std::find_if(field.choices.begin(), field.choices.end(),
                         [&name](const Choice& c) { return name == c.name; });
  return it == field.choices.end() ? nullptr : &*it;
}

// The choices' names, quoted, the last two joined by `last`: "a", "b" or "c".
std::string choiceNames(const Field& field, const char* last) {
  std::string names;
  for (size_t i = 0; i < field.choices.size(); ++i) {
    // No separator goes before the first name, and `last` goes only before the final one. With two
    // choices and " or " the result is "main" or "engine", without a comma.
    if (i > 0) names += i + 1 == field.choices.size() ? last : ", ";
    names += quote(field.choices[i].name);
  }
  return names;
}

// Bounds are checked only on a value the line gives; an absent field yields the fallback
// unchecked, or none when the field declares none. For "count" (bounds 0 to kMaxDeleteCount,
// fallback 1), absent gives 1, 0 passes and -1 throws.
std::optional<int32_t> readInteger(const Json& line, const Field& field) {
  const std::optional<int32_t> value = optionalInt32Field(line, field.name);
  if (value && field.bounds && (*value < field.bounds->min || *value > field.bounds->max)) {
    throw ScenarioError(quote(field.name) + " must be from " + std::to_string(field.bounds->min) +
                        " to " + std::to_string(field.bounds->max));
  }
  return value ? value : field.fallback;
}

std::optional<double> readMeasure(const Json& line, const Field& field) {
  if (!line.contains(field.name)) return std::nullopt;
  const double value = numberField(line, field.name, 0);
  // NaN compares false with 0, so the sign test alone would let it through; the finite test also
  // stops infinity. Zero is accepted.
  if (!std::isfinite(value) || value < 0) wrongKind(field.name, "a number at or above 0");
  return value;
}

// The field's declared kind decides what is accepted. For "idiom", an IntegerOrChoice, "pad" gives
// 1 and a plain 7 gives 7, since integers are not compared with the listed choices; a plain Choice
// takes only the listed names.
std::optional<int64_t> readChoice(const Json& line, const Field& field) {
  auto it = line.find(field.name);
  if (it == line.end()) return std::nullopt;
  if (field.kind == FieldKind::IntegerOrChoice) {
    // This asks how the JSON number is stored, so 2 is taken while 2.0, a floating-point value,
    // falls through to the error below.
    if (it->is_number_integer()) return it->get<int64_t>();
    const Choice* choice = it->is_string() ? findChoice(field, it->get<std::string>()) : nullptr;
    if (choice == nullptr) wrongKind(field.name, "an integer or " + choiceNames(field, ", "));
    return choice->value;
  }
  // A value that is not a string throws inside stringField() with its own message, so the list of
  // choices is shown only for a string that matches none of them.
  const Choice* choice = findChoice(field, stringField(line, field.name));
  if (choice == nullptr) wrongKind(field.name, choiceNames(field, " or "));
  return choice->value;
}

// Absent and null both give none, while an empty string still counts as a message.
std::optional<std::string> readMessage(const Json& line, const Field& field) {
  auto it = line.find(field.name);
  if (it == line.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) wrongKind(field.name, "a message or null");
  return it->get<std::string>();
}

// An absent list gives an empty set, and a name listed twice is kept once.
std::set<std::string> readNames(const Json& line, const Field& field) {
  std::set<std::string> names;
  auto it = line.find(field.name);
  if (it == line.end()) return names;
  if (!it->is_array()) wrongKind(field.name, "a list of names");
  for (const Json& n : *it) {
    if (!n.is_string()) wrongKind(field.name, "a list of names");
    const std::string& name = n.get_ref<const std::string&>();
    try {
      // Called only for its exception: the callbacks it returns are dropped. Passing one name at a
      // time ties a failure to that name, so the error can carry it along with the accepted names.
      RecordingEngine::callbacks({name});
    } catch (const std::invalid_argument&) {
      const auto known = RecordingEngine::callbackNames();
      throw UnknownName(namingError(quote(field.name) + " names an unknown callback", name), name,
                        {known.begin(), known.end()});
    }
    names.insert(name);
  }
  return names;
}

// Runs the reader for the field's kind and drops the value, keeping only the exception a bad value
// raises. Presence is tested first because the readers treat an absent field as acceptable.
void checkField(const Json& line, const ScenarioAction& action, const Field& field) {
  if (field.required && !line.contains(field.name)) {
    throw ScenarioError(quote(action.name) + " needs " + quote(field.name));
  }
  switch (field.kind) {
    case FieldKind::String:
      (void)stringField(line, field.name);
      return;
    case FieldKind::Integer:
      (void)readInteger(line, field);
      return;
    case FieldKind::Measure:
      (void)readMeasure(line, field);
      return;
    case FieldKind::Boolean:
      (void)boolField(line, field.name, false);
      return;
    // Both kinds share a reader, which tells them apart by field.kind itself.
    case FieldKind::Choice:
    case FieldKind::IntegerOrChoice:
      (void)readChoice(line, field);
      return;
    case FieldKind::Configuration:
      (void)configurationField(line, field.name);
      return;
    case FieldKind::MessageOrNull:
      (void)readMessage(line, field);
      return;
    case FieldKind::CallbackNames:
      (void)readNames(line, field);
      return;
  }
}

// The names a line of the action may hold, for a suggestion.
std::vector<std::string_view> fieldNames(const ScenarioAction& action) {
  // "do" and "at" belong to every line and are not in the action's own field table, so they are
  // added here to be offered as suggestions too.
  std::vector<std::string_view> names = {"do", "at"};
  for (const Field& field : action.fields) names.emplace_back(field.name);
  return names;
}

// --- What each action does --------------------------------------------------------------------

std::u16string userText(const LineFields& line, const char* name) {
  // World's text calls take UTF-16, so the conversion is done once while the line is prepared, and
  // the closure keeps the result.
  return utf8ToUtf16Lossy(line.string(name));
}

// An engine call or a device change: nothing it meets calls for a warning.
template <class Act>
PerformLine quietly(Act act) {
  // The closure owns `act` and whatever it captured, so it can run long after the prepare function
  // has returned. An exception from `act` still reaches the caller.
  return [act = std::move(act)]() -> Warning {
    act();
    return std::nullopt;
  };
}

// The warning for what a user line met, by its action's name.
Warning warningFor(const char* action, World::Outcome outcome) {
  // Every other outcome passes without a warning. compose() and commit() turn the outcomes
  // peculiar to them into exceptions before they get here.
  if (outcome != World::Outcome::NoInput) return std::nullopt;
  return quote(action) + " did nothing: no input has the focus";
}

// A user line whose only surprise can be that nothing has the focus.
template <class Act>
PerformLine userLine(const LineFields& line, Act act) {
  // Only the action's name is taken from `line`, as LineFields refers to JSON that the closure may
  // outlive.
  return [name = line.action().name, act = std::move(act)] { return warningFor(name, act()); };
}

// The callbacks are chosen while the line is prepared and captured by value, so performing it only
// hands over function pointers.
PerformLine initialize(const LineFields& line) {
  const ZELEngineCallbacks c = RecordingEngine::callbacks(line.names("nullCallbacks"));
  return quietly([c] {
    ZELNativeKeyboard_initialize(c.onTextEditUpdate, c.onKeyboardShow, c.onKeyboardHide,
                                 c.onKeyboardDone, c.onKeyboardNext, c.onKeyboardCancel,
                                 c.onKeyboardDelete, c.onKeyboardHeightChanged,
                                 c.onHardwareKeyboardChanged);
    // The composition callback is not among initialize's nine parameters, so it needs a call of
    // its own.
    ZELNativeKeyboard_setCompositionCallback(c.onCompositionChanged);
  });
}

// The selection of an engine line; absent means the caret at the end of the text.
Selection engineSelection(const LineFields& line, const std::string& text) {
  // Selections count UTF-16 units, not UTF-8 bytes. For "é" followed by an emoji outside the basic
  // plane, the text has 6 bytes but 3 units, so the default caret is 3.
  return selectionFields(line.json(), static_cast<int32_t>(utf8ToUtf16Lossy(text).size()));
}

PerformLine showKeyboard(const LineFields& line) {
  std::string text = line.string("text");
  // The selection has to be worked out before `text` is moved into the closure below, which would
  // leave nothing dependable to measure.
  const Selection s = engineSelection(line, text);
  std::string configuration = line.configuration("configuration");
  return quietly([text = std::move(text), s, configuration = std::move(configuration)] {
    // The pointers refer to strings the closure owns, so they hold for the whole call; the bridge
    // gets no ownership of them.
    ZELNativeKeyboard_showKeyboard(text.c_str(), s.start, s.end, configuration.c_str());
  });
}

PerformLine updateTextEdit(const LineFields& line) {
  std::string text = line.string("text");
  const Selection s = engineSelection(line, text);
  return quietly([text = std::move(text), s] {
    ZELNativeKeyboard_updateTextEdit(text.c_str(), s.start, s.end);
  });
}

PerformLine saveCredentials(const LineFields& line) {
  return quietly(
      [domain = line.string("domain")] { ZELNativeKeyboard_saveCredentials(domain.c_str()); });
}

// An engine call without arguments.
template <void (*call)()>
PerformLine engineCall(const LineFields&) {
  // The function is a template argument, so each table row gets its own prepare function, and the
  // line has no values to read.
  return quietly(call);
}

PerformLine type(const LineFields& line) {
  return userLine(line, [text = userText(line, "text")] { return World::shared().type(text); });
}

PerformLine paste(const LineFields& line) {
  return userLine(line, [text = userText(line, "text")] { return World::shared().paste(text); });
}

PerformLine autofill(const LineFields& line) {
  return userLine(line, [text = userText(line, "text")] { return World::shared().autofill(text); });
}

PerformLine deleteBackward(const LineFields& line) {
  // The dereference relies on the "count" declaration: its fallback of 1 means integer() cannot
  // come back empty. Dropping that fallback from the table would break this line.
  return userLine(
      line, [count = *line.integer("count")] { return World::shared().deleteBackward(count); });
}

// "a..b", or "a" for a caret.
std::string span(int64_t start, int64_t end) {
  return start == end ? std::to_string(start) : std::to_string(start) + ".." + std::to_string(end);
}

// The selection is clamped into the text as the platform clamps it; a writer who counted the
// text wrong is told so.
PerformLine select(const LineFields& line) {
  // "start" is declared required, so the check made when LineFields was built ensures a value
  // here. A missing "end" repeats the start, which makes a caret.
  const int32_t start = *line.integer("start");
  const int32_t end = line.integer("end").value_or(start);
  return [start, end]() -> Warning {
    World& world = World::shared();
    // The selection is made first, and the length is read only once an input is known to have the
    // focus. Going outside the text yields a warning, not an error.
    if (world.select(start, end) == World::Outcome::NoInput) {
      return warningFor("select", World::Outcome::NoInput);
    }
    const auto length = static_cast<int64_t>(world.focusedTextLength().value_or(0));
    // The ends may come in either order, so they are sorted before the range test. With start 8,
    // end 3 and a text of 5 units, low is 3 and high is 8: the warning shows 8..3 as written and
    // 3..5 as the clamped range.
    const int64_t low = std::min(start, end), high = std::max(start, end);
    if (low >= 0 && high <= length) return std::nullopt;
    return "\"select\" " + span(start, end) + " lies outside the text of " +
           std::to_string(length) + " UTF-16 units: clamped to " +
           span(std::clamp<int64_t>(low, 0, length), std::clamp<int64_t>(high, 0, length));
  };
}

PerformLine compose(const LineFields& line) {
  std::u16string text = userText(line, "text");
  const std::optional<int32_t> caret = line.integer("caret");
  // This limit depends on another field, so the table's fixed bounds cannot express it. The caret
  // may equal the text's length, which puts it after the last unit: "ab" takes 0, 1 or 2.
  if (caret && (*caret < 0 || static_cast<size_t>(*caret) > text.size())) {
    throw ScenarioError("\"caret\" must lie within \"text\": 0 to " + std::to_string(text.size()) +
                        " UTF-16 units");
  }
  // Left empty when the line gives no caret, so World::compose() can tell that apart from a caret
  // at 0.
  std::optional<uint64_t> offset;
  if (caret) offset = static_cast<uint64_t>(*caret);
  return userLine(line, [text = std::move(text), offset] {
    const World::Outcome outcome = World::shared().compose(text, offset);
    // Whether the focused input is secure is known only when the line is performed, so this error
    // is raised from the closure and not during preparation.
    if (outcome == World::Outcome::SecureInput) {
      throw ScenarioError("\"compose\" on a secure input: it takes no marked text");
    }
    return outcome;
  });
}

PerformLine commit(const LineFields& line) {
  // An absent "text" stays none, distinct from an empty string, and World::commit() receives that
  // difference.
  std::optional<std::u16string> text;
  if (line.has("text")) text = userText(line, "text");
  return userLine(line, [text = std::move(text)] {
    const World::Outcome outcome = World::shared().commit(text);
    // Marked text can come from an earlier line, so its absence is likewise found only on
    // performing.
    if (outcome == World::Outcome::NoMarkedText) {
      throw ScenarioError("\"commit\" without marked text: \"compose\" first");
    }
    return outcome;
  });
}

template <bool attached>
PerformLine hardwareKeyboard(const LineFields&) {
  return quietly([] { World::shared().setHardwareKeyboardAttached(attached); });
}

// The device fields of a line; performing it changes them all at once.
PerformLine device(const LineFields& line) {
  // Holds one change for each field the line gives. Fields left out add nothing, so the settings
  // they stand for keep the values they have when the line is performed.
  std::vector<std::function<void(DeviceSettings&)>> changes;
  // The pointer to member lets one helper serve every measure. The value is copied into the
  // change, while the by-reference captures are used only during preparation.
  auto measure = [&](const char* name, double DeviceSettings::*member) {
    if (auto v = line.measure(name)) {
      changes.push_back([member, v = *v](DeviceSettings& s) { s.*member = v; });
    }
  };
  measure("scale", &DeviceSettings::scale);
  measure("nativeScale", &DeviceSettings::nativeScale);
  measure("windowWidth", &DeviceSettings::windowWidth);
  measure("windowHeight", &DeviceSettings::windowHeight);
  measure("keyboardHeight", &DeviceSettings::keyboardHeight);
  measure("accessoryHeight", &DeviceSettings::accessoryHeight);
  measure("animation", &DeviceSettings::animationSeconds);
  if (auto idiom = line.choice("idiom")) {
    changes.push_back([idiom = *idiom](DeviceSettings& s) { s.idiom = idiom; });
  }
  if (line.has("systemVersion")) {
    changes.push_back(
        [version = line.string("systemVersion")](DeviceSettings& s) { s.systemVersion = version; });
  }
  // The optional is what is tested, not the flag in it: "keyWindow": false is a change, and an
  // absent "keyWindow" is not.
  if (auto keyWindow = line.boolean("keyWindow")) {
    changes.push_back([keyWindow = *keyWindow](DeviceSettings& s) { s.keyWindow = keyWindow; });
  }
  if (auto smart = line.boolean("smartPunctuation")) {
    changes.push_back([smart = *smart](DeviceSettings& s) { s.smartPunctuation = smart; });
  }
  if (auto lookup = line.choice("hardwareKeyboardLookup")) {
    changes.push_back([lookup = static_cast<HardwareKeyboardLookup>(*lookup)](DeviceSettings& s) {
      s.hardwareKeyboardLookup = lookup;
    });
  }
  return quietly([changes = std::move(changes)] {
    // The settings are read at performing time, so this line builds on what earlier lines changed.
    // All changes go into one copy and are applied by a single call, so no half-changed device is
    // handed to World.
    DeviceSettings s = HeadlessDevice::shared().settings();
    for (const auto& change : changes) change(s);
    World::shared().applyDevice(s);
  });
}

PerformLine credentialStore(const LineFields& line) {
  return quietly(
      [failure = line.message("fail")] { World::shared().setCredentialFailure(failure); });
}

// For user actions without arguments: the World method is a template argument, and its outcome
// goes through the usual no-focus warning.
template <World::Outcome (World::*act)()>
PerformLine userAct(const LineFields& line) {
  return userLine(line, [] { return (World::shared().*act)(); });
}

// Performing it does nothing; what counts is its "at", which readScenarioLine() turns into the
// line's time.
PerformLine wait(const LineFields&) {
  return quietly([] {});
}

// --- The table --------------------------------------------------------------------------------

enum : int64_t { kMainThread, kEngineThread };
constexpr Choice kThreads[] = {{"main", kMainThread}, {"engine", kEngineThread}};
// Shared by the engine actions' field tables and by onEngineThread(), which reads it before the
// line's other fields are checked.
constexpr Field kThread{.name = "thread", .kind = FieldKind::Choice, .choices = kThreads};

// Each in the order its field's message lists them.
constexpr Choice kIdioms[] = {
    {"phone", 0}, {"pad", 1}, {"tv", 2}, {"carPlay", 3}, {"unspecified", -1}};
// Choice values are plain integers, so the enumerators are cast here and cast back in device().
constexpr Choice kLookups[] = {
    {"ok", static_cast<int64_t>(HardwareKeyboardLookup::Ok)},
    {"missing", static_cast<int64_t>(HardwareKeyboardLookup::ClassMissing)},
    {"wrongClass", static_cast<int64_t>(HardwareKeyboardLookup::WrongInstanceClass)},
    {"queryMissing", static_cast<int64_t>(HardwareKeyboardLookup::QueryMissing)},
    {"raises", static_cast<int64_t>(HardwareKeyboardLookup::Raises)},
};

constexpr Field kText{.name = "text", .kind = FieldKind::String};
constexpr Field kSelectionStart{.name = "selectionStart", .kind = FieldKind::Integer};
constexpr Field kSelectionEnd{.name = "selectionEnd", .kind = FieldKind::Integer};

// For actions that take nothing beyond "do" and "at"; any other field on such a line is refused as
// unknown.
constexpr std::span<const Field> kNoFields;
constexpr Field kInitializeFields[] = {{.name = "nullCallbacks", .kind = FieldKind::CallbackNames}};
constexpr Field kThreadOnly[] = {kThread};
constexpr Field kShowFields[] = {kThread,
                                 kText,
                                 kSelectionStart,
                                 kSelectionEnd,
                                 {.name = "configuration", .kind = FieldKind::Configuration}};
constexpr Field kUpdateFields[] = {kThread, kText, kSelectionStart, kSelectionEnd};
constexpr Field kSaveFields[] = {kThread, {.name = "domain", .kind = FieldKind::String}};
constexpr Field kTextOnly[] = {kText};
constexpr Field kDeleteFields[] = {{.name = "count",
                                    .kind = FieldKind::Integer,
                                    .fallback = 1,
                                    .bounds = Bounds{0, kMaxDeleteCount}}};
constexpr Field kSelectFields[] = {{.name = "start", .kind = FieldKind::Integer, .required = true},
                                   {.name = "end", .kind = FieldKind::Integer}};
constexpr Field kComposeFields[] = {kText, {.name = "caret", .kind = FieldKind::Integer}};
constexpr Field kDeviceFields[] = {
    {.name = "scale", .kind = FieldKind::Measure},
    {.name = "nativeScale", .kind = FieldKind::Measure},
    {.name = "windowWidth", .kind = FieldKind::Measure},
    {.name = "windowHeight", .kind = FieldKind::Measure},
    {.name = "keyboardHeight", .kind = FieldKind::Measure},
    {.name = "accessoryHeight", .kind = FieldKind::Measure},
    {.name = "animation", .kind = FieldKind::Measure},
    {.name = "idiom", .kind = FieldKind::IntegerOrChoice, .choices = kIdioms},
    {.name = "systemVersion", .kind = FieldKind::String},
    {.name = "keyWindow", .kind = FieldKind::Boolean},
    {.name = "smartPunctuation", .kind = FieldKind::Boolean},
    {.name = "hardwareKeyboardLookup", .kind = FieldKind::Choice, .choices = kLookups},
};
constexpr Field kCredentialStoreFields[] = {{.name = "fail", .kind = FieldKind::MessageOrNull}};

// A row ties an action's id and name to its kind, its permitted fields and its prepare function. A
// prepare function may read only fields its row declares, with the matching kind, so the two have
// to change together.
constexpr ScenarioAction kActions[] = {
    {ActionId::Initialize, "initialize", LineKind::Engine, kInitializeFields, initialize},
    {ActionId::EnableUpdates, "enableUpdates", LineKind::Engine, kThreadOnly,
     engineCall<ZELNativeKeyboard_enableUpdates>},
    {ActionId::DisableUpdates, "disableUpdates", LineKind::Engine, kThreadOnly,
     engineCall<ZELNativeKeyboard_disableUpdates>},
    {ActionId::HideKeyboard, "hideKeyboard", LineKind::Engine, kThreadOnly,
     engineCall<ZELNativeKeyboard_hideKeyboard>},
    {ActionId::RestoreKeyboard, "restoreKeyboard", LineKind::Engine, kThreadOnly,
     engineCall<ZELNativeKeyboard_restoreKeyboard>},
    {ActionId::RequestTextEditUpdate, "requestTextEditUpdate", LineKind::Engine, kThreadOnly,
     engineCall<ZELNativeKeyboard_requestTextEditUpdate>},
    {ActionId::EnableHardwareKeyboardUpdates, "enableHardwareKeyboardUpdates", LineKind::Engine,
     kThreadOnly, engineCall<ZELNativeKeyboard_enableHardwareKeyboardUpdates>},
    {ActionId::DisableHardwareKeyboardUpdates, "disableHardwareKeyboardUpdates", LineKind::Engine,
     kThreadOnly, engineCall<ZELNativeKeyboard_disableHardwareKeyboardUpdates>},
    {ActionId::ShowKeyboard, "showKeyboard", LineKind::Engine, kShowFields, showKeyboard},
    {ActionId::UpdateTextEdit, "updateTextEdit", LineKind::Engine, kUpdateFields, updateTextEdit},
    {ActionId::SaveCredentials, "saveCredentials", LineKind::Engine, kSaveFields, saveCredentials},
    {ActionId::Type, "type", LineKind::User, kTextOnly, type},
    {ActionId::Paste, "paste", LineKind::User, kTextOnly, paste},
    {ActionId::Return, "return", LineKind::User, kNoFields, userAct<&World::pressReturn>},
    {ActionId::Delete, "delete", LineKind::User, kDeleteFields, deleteBackward},
    {ActionId::Select, "select", LineKind::User, kSelectFields, select},
    {ActionId::DismissKeyboard, "dismissKeyboard", LineKind::User, kNoFields,
     userAct<&World::dismissKeyboard>},
    {ActionId::Autofill, "autofill", LineKind::User, kTextOnly, autofill},
    {ActionId::Compose, "compose", LineKind::User, kComposeFields, compose},
    {ActionId::Commit, "commit", LineKind::User, kTextOnly, commit},
    {ActionId::AttachHardwareKeyboard, "attachHardwareKeyboard", LineKind::Device, kNoFields,
     hardwareKeyboard<true>},
    {ActionId::DetachHardwareKeyboard, "detachHardwareKeyboard", LineKind::Device, kNoFields,
     hardwareKeyboard<false>},
    {ActionId::Device, "device", LineKind::Device, kDeviceFields, device},
    {ActionId::CredentialStore, "credentialStore", LineKind::Device, kCredentialStoreFields,
     credentialStore},
    {ActionId::Wait, "wait", LineKind::Wait, kNoFields, wait},
};

// Evaluated at compile time: row i has to hold the ActionId with value i, so a row inserted or
// moved out of place stops the build.
constexpr bool inIdOrder() {
  for (size_t i = 0; i < std::size(kActions); ++i) {
    if (kActions[i].id != static_cast<ActionId>(i)) return false;
  }
  return true;
}
static_assert(inIdOrder(), "the table lists each action once, in ActionId's order");

}  // namespace

// Null means the action does not take the field. That includes "do" and "at", which callers have
// to allow for themselves.
const Field* ScenarioAction::field(std::string_view fieldName) const {
  auto it = std::find_if(fields.begin(), fields.end(),
                         [fieldName](const Field& f) { return fieldName == f.name; });
  return it == fields.end() ? nullptr : &*it;
}

// The table is a constant with static storage, so the span and references to its rows stay valid
// for the whole run.
std::span<const ScenarioAction> scenarioActions() { return kActions; }

// Looks only at "do"; the other fields are left to LineFields. The reference returned is to a
// table row, not to anything in the line.
const ScenarioAction& actionOf(const Json& line) {
  if (!line.is_object()) throw ScenarioError("a line must be a JSON object");
  auto it = line.find("do");
  if (it == line.end()) throw ScenarioError("missing \"do\"");
  if (!it->is_string()) wrongKind("do", "a string");
  const std::string& name = it->get_ref<const std::string&>();
  auto found = std::find_if(std::begin(kActions), std::end(kActions),
                            [&name](const ScenarioAction& a) { return name == a.name; });
  if (found == std::end(kActions)) {
    std::vector<std::string_view> known;
    for (const ScenarioAction& a : kActions) known.emplace_back(a.name);
    throw UnknownName(namingError("unknown \"do\"", name), name, std::move(known));
  }
  return *found;
}

// Unknown names are looked for before the declared fields are checked, so a misspelt "strat" in a
// "select" line is reported as an unknown field, not as a missing "start". Once construction
// succeeds, every declared field has been read without error.
LineFields::LineFields(const Json& line, const ScenarioAction& action)
    : line_(line), action_(action) {
  for (auto it = line.begin(); it != line.end(); ++it) {
    const std::string& key = it.key();
    if (key != "do" && key != "at" && action.field(key) == nullptr) {
      throw UnknownName(namingError("unknown field", key), key, fieldNames(action));
    }
  }
  for (const Field& field : action.fields) checkField(line, action, field);
}

// Guards against a mistake in a prepare function, not in the input: the name has to be in the
// action's row with the kind being read. A field declared IntegerOrChoice may be read through
// choice().
const Field& LineFields::declared(const char* name, FieldKind kind) const {
  const Field* field = action_.field(name);
  assert(field != nullptr && "a field the action does not take");
  assert((field->kind == kind ||
          (kind == FieldKind::Choice && field->kind == FieldKind::IntegerOrChoice)) &&
         "a field read as another kind");
  (void)kind;
  return *field;
}

std::string LineFields::string(const char* name) const {
  return stringField(line_, declared(name, FieldKind::String).name);
}

std::optional<int32_t> LineFields::integer(const char* name) const {
  return readInteger(line_, declared(name, FieldKind::Integer));
}

std::optional<double> LineFields::measure(const char* name) const {
  return readMeasure(line_, declared(name, FieldKind::Measure));
}

// Keeps absent apart from false, which boolField() with a fallback could not do.
std::optional<bool> LineFields::boolean(const char* name) const {
  const Field& field = declared(name, FieldKind::Boolean);
  if (!line_.contains(field.name)) return std::nullopt;
  return boolField(line_, field.name, false);
}

std::optional<int64_t> LineFields::choice(const char* name) const {
  return readChoice(line_, declared(name, FieldKind::Choice));
}

std::string LineFields::configuration(const char* name) const {
  return configurationField(line_, declared(name, FieldKind::Configuration).name);
}

std::optional<std::string> LineFields::message(const char* name) const {
  return readMessage(line_, declared(name, FieldKind::MessageOrNull));
}

std::set<std::string> LineFields::names(const char* name) const {
  return readNames(line_, declared(name, FieldKind::CallbackNames));
}

// Lines that are not engine calls have no thread to choose, so even "thread": "main" is refused on
// them. Engine lines without the field run on the main thread.
bool onEngineThread(const Json& line, const ScenarioAction& action) {
  if (action.kind != LineKind::Engine) {
    if (line.contains(kThread.name)) {
      throw UnknownName("unknown field: \"thread\"", kThread.name, fieldNames(action));
    }
    return false;
  }
  const bool engine = readChoice(line, kThread).value_or(kMainThread) == kEngineThread;
  // "initialize" declares no "thread" field, so LineFields would refuse it as unknown; testing
  // here first gives the actual reason.
  if (engine && action.id == ActionId::Initialize) {
    throw ScenarioError("\"initialize\" runs on the main thread");
  }
  return engine;
}

// The LineFields is a temporary that ends with this statement, so the closure returned must hold
// copies of the values it needs and no reference to the line.
PerformLine prepareLine(const Json& line, const ScenarioAction& action) {
  return action.prepare(LineFields(line, action));
}

PerformLine worldAction(const Json& line) {
  const ScenarioAction& action = actionOf(line);
  // Serves user, device and wait lines only. An "at" on such a line passes the field check but is
  // not used here.
  if (action.kind == LineKind::Engine) {
    throw ScenarioError(quote(action.name) +
                        " is an engine call: make it through the ZELNativeKeyboard_ functions");
  }
  return prepareLine(line, action);
}

// A line without "at" takes the previous line's time, and an equal time is allowed. With
// `previous` at 1500000000, "at": 1.5 passes and "at": 1.4 throws.
ScenarioLine readScenarioLine(const Json& line, int64_t previous) {
  const ScenarioAction& action = actionOf(line);
  int64_t time = previous;
  if (auto at = atOf(line)) {
    if (*at < previous) throw ScenarioError("\"at\" goes back in time");
    time = *at;
  }
  // Settled before the line is prepared, so a mistake about the thread is reported ahead of one in
  // the other fields.
  const bool threaded = onEngineThread(line, action);
  return {action, time, threaded, prepareLine(line, action)};
}

}  // namespace zel::sim
