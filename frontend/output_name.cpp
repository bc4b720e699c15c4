#include "frontend/output_name.h"

namespace kestralo {

std::string_view nameOf(std::string_view path) {
  return path.substr(path.rfind('/') + 1);
}

std::string outputNameFor(std::string_view name) {
  return std::string(name.substr(0, name.rfind('.'))) + ".NEW";
}

}  // namespace kestralo
