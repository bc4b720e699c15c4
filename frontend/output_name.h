// Which file the run writes for an input.
#pragma once

#include <string>
#include <string_view>

namespace kestralo {

// The name of the file a path leads to: the path after its last "/".
std::string_view nameOf(std::string_view path);

// The output of an input named `name`: the name with its last extension replaced by "NEW",
// or with ".NEW" added when it has no ".". So "ART.ANS" gives "ART.NEW" and
// "cx-jailbreak.24bit.ans" gives "cx-jailbreak.24bit.NEW".
std::string outputNameFor(std::string_view name);

// A path as two paths of one file are compared: without "." parts and doubled "/".
std::string comparablePath(std::string_view path);

}  // namespace kestralo
