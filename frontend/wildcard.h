// DOS wildcard patterns matched against the names of this system.
#pragma once

#include <string_view>

namespace kestralo {

// Whether `name` matches `pattern` by DOS rules, without regard to the case of a-z. Pattern
// and name are each split at their last "." into a name part and an extension (none when
// there is no "."); the parts are matched separately, and a "*" matches any run of
// characters within its part. So "ART." matches only names without an extension, and "*.*"
// matches every name.
bool matchesPattern(std::string_view pattern, std::string_view name);

}  // namespace kestralo
