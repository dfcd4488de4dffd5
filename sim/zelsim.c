/* libzelsim: the ZELSim_ functions, each passed on to the world that libzelkeyboard holds. */
#include "sim/zelsim.h"

#include "sim/simulator_table.h"

void ZELSim_reset(void) { ZELKeyboard_simulator()->reset(); }
int32_t ZELSim_perform(const char* line) { return ZELKeyboard_simulator()->perform(line); }
int32_t ZELSim_runFor(double seconds) { return ZELKeyboard_simulator()->runFor(seconds); }
double ZELSim_now(void) { return ZELKeyboard_simulator()->now(); }
int32_t ZELSim_storedCredential(const char* domain, const char** account, int32_t* passwordLength) {
  return ZELKeyboard_simulator()->storedCredential(domain, account, passwordLength);
}
const char* ZELSim_lastError(void) { return ZELKeyboard_simulator()->lastError(); }
