/* A C host of the installed libraries: the keyboard comes up and the engine hears it. */
#include <stdio.h>
#include <zelsim.h>

static int shown;
static void onShow(void) { shown = 1; }

int main(void) {
  ZELSim_reset();
  ZELNativeKeyboard_initialize(NULL, onShow, NULL, NULL, NULL, NULL, NULL, NULL, NULL);
  ZELNativeKeyboard_enableUpdates();
  ZELNativeKeyboard_showKeyboard("hi", 2, 2, "{}");
  ZELSim_runFor(1);
  printf("shown=%d\n", shown);
  return shown ? 0 : 1;
}
