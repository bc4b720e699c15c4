// Helpers for tests that work with real files: a temporary folder and whole-file access.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace kestralo::testing {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kestralo-test-XXXXXX");
    if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

inline void writeFile(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The temporary files in a folder that outputs are written into before they take their names.
inline std::vector<std::string> temporariesIn(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::string name = entry.path().filename().string();
    if (name.starts_with(".kestralo-")) names.push_back(name);
  }
  return names;
}

// Bytes that give a conversion something to do: text in changing colours and positions.
inline std::string sampleArt(std::size_t size, unsigned seed = 1) {
  std::string art;
  unsigned state = seed;
  while (art.size() < size) {
    state = state * 1103515245u + 12345u;
    switch ((state >> 16) % 5) {
      case 0: art += "\x1b[0;1;3" + std::to_string((state >> 8) % 8) + "m"; break;
      case 1: art += "\x1b[" + std::to_string((state >> 9) % 20 + 1) + "C"; break;
      case 2: art += "\r\n"; break;
      default: art += static_cast<char>('A' + (state >> 10) % 26); break;
    }
  }
  art.resize(size);
  return art;
}

// A still picture whose rewrite is larger than itself: full blue rows, each ended by CR LF,
// which leaves a black row below each; the rewrite erases each of those rows as it comes in.
inline std::string fullRowsArt(int rows = 3) {
  std::string art;
  for (int row = 0; row < rows; ++row) art += "\x1b[44m" + std::string(80, 'A') + "\r\n";
  return art;
}

}  // namespace kestralo::testing
