// The arguments one by one, before the command text is formed: the names and patterns that
// stand on their own, "-" for standard input, the options that start with "-", and the rest,
// which forms the command text.
#pragma once

#include <string>
#include <vector>

#include "frontend/posix_options.h"
#include "picture/display_target.h"
#include "picture/terminal_art.h"
#include "platform/files.h"

namespace kestralo {

// What the options that start with "-" ask for; the first of them counts.
enum class Request { convert, help, version, unknownOption, unknownTarget, usageError };

struct SortedArguments {
  Request request = Request::convert;
  // The option that is not known, for Request::unknownOption, or the name that --target gives
  // for Request::unknownTarget.
  std::string unknownOption;
  std::string usageError;                 // what is wrong with an option, for Request::usageError
  RunOptions runOptions;                  // -d, -i, -p, -n, -q, -r, -j and their long forms
  const DisplayTarget* target = nullptr;  // what --target=NAME names; nullptr without one
  InputReading input = InputReading::automatic;  // what --input=terminal|dos says
  // The names and patterns of their own, in the order given. Their "/" separate folders.
  std::vector<std::string> names;
  // With --recursive: the folders to walk, in the order given.
  std::vector<std::string> folders;
  int standardInputs = 0;  // how often "-" stands for standard input
  // The arguments that form the command text, in the order given.
  std::vector<std::string> commandArguments;
};

// Sorts the arguments. Up to a "--", which ends the switches: "-" stands for standard
// input; "--help" and "-h" ask for help, "--version" for the version, "--target=NAME" names
// the display the output is for (the last one counts), "--input=terminal" or "--input=dos"
// says how every drawing is read ("--input=auto": by what it holds; the last one counts), the
// options of RunOptions are read with their values (wherever they stand, so that they count for the
// names before them too), and any other argument that starts with "-" is an unknown option. With
// --recursive, an argument that leads to a folder is a folder to walk. An argument that leads to a
// normal file, or whose part before its last "/" leads to a folder other than the root alone, is a
// name or pattern of its own; every other argument goes into the command text, so that DOS
// command lines ("ART/L/S", "/L ART") keep their meaning. After "--", every argument is a name or
// pattern of its own.
SortedArguments sortArguments(const std::vector<std::string>& arguments, platform::Files& files);

}  // namespace kestralo
