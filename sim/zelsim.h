/* The simulated world's C API, for hosts that drive the bridge through its C ABI
 * (zelkeyboard.h) and play the user and the device themselves.
 *
 * It lives in libzelsim, which passes each call on to the world inside libzelkeyboard and finds
 * that library beside it: both share the one main loop, headless device and shared controller
 * that libzelkeyboard holds. Load libzelkeyboard and libzelsim, never a second, static copy of
 * the platform.
 *
 * Call everything on one thread: the one that runs the virtual main loop and called
 * ZELNativeKeyboard_initialize. Time 0 is the last ZELSim_reset (or the first call of this API).
 */
#ifndef ZELSIM_H
#define ZELSIM_H

#include <stdint.h>

#include "zelkeyboard.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Resets the virtual main loop on the calling thread (dropping every pending task), the device
 * and the credential store; time 0 is now. Call it before ZELNativeKeyboard_initialize. */
ZEL_API void ZELSim_reset(void) ZEL_NOEXCEPT;

/* Performs one user, device or wait line of the scenario format (a JSON object with "do" and an
 * optional "at", seconds since time 0, not before now): the loop first runs every task due at or
 * before "at". Returns 0 when performed; 1 with the reason in ZELSim_lastError() when the line is
 * refused; 2 with the reason there when it was performed but met what the player warns of: a
 * user line that found no input with the focus (it did nothing), a selection clamped into the
 * text. Engine lines are refused: call the ZELNativeKeyboard_ functions instead. */
ZEL_API int32_t ZELSim_perform(const char* line) ZEL_NOEXCEPT;

/* Runs the virtual main loop on the calling thread for the given seconds (from 0 to 86400, one
 * day, per call; "at" in ZELSim_perform has the same bound). The clock ends 100 years after
 * time 0: a run past that is refused. Returns 0, or non-zero with the reason in
 * ZELSim_lastError(). */
ZEL_API int32_t ZELSim_runFor(double seconds) ZEL_NOEXCEPT;

/* Seconds since time 0 on the virtual clock. */
ZEL_API double ZELSim_now(void) ZEL_NOEXCEPT;

/* The newest account stored for the domain in the simulated credential store: returns 1 and
 * sets *account (valid until the next ZELSim_ call on the same thread) and *passwordLength (in
 * UTF-16 code units), or returns 0 when none is stored. The password itself is never given out.
 * Either pointer may be null. */
ZEL_API int32_t ZELSim_storedCredential(const char* domain, const char** account,
                                        int32_t* passwordLength) ZEL_NOEXCEPT;

/* The reason of the calling thread's last failed call, "" when none failed yet. The text stays
 * valid until the next ZELSim_ call on the same thread. */
ZEL_API const char* ZELSim_lastError(void) ZEL_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif /* ZELSIM_H */
