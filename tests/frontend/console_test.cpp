/*
 * Drives a Console through a sink that collects its bytes and compares the exact output in its two
 * modes. With the terminal flag false, the console edits a line in memory and sends it once ended
 * or restored; with true, cursor moves and colours go out as escape sequences. Each console lives
 * in an inner block, so the final comparison also covers whatever its destruction writes.
 */
#include "platform/console.h"

#include <gtest/gtest.h>

#include <string>

namespace kestralo::platform {
namespace {

struct Captured {
  std::string bytes;
  // The sink holds a pointer to this object, so a Captured must outlive the console and must not
  // be moved meanwhile.
  ConsoleSink sink() {
    return [this](std::string_view b) {
      bytes += b;
      return true;
    };
  }
};

TEST(TranscriptConsole, WritesOnlyTheLineAsItFinallyStands) {
  Captured out;
  {
    Console console(out.sink(), false);
    console.setColours(7, 0);
    console.showCursor(6, 7);
    console.print("ART.ANS");
    console.tabTo(15);
    console.print("Optimizing...");
    EXPECT_EQ(console.column(), 28);
    console.moveToColumn(28);
    console.print(" 51.2%");
    console.flush();
    EXPECT_EQ(out.bytes, "");  // nothing of an open line, no repaint
    console.moveToColumn(28);
    console.print("100.0%");
    console.moveToColumn(1);
    console.print("ART.ANS");
    // The tab writes blanks over columns 8 to 19, wiping "Optim"; "done" then covers "izin" in
    // columns 20 to 23, which leaves "g..." before the percentage.
    console.tabTo(20);
    console.print("done");
    console.endLine();
    console.print("open");
    console.restore();
  }
  // The line ends in CR LF; the open line is still written at the end.
  EXPECT_EQ(out.bytes, "ART.ANS" + std::string(12, ' ') + "doneg...100.0%\r\nopen");
}

TEST(Console, TabToPastColumnEndsTheLineFirst) {
  for (bool terminal : {false, true}) {
    Captured out;
    {
      Console console(out.sink(), terminal);
      // Eighteen characters put the cursor at column 19, already past 15, so the tab has to start
      // a new line and pad 14 blanks.
      console.print("LONGER-THAN-14.ANS");
      console.tabTo(15);
      EXPECT_EQ(console.column(), 15);
      console.tabTo(15);  // already there: nothing
      console.print("x");
      console.endLine();
    }
    EXPECT_EQ(out.bytes, "LONGER-THAN-14.ANS\r\n" + std::string(14, ' ') + "x\r\n") << terminal;
  }
}

TEST(Console, ClearToEndOfLineBlanksWhatStandsRightOfTheCursor) {
  for (bool terminal : {false, true}) {
    Captured out;
    {
      Console console(out.sink(), terminal);
      console.print("Optimizing... 51.2%");
      console.moveToColumn(4);
      console.clearToEndOfLine();
      EXPECT_EQ(console.column(), 4);
      console.print("x");
      console.endLine();
    }
    EXPECT_EQ(out.bytes, terminal ? "Optimizing... 51.2%\x1b[4G\x1b[Kx\r\n" : "Optx\r\n");
  }
}

TEST(Console, UtfEightCharactersTakeOneColumn) {
  Captured out;
  {
    Console console(out.sink(), false);
    // Six bytes but five characters, hence column 6.
    console.print("caf\xc3\xa9!");
    EXPECT_EQ(console.column(), 6);
    console.moveToColumn(4);
    console.print("e");  // replaces the whole character
    console.endLine();
  }
  EXPECT_EQ(out.bytes, "cafe!\r\n");
}

TEST(TerminalConsole, UsesAnsiSequencesForColumnsColoursAndCursor) {
  Captured out;
  {
    Console console(out.sink(), true);
    console.setColours(7, 0);
    console.showCursor(6, 7);
    console.print("AB");
    console.moveToColumn(28);
    console.print("100.0%");
    EXPECT_EQ(console.column(), 34);
    console.endLine();
    // Colour 14 comes out as bold plus 33, and background 1 as 44.
    console.setColours(14, 1);
    console.restore();
  }
  EXPECT_EQ(out.bytes,
            "\x1b[0;37;40m\x1b[?25h\x1b[3 q"
            "AB\x1b[28G100.0%\r\n"
            "\x1b[0;1;33;44m"
            "\x1b[0m\x1b[0 q\x1b[?25h");
}

TEST(Console, StopsWritingToABrokenDestination) {
  int calls = 0;
  {
    Console console(
        [&](std::string_view) {
          ++calls;
          return false;
        },
        false);
    console.print("a");
    console.endLine();
    console.print("b");
    console.endLine();
  }
  // The refused first line is the only call: neither the second line nor the destructor tries the
  // sink again.
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace kestralo::platform
