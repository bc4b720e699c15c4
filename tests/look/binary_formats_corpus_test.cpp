// No file of the real art is taken for a binary format, whatever its name.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "corpus.h"
#include "frontend/binary_formats.h"

namespace kestralo::look {
namespace {

TEST(BinaryFormats, NoFileOfTheRealArtIsTakenForOne) {
  // Each entry gives a label for messages, the environment variable that can name another folder,
  // and the default folder.
  const CorpusPlace places[] = {
      {"corpus", "KESTRALO_CORPUS", KESTRALO_CORPUS_DIR},
      {"corpus-today", "KESTRALO_CORPUS_TODAY", KESTRALO_CORPUS_TODAY_DIR},
  };
  bool checked = false;
  for (const CorpusPlace& place : places) {
    const auto directory = corpusDirectory(place);
    // One missing folder is passed over; the test is skipped only when neither is there.
    if (!directory) continue;
    checked = true;
    for (const auto& entry : std::filesystem::directory_iterator(*directory)) {
      if (!entry.is_regular_file()) continue;
      std::string firstBytes(kSignatureBytes, '\0');
      std::ifstream in(entry.path(), std::ios::binary);
      in.read(firstBytes.data(), static_cast<std::streamsize>(firstBytes.size()));
      // A file shorter than the signature length ends the read early. Cutting the string to the
      // count really read keeps the zero padding from being judged as file content.
      firstBytes.resize(static_cast<std::size_t>(in.gcount()));
      EXPECT_EQ(binaryFormatOf(firstBytes), "") << place.name << "/" << entry.path().filename();
    }
  }
  if (!checked)
    GTEST_SKIP() << "no real art at ../shared/corpus or ../shared/corpus-today (or at "
                    "$KESTRALO_CORPUS, $KESTRALO_CORPUS_TODAY): the signatures were not checked";
}

}  // namespace
}  // namespace kestralo::look
