/* A C host of the installed static library: the bridge links and answers without the sim. */
#include <stdio.h>
#include <zelkeyboard.h>

int main(void) {
  ZELNativeKeyboard_initialize(NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL);
  ZELNativeKeyboard_showKeyboard("hi", 2, 2, "{}");
  double pixels = ZELUtil_pointsToPixels(72);
  printf("pixels=%g\n", pixels);
  return pixels > 0 ? 0 : 1;
}
