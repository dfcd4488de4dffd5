// The timeline when memory runs out: it drops all it holds and says so, and the session it
// records goes on; the page's writer says so too. And what it holds follows the page it will
// write, not the session.

#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "platform/headless/system_keyboard.h"
#include "sim/timeline.h"
#include "sim/timeline_html.h"
#include "tests/memory/memory_budget.h"

namespace zel::sim {
namespace {

using zel::testing::liveBytes;
using zel::testing::MemoryRoom;

constexpr int64_t kMs = 1'000'000;

// Counts what is written and keeps nothing, so writing takes no memory of its own.
class CountingBuffer : public std::streambuf {
 public:
  size_t written = 0;

 protected:
  int_type overflow(int_type c) override {
    if (c != traits_type::eof()) ++written;
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char*, std::streamsize n) override {
    written += static_cast<size_t>(n);
    return n;
  }
};

// A text update as the trace prints it from a password input: its ASCII text as bullets.
std::string secureLine(std::string line) {
  const std::string key = "\"text\":\"";
  const size_t begin = line.find(key);
  if (begin == std::string::npos) return line;
  const size_t from = begin + key.size(), to = line.find('"', from);
  std::string bullets;
  for (size_t i = from; i < to; ++i) bullets += "\u2022";
  return line.replace(from, to - from, bullets);
}

// The trace's line of keystroke i (ten a second from 1 s on) that leaves `text`, the caret at
// its end.
std::string keystrokeLine(size_t i, const std::string& text) {
  return "{\"at\":" + std::to_string(1 + i / 10) + "." + std::to_string(i % 10) +
         R"(00,"callback":"onTextEditUpdate","text":")" + text +
         "\",\"selectionStart\":" + std::to_string(text.size()) +
         ",\"selectionEnd\":" + std::to_string(text.size()) + "}";
}

// A text typed into a field, one keystroke a line, as the trace prints it; a state, a
// composition, the keyboard's traits and a password input's text now and then.
std::vector<std::string> sessionLines(size_t keystrokes) {
  std::vector<std::string> lines = {R"({"at":0.000,"state":"Hidden"})",
                                    R"({"at":0.400,"state":"Shown"})",
                                    R"({"at":0.400,"callback":"onKeyboardShow"})",
                                    R"({"at":0.400,"keyboard":{"type":"Default","secure":true}})"};
  std::string text;
  for (size_t i = 0; i < keystrokes; ++i) {
    text += static_cast<char>('a' + i % 26);
    const std::string at = std::to_string(1 + i / 10) + "." + std::to_string(i % 10) + "00";
    if (i % 7 == 0) {
      lines.push_back("{\"at\":" + at + R"(,"callback":"onCompositionChanged","start":0,"end":1})");
    }
    lines.push_back(keystrokeLine(i, text));
  }
  for (size_t i = 0; i < lines.size(); i += 50) lines[i] = secureLine(lines[i]);
  return lines;
}

void record(Timeline& t, const std::vector<std::string>& lines) {
  t.keyboardAnimation(100 * kMs, SystemKeyboard::Animation::ShowBegan);
  for (size_t i = 0; i < lines.size(); ++i) {
    t.traceLine(lines[i]);
    if (i % 10 == 0) t.scenarioLine(static_cast<int64_t>(i) * kMs, "type", R"({"do":"type"})");
  }
  t.keyboardAnimation(350 * kMs, SystemKeyboard::Animation::Ended);
  t.sessionEnded(60'000 * kMs);
}

TEST(TimelineOutOfMemory, RecordingDropsAllItHoldsAndSaysSo) {
  const std::vector<std::string> lines = sessionLines(400);
  // From nothing at all to most of what the layout takes, so that it runs out while parsing a
  // line, cutting a text, adding a mark, a lane or a span, and growing each.
  for (size_t room :
       {size_t{0}, size_t{64}, size_t{4} << 10, size_t{64} << 10, size_t{256} << 10}) {
    SCOPED_TRACE("room " + std::to_string(room));
    const size_t before = liveBytes();
    {
      Timeline t;
      {
        MemoryRoom limit(room);
        EXPECT_NO_THROW(record(t, lines));
        EXPECT_NO_THROW(t.layout());
      }
      EXPECT_TRUE(t.outOfMemory());
      EXPECT_TRUE(t.layout().lanes.empty());
      EXPECT_TRUE(t.layout().states.empty());
      EXPECT_EQ(liveBytes(), before) << "all it held is released";
      // It takes nothing more, with memory to spare again.
      t.traceLine(lines[2]);
      EXPECT_TRUE(t.layout().lanes.empty());
    }
  }
  Timeline t;
  record(t, lines);
  EXPECT_FALSE(t.outOfMemory());
  EXPECT_FALSE(t.layout().lanes.empty());
}

TEST(TimelineOutOfMemory, WritingThePageSaysSoWhenMemoryRunsOut) {
  Timeline t;
  record(t, sessionLines(400));
  const TimelineLayout& layout = t.layout();
  for (size_t room : {size_t{0}, size_t{64}, size_t{1} << 10}) {
    SCOPED_TRACE("room " + std::to_string(room));
    CountingBuffer buffer;
    std::ostream out(&buffer);
    const size_t before = liveBytes();
    bool written = true;
    {
      MemoryRoom limit(room);
      EXPECT_NO_THROW(written = writeTimelineHTML(layout, "session.jsonl", out));
    }
    EXPECT_FALSE(written);
    EXPECT_EQ(liveBytes(), before);
  }
  CountingBuffer buffer;
  std::ostream out(&buffer);
  EXPECT_TRUE(writeTimelineHTML(layout, "session.jsonl", out));
}

// 10,000 keystrokes into one field print 50 MB; the page shows the part of each text around
// its caret, and the timeline holds no more than the page it will write.
TEST(TimelineMemory, WhatItHoldsFollowsThePageNotTheSession) {
  const size_t before = liveBytes();
  Timeline t;
  std::string text;
  size_t traced = 0;
  for (int i = 0; i < 10'000; ++i) {
    text += static_cast<char>('a' + i % 26);
    const std::string line = keystrokeLine(static_cast<size_t>(i), text);
    traced += line.size() + 1;
    t.traceLine(line);
  }
  text = {};
  const size_t held = liveBytes() - before;
  CountingBuffer buffer;
  std::ostream out(&buffer);
  ASSERT_TRUE(writeTimelineHTML(t.layout(), "keystrokes.jsonl", out));
  EXPECT_LT(buffer.written, traced / 5) << "the page shows a part of each text";
  EXPECT_LT(held, 2 * buffer.written) << "held " << held << " for a page of " << buffer.written;
}

}  // namespace
}  // namespace zel::sim
