/*
 * Copies the line whole into the result, so even an empty line gives a value.
 */
#include "console/input_item.h"

namespace qs {

std::optional<std::string> ParseInputItem(std::string_view line) {  // stub
  return std::string(line);
}

}  // namespace qs
