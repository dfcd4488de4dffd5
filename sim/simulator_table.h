/* How libzelsim reaches the simulated world. The world, the headless platform and the bridge
 * live together in libzelkeyboard, so that a host loading both libraries has one main loop, one
 * device and one controller; libzelkeyboard hands libzelsim this table of the ZELSim_ functions
 * (zelsim.h) through its one private export. Not installed. */
#ifndef ZEL_SIMULATOR_TABLE_H
#define ZEL_SIMULATOR_TABLE_H

#include <stdint.h>

#include "zelkeyboard.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ZELSimulatorTable {
  void (*reset)(void);
  int32_t (*perform)(const char* line);
  int32_t (*runFor)(double seconds);
  double (*now)(void);
  int32_t (*storedCredential)(const char* domain, const char** account, int32_t* passwordLength);
  const char* (*lastError)(void);
} ZELSimulatorTable;

ZEL_API const ZELSimulatorTable* ZELKeyboard_simulator(void) ZEL_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif /* ZEL_SIMULATOR_TABLE_H */
