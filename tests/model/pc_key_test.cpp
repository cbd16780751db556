#include <gtest/gtest.h>

#include "model/key_codes.h"

namespace qs {
namespace {

// The upper-casing changes the codes of a to z only, in both places of the key: so the
// extended keys with scan codes 97-122 read as the keys 32 below them, and no other key
// changes.
TEST(PcKey, UpperCasingTurnsScanCodes97To122IntoThoseOf65To90) {
  const std::pair<PcKey, PcKey> cases[] = {
      {PcKey::Char('a'), PcKey::Char('A')},
      {PcKey::Char('z'), PcKey::Char('Z')},
      {PcKey::Char('`'), PcKey::Char('`')},
      {PcKey::Char('{'), PcKey::Char('{')},
      {PcKey::Char('Q'), PcKey::Char('Q')},
      {PcKey::Char('\x82'), PcKey::Char('\x82')},  // é stays: only a-z change
      {PcKey::Extended(96), PcKey::Extended(96)},
      {PcKey::Extended(97), PcKey::Extended(65)},
      {PcKey::Extended(104), PcKey::Extended(SCAN_UP)},  // Alt-F1
      {PcKey::Extended(119), PcKey::Extended(87)},       // Ctrl-Home as Shift-F4
      {PcKey::Extended(122), PcKey::Extended(90)},
      {PcKey::Extended(123), PcKey::Extended(123)},
      {PcKey::Extended(SCAN_UP), PcKey::Extended(SCAN_UP)},
      {PcKey::Extended(SCAN_NO_GLYPH), PcKey::Extended(SCAN_NO_GLYPH)},
  };
  for (const auto& [key, upper] : cases) {
    const PcKey got = UpperCaseKeyText(key);
    EXPECT_EQ(got, upper) << "character " << int{key.character} << " scan " << int{key.scan}
                          << " gave " << int{got.character} << " / " << int{got.scan};
  }
}

TEST(PcKey, AnExtendedKeyIsNeverACharacter) {
  EXPECT_TRUE(PcKey::Extended(SCAN_HOME).extended());
  EXPECT_FALSE(PcKey::Char('G').extended());
  EXPECT_NE(PcKey::Extended(SCAN_HOME), PcKey::Char(static_cast<char>(SCAN_HOME)));
  EXPECT_NE(PcKey::Extended(3), PcKey::Char(KEY_CTRL_C));  // Ctrl-2 is not Ctrl-C
}

}  // namespace
}  // namespace qs
