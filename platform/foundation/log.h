#pragma once
// NSLog: the one log of the system. Safe from any thread; each line stays whole.

#include <string_view>

namespace zel {

void NSLog(std::string_view line);

}  // namespace zel
