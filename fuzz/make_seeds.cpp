// Writes the seed corpus of the fuzz targets: every sample drawing of examples/ (when that
// folder is there) under several switch sets, and streams from the look checks' generators.
// Usage: kestralo_fuzz_seeds EXAMPLES_FOLDER SEED_FOLDER
#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "frontend/sauce.h"
#include "fuzz_input.h"
#include "streams.h"

namespace {

using namespace kestralo;
using namespace kestralo::fuzzing;

struct Setting {
  EngineOptions options;
  int width;
};

constexpr Setting kSettings[] = {
    {{false, false, false}, 80},
    {{true, false, false}, 80},
    {{true, true, false}, 80},
    {{false, false, true}, 80},
    {{true, true, true}, 132},
    {{false, false, false}, 8},
    {{false, false, false, true}, 80},
    {{true, true, false, true}, 13},
    {{false, false, false, true, &kSyncTermTarget}, 80},
    {{false, false, false, true, &kUtf8Target}, 80},
    {{false, false, true, true, &kUtf8SixteenTarget}, 40},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: " << argv[0] << " EXAMPLES_FOLDER SEED_FOLDER\n";
    return 2;
  }
  const std::filesystem::path examples = argv[1];
  const std::filesystem::path seeds = argv[2];
  std::filesystem::create_directories(seeds);
  int written = 0;
  auto write = [&](const Setting& setting, std::string_view stream) {
    std::ofstream out(seeds / ("seed-" + std::to_string(written++)), std::ios::binary);
    out << header(setting.options, setting.width) << stream;
  };

  std::vector<std::filesystem::path> drawings;
  std::error_code error;
  if (std::filesystem::is_directory(examples, error)) {
    for (const auto& entry : std::filesystem::directory_iterator(examples)) {
      if (entry.is_regular_file() && entry.path().extension() == ".ANS")
        drawings.push_back(entry.path());
    }
  }
  std::sort(drawings.begin(), drawings.end());
  if (drawings.empty())
    std::cerr << "no sample drawings in " << examples << "; generated seeds only\n";
  for (const auto& drawing : drawings) {
    std::ifstream in(drawing, std::ios::binary);
    const std::string bytes(std::istreambuf_iterator<char>(in), {});
    for (const Setting& setting : kSettings) write(setting, bytes);
  }

  std::mt19937 random(1987);
  for (int i = 0; i < 12; ++i) {
    const Setting& setting = kSettings[i % std::size(kSettings)];
    write(setting, look::wellFormedArt(random, setting.width, 60));
    write(setting, look::topDownArt(random, setting.width, 60));
    write(setting, look::arbitraryBytes(random, 300));
  }
  // Drawings that end in a SAUCE record, with and without a comment block.
  std::string record = "SAUCE00";
  record.resize(kSauceRecordSize, ' ');
  write(kSettings[0], look::wellFormedArt(random, 80, 40) + '\x1a' + record);
  std::string comment = "COMNT" + std::string(kSauceCommentLineSize, 'c');
  record[104] = 1;  // one comment line
  write(kSettings[1], look::topDownArt(random, 80, 40) + '\x1a' + comment + record);
  // A drawing 160 columns wide that says so in its record, under a width past what /W
  // takes, so that the record decides.
  std::string wide = "SAUCE00";
  wide.resize(kSauceRecordSize, ' ');
  wide[94] = 1;  // DataType: character
  wide[95] = 1;  // FileType: ANSI
  wide[96] = static_cast<char>(160);
  wide[97] = 0;
  wide[104] = 0;
  write({{}, 0}, look::wellFormedArt(random, 160, 60) + '\x1a' + wide);

  std::cout << "wrote " << written << " seeds to " << seeds << "\n";
  return 0;
}
