/*
 * Passes as soon as the test program builds and starts.
 */
#include <gtest/gtest.h>

#include "platform/dispatch/main_queue.h"

TEST(Smoke, HeadersCompile) { SUCCEED(); }
