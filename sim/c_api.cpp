// The simulated world's C API over the shared world.

#include <cstring>
#include <exception>
#include <optional>
#include <string>

#include "platform/foundation/utf.h"
#include "platform/headless/credential_store.h"
#include "sim/scenario.h"
#include "sim/scenario_actions.h"
#include "sim/simulator_table.h"
#include "sim/world.h"
#include "sim/zelsim.h"

namespace {

// Message of this thread's latest failure or warning. A successful call leaves it as it was, so it
// belongs to a call only when ZELSim_perform or ZELSim_runFor has just returned nonzero.
thread_local std::string lastError;
// Owns the bytes that ZELSim_storedCredential points its caller to; this thread's next successful
// lookup overwrites them.
thread_local std::string lastAccount;

zel::sim::World& world() { return zel::sim::World::shared(); }

int32_t fail(std::string message) {
  lastError = std::move(message);
  return 1;
}

}  // namespace

extern "C" {

void ZELSim_reset(void) noexcept {
  lastError.clear();
  world().reset();
}

// Returns 0 when performed, 1 when an error stopped the line, and 2 when it was performed with a
// warning; 1 and 2 leave their message in lastError.
int32_t ZELSim_perform(const char* line) noexcept {
  zel::sim::World& w = world();
  if (line == nullptr) return fail("no line");
  try {
    zel::sim::Json parsed = zel::sim::parseJSONLine(std::string_view(line, std::strlen(line)));
    // The action is built before the clock moves, so an exception thrown here leaves the time
    // unchanged.
    auto perform = zel::sim::worldAction(parsed);
    if (auto at = zel::sim::atOf(parsed)) {
      // "at" is absolute: with 3 s elapsed, 2 s is refused and 3 s is accepted. Without it the
      // action is performed at the current time.
      if (*at < w.elapsed()) throw zel::sim::ScenarioError("\"at\" goes back in time");
      w.runUntil(*at);
    }
    // Performed, but to no effect the line's writer would expect: the player's warning.
    if (const zel::sim::Warning warning = perform()) {
      lastError = *warning;
      return 2;
    }
    return 0;
  } catch (const std::exception& e) {
    // An exception leaving a noexcept function would end the process, so it becomes a result here.
    return fail(e.what());
  }
}

int32_t ZELSim_runFor(double seconds) noexcept {
  zel::sim::World& w = world();
  const std::optional<int64_t> nanoseconds = zel::sim::boundedNanoseconds(seconds);
  if (!nanoseconds) {
    return fail("seconds must be a number from 0 to " + std::to_string(zel::sim::kMaxSeconds));
  }
  try {
    // Relative, unlike "at": 0.5 s asked at 2 s runs the world until 2.5 s.
    w.runUntil(w.elapsed() + *nanoseconds);
    return 0;
  } catch (const std::exception& e) {
    return fail(e.what());
  }
}

double ZELSim_now(void) noexcept { return world().seconds(); }

// Returns 1 when found; otherwise 0, with both outputs untouched. Either output may be null.
int32_t ZELSim_storedCredential(const char* domain, const char** account,
                                int32_t* passwordLength) noexcept {
  if (domain == nullptr) return 0;
  try {
    const std::u16string wanted = zel::utf8ToUtf16Lossy(domain);
    const auto stored = zel::CredentialStore::shared().credentials();
    // Searched from the back, so the last entry listed for a domain wins.
    for (auto c = stored.rbegin(); c != stored.rend(); ++c) {
      if (c->domain != wanted) continue;
      lastAccount = zel::utf16ToUtf8Lossy(c->account);
      if (account != nullptr) *account = lastAccount.c_str();
      if (passwordLength != nullptr) *passwordLength = static_cast<int32_t>(c->password.size());
      return 1;
    }
  } catch (const std::exception&) {
    // Out of memory reads as nothing stored.
  }
  return 0;
}

const char* ZELSim_lastError(void) noexcept { return lastError.c_str(); }

const ZELSimulatorTable* ZELKeyboard_simulator(void) noexcept {
  // Filled by position, so the order must match the fields of ZELSimulatorTable.
  static const ZELSimulatorTable table = {ZELSim_reset, ZELSim_perform,          ZELSim_runFor,
                                          ZELSim_now,   ZELSim_storedCredential, ZELSim_lastError};
  return &table;
}

}  // extern "C"
