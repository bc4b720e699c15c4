// Terminal screens as tmux shows them: byte streams played in tmux panes of given sizes (UTF-8,
// RGB colours kept), and what each pane then holds, cell by cell, read back from tmux's own
// capture of the pane. A few tmux servers, on sockets of their own, serve all the streams of a
// run side by side; each plays them in batches, each stream in a session of its own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestralo::look {

// A colour as tmux keeps it: the terminal's own, a palette index, or RGB.
inline constexpr std::int64_t kOwnColour = -1;
inline constexpr std::int64_t kRgbColour = 0x1000000;  // kRgbColour | 0xRRGGBB
constexpr std::int64_t rgbColour(std::uint32_t rgb) {
  return kRgbColour | rgb;
}

struct TerminalCell {
  char32_t character = U' ';
  std::int64_t foreground = kOwnColour;
  std::int64_t background = kOwnColour;
  bool bold = false;
  bool blink = false;

  friend bool operator==(const TerminalCell&, const TerminalCell&) = default;
};

// A cell for failure messages: its character and colours.
std::string describe(const TerminalCell& cell);

struct TerminalScreen {
  int width = 0, height = 0;
  std::vector<std::vector<TerminalCell>> rows;  // `height` rows of `width` cells
  int cursorRow = 0, cursorCol = 0;             // 1-based
  const TerminalCell& cell(int row, int col) const { return rows[row - 1][col - 1]; }
};

// How colours are told in a reading: as RGB (utf8), as the 16 colours (utf8-16), or as the
// 16 colours with brightness as bold (the dos forms that syncterm writes).
enum class Palette { rgb, sixteen, bold };

// What the eye sees of a cell: blanks only their background, a full block as a blank in its
// colour, the upper and right half blocks as the lower and left ones with colours swapped,
// a glyph in its background's colour as a blank; blink only on what is not blank. Black, and
// the colour the terminal has of its own, are one background.
TerminalCell seen(TerminalCell cell, Palette palette);

// A stream to play, in a pane of `width` columns and `height` rows.
struct TerminalJob {
  std::string bytes;
  int width = 80;
  int height = 24;
};

class TmuxScreens {
 public:
  // Starts the server; available() tells whether tmux could be started.
  TmuxScreens();
  ~TmuxScreens();
  TmuxScreens(const TmuxScreens&) = delete;
  TmuxScreens& operator=(const TmuxScreens&) = delete;

  bool available() const { return available_; }
  // Plays each job in a fresh pane and gives its screen once the stream is read through;
  // nothing for a job whose screen could not be read.
  std::vector<std::optional<TerminalScreen>> show(const std::vector<TerminalJob>& jobs);

 private:
  static constexpr int kServers = 3;

  static bool tmux(const std::string& socket, const std::string& arguments);
  // Plays the jobs of `indexes` on one server, in batches.
  void play(std::size_t server, const std::vector<TerminalJob>& jobs,
            const std::vector<std::size_t>& indexes,
            std::vector<std::optional<TerminalScreen>>& screens) const;

  bool available_ = false;
  std::vector<std::string> sockets_;
  std::string folder_;
};

// A capture of a pane with its escape sequences ("capture-pane -e") as cells.
TerminalScreen parseCapture(std::string_view capture, int width, int height);

// UTF-8 text as characters; a byte that starts no character stands for U+FFFD.
std::u32string decodeUtf8(std::string_view text);

}  // namespace kestralo::look
