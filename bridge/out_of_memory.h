#pragma once
// Where memory runs out for what the engine sent (a text, a configuration, the requests it
// posts), the bridge drops what it could not have and says so in the log: the engine's calls
// return nothing, and no call may end the process. The lines name what was dropped, never the
// engine's text or configuration, which may hold anything.

#include <new>
#include <string_view>

#include "platform/foundation/log.h"

namespace zel {

inline constexpr std::string_view kConfigurationOutOfMemory =
    "Out of memory: keyboard configuration not read, defaults used";
inline constexpr std::string_view kHandoverOutOfMemory =
    "Out of memory: text not handed to the engine";
inline constexpr std::string_view kEventOutOfMemory = "Out of memory: engine request dropped";

// A line that not even the log can take for want of memory is lost with the rest.
inline void logOutOfMemory(std::string_view line) noexcept {
  try {
    NSLog(line);
  } catch (const std::bad_alloc&) {
  }
}

}  // namespace zel
