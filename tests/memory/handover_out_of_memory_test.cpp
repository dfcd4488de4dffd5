// The text handed to the engine is malloc'd (the engine frees it with free()), so the budget of
// operator new does not reach it: here the process's data limit does, set just above what is in
// use, so that only an allocation of the text's size fails.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "bridge/unity_callback.h"
#include "platform/headless/log_sink.h"
#include "platform/headless/main_loop.h"

// A failed malloc answers null under the sanitizers too, as it does without them (the runtime
// finds these by name, so they are visible).
#if defined(__SANITIZE_ADDRESS__)
extern "C" __attribute__((visibility("default"))) const char* __asan_default_options();
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
#endif
#if defined(__SANITIZE_THREAD__)
extern "C" __attribute__((visibility("default"))) const char* __tsan_default_options();
extern "C" const char* __tsan_default_options() { return "allocator_may_return_null=1"; }
#endif

namespace zel {
namespace {

int heard = 0;
void textEditUpdate(const char* text, int32_t, int32_t) {
  ++heard;
  std::free(const_cast<char*>(text));
}

// The data segment and private mappings in use, in bytes (VmData).
rlim_t dataInUse() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmData:", 0) == 0)
      return static_cast<rlim_t>(std::stoull(line.substr(7))) * 1024;
  }
  return 0;
}

// Lowers the soft data limit for its scope.
class DataLimit {
 public:
  explicit DataLimit(rlim_t room) {
    getrlimit(RLIMIT_DATA, &saved_);
    rlimit lowered = saved_;
    lowered.rlim_cur = dataInUse() + room;
    setrlimit(RLIMIT_DATA, &lowered);
  }
  ~DataLimit() { setrlimit(RLIMIT_DATA, &saved_); }

 private:
  rlimit saved_{};
};

TEST(HandoverOutOfMemory, ATextThatCannotBeHandedOverIsLoggedAndTheNextOneGoes) {
  MainLoop::main().reset();
  mainThread.assertHeld();
  ZELUnityCallback callback(ZELEngineCallbacks{.onTextEditUpdate = textEditUpdate});
  const std::u16string text(std::size_t{16} << 20, u'x');  // 48 MiB of UTF-8 at most
  LogCapture log;
  {
    DataLimit limit(rlim_t{16} << 20);
    callback.onTextEditUpdate(text, 0, 0);
  }
  EXPECT_EQ(heard, 0);
  EXPECT_EQ(log.lines(), std::vector<std::string>{"Out of memory: text not handed to the engine"});
  callback.onTextEditUpdate(text, 0, 0);
  EXPECT_EQ(heard, 1);
}

}  // namespace
}  // namespace zel
