/*
 * Runs scripted output through consoles that record lines and consoles that write to temporary
 * files, and compares what arrives. script() leaves its last line unfinished, so a test that wants
 * that line among the finished ones has to call finish(). streamed() and streamedWithErrors() read
 * the files back as raw bytes, which makes escape codes, bells and the number of redraws visible.
 */
#include "host/console.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <utility>

namespace zelk {
namespace {

// A line counted in place and then replaced by a shorter text, then a new
// line with umlauts and the bullet, a bell, and an unfinished last line.
void script(Console& c) {
  // The leading line end finishes a line that is still empty, which is why the recorded lines
  // begin with an empty text.
  c.write("\r\n\xFE Lese ZELK.INI... ");  // ■ Lese
  c.write("ok");
  c.write("\r\n  Bearbeite Update von 2:24/5, ");
  // The column is 31 here, the length of the text so far; each counter is written from there over
  // the one before.
  int mark = c.column();
  for (const char* n : {", Zeile 1", ", Zeile 12", ", Zeile 7"}) {
    c.moveToColumn(mark);
    c.write(n);
    // ", Zeile 7" is one character shorter than ", Zeile 12"; without the clearing the line would
    // end in ", Zeile 72".
    c.clearToEnd();
  }
  // The literal is split because a hex escape takes in all hex digits that follow it, and the "e"
  // would be read as part of it.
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
  // The console writes through the descriptor and so moves the file's position to the end; reading
  // has to start at the front again.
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
  // A carriage return only moves the cursor: two characters are replaced and "cdef" stays.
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

// Held back, nothing is written until the end: dropped when no line told
// of a failure, written whole (in order, the error line also as such) when
// one did. release() writes what is held and goes on writing.
TEST(FakeConsole, LinesHeldBackAreDroppedUnlessOneIsAnError) {
  FakeConsole quiet;
  quiet.holdBack();
  script(quiet);
  quiet.finish();
  EXPECT_TRUE(quiet.lines().empty());
  EXPECT_EQ(0, quiet.bells());

  FakeConsole failing;
  failing.holdBack();
  failing.write("\r\n\xFE Lese ZELK.INI... ");
  failing.write("\r\n\xFE Fehler");
  // Marks the line that is unfinished at this point, "Fehler"; the line end in the next write
  // finishes it with that mark.
  failing.markError();
  failing.write("\r\n\xFE Ende");
  EXPECT_TRUE(failing.lines().empty());
  failing.finish();
  EXPECT_EQ(failing.lines(),
            (std::vector<std::string>{"", "\xFE Lese ZELK.INI... ", "\xFE Fehler", "\xFE Ende"}));
  EXPECT_EQ(failing.errorLines(), std::vector<std::string>{"\xFE Fehler"});

  FakeConsole released;
  released.holdBack();
  released.write("eins\nzwei");
  released.release();
  EXPECT_EQ(released.lines(), std::vector<std::string>{"eins"});
  // "zwei" was unfinished at the release and stayed the current line; this line end finishes it,
  // now without being held.
  released.write("\ndrei\n");
  EXPECT_EQ(released.lines(), (std::vector<std::string>{"eins", "zwei", "drei"}));
  EXPECT_TRUE(released.errorLines().empty());
}

// What a console on a file descriptor wrote to it and to its error
// descriptor.
std::pair<std::string, std::string> streamedWithErrors(bool terminal,
                                                       const std::function<void(Console&)>& body) {
  FILE* out = std::tmpfile();
  FILE* err = std::tmpfile();
  {
    StreamConsole console(fileno(out), terminal, fileno(err));
    body(console);
  }
  std::pair<std::string, std::string> result;
  for (auto [f, text] :
       {std::pair<FILE*, std::string*>{out, &result.first}, {err, &result.second}}) {
    std::fflush(f);
    std::rewind(f);
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text->append(buf, n);
    std::fclose(f);
  }
  return result;
}

TEST(StreamConsole, OffATerminalErrorLinesAlsoGoToStandardError) {
  const auto failing = [](Console& c) {
    c.write("\r\n\xFE Lese ZELK.INI... ");
    c.write(
        "\r\n\xFE Kann Datei nicht \x94"
        "ffnen");
    c.markError();
    c.write("\r\n\xFE Zelk beendet\n");
    c.finish();
  };
  const auto off = streamedWithErrors(false, failing);
  EXPECT_EQ(off.first, "\n■ Lese ZELK.INI... \n■ Kann Datei nicht öffnen\n■ Zelk beendet\n");
  EXPECT_EQ(off.second, "■ Kann Datei nicht öffnen\n");
  EXPECT_EQ(streamedWithErrors(true, failing).second, "");
  // Held back and released at the end: the same.
  const auto held = streamedWithErrors(false, [&](Console& c) {
    c.holdBack();
    failing(c);
  });
  // The error line makes finish() write what was held, in the same order, so both streams match
  // those of the console that never held back.
  EXPECT_EQ(held, off);
  // No line is marked here, so neither the text, nor a redraw, nor the bell may reach the
  // terminal.
  EXPECT_EQ(streamedWithErrors(true,
                               [](Console& c) {
                                 c.holdBack();
                                 c.write("abc\a\ndef");
                                 c.finish();
                               }),
            (std::pair<std::string, std::string>{"", ""}));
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
  // The first line end finishes the text and the second an empty line, which is still written. The
  // last carriage return leaves an empty unfinished line, and finish() drops that.
  EXPECT_EQ(streamed(false,
                     [](Console& c) {
                       c.write("Zelk beendet\n\r\n\r");
                       c.finish();
                     }),
            "Zelk beendet\n\n");
}

TEST(StreamConsole, OnATerminalTheLineIsRedrawnLive) {
  EXPECT_EQ(streamed(true, [](Console& c) { c.write("abc"); }), "\rabc\x1b[K");
  // The move draws the line again; as the cursor then stands before its end, "\r" and a step of
  // one column to the right follow.
  EXPECT_EQ(streamed(true,
                     [](Console& c) {
                       c.write("abc");
                       c.moveToColumn(1);
                     }),
            "\rabc\x1b[K\rabc\x1b[K\r\x1b[1C");
  // The text is drawn before the bell rings, so the user sees what it is about. The line end then
  // finds no pending change and draws only the finished line.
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
