// The options of the POSIX form end to end: the real binary over a small tree of its own,
// over the shared corpora with one job and with eight, and killed while it replaces inputs.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "engine/engine.h"
#include "frontend/conversion.h"
#include "frontend/drawing_conversion.h"
#include "process_support.h"
#include "test_support.h"

namespace kestralo {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::runShell;
using testing::sampleArt;
using testing::TempDir;
using testing::writeFile;

// The expected bytes come from the library run inside the test, so a case checks the binary
// against the conversion code rather than against stored output. Each call makes its own engine,
// so nothing from an earlier drawing can carry over. `finalScreen` stands for the switch /Z of the
// command line.
std::string converted(std::string_view input, bool finalScreen = false) {
  EngineOptions options;
  options.finalScreen = finalScreen;
  Engine engine(options);
  return convertFileBytes(engine, input);
}

// Sample art that ends outside any escape sequence, so that it converts the same whichever
// file came before it.
std::string wholeArt(std::size_t size, unsigned seed) {
  std::string art = sampleArt(size, seed);
  const std::size_t escape = art.rfind('\x1b');
  // The last ESC counts as finished when an "m" or a "C" comes anywhere after it. "ab\x1b[1mcd"
  // stays whole, while "ab\x1b[1;3" is cut to "ab", so the result can be shorter than `size`.
  if (escape != std::string::npos && art.find_first_of("mC", escape) == std::string::npos) {
    art.resize(escape);
  }
  return art;
}

// Every entry below `root` (links as links), with a tag for what it holds: the name of the
// art it is, "new " and that name when it is that art converted, "->" and the target for a
// link, "/" for a folder.
std::map<std::string, std::string> treeOf(const fs::path& root,
                                          const std::map<std::string, std::string>& art) {
  std::map<std::string, std::string> tree;
  // The iterator lists a link to a folder but does not go into it, so a link cannot bring entries
  // in twice or make the walk endless.
  for (auto it = fs::recursive_directory_iterator(root); it != fs::end(it); ++it) {
    const std::string path = it->path().lexically_relative(root).string();
    // The link test has to come first: is_directory() and readFile() both follow links, and
    // pack/link.ans would otherwise be tagged as the art of its target.
    if (it->is_symlink()) {
      tree[path] = "->" + fs::read_symlink(it->path()).string();
    } else if (it->is_directory()) {
      tree[path] = "/";
    } else {
      const std::string bytes = readFile(it->path());
      // The tag "?" stays when the bytes are neither an art nor its conversion, so a half-written
      // output or a stray file shows up as a difference in the comparison of trees.
      tree[path] = "?";
      for (const auto& [tag, content] : art) {
        if (bytes == content) tree[path] = tag;
        // Checked after the plain match, so an art that converts to itself would be tagged "new".
        // The conversion here is the one without /Z, so a case that passes /Z cannot be described
        // by these tags.
        if (bytes == converted(content)) tree[path] = "new " + tag;
      }
    }
  }
  return tree;
}

// pack/A.ANS, pack/sub/A.ANS, pack/NOTE.TXT, a hidden pack/.h.ans, a link pack/link.ans to
// A.ANS, other/A.ANS, and an empty folder "out".
class SmallTree {
 public:
  SmallTree() {
    fs::create_directories(dir_ / "pack" / "sub");
    fs::create_directories(dir_ / "other");
    fs::create_directories(dir_ / "out");
    writeFile(dir_ / "pack" / "A.ANS", art_["a"]);
    writeFile(dir_ / "pack" / "sub" / "A.ANS", art_["b"]);
    writeFile(dir_ / "pack" / "NOTE.TXT", art_["t"]);
    writeFile(dir_ / "pack" / ".h.ans", art_["c"]);
    writeFile(dir_ / "other" / "A.ANS", art_["c"]);
    // The target is relative to the link's own folder, which makes the tag "->A.ANS" the same
    // whatever the name of the temporary folder.
    fs::create_symlink("A.ANS", dir_ / "pack" / "link.ans");
    // Taken last, once every entry exists, because the cases build their expected tree from this
    // snapshot.
    before_ = tree();
  }
  // Reads the disk again at each call, so it shows the tree as it is now, while before() keeps the
  // state from the constructor.
  std::map<std::string, std::string> tree() const { return treeOf(dir_.path(), art_); }
  const fs::path& path() const { return dir_.path(); }
  const std::map<std::string, std::string>& before() const { return before_; }
  const std::string& art(const std::string& tag) const { return art_.at(tag); }

 private:
  TempDir dir_;
  std::map<std::string, std::string> art_ = {{"a", wholeArt(3000, 1)},
                                             {"b", wholeArt(2000, 2)},
                                             {"c", wholeArt(900, 3)},
                                             {"t", wholeArt(700, 4)}};
  std::map<std::string, std::string> before_;
};

// One command line and all it may do. `changes` can add or retag an entry but cannot say that one
// is gone. `lines` gives only the start of each line but must have an entry for every line, and
// `errors` is compared whole.
struct TreeCase {
  // Shell text, not a list of arguments: the quotes in '*.TXT' keep the shell from expanding the
  // pattern, so the program gets it as written.
  const char* arguments;
  int status;
  std::map<std::string, std::string> changes;  // entries that differ from the tree before
  std::vector<std::string> lines;              // the start of each line of standard output
  std::string errors;                          // standard error
};

// Splits at CR LF only, so a bare LF stays inside its line. A CR LF at the very end adds no empty
// line, and text after the last CR LF is a line too: "a\r\nb" gives "a" and "b".
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find("\r\n", at);
    // Without a further CR LF, `end` is npos and the count is far too large; substr() cuts it at
    // the end of the text.
    lines.push_back(text.substr(at, end - at));
    at = end == std::string::npos ? text.size() : end + 2;
  }
  return lines;
}

TEST(OptionsTest, EachCombinationWritesWhatItSays) {
  // 5000 is the 3000 bytes of art "a" and the 2000 of art "b", so it holds only while wholeArt()
  // cuts nothing from either. Another size or seed in SmallTree changes this number. The text
  // stops before the new size, which the cases do not fix.
  const std::string twoConverted = "Total: 2 converted, 0 skipped, 0 failed; Old 5000 New ";
  // Both inputs are named A.ANS and would go to the same place in "out". The input named first
  // gets the output, and the later one fails without touching it.
  const std::string collision =
      "kestralo: other/A.ANS: its output out/A.ANS is already that of pack/A.ANS\r\n";
  const std::vector<TreeCase> cases = {
      {"-r pack",
       0,
       {{"pack/A.NEW", "new a"}, {"pack/sub/A.NEW", "new b"}},
       {"A.ANS         New file: pack/A.NEW ", "A.ANS         New file: pack/sub/A.NEW ",
        twoConverted},
       ""},
      {"-r pack '*.TXT'",
       0,
       {{"pack/NOTE.NEW", "new t"}},
       {"NOTE.TXT      New file: pack/NOTE"},
       ""},
      {"-r -d out pack",
       0,
       {{"out/A.ANS", "new a"}, {"out/sub", "/"}, {"out/sub/A.ANS", "new b"}},
       {"A.ANS         New file: out/A.ANS ", "A.ANS         New file: out/sub/A.ANS ",
        twoConverted},
       ""},
      {"-r -j 3 --dest=out pack",
       0,
       {{"out/A.ANS", "new a"}, {"out/sub", "/"}, {"out/sub/A.ANS", "new b"}},
       {"A.ANS         New file: out/A.ANS ", "A.ANS         New file: out/sub/A.ANS ",
        twoConverted},
       ""},
      {"-d out pack/A.ANS other/A.ANS",
       1,
       {{"out/A.ANS", "new a"}},
       {"A.ANS         New file: out/A.ANS ", "Total: 1 converted, 0 skipped, 1 failed"},
       collision},
      {"-d pack pack/sub/A.ANS pack/A.ANS",
       1,
       {},
       {"Total: 0 converted, 0 skipped, 2 failed"},
       "kestralo: pack/sub/A.ANS: its output pack/A.ANS is an input of this run\r\n"
       "kestralo: pack/A.ANS: its output pack/A.ANS is an input of this run\r\n"},
      {"-ri pack",
       0,
       {{"pack/A.ANS", "new a"}, {"pack/sub/A.ANS", "new b"}},
       {"A.ANS         Replaced ", "A.ANS         Replaced ", twoConverted},
       ""},
      {"-i pack/.h.ans other/A.ANS",
       0,
       {{"pack/.h.ans", "new c"}, {"other/A.ANS", "new c"}},
       {".h.ans        Replaced ", "A.ANS         Replaced ", "Total: 2 converted"},
       ""},
      {"-i pack/link.ans", 1, {}, {}, "kestralo: pack/link.ans: a symbolic link, not replaced\r\n"},
      {"-i other/A.ANS pack/../other/A.ANS",
       1,
       {{"other/A.ANS", "new c"}},
       {"A.ANS         Replaced ", "Total: 1 converted, 0 skipped, 1 failed"},
       "kestralo: pack/../other/A.ANS: the same file as other/A.ANS\r\n"},
      {"-r pack out",
       1,
       {{"pack/A.NEW", "new a"}, {"pack/sub/A.NEW", "new b"}},
       {"No file matches: out", "A.ANS ", "A.ANS ", twoConverted},
       ""},
      {"-n -r -d out pack",
       0,
       {},
       {"A.ANS         New file: out/A.ANS ", "A.ANS         New file: out/sub/A.ANS ",
        twoConverted},
       ""},
      {"-n -i -r pack",
       0,
       {},
       {"A.ANS         Replaced ", "A.ANS         Replaced ", twoConverted},
       ""},
      {"-q -r -j 2 pack",
       0,
       {{"pack/A.NEW", "new a"}, {"pack/sub/A.NEW", "new b"}},
       {twoConverted},
       ""},
      {"-q -d out pack/A.ANS other/A.ANS",
       1,
       {{"out/A.ANS", "new a"}},
       {"Total: 1 converted, 0 skipped, 1 failed"},
       collision},
  };
  for (const TreeCase& c : cases) {
    SCOPED_TRACE(c.arguments);
    // A new tree for each case, since most cases write into it and the outputs of one would
    // otherwise meet the next.
    SmallTree small;
    const testing::ShellResult result =
        runShell(small.path(), std::string(R"("$KESTRALO" )") + c.arguments);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.errors, c.errors);
    // The whole tree is compared, not only the changed entries, so a converted hidden file, a
    // followed link or a temporary file left behind fails the case as well.
    std::map<std::string, std::string> expected = small.before();
    for (const auto& [path, tag] : c.changes) expected[path] = tag;
    EXPECT_EQ(small.tree(), expected);
    const std::vector<std::string> lines = linesOf(result.output);
    // An assertion that ends the test, because the loop below indexes c.lines by the number of
    // lines the program wrote.
    ASSERT_EQ(lines.size(), c.lines.size()) << result.output;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_TRUE(lines[i].starts_with(c.lines[i])) << lines[i];
    }
  }
}

TEST(OptionsTest, UsageErrorsTouchNothing) {
  // One tree serves all the cases because none of them may change it; the comparison after each
  // case shows which one did.
  SmallTree small;
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"-i -d out pack/A.ANS", "--in-place and --dest cannot go together"},
      {"-r", "--recursive needs a folder to walk"},
      {"-r pack/A.ANS", "--recursive needs a folder to walk"},
      {"-j 0 pack/A.ANS", "option -j needs a number from 1 to 256, not '0'"},
      {"--jobs pack/A.ANS", "option --jobs needs a number from 1 to 256, not 'pack/A.ANS'"},
      {"-d missing pack/A.ANS", "missing: No such file or directory"},
      {"-d pack/A.ANS pack/A.ANS", "pack/A.ANS: Not a directory"},
      {"--dest", "option --dest needs a folder"},
      {"-i - < pack/A.ANS", "standard input (\"-\") takes none of"},
      {"-n - < pack/A.ANS", "standard input (\"-\") takes none of"},
      {"--input=cp437 pack/A.ANS", "--input takes terminal, dos or auto, not \"cp437\""},
  };
  for (const auto& [arguments, error] : cases) {
    SCOPED_TRACE(arguments);
    // The shell carries out the redirection in the cases that read "-", so the program sees only
    // the options and the "-".
    const testing::ShellResult result = runShell(small.path(), R"("$KESTRALO" )" + arguments);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.output, "");
    EXPECT_TRUE(result.errors.starts_with("kestralo: " + error)) << result.errors;
    EXPECT_EQ(small.tree(), small.before());
  }
}

// A file is replaced only by a smaller output, with its mode and times; --preserve gives an
// output in a destination the same.
TEST(OptionsTest, InPlaceOnlyWhenSmallerWithModeAndTimesKept) {
  // Two inputs take the two ways of a run in place: A.ANS shrinks and is replaced, PLAIN.ANS does
  // not and is left alone. Both must come out with the mode and the modification time they were
  // given.
  SmallTree small;
  const fs::path input = small.path() / "pack" / "A.ANS";
  const fs::path plain = small.path() / "pack" / "PLAIN.ANS";
  writeFile(plain, "ABC");  // nothing to save
  // The first entry is the access time, the second the modification time, which is the one checked
  // below. Its quarter of a second shows whether the part below a second is kept too.
  const struct timespec times[2] = {{1500000000, 0}, {1600000000, 250000000}};
  for (const fs::path& path : {input, plain}) {
    // The mode 0604 is one that a newly created file does not get under the usual umasks, so
    // finding it afterwards means that it was carried over.
    ASSERT_EQ(::chmod(path.c_str(), 0604), 0);
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  }
  struct stat plainBefore;
  ASSERT_EQ(::stat(plain.c_str(), &plainBefore), 0);
  // The second run starts only if the first one succeeded, so the single status of 0 stands for
  // both, and the output holds the lines of both.
  const testing::ShellResult result =
      runShell(small.path(), R"("$KESTRALO" -i pack/A.ANS pack/PLAIN.ANS && )"
                             R"("$KESTRALO" -p -d out pack/sub/A.ANS)");
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_NE(result.output.find("PLAIN.ANS     Kept: not smaller        Old 3       New 3 "),
            std::string::npos)
      << result.output;
  EXPECT_EQ(readFile(input), converted(small.art("a")));
  EXPECT_EQ(readFile(plain), "ABC");
  for (const fs::path& path : {input, plain}) {
    struct stat kept;
    ASSERT_EQ(::stat(path.c_str(), &kept), 0);
    EXPECT_EQ(kept.st_mode & 07777, 0604u) << path;
    EXPECT_EQ(kept.st_mtim.tv_sec, 1600000000) << path;
    EXPECT_EQ(kept.st_mtim.tv_nsec, 250000000) << path;
  }
  struct stat plainAfter, preserved, source;
  ASSERT_EQ(::stat(plain.c_str(), &plainAfter), 0);
  // A new file renamed over the old one would have another inode, even with the same bytes, mode
  // and times.
  EXPECT_EQ(plainAfter.st_ino, plainBefore.st_ino);  // left as it was, not written again
  ASSERT_EQ(::stat((small.path() / "out" / "A.ANS").c_str(), &preserved), 0);
  ASSERT_EQ(::stat((small.path() / "pack" / "sub" / "A.ANS").c_str(), &source), 0);
  EXPECT_EQ(preserved.st_mode & 07777, source.st_mode & 07777);
  EXPECT_EQ(preserved.st_mtim.tv_sec, source.st_mtim.tv_sec);
  EXPECT_EQ(preserved.st_mtim.tv_nsec, source.st_mtim.tv_nsec);
  EXPECT_TRUE(testing::temporariesIn(small.path() / "pack").empty());
}

// Eight jobs give the lines, the status and every output of one job, over both corpora.
TEST(OptionsCorpusTest, EightJobsGiveWhatOneJobGives) {
  for (const char* corpus : {KESTRALO_CORPUS_DIR, KESTRALO_CORPUS_TODAY_DIR}) {
    // GTEST_SKIP returns from the whole test, so no corpus after a missing one is run.
    if (!fs::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
    SCOPED_TRACE(corpus);
    TempDir dir;
    // Each run in a folder of its own, into "out" there, so that the lines name the same
    // outputs.
    for (const char* jobs : {"1", "8"}) {
      fs::create_directories(dir / jobs / "out");
      // The echo writes the status of the run as the last line of lines.txt, where it is compared
      // along with the other lines. It also makes the script itself succeed, so a corpus with
      // files that fail can still be used: only the sameness of both runs counts.
      const std::string script = std::string(R"(cd )") + jobs + R"( && "$KESTRALO" -r -d out -j )" +
                                 jobs + " '" + corpus +
                                 R"(' '*.*' > lines.txt; echo $? >> lines.txt)";
      ASSERT_EQ(runShell(dir.path(), script).status, 0);
    }
    const std::string lines = readFile(dir / "1" / "lines.txt");
    EXPECT_EQ(readFile(dir / "8" / "lines.txt"), lines);
    // This counts bytes, not lines. It keeps two runs that both stopped early with the same short
    // text from passing as equal.
    EXPECT_GT(lines.size(), 1000u);
    std::size_t outputs = 0;
    for (const auto& entry : fs::recursive_directory_iterator(dir / "1" / "out")) {
      if (!entry.is_regular_file()) continue;
      ++outputs;
      const fs::path other = dir / "8" / "out" / fs::relative(entry.path(), dir / "1" / "out");
      EXPECT_EQ(readFile(other), readFile(entry.path())) << other;
    }
    EXPECT_GT(outputs, 0u);
  }
}

// With /Z a drawing whose rewrite would be larger is kept as it is, by each of several jobs
// as by one job alone.
TEST(OptionsTest, SeveralJobsKeepADrawingWhoseRewriteIsLarger) {
  TempDir dir;
  fs::create_directories(dir / "pack");
  for (int i = 0; i < 4; ++i) {
    // The L files are the drawings whose rewrite would be larger, the S files ordinary art. Mixed
    // in one folder, they make the jobs meet kept and rewritten drawings in the same run.
    writeFile(dir / "pack" / ("L" + std::to_string(i) + ".ANS"), testing::fullRowsArt(3 + i));
    writeFile(dir / "pack" / ("S" + std::to_string(i) + ".ANS"), wholeArt(2000, 10 + i));
  }
  for (const char* jobs : {"1", "4"}) {
    fs::create_directories(dir / jobs / "out");
    // Each run works from its own folder and writes to "out" there, so both name the same paths in
    // their lines. Nothing follows the program in this script, so the status checked below is its
    // own.
    const std::string script = std::string("cd ") + jobs + R"( && "$KESTRALO" -r -d out -j )" +
                               jobs + " ../pack /Z > lines.txt";
    ASSERT_EQ(runShell(dir.path(), script).status, 0);
  }
  EXPECT_EQ(readFile(dir / "4" / "lines.txt"), readFile(dir / "1" / "lines.txt"));
  for (const auto& entry : fs::directory_iterator(dir / "pack")) {
    const std::string name = entry.path().filename().string();
    const std::string one = readFile(dir / "1" / "out" / name);
    EXPECT_EQ(readFile(dir / "4" / "out" / name), one) << name;
    if (name.starts_with('L')) {
      // Only the L files have to equal their input; for the S files it is enough that both runs
      // agree.
      EXPECT_EQ(one, readFile(entry.path())) << name;
    }
  }
}

// A kill at any moment of a run in place with eight jobs leaves every input whole, as it was
// or replaced; the temporary files it leaves are hidden and the next run passes them by.
TEST(OptionsKillTest, AKillDuringInPlaceLeavesEveryInputWhole) {
  TempDir dir;
  fs::create_directories(dir / "pack");
  std::map<std::string, std::string> inputs;
  for (int i = 0; i < 200; ++i) {
    const std::string name = "F" + std::to_string(1000 + i) + ".ANS";
    // The length grows by 97 bytes from file to file, from 30000 up to 49303 for the last, less
    // whatever wholeArt() cuts.
    inputs[name] = wholeArt(30000 + 97 * i, static_cast<unsigned>(i));
    writeFile(dir / "pack" / name, inputs[name]);
  }
  // Killed once right after the first input was replaced, once a little later.
  for (int laterMs : {0, 15}) {
    testing::Process process(dir.path(), {"-i", "-r", "-j", "8", "/Z", "pack"});
    ASSERT_TRUE(process.started());
    testing::waitUntil(
        [&] {
          for (const auto& [name, original] : inputs) {
            // An input is replaced only by a smaller output, so a changed size is enough to tell
            // that it was, without reading 200 files at each look.
            if (fs::file_size(dir / "pack" / name) != original.size()) return true;
          }
          return false;
        },
        10);
    std::this_thread::sleep_for(std::chrono::milliseconds(laterMs));
    // SIGKILL cannot be caught, so the program gets no chance to finish a file or remove its
    // temporary ones.
    process.signal(SIGKILL);
    process.finish();
    for (const auto& [name, original] : inputs) {
      const std::string now = readFile(dir / "pack" / name);
      // Three states count as whole. The second round runs over what the first one left, so a file
      // already replaced may be rewritten once more where that makes it smaller still. Anything
      // else, such as the first part of an output, fails.
      const bool whole = now == original || now == converted(original, true) ||
                         now == converted(converted(original, true), true);
      EXPECT_TRUE(whole) << name << " killed " << laterMs << " ms after the first";
    }
    for (const std::string& temporary : testing::temporariesIn(dir / "pack")) {
      EXPECT_TRUE(temporary.starts_with(".kestralo-"));
    }
  }
  // This run is left to finish, over a folder that may still hold temporary files from the killed
  // ones. They start with a dot, and the walk of -r leaves hidden entries out.
  const testing::ShellResult again = runShell(dir.path(), R"("$KESTRALO" -q -i -r /Z pack)");
  EXPECT_EQ(again.status, 0) << again.output;
  for (const auto& [name, original] : inputs) {
    const std::string now = readFile(dir / "pack" / name);
    // The original bytes no longer count here: after a complete run every input must have been
    // replaced, once or twice.
    EXPECT_TRUE(now == converted(original, true) ||
                now == converted(converted(original, true), true))
        << name;
  }
}

}  // namespace
}  // namespace kestralo
