/* A host that loads libzelsim first and libzelkeyboard after it, by path, as a plugin loader
 * does: both must reach one main loop, one device and one controller. The simulated user types
 * and attaches a hardware keyboard through libzelsim; the engine hears both through
 * libzelkeyboard. */
#include <dlfcn.h>
#include <stdbool.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

typedef void (*TextEditUpdate)(const char*, int32_t, int32_t);
typedef void (*Plain)(void);
typedef void (*Special)(int32_t);
typedef void (*Height)(uint64_t);
typedef void (*Hardware)(bool);

/* The callbacks write these and main reads them once at the end, so only the last text update
   counts. */
static char typed[64];
static int shown, hardware;
/* Filled in by main before the callbacks are registered, because onTextEditUpdate calls it from
   its first run on. */
static void (*freeString)(char*);

/* The text goes back through freeString here, so it has to be copied first; the copy keeps at most
   63 bytes and a terminator. The cast drops const only because freeString takes a plain char*. */
static void onTextEditUpdate(const char* text, int32_t start, int32_t end) {
  (void)start;
  (void)end;
  snprintf(typed, sizeof typed, "%s", text);
  freeString((char*)text);
}
static void onShow(void) { shown = 1; }
static void onHardwareKeyboardChanged(bool connected) { hardware = connected; }

/* A missing name is printed and returned as NULL instead of ending the program, so main can report
   every missing name in one run before it gives up. */
static void* symbol(void* library, const char* name) {
  void* found = dlsym(library, name);
  if (found == NULL) fprintf(stderr, "no %s: %s\n", name, dlerror());
  return found;
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: two_libraries LIBZELSIM LIBZELKEYBOARD\n");
    return 2;
  }
  /* RTLD_NOW makes an unresolved function fail here and not at its first call. RTLD_LOCAL keeps
     this library's symbols out of the global lookup used for the one loaded next. */
  void* sim = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (sim == NULL) {
    fprintf(stderr, "%s\n", dlerror());
    return 1;
  }
  void* keyboard = dlopen(argv[2], RTLD_NOW | RTLD_LOCAL);
  if (keyboard == NULL) {
    fprintf(stderr, "%s\n", dlerror());
    return 1;
  }
  void (*reset)(void) = (void (*)(void))symbol(sim, "ZELSim_reset");
  int32_t (*perform)(const char*) = (int32_t(*)(const char*))symbol(sim, "ZELSim_perform");
  int32_t (*runFor)(double) = (int32_t(*)(double))symbol(sim, "ZELSim_runFor");
  void (*initialize)(TextEditUpdate, Plain, Plain, Plain, Plain, Plain, Special, Height, Hardware) =
      (void (*)(TextEditUpdate, Plain, Plain, Plain, Plain, Plain, Special, Height,
                Hardware))symbol(keyboard, "ZELNativeKeyboard_initialize");
  void (*enableUpdates)(void) = (void (*)(void))symbol(keyboard, "ZELNativeKeyboard_enableUpdates");
  void (*enableHardware)(void) =
      (void (*)(void))symbol(keyboard, "ZELNativeKeyboard_enableHardwareKeyboardUpdates");
  void (*show)(const char*, int32_t, int32_t, const char*) =
      (void (*)(const char*, int32_t, int32_t, const char*))symbol(
          keyboard, "ZELNativeKeyboard_showKeyboard");
  freeString = (void (*)(char*))symbol(keyboard, "ZELNativeKeyboard_freeString");
  if (!reset || !perform || !runFor || !initialize || !enableUpdates || !enableHardware || !show ||
      !freeString) {
    return 1;
  }

  reset();
  initialize(onTextEditUpdate, onShow, NULL, NULL, NULL, NULL, NULL, NULL,
             onHardwareKeyboardChanged);
  enableUpdates();
  enableHardware();
  show("", 0, 0, "{}");
  runFor(1);
  if (perform("{\"do\":\"type\",\"text\":\"hi\"}") != 0) return 1;
  runFor(1);
  if (perform("{\"do\":\"attachHardwareKeyboard\"}") != 0) return 1;
  runFor(4);
  printf("shown=%d typed=%s hardware=%d\n", shown, typed, hardware);
  /* The && chain binds tighter than ?:, so the status is 0 only when the show callback ran, the
     last text was exactly "hi" and the keyboard was last reported as connected. */
  return shown && strcmp(typed, "hi") == 0 && hardware ? 0 : 1;
}
