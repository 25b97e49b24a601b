#include "host/console.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

namespace zelk {
namespace {

// A line counted in place and then replaced by a shorter text, then a new
// line with umlauts and the bullet, a bell, and an unfinished last line.
void script(Console& c) {
  c.write("\r\n\xFE Lese ZELK.INI... ");  // ■ Lese
  c.write("ok");
  c.write("\r\n  Bearbeite Update von 2:24/5, ");
  int mark = c.column();
  for (const char* n : {", Zeile 1", ", Zeile 12", ", Zeile 7"}) {
    c.moveToColumn(mark);
    c.write(n);
    c.clearToEnd();
  }
  c.write(
      "\r\n\xFE Gr\x94\xE1"
      "e\a");  // ■ Größe, bell
  c.write("\r\n\xFE Ende");
}

// What a console on a file descriptor wrote, terminal or not.
std::string streamed(bool terminal, const std::function<void(Console&)>& body) {
  FILE* f = std::tmpfile();
  EXPECT_TRUE(f);
  {
    StreamConsole console(fileno(f), terminal);
    body(console);
  }
  std::fflush(f);
  std::rewind(f);
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  std::fclose(f);
  return out;
}

TEST(FakeConsole, RecordsFinishedLinesAsTheyFinallyStand) {
  FakeConsole c;
  script(c);
  EXPECT_EQ(c.lines(), (std::vector<std::string>{"", "\xFE Lese ZELK.INI... ok",
                                                 "  Bearbeite Update von 2:24/5, , Zeile 7",
                                                 "\xFE Gr\x94\xE1"
                                                 "e"}));
  EXPECT_EQ(c.currentLine(), "\xFE Ende");
  EXPECT_EQ(c.bells(), 1);
  c.finish();
  EXPECT_EQ(c.lines().back(), "\xFE Ende");
  EXPECT_EQ(c.currentLine(), "");
  c.finish();  // nothing unfinished: nothing more
  EXPECT_EQ(c.lines().size(), 5u);
}

TEST(FakeConsole, CursorOverwritesAndPads) {
  FakeConsole c;
  c.write("abcdef");
  c.write("\rXY");
  EXPECT_EQ(c.currentLine(), "XYcdef");
  EXPECT_EQ(c.column(), 2);
  c.moveToColumn(9);
  c.write("z");
  EXPECT_EQ(c.currentLine(), "XYcdef   z");
  c.moveToColumn(3);
  c.clearToEnd();
  EXPECT_EQ(c.currentLine(), "XYc");
  c.write("\n");
  EXPECT_EQ(c.column(), 0);
  EXPECT_EQ(c.lines(), std::vector<std::string>{"XYc"});
}

TEST(StreamConsole, WithoutTerminalEachLineIsWrittenOnceAsUtf8) {
  std::string out = streamed(false, [](Console& c) {
    script(c);
    c.finish();
  });
  EXPECT_EQ(out,
            "\n"
            "■ Lese ZELK.INI... ok\n"
            "  Bearbeite Update von 2:24/5, , Zeile 7\n"
            "■ Größe\n"
            "■ Ende\n");
}

TEST(StreamConsole, WithoutTerminalAnEmptyLastLineWritesNothing) {
  EXPECT_EQ(streamed(false,
                     [](Console& c) {
                       c.write("Zelk beendet\n\r\n\r");
                       c.finish();
                     }),
            "Zelk beendet\n\n");
}

TEST(StreamConsole, OnATerminalTheLineIsRedrawnLive) {
  EXPECT_EQ(streamed(true, [](Console& c) { c.write("abc"); }), "\rabc\x1b[K");
  EXPECT_EQ(streamed(true,
                     [](Console& c) {
                       c.write("abc");
                       c.moveToColumn(1);
                     }),
            "\rabc\x1b[K\rabc\x1b[K\r\x1b[1C");
  EXPECT_EQ(streamed(true,
                     [](Console& c) {
                       c.write("\xFE x\a\n");
                       c.finish();
                     }),
            "\r■ x\x1b[K\a\r■ x\x1b[K\n");
  std::string full = streamed(true, [](Console& c) {
    script(c);
    c.finish();
  });
  EXPECT_NE(full.find("\r  Bearbeite Update von 2:24/5, , Zeile 7\x1b[K\n"), std::string::npos);
  const std::string end = "\r■ Ende\x1b[K\n";
  ASSERT_GE(full.size(), end.size());
  EXPECT_EQ(full.substr(full.size() - end.size()), end);
  EXPECT_NE(full.find('\a'), std::string::npos);
}

}  // namespace
}  // namespace zelk
