#pragma once
// A field with a reader and a writer of the same name, as the bridge's classes expose them:
// ZEL_PROPERTY(int32_t, state, State) gives state() and setState(v) over state_.

#define ZEL_PROPERTY(Type, name, Name)                       \
 public:                                                     \
  const Type& name() const { return name##_; }               \
  void set##Name(Type value) { name##_ = std::move(value); } \
                                                             \
 private:                                                    \
  Type name##_ {}
