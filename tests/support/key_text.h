#pragma once
// Keys written as the tests script them, as their text: "" for no key, one character for
// an ordinary key, NUL and the scan code for an extended key.

#include <optional>
#include <string>
#include <string_view>

#include "model/key_codes.h"

namespace qs::test {

std::string ExtendedKey(int scan);
bool IsExtendedKey(const std::string& key);
int ScanCode(const std::string& key);

// The key a text names; nothing for "".
std::optional<PcKey> KeyOf(std::string_view text);
// The text of a key; "" for none.
std::string KeyText(std::optional<PcKey> key);

}  // namespace qs::test
