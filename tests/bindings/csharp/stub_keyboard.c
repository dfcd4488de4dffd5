/* A libzelkeyboard of another version, as far as the C# binding can tell: it offers the version
 * and nothing else. */

#if defined(__GNUC__)
#define STUB_API __attribute__((visibility("default")))
#else
#define STUB_API
#endif

STUB_API const char* ZELNativeKeyboard_version(void);

const char* ZELNativeKeyboard_version(void) { return "0.0.0"; }
