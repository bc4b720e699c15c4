/*
 * Turns byte streams into grids of cells by way of tmux, and folds cells that look alike into one
 * form. show deals the jobs out to one thread per server; play writes each stream to a file, has a
 * session show it, waits for a title set after it, then saves the pane's capture and cursor.
 * parseCapture rebuilds the grid from that text, with decodeUtf8 for the characters and applySgr
 * for the colours. The constructor fills in the folder and socket names, which the threads only
 * read, and each thread writes only its own jobs' results, so they share no lock.
 */
#include "tmux_screen.h"

#include <unistd.h>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace kestralo::look {

// Colours are printed in hex, so the terminal's own (-1) reads ffffffffffffffff and red in RGB
// 1ff0000. Bold is left out of the text, though operator== compares it.
std::string describe(const TerminalCell& cell) {
  char text[96];
  std::snprintf(text, sizeof text, "U+%04X fg %llx bg %llx%s",
                static_cast<unsigned>(cell.character), static_cast<long long>(cell.foreground),
                static_cast<long long>(cell.background), cell.blink ? " blink" : "");
  return text;
}
namespace {

// Sessions played at once: tmux keeps every pane's cells in memory.
constexpr std::size_t kBatch = 32;

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The SGR parameters of a capture applied to a cell's attributes.
void applySgr(std::string_view parameters, TerminalCell& pen) {
  std::vector<int> values;
  std::size_t at = 0;
  // The bound is <= so that empty parameters still give one value: ESC[m yields {0}, a reset. An
  // empty field counts as 0 too, as atoi gives 0 for no digits.
  while (at <= parameters.size()) {
    const std::size_t end = std::min(parameters.find_first_of(";:", at), parameters.size());
    values.push_back(std::atoi(std::string(parameters.substr(at, end - at)).c_str()));
    at = end + 1;
  }
  for (std::size_t i = 0; i < values.size(); ++i) {
    const int v = values[i];
    // Reads the operands of 38 or 48 and moves i past them, as they would otherwise be taken for
    // codes of their own: the 5 in 38;5;1 would switch blink on. 38;2;0;85;255 gives kRgbColour |
    // 0x0055FF.
    auto extended = [&](std::int64_t& plane) {
      if (i + 2 < values.size() && values[i + 1] == 5) {
        plane = values[i + 2];
        i += 2;
      } else if (i + 4 < values.size() && values[i + 1] == 2) {
        plane = rgbColour(
            static_cast<std::uint32_t>(values[i + 2] << 16 | values[i + 3] << 8 | values[i + 4]));
        i += 4;
      }
    };
    if (v == 0) {
      pen = TerminalCell{};
    } else if (v == 1) {
      pen.bold = true;
    } else if (v == 22) {
      pen.bold = false;
    } else if (v == 5) {
      pen.blink = true;
    } else if (v == 25) {
      pen.blink = false;
    } else if (v >= 30 && v <= 37) {
      pen.foreground = v - 30;
    } else if (v >= 90 && v <= 97) {
      // Bright colours follow the eight plain ones: 91 becomes 9, the index that seen also reaches
      // from a bold 1.
      pen.foreground = v - 90 + 8;
    } else if (v == 39) {
      pen.foreground = kOwnColour;
    } else if (v >= 40 && v <= 47) {
      pen.background = v - 40;
    } else if (v >= 100 && v <= 107) {
      pen.background = v - 100 + 8;
    } else if (v == 49) {
      pen.background = kOwnColour;
    } else if (v == 38) {
      extended(pen.foreground);
    } else if (v == 48) {
      extended(pen.background);
    }
  }
}

// The cells a character takes in a terminal, by the C library's own table.
int characterCells(char32_t c) {
  // A static local is set up once even when several play threads arrive together, so setlocale,
  // which changes the whole process, is not called again per character.
  static const bool utf8 = std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr;
  if (!utf8 || c < 0x300) return 1;
  const int cells = ::wcwidth(static_cast<wchar_t>(c));
  // wcwidth gives -1 for what it holds unprintable; such a character still takes one cell here.
  return cells < 0 ? 1 : cells;
}

}  // namespace

std::u32string decodeUtf8(std::string_view text) {
  std::u32string characters;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const int length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || i + static_cast<std::size_t>(length) > text.size()) {
      characters += U'\uFFFD';
      ++i;
      continue;
    }
    // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for two, three or four bytes. E2
    // 96 88 gives 2, then 0x96, then 0x2588, the full block.
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    bool valid = true;
    for (int k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
      valid = valid && (next & 0xC0) == 0x80;
      c = c << 6 | (next & 0x3F);
    }
    characters += valid ? c : U'\uFFFD';
    // After a broken sequence only the lead byte is passed, so the bytes behind it are read
    // afresh: C3 41 gives U+FFFD and then A.
    i += valid ? static_cast<std::size_t>(length) : 1;
  }
  return characters;
}

TerminalScreen parseCapture(std::string_view capture, int width, int height) {
  TerminalScreen screen;
  screen.width = width;
  screen.height = height;
  screen.rows.assign(static_cast<std::size_t>(height),
                     std::vector<TerminalCell>(static_cast<std::size_t>(width)));
  const std::u32string text = decodeUtf8(capture);
  // The pen lasts across line ends; only an SGR sequence changes it. Cells that the capture does
  // not reach keep the blank default.
  TerminalCell pen;
  int row = 1, col = 1;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char32_t c = text[i];
    if (c == 27 && i + 1 < text.size() && text[i + 1] == U'[') {
      std::size_t end = i + 2;
      std::string parameters;
      while (end < text.size() &&
             (text[end] == U';' || text[end] == U':' || (text[end] >= U'0' && text[end] <= U'9')))
        parameters += static_cast<char>(text[end++]);
      if (end < text.size() && text[end] == U'm') applySgr(parameters, pen);
      // end stands on the sequence's final byte, and the loop's ++i steps over it. A final byte
      // other than m is dropped with its parameters.
      i = end;
      continue;
    }
    if (c == U'\n') {
      ++row;
      col = 1;
      continue;
    }
    // A combining mark takes no cell of its own, a wide character two (the second a blank).
    const int cells = characterCells(c);
    if (cells == 0) continue;
    if (row <= height && col <= width) {
      TerminalCell& cell =
          screen.rows[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(col - 1)];
      cell = pen;
      cell.character = c;
    }
    col += cells;
  }
  return screen;
}

TmuxScreens::TmuxScreens() {
  char folder[] = "/tmp/kestralo-tmux-XXXXXX";
  // mkdtemp writes the name into the array itself. If it fails, folder_ and sockets_ stay empty,
  // so the destructor has nothing to stop or remove and show gives no screens.
  if (::mkdtemp(folder) == nullptr) return;
  folder_ = folder;
  available_ = true;
  for (int server = 0; server < kServers; ++server) {
    const std::string socket =
        "kestralo-look-" + std::to_string(::getpid()) + "-" + std::to_string(server);
    // Noted before the server starts, so that the destructor also stops one whose later set-up
    // command failed.
    sockets_.push_back(socket);
    std::filesystem::create_directory(folder_ + "/" + std::to_string(server));
    // The keep session holds the server up, since tmux by default exits with its last session and
    // play kills each of its own. /dev/null as configuration keeps the user's settings out.
    available_ = available_ &&
                 tmux(socket, "-f /dev/null new-session -d -s keep -x 80 -y 24 'sleep 100000'") &&
                 tmux(socket, "set -g history-limit 0");
  }
}

TmuxScreens::~TmuxScreens() {
  // The servers go first, as their panes may still be reading files in the folder.
  for (const std::string& socket : sockets_) tmux(socket, "kill-server");
  if (!folder_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
}

bool TmuxScreens::tmux(const std::string& socket, const std::string& arguments) {
  const std::string command =
      "LC_ALL=C.UTF-8 tmux -u -L " + socket + " " + arguments + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

std::vector<std::optional<TerminalScreen>> TmuxScreens::show(const std::vector<TerminalJob>& jobs) {
  std::vector<std::optional<TerminalScreen>> screens(jobs.size());
  if (!available_) return screens;
  // The servers take the jobs in turn, side by side.
  std::vector<std::thread> players;
  for (int server = 0; server < kServers; ++server) {
    // server is captured by value because the loop changes it while the threads run; the rest may
    // be references, as show joins every thread before it returns.
    players.emplace_back([&, server] {
      std::vector<std::size_t> mine;
      // With seven jobs and three servers, server 0 takes 0, 3 and 6, server 1 takes 1 and 4,
      // server 2 takes 2 and 5.
      for (std::size_t i = static_cast<std::size_t>(server); i < jobs.size(); i += kServers)
        mine.push_back(i);
      play(static_cast<std::size_t>(server), jobs, mine, screens);
    });
  }
  for (std::thread& player : players) player.join();
  return screens;
}

void TmuxScreens::play(std::size_t server, const std::vector<TerminalJob>& jobs,
                       const std::vector<std::size_t>& indexes,
                       std::vector<std::optional<TerminalScreen>>& screens) const {
  const std::string& socket = sockets_[server];
  const std::string folder = folder_ + "/" + std::to_string(server);
  for (std::size_t first = 0; first < indexes.size(); first += kBatch) {
    const std::size_t last = std::min(indexes.size(), first + kBatch);
    // Each stream is played by cat; a title set after it tells that tmux has read it through.
    // The pane's process lives on, as tmux may drop what a pane that has ended still had to
    // read.
    std::string start, capture;
    for (std::size_t k = first; k < last; ++k) {
      const std::size_t i = indexes[k];
      // The name carries the job's index, from which the cursor lines below find their job again.
      const std::string name = "j" + std::to_string(i);
      const std::string stream = folder + "/" + name;
      // The temporary stream closes at the end of the statement, so the file is complete before
      // cat opens it.
      std::ofstream(stream, std::ios::binary) << jobs[i].bytes;
      // The backslashes are unpacked by C++, by tmux's double quotes and by printf in turn; the
      // pane receives ESC ]2;done ESC \, which sets the title.
      start += "new-session -d -s " + name + " -x " + std::to_string(jobs[i].width) + " -y " +
               std::to_string(jobs[i].height) + " \"cat " + stream +
               "; printf '\\\\033]2;done\\\\033\\\\\\\\'; exec sleep 100000\"\n";
      // -N keeps trailing spaces, and rows 0 to height - 1 are the visible pane. The session is
      // killed last, once its cells and cursor have been read.
      capture += "capture-pane -e -N -t " + name + " -S 0 -E " +
                 std::to_string(jobs[i].height - 1) + " -b " + name + "\nsave-buffer -b " + name +
                 " " + stream + ".screen\n" + "display -p -t " + name + " '" + name +
                 " #{cursor_y} #{cursor_x}'\n" + "kill-session -t " + name + "\n";
    }
    std::ofstream(folder + "/start") << start;
    std::ofstream(folder + "/capture") << capture;
    if (!tmux(socket, "source-file " + folder + "/start")) continue;
    // Wait until every pane has set its title (at most a minute).
    const std::string titles = folder + "/titles";
    for (int round = 0; round < 6000; ++round) {
      const std::string command = "LC_ALL=C.UTF-8 tmux -u -L " + socket +
                                  " list-panes -a -F '#{session_name} #{pane_title}' > " + titles;
      if (std::system(command.c_str()) != 0) break;
      const std::string listed = readFile(titles);
      // The space after the number keeps j1 from being found in the line of j11.
      std::size_t done = 0;
      for (std::size_t k = first; k < last; ++k)
        done += listed.find("j" + std::to_string(indexes[k]) + " done\n") != std::string::npos;
      if (done == last - first) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The cursors, one line per pane ("jN y x"), as display -p prints them.
    const std::string cursors = folder + "/cursors";
    // Not run through tmux(), which throws away the output that display -p prints here.
    const std::string command = "LC_ALL=C.UTF-8 tmux -u -L " + socket + " source-file " + folder +
                                "/capture > " + cursors + " 2>/dev/null";
    if (std::system(command.c_str()) != 0) continue;
    std::istringstream cursorLines(readFile(cursors));
    for (std::string name; cursorLines >> name;) {
      int y = -1, x = -1;
      cursorLines >> y >> x;
      const auto i = static_cast<std::size_t>(std::atoi(name.c_str() + 1));
      if (i >= jobs.size() || y < 0) continue;
      const std::string stream = folder + "/" + name;
      TerminalScreen screen =
          parseCapture(readFile(stream + ".screen"), jobs[i].width, jobs[i].height);
      // tmux counts the cursor from 0 and the screen from 1: "j7 2 10" is row 3, column 11.
      screen.cursorRow = y + 1;
      screen.cursorCol = x + 1;
      screens[i] = std::move(screen);
    }
  }
}

TerminalCell seen(TerminalCell cell, Palette palette) {
  if (palette == Palette::bold) {
    // Own colour must become 7 before the bold step: bold then makes it 15, while -1 + 8 would
    // leave it at 7, like plain text.
    if (cell.foreground == kOwnColour) cell.foreground = 7;
    if (cell.bold && cell.foreground < 8) cell.foreground += 8;
  }
  cell.bold = false;
  const std::int64_t black = palette == Palette::rgb ? rgbColour(0) : 0;
  if (cell.background == black) cell.background = kOwnColour;
  auto blank = [&](std::int64_t background) {
    TerminalCell shown;
    shown.background = background == black ? kOwnColour : background;
    return shown;
  };
  const char32_t c = cell.character;
  if (c == U' ' || c == U'\u00A0' || c == 0) return blank(cell.background);
  // A blinking glyph leaves before the block rules, so it keeps its shape and both colours.
  if (cell.blink) return cell;
  if (c == U'█') return blank(cell.foreground);
  // Black was folded into the own colour for the background alone, so black on black no longer
  // compares equal and needs the second test.
  if (cell.foreground == cell.background ||
      (cell.background == kOwnColour && cell.foreground == black))
    return blank(cell.background);
  if (c == U'▀' || c == U'▐') {
    // An upper half in 4 on the own background becomes a lower half in black on 4. The two lines
    // after the recolouring restore the rule that black is own as background and black as
    // foreground.
    std::swap(cell.foreground, cell.background);
    cell.character = c == U'▀' ? U'▄' : U'▌';
    if (cell.background == black) cell.background = kOwnColour;
    if (cell.foreground == kOwnColour) cell.foreground = black;
  }
  return cell;
}

}  // namespace kestralo::look
