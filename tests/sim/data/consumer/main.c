/* A C host of the installed libraries: the keyboard comes up and the engine hears it. */
#include <stdio.h>
#include <string.h>
#include <zelsim.h>

static int shown;
static void onShow(void) { shown = 1; }

int main(void) {
  if (strcmp(ZELNativeKeyboard_version(), ZELKEYBOARD_VERSION_STRING) != 0) {
    printf("header %s, library %s\n", ZELKEYBOARD_VERSION_STRING, ZELNativeKeyboard_version());
    return 1;
  }
  ZELSim_reset();
  ZELNativeKeyboard_initialize(NULL, onShow, NULL, NULL, NULL, NULL, NULL, NULL, NULL);
  ZELNativeKeyboard_enableUpdates();
  ZELNativeKeyboard_showKeyboard("hi", 2, 2, "{}");
  ZELSim_runFor(1);
  printf("shown=%d\n", shown);
  return shown ? 0 : 1;
}
