#include "frontend/program.h"

#include "frontend/directory_search.h"

namespace kestralo {

int runProgram(const std::vector<std::string>& arguments, Platform& platform) {
  platform::Console& console = platform.console;
  std::string commandText = formCommandText(arguments);
  if (wantsHelp(commandText)) {
    for (std::string_view line : kHelpLines) {
      console.print(line);
      console.endLine();
    }
    return kExitSuccess;
  }

  CommandLine commandLine = parseCommandLine(commandText);
  int errorFlag = 0;
  std::vector<std::string> fileList;
  {
    // The search keeps its own copy of the names; it is gone before the run starts.
    DirectorySearch search(platform.files);
    fileList = collectFileList(search, commandLine.fileSpec, errorFlag);
  }
  if (errorFlag != 0) {
    console.endLine();
    console.print("ERROR: The specified filespec was invalid.");
    console.endLine();
    console.print("Type 'KESTRALO' alone at the prompt to get a command-line help screen.");
    console.endLine();
    return kExitFailure;
  }
  return runConversion(commandLine.options, fileList, platform);
}

}  // namespace kestralo
