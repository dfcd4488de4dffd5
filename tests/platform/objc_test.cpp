/*
 * Exercises lookup of classes and methods by name, first on classes the test builds itself and
 * then on the keyboard class that the headless device offers. The second part follows one chain:
 * find the class, get its shared instance, check its kind, ask for the selector, call it.
 * Registered classes and device settings outlive a test, so the fixture clears both.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/foundation/exception.h"
#include "platform/headless/class_registry.h"
#include "platform/headless/device.h"
#include "platform/headless/main_loop.h"
#include "platform/objc/runtime.h"

namespace zel {
namespace {

class ObjCRuntimeTest : public testing::Test {
 protected:
  void SetUp() override {
    MainLoop::main().reset();
    HeadlessDevice::shared().reset();
  }
  void TearDown() override {
    // The names live in a process-wide table, so they are taken out here even when a test has
    // already removed one or failed halfway.
    objc_unregisterClass("ZELTestBase");
    objc_unregisterClass("ZELTestDerived");
    HeadlessDevice::shared().reset();
  }
  static void setLookup(HardwareKeyboardLookup lookup, bool attached) {
    // Starts from the current settings, so that applying the copy changes these two fields and
    // leaves the others as they were.
    DeviceSettings s = HeadlessDevice::shared().settings();
    s.hardwareKeyboardLookup = lookup;
    s.hardwareKeyboardAttached = attached;
    HeadlessDevice::shared().apply(s);
  }
};

// Runs f and gives the name of the NSException it raises, or an empty string if it raises nothing.
// Exceptions of other types pass through and fail the test.
template <class F>
std::string raisedName(F&& f) {
  try {
    f();
  } catch (const NSException& e) {
    return e.name();
  }
  return "";
}

TEST_F(ObjCRuntimeTest, ClassesAndMethodsByName) {
  auto base = objc_allocateClass("ZELTestBase");
  auto derived = objc_allocateClass("ZELTestDerived", base.get());
  id instance = class_createInstance(derived.get());
  class_addClassMethod(*base, "make", [instance] { return instance; });
  // 3 is neither 0 nor 1, so a call that turned the result into a plain bool would show up below.
  class_addBoolMethod(*base, "isReady", [](ObjCObject&) -> signed char { return 3; });
  objc_registerClass(base);
  objc_registerClass(derived);

  const ObjCClass* cls = NSClassFromString("ZELTestDerived");
  ASSERT_EQ(cls, derived.get());
  EXPECT_EQ(NSClassFromString("ZELTestMissing"), nullptr);
  // The method was added to the base alone and is found through the derived class.
  EXPECT_TRUE(cls->respondsToSelector(NSSelectorFromString("make"))) << "inherited";
  EXPECT_FALSE(cls->respondsToSelector("isReady")) << "an instance method";
  EXPECT_TRUE(cls->instancesRespondToSelector("isReady"));

  id made = cls->performSelector("make");
  ASSERT_EQ(made, instance);
  EXPECT_TRUE(made->isKindOfClass(base.get()));
  EXPECT_TRUE(made->isKindOfClass(derived.get()));
  EXPECT_FALSE(class_createInstance(base.get())->isKindOfClass(derived.get()));
  EXPECT_FALSE(made->isKindOfClass(nullptr));
  EXPECT_EQ(made->performBoolSelector("isReady"), 3) << "the whole byte; callers keep bit 0";

  EXPECT_EQ(raisedName([&] { cls->performSelector("missing"); }), NSInvalidArgumentException);
  EXPECT_EQ(raisedName([&] { made->performBoolSelector("missing"); }), NSInvalidArgumentException);
  EXPECT_FALSE(made->respondsToSelector("missing"));

  objc_unregisterClass("ZELTestDerived");
  EXPECT_EQ(NSClassFromString("ZELTestDerived"), nullptr);
  // Gives up the test's owning pointer; cls is a raw pointer, and reading the name through it
  // needs the class to be still alive.
  derived.reset();
  EXPECT_EQ(cls->name(), "ZELTestDerived") << "a class once handed out stays valid";
}

TEST_F(ObjCRuntimeTest, NamesJoinFromPieces) {
  EXPECT_EQ(componentsJoinedByString({"UI", "Key", "boa", "rd", "Im", "pl"}, ""), "UIKeyboardImpl");
  EXPECT_EQ(componentsJoinedByString({"a", "b", "c"}, ", "), "a, b, c");
  EXPECT_EQ(componentsJoinedByString({}, "-"), "");
}

// Each lookup setting breaks the private keyboard query at one step.
TEST_F(ObjCRuntimeTest, PrivateKeyboardObjectFollowsTheLookupSetting) {
  // In the order of the steps: a case checks those before its own, sees its own fail, and skips
  // the rest, which would have nothing valid to work on.
  enum class Fails { Nowhere, Class, Instance, Query, Raises };
  struct Case {
    HardwareKeyboardLookup lookup;
    bool attached;
    Fails fails;
  };
  const Case cases[] = {
      {HardwareKeyboardLookup::Ok, true, Fails::Nowhere},
      {HardwareKeyboardLookup::Ok, false, Fails::Nowhere},
      {HardwareKeyboardLookup::ClassMissing, true, Fails::Class},
      {HardwareKeyboardLookup::WrongInstanceClass, true, Fails::Instance},
      {HardwareKeyboardLookup::QueryMissing, true, Fails::Query},
      {HardwareKeyboardLookup::Raises, true, Fails::Raises},
      {HardwareKeyboardLookup::Ok, true, Fails::Nowhere},  // back again after the others
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.lookup));
    // Must come before the lookup of the class, as one of the settings makes that very lookup
    // return null.
    setLookup(c.lookup, c.attached);
    const ObjCClass* cls = NSClassFromString("UIKeyboardImpl");
    if (c.fails == Fails::Class) {
      EXPECT_EQ(cls, nullptr);
      continue;
    }
    ASSERT_NE(cls, nullptr);
    ASSERT_TRUE(cls->respondsToSelector("sharedInstance"));
    id instance = cls->performSelector("sharedInstance");
    ASSERT_NE(instance, nullptr);
    // The wrong instance is a real object of another kind, so a null check alone would not catch
    // it.
    EXPECT_EQ(instance->isKindOfClass(NSClassFromString("UIKeyboardImpl")),
              c.fails != Fails::Instance);
    if (c.fails == Fails::Instance) continue;
    EXPECT_EQ(instance->respondsToSelector("isInHardwareKeyboardMode"), c.fails != Fails::Query);
    if (c.fails == Fails::Query) continue;
    if (c.fails == Fails::Raises) {
      EXPECT_FALSE(
          raisedName([&] { instance->performBoolSelector("isInHardwareKeyboardMode"); }).empty());
      continue;
    }
    // Bit 0 carries the answer; the other bits of the byte are masked off.
    EXPECT_EQ(instance->performBoolSelector("isInHardwareKeyboardMode") & 1, c.attached ? 1 : 0);
  }
}

TEST_F(ObjCRuntimeTest, TheQueryAnswersTheDeviceAtEachCall) {
  const ObjCClass* cls = NSClassFromString("UIKeyboardImpl");
  ASSERT_NE(cls, nullptr);
  id instance = cls->performSelector("sharedInstance");
  EXPECT_EQ(instance->performBoolSelector("isInHardwareKeyboardMode"), 0);
  // The instance fetched before the change must give the new answer, so the state may not be
  // stored when it is handed out.
  setLookup(HardwareKeyboardLookup::Ok, true);
  EXPECT_EQ(instance->performBoolSelector("isInHardwareKeyboardMode"), 1);
}

}  // namespace
}  // namespace zel
