#include <gtest/gtest.h>

#include <fstream>
#include <iostream>

#include "corpus.h"
#include "engine/engine.h"
#include "frontend/conversion.h"
#include "screen_renderer.h"

namespace kestralo::look {
namespace {

TEST(Explore, Corpus) {
  auto dir = corpusDirectory();
  ASSERT_TRUE(dir);
  for (const auto& file : loadCorpus(*dir)) {
    for (int mode = 0; mode < 3; ++mode) {
      Engine engine(EngineOptions{mode > 0, mode == 2, false});
      const std::string output = convertBytes(engine, file.bytes);
      std::ofstream(std::string("/tmp/explore/") + file.name + "." + std::to_string(mode), std::ios::binary) << output;
      const auto diff = firstDifference(render(file.bytes), render(output), mode > 0);
      std::cout << file.name << " mode " << mode << " topdown " << drawnTopDown(file.bytes) << " "
                << file.bytes.size() << " -> " << output.size() << " "
                << (diff.empty() ? "SAME" : diff.substr(0, diff.find('\n'))) << "\n";
    }
  }
}

}  // namespace
}  // namespace kestralo::look
