#pragma once
// NSLog: the one log of the system, to standard error. Safe from any thread.

#include <string_view>

namespace zel {

void NSLog(std::string_view line);

}  // namespace zel
