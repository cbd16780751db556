#include "model/input_decoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "model/cp437.h"
#include "model/key_codes.h"
#include "support/key_text.h"

namespace qs {
namespace {

using namespace std::chrono_literals;
using Keys = std::vector<std::string>;
using test::ExtendedKey;
using test::IsExtendedKey;
using test::ScanCode;

const SteadyTime T0 = SteadyTime{} + 1h;

std::string X(int scan) {
  return ExtendedKey(scan);
}
std::string C(char c) {
  return std::string(1, c);
}
const std::string ESC_KEY = C(KEY_ESC);

// Input bytes as they would be typed in C source: ESC as \033, other controls as \xNN.
std::string Escaped(const std::string& bytes) {
  std::string out;
  for (unsigned char b : bytes) {
    char buf[8];
    if (b == 0x1B) {
      out += "\\e";
    } else if (b < 0x20 || b >= 0x7F) {
      std::snprintf(buf, sizeof buf, "\\x%02X", b);
      out += buf;
    } else {
      out += static_cast<char>(b);
    }
  }
  return out;
}

std::string Describe(const Keys& keys) {
  std::string out = "{";
  for (const std::string& k : keys) {
    if (out.size() > 1) out += ", ";
    out += IsExtendedKey(k) ? "NUL " + std::to_string(ScanCode(k))
                            : "chr " + std::to_string(static_cast<unsigned char>(k[0]));
  }
  return out + "}";
}

Keys Drain(InputDecoder& decoder, SteadyTime now) {
  Keys keys;
  while (std::optional<PcKey> key = decoder.NextKey(now)) keys.push_back(test::KeyText(key));
  return keys;
}

// Feeds the pieces at one moment, then takes every key, a pending ESC decided.
Keys DecodePieces(const std::vector<std::string>& pieces) {
  InputDecoder decoder;
  for (const std::string& piece : pieces) decoder.Feed(piece, T0);
  Keys keys = Drain(decoder, T0);
  Keys late = Drain(decoder, T0 + 1s);
  keys.insert(keys.end(), late.begin(), late.end());
  return keys;
}

Keys Decode(const std::string& bytes) {
  return DecodePieces({bytes});
}

struct Case {
  std::string bytes;
  Keys keys;
};

void ExpectCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    Keys got = Decode(c.bytes);
    EXPECT_EQ(got, c.keys) << "input \"" << Escaped(c.bytes) << "\": got " << Describe(got)
                           << ", expected " << Describe(c.keys);
  }
}

// ---- One table per terminal family -------------------------------------------------------

const std::vector<Case> XTERM_NORMAL = {
    {"\033[A", {X(72)}},
    {"\033[B", {X(80)}},
    {"\033[C", {X(77)}},
    {"\033[D", {X(75)}},
    {"\033[H", {X(71)}},
    {"\033[F", {X(79)}},
    {"\033[2~", {X(82)}},
    {"\033[3~", {X(83)}},
    {"\033[5~", {X(73)}},
    {"\033[6~", {X(81)}},
    {"\033[E", {X(76)}},
    {"\033OP\033OQ\033OR\033OS", {X(59), X(60), X(61), X(62)}},
    {"\033[15~\033[17~\033[18~\033[19~\033[20~\033[21~",
     {X(63), X(64), X(65), X(66), X(67), X(68)}},
    {"\033[23~\033[24~", {X(133), X(134)}},
    // Shift, Ctrl, Alt with function keys
    {"\033[1;2P\033[1;2Q\033[1;2R\033[1;2S", {X(84), X(85), X(86), X(87)}},
    {"\033[15;2~\033[21;2~\033[23;2~\033[24;2~", {X(88), X(93), X(135), X(136)}},
    {"\033[1;5P\033[1;5R\033[21;5~\033[24;5~", {X(94), X(96), X(103), X(138)}},
    {"\033[1;3P\033[1;3R\033[17;3~\033[23;3~", {X(104), X(106), X(109), X(139)}},
    // Ctrl and Alt with cursor and editing keys; Shift gives the plain code
    {"\033[1;5D\033[1;5C\033[1;5H\033[1;5F", {X(115), X(116), X(119), X(117)}},
    {"\033[1;5A\033[1;5B\033[5;5~\033[6;5~\033[2;5~\033[3;5~",
     {X(141), X(145), X(132), X(118), X(146), X(147)}},
    {"\033[1;3A\033[1;3H\033[6;3~\033[3;3~\033[1;3D", {X(152), X(151), X(161), X(163), X(155)}},
    {"\033[1;2A\033[1;2F\033[3;2~\033[5;2~", {X(72), X(79), X(83), X(73)}},
    // several modifiers: the strongest counts; Meta is Alt
    {"\033[1;6D", {X(115)}},
    {"\033[1;7A", {X(152)}},
    {"\033[1;4B", {X(160)}},
    {"\033[1;9A", {X(152)}},
    {"\033[1;13C", {X(157)}},
    // Keypad 5 has a Ctrl code but no Alt code
    {"\033[1;5E", {X(143)}},
    {"\033[1;3Ex", {C('x')}},
    {"\033[Z", {X(15)}},
    // ordinary bytes
    {"\r\t\x08\x7f", {C(13), C(9), C(8), C(8)}},
    {"\x03\x01\x1a\x1c\x1f\n", {C(3), C(1), C(26), C(28), C(31), C(10)}},
    {std::string("\0", 1), {X(3)}},
    {"aZ~ 0", {C('a'), C('Z'), C('~'), C(' '), C('0')}},
    {"\033", {ESC_KEY}},
    // Alt-keys, ESC-prefixed (CSI ?1036h)
    {"\033a\033A\033z", {X(30), X(30), X(44)}},
    {"\0331\0339\0330\033-\033=", {X(120), X(128), X(129), X(130), X(131)}},
    {"\033\r\033\x7f\033\x08\033\t", {X(28), X(14), X(14), X(165)}},
    {"\033!x", {C('x')}},  // Alt-! has no PC code
    // reports the program never asked for are dropped
    {"\033[12;40R\033[1;1Rx", {C('x')}},
    {"\033[I\033[Ox", {C('x')}},
};

const std::vector<Case> XTERM_APPLICATION = {
    {"\033OA\033OB\033OC\033OD", {X(72), X(80), X(77), X(75)}},
    {"\033OH\033OF", {X(71), X(79)}},
    {"\033OE", {X(76)}},
    {"\033[1;5A\033[1;5D\033[1;5F\033[1;3C", {X(141), X(115), X(117), X(157)}},
    {"\033OP\033[1;2P", {X(59), X(84)}},
    // older modified forms, the modifier alone after SS3 (xterm, konsole)
    {"\033O5A\033O2P\033O3Q", {X(141), X(84), X(105)}},
    // the numeric keypad in application keypad mode
    {"\033Op\033Oq\033Oy\033Ok\033Om\033On\033OM",
     {C('0'), C('1'), C('9'), C('+'), C('-'), C('.'), C(13)}},
    {"\033Oz", {}},
};

const std::vector<Case> VTE = {
    {"\033[H\033[F\033OH\033OF", {X(71), X(79), X(71), X(79)}},
    {"\033[1;5C\033[1;5D\033[1;5H\033[1;5F", {X(116), X(115), X(119), X(117)}},
    {"\033[1;2P\033[1;5Q\033[15;3~", {X(84), X(95), X(108)}},
    {"\033[E\033[2~\033[3;5~", {X(76), X(82), X(147)}},
    {"\033x\033X\033\r\x7f", {X(45), X(45), X(28), C(8)}},
};

// Checked against tmux 3.3 (send-keys into `cat -v`).
const std::vector<Case> TMUX = {
    {"\033[1~\033[4~", {X(71), X(79)}},
    {"\033[1;5H\033[1;5F", {X(119), X(117)}},
    {"\033OP\033[15~\033[23~", {X(59), X(63), X(133)}},
    {"\033[1;2P\033[15;2~\033[1;5P\033[1;3P", {X(84), X(88), X(94), X(104)}},
    {"\033[1;5A\033[1;2A\033[1;3A\033[1;7A", {X(141), X(72), X(152), X(152)}},
    {"\033[1;3H\033[1;2H\033[2;3~\033[5;5~", {X(151), X(71), X(162), X(132)}},
    {"\033[Z\033a\033A", {X(15), X(30), X(30)}},
    {"\033\r\033\x7f\033\t", {X(28), X(14), X(165)}},
    {"\033\033", {ESC_KEY, ESC_KEY}},  // tmux's Alt-Esc
    // a pane in application cursor and keypad modes: Up, Keypad 5, Keypad 1
    {"\033OA\033Ou\033Oq", {X(72), X(76), C('1')}},
    // extended-keys csi-u
    {"\033[97;5u\033[9;5u\033[105;3u", {C(1), X(148), X(23)}},
};

const std::vector<Case> GNU_SCREEN = {
    {"\033[1~\033[4~\033[2~\033[3~\033[5~\033[6~", {X(71), X(79), X(82), X(83), X(73), X(81)}},
    {"\033OA\033OB\033[C\033[D", {X(72), X(80), X(77), X(75)}},
    {"\033OP\033OS\033[15~\033[21~\033[24~", {X(59), X(62), X(63), X(68), X(134)}},
    {"\033[Z\033k", {X(15), X(37)}},
};

const std::vector<Case> LINUX_CONSOLE = {
    {"\033[[A\033[[B\033[[C\033[[D\033[[E", {X(59), X(60), X(61), X(62), X(63)}},
    {"\033[17~\033[21~\033[23~\033[24~", {X(64), X(68), X(133), X(134)}},
    // Shift-F1..F10; Shift-F1 and F2 are F11 and F12 here
    {"\033[23~\033[24~\033[25~\033[26~\033[28~", {X(133), X(134), X(86), X(87), X(88)}},
    {"\033[29~\033[31~\033[32~\033[33~\033[34~", {X(89), X(90), X(91), X(92), X(93)}},
    {"\033[1~\033[4~\033[G", {X(71), X(79), X(76)}},
    {"\033\tx\x7f", {X(165), C('x'), C(8)}},
    {"\033[[Fx\033[[", {C('x')}},
};

const std::vector<Case> RXVT = {
    {"\033[7~\033[8~", {X(71), X(79)}},
    {"\033[11~\033[12~\033[13~\033[14~\033[15~", {X(59), X(60), X(61), X(62), X(63)}},
    {"\033[a\033[b\033[c\033[d", {X(72), X(80), X(77), X(75)}},
    {"\033Oa\033Ob\033Oc\033Od", {X(141), X(145), X(116), X(115)}},
    {"\033[7$\033[7^\033[8^\033[8@", {X(71), X(119), X(117), X(117)}},
    {"\033[5^\033[6^\033[3$\033[2^\033[3@", {X(132), X(118), X(83), X(146), X(147)}},
    {"\033[11^\033[21^\033[24^\033[23$\033[24$", {X(94), X(103), X(138), X(135), X(136)}},
    {"\033[25~\033[34~", {X(86), X(93)}},
    // Alt: an ESC in front of the whole sequence
    {"\033\033[11~\033\033[A\033\033Oa", {X(104), X(152), X(152)}},
    {"\033\033[7~\033\033[5~\033\033[24^", {X(151), X(153), X(140)}},
    {"\033\033OP\033\033[[A", {X(104), X(104)}},
    {"\033Ou\033[Z", {X(76), X(15)}},
    // ESC ESC before anything else: an Esc key, then the second ESC on its own
    {"\033\033x", {ESC_KEY, X(45)}},
    {"\033\033\033", {ESC_KEY, ESC_KEY, ESC_KEY}},
    {"\033\033\033[B", {ESC_KEY, X(160)}},
    {"\033\033O", {ESC_KEY, X(24)}},
};

const std::vector<Case> KITTY_AND_EXTENDED = {
    // kitty legacy
    {"\033[13~\033[13;2~\033[13;5~", {X(61), X(86), X(96)}},
    {"\033[P\033[1;2S", {X(59), X(87)}},
    // xterm modifyOtherKeys
    {"\033[27;5;97~\033[27;3;97~\033[27;2;65~", {C(1), X(30), C('A')}},
    {"\033[27;5;13~\033[27;2;9~\033[27;5;9~\033[27;3;27~", {C(10), X(15), X(148), X(1)}},
    // Ctrl-C and Ctrl-Z, which the program acts on before any screen reads them
    {"\033[27;5;99~\033[27;5;122~\033[27;6;122~", {C(3), C(26), C(26)}},
    // CSI code ; m u (xterm formatOtherKeys, tmux, libvterm, kitty)
    {"\033[97;5u\033[97;3u\033[49;3u\033[61;3u", {C(1), X(30), X(120), X(131)}},
    {"\033[13;3u\033[127;3u\033[27u\033[9;2u\033[13u", {X(28), X(14), ESC_KEY, X(15), C(13)}},
    {"\033[97;2u\033[99;5u\033[32;5u\033[91;5u", {C('A'), C(3), X(3), C(27)}},
    // kitty: shifted key, event type, text
    {"\033[97:65;2u\033[49:33;2u", {C('A'), C('!')}},
    {"\033[97;;97u\033[97;2;65u", {C('a'), C('A')}},
    {"\033[97;5:1u\033[97;5:2u\033[97;5:3u", {C(1), C(1)}},
    {"\033[1;5:3A\033[1;5:1A\033[3;1:3~", {X(141)}},
    // Caps Lock and Num Lock held do not change a key
    {"\033[1;65A\033[1;133A\033[97;69u", {X(72), X(141), C(1)}},
    // kitty's keypad and other functional-key code points
    {"\033[57399u\033[57408u\033[57414u\033[57419;5u\033[57427u",
     {C('0'), C('9'), C(13), X(141), X(76)}},
    {"\033[57358u\033[57441;2u\033[57376ux", {C('x')}},
    // replies and protocol chatter: dropped whole
    {"\033[?1u\033[?62;c\033[>0;276;0c\033[2;1$yx", {C('x')}},
};

TEST(InputDecoder, XtermNormalCursorKeys) {
  ExpectCases(XTERM_NORMAL);
}
TEST(InputDecoder, XtermApplicationCursorKeys) {
  ExpectCases(XTERM_APPLICATION);
}
TEST(InputDecoder, Vte) {
  ExpectCases(VTE);
}
TEST(InputDecoder, Tmux) {
  ExpectCases(TMUX);
}
TEST(InputDecoder, GnuScreen) {
  ExpectCases(GNU_SCREEN);
}
TEST(InputDecoder, LinuxConsole) {
  ExpectCases(LINUX_CONSOLE);
}
TEST(InputDecoder, Rxvt) {
  ExpectCases(RXVT);
}
TEST(InputDecoder, KittyAndExtendedForms) {
  ExpectCases(KITTY_AND_EXTENDED);
}

// ---- Hostile and broken input ------------------------------------------------------------

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

const std::vector<Case> HOSTILE = {
    // unknown well-formed sequences, nothing leaks
    {"\033[99~\033[1;5X\033[200;5~\033O1;2zx", {C('x')}},
    {"\033[<0;10;5M\033[<0;10;5mx", {C('x')}},
    {"\033[M !!x", {C('x')}},         // X10 mouse report
    {"\033[M\033\x7f\rx", {C('x')}},  // its three bytes are raw, whatever they are
    {"\033[200~hi\033[201~", {C('h'), C('i')}},
    // a control byte ends a sequence and is a key of its own
    {"\033[1;5\rx", {C(13), C('x')}},
    {"\033[12\x03", {C(3)}},
    {"\033[1;\033[A", {X(72)}},
    {"\033[\x03", {C(3)}},        // ESC [ alone is Alt-[: no key
    {"\033O\r", {X(24), C(13)}},  // ESC O alone is Alt-O
    {"\033[[\x7f", {C(8)}},
    {"\033\033[1\r", {ESC_KEY, C(13)}},  // not a complete sequence: ESC ESC was an Esc key
    {"\033\x03\033\x01", {ESC_KEY, C(3), ESC_KEY, C(1)}},
    {std::string("\033\0", 2), {ESC_KEY, X(3)}},
    // overlong sequences and endless parameter lists
    {"\033[" + Repeat("1", 200) + "Ax", {C('x')}},
    {"\033[" + Repeat("1;", 10000) + "5Aq", {C('q')}},
    {"\033[" + Repeat(":", 10000) + "uq", {C('q')}},
    {"\033[" + Repeat("9", 60) + "~q", {C('q')}},            // huge number, within the length
    {"\033[1;" + Repeat("9", 30) + "Aq", {X(152), C('q')}},  // modifier saturates: has Alt
    {"\033[" + Repeat(" ", 100) + "\rq", {C(13), C('q')}},
    {"\033\033[" + Repeat("2", 100) + "~q", {C('q')}},
    {"\033[1;2;3;4;5;6;7;8;9Aq\033[1:2:3:4:5Aq", {C('q'), C('q')}},
    // UTF-8 that is malformed is dropped without swallowing what follows
    {"\xC3(", {C('(')}},
    {"\xE2\x82"
     "a",
     {C('a')}},
    {"\xF0\x9F\x98"
     "\033[A",
     {X(72)}},
    {"\xC0\xAF\xE0\x80\xAF\xED\xA0\x80\xF4\x90\x80\x80\xF5\x80x", {C('x')}},
    {"\x80\xBF\xFE\xFFx", {C('x')}},
    {"\033\xC3\xA9x\033\xFFx", {C('x'), C('x')}},  // Alt + a character outside ASCII: no key
};

TEST(InputDecoder, HostileInput) {
  ExpectCases(HOSTILE);
}

TEST(InputDecoder, EveryHighByteAloneIsDropped) {
  for (int b = 0x80; b <= 0xFF; ++b) {
    std::string bytes = std::string(1, static_cast<char>(b)) + "x";
    EXPECT_EQ(Decode(bytes), Keys{C('x')}) << "input \"" << Escaped(bytes) << "\"";
  }
}

TEST(InputDecoder, Utf8GoesThroughCodePage437) {
  struct Utf8Case {
    std::string bytes;
    char32_t code_point;
  };
  const std::vector<Utf8Case> cases = {
      {"\xC3\xA9", U'\u00E9'},      // é
      {"\xC2\xA0", U'\u00A0'},      // no-break space
      {"\xE2\x96\x91", U'\u2591'},  // light shade
      {"\xE2\x82\xAC", U'\u20AC'},  // euro sign: no CP437 glyph
      {"\xF0\x9F\x98\x80", U'\U0001F600'},
  };
  for (const Utf8Case& c : cases) {
    std::optional<uint8_t> code = Cp437FromUnicode(c.code_point);
    // A character without a glyph is still a key typed (the reader beeps at it).
    Keys expected = {code ? C(static_cast<char>(*code)) : ExtendedKey(SCAN_NO_GLYPH), C('x')};
    EXPECT_EQ(Decode(c.bytes + "x"), expected) << "input \"" << Escaped(c.bytes) << "\"";
  }
}

// In a locale whose set has one byte a character, a byte above 127 is that character:
// through code page 437 where it has a glyph, else the key of a character without one.
TEST(InputDecoder, SingleByteCharacterSet) {
  LocaleCharacterSet latin1;
  latin1.utf8 = false;
  for (int i = 0x20; i < 128; ++i) latin1.high[i] = static_cast<char32_t>(0x80 + i);
  LocaleCharacterSet ascii;
  ascii.utf8 = false;
  const std::string no_glyph = ExtendedKey(SCAN_NO_GLYPH);
  struct SetCase {
    const LocaleCharacterSet* set;
    std::string bytes;
    Keys keys;
  };
  const SetCase cases[] = {
      {&latin1, "\xE9x", {C('\x82'), C('x')}},        // é
      {&latin1, "\xC9\xFF", {C('\x90'), C('\x98')}},  // É ÿ, no UTF-8 pairing
      {&latin1, "\xA4", {no_glyph}},                  // ¤: no glyph
      {&latin1, "\x85", {no_glyph}},                  // a C1 byte: no character
      {&latin1, "\x1b\xE9x", {C('x')}},               // Alt-é: no PC key
      {&latin1,
       "\x1b[\xE9"
       "A",
       {C('\x82'), C('A')}},  // ends the sequence
      {&ascii, "\xE9\xC3\xA9", {no_glyph, no_glyph, no_glyph}},
  };
  for (const SetCase& c : cases) {
    InputDecoder decoder;
    decoder.SetCharacterSet(*c.set);
    decoder.Feed(c.bytes, T0);
    Keys keys = Drain(decoder, T0 + 1s);
    EXPECT_EQ(keys, c.keys) << "input \"" << Escaped(c.bytes) << "\"";
  }
}

// ---- Any split of the bytes gives the same keys --------------------------------------------

TEST(InputDecoder, EverySplitGivesTheSameKeys) {
  for (const auto* table : {&XTERM_NORMAL, &XTERM_APPLICATION, &VTE, &TMUX, &GNU_SCREEN,
                            &LINUX_CONSOLE, &RXVT, &KITTY_AND_EXTENDED, &HOSTILE}) {
    for (const Case& c : *table) {
      const std::string& bytes = c.bytes;
      std::vector<std::string> single;
      for (char b : bytes) single.emplace_back(1, b);
      EXPECT_EQ(DecodePieces(single), c.keys) << "byte by byte: \"" << Escaped(bytes) << "\"";
      if (bytes.size() > 300) continue;  // long hostile inputs: byte by byte is enough
      for (size_t cut = 1; cut < bytes.size(); ++cut) {
        Keys got = DecodePieces({bytes.substr(0, cut), bytes.substr(cut)});
        EXPECT_EQ(got, c.keys) << "split after " << cut << ": \"" << Escaped(bytes) << "\"";
      }
    }
  }
}

TEST(InputDecoder, RandomBytesGiveTheSameKeysWhateverTheSplit) {
  std::mt19937 random(20240601);
  const std::string alphabet =
      "\033[O;:0123456789~$^@ABCDHFPQRSZuMabcdx\r\t\x7f\x03 ?<\xC3\xA9\xE2";
  for (int round = 0; round < 2000; ++round) {
    std::string bytes;
    int length = std::uniform_int_distribution<int>(1, 24)(random);
    for (int i = 0; i < length; ++i) {
      bytes += alphabet[std::uniform_int_distribution<size_t>(0, alphabet.size() - 1)(random)];
    }
    Keys whole = Decode(bytes);
    std::vector<std::string> pieces;
    for (size_t at = 0; at < bytes.size();) {
      size_t n = std::uniform_int_distribution<size_t>(1, 4)(random);
      pieces.push_back(bytes.substr(at, n));
      at += n;
    }
    EXPECT_EQ(DecodePieces(pieces), whole) << "input \"" << Escaped(bytes) << "\"";
    for (const std::string& key : whole) {
      EXPECT_TRUE(key.size() == 1 || IsExtendedKey(key)) << "input \"" << Escaped(bytes) << "\"";
    }
  }
}

// ---- The lone Esc and the timeout ---------------------------------------------------------

TEST(InputDecoder, LoneEscIsDecidedByTheTimeout) {
  InputDecoder decoder;
  EXPECT_EQ(decoder.Deadline(), std::nullopt);
  decoder.Feed("\033", T0);
  EXPECT_EQ(decoder.Deadline(), T0 + 25ms);
  EXPECT_EQ(decoder.NextKey(T0), std::nullopt);
  EXPECT_EQ(decoder.NextKey(T0 + 24ms), std::nullopt);
  EXPECT_EQ(test::KeyText(decoder.NextKey(T0 + 25ms)), ESC_KEY);
  EXPECT_EQ(decoder.Deadline(), std::nullopt);
  EXPECT_EQ(decoder.NextKey(T0 + 1s), std::nullopt);
}

TEST(InputDecoder, SequenceWithinTheTimeoutIsOneKey) {
  InputDecoder decoder;
  decoder.Feed("\033", T0);
  EXPECT_EQ(decoder.NextKey(T0 + 10ms), std::nullopt);
  decoder.Feed("[A", T0 + 20ms);
  EXPECT_EQ(Drain(decoder, T0 + 1s), Keys{X(72)});

  // The timeout counts from the last byte, not from the ESC.
  decoder.Feed("\033", T0);
  decoder.Feed("[", T0 + 20ms);
  EXPECT_EQ(decoder.Deadline(), T0 + 520ms);
  decoder.Feed("1;5", T0 + 40ms);
  decoder.Feed("D", T0 + 60ms);
  EXPECT_EQ(decoder.Deadline(), std::nullopt);
  EXPECT_EQ(Drain(decoder, T0 + 60ms), Keys{X(115)});
}

TEST(InputDecoder, SequenceCutByASlowLinkIsStillOneKey) {
  // Once `ESC [` or `ESC O` has come, the rest may be late (a slow link, a busy machine):
  // it still ends the sequence, and none of it is typed as keys.
  const std::vector<std::pair<std::string, std::string>> cuts = {
      {"\033[", "6~"},
      {"\033[6", "~"},
      {"\033[1;", "5D"},
      {"\033O", "A"},
      {"\033[1;1;1;1;1;1;1;1;1;", "5A"},
      {"\033[M", "!!!"},
  };
  for (const auto& [head, tail] : cuts) {
    InputDecoder decoder;
    decoder.Feed(head, T0);
    EXPECT_EQ(Drain(decoder, T0 + 400ms), Keys{}) << "input \"" << Escaped(head) << "\"";
    decoder.Feed(tail, T0 + 499ms);
    decoder.Feed("a", T0 + 600ms);
    Keys got = Drain(decoder, T0 + 1s);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back(), C('a'));
    got.pop_back();
    EXPECT_LE(got.size(), 1u) << "input \"" << Escaped(head + tail) << "\": got " << Describe(got);
    for (const std::string& key : got) EXPECT_TRUE(IsExtendedKey(key)) << Describe(got);
  }
}

TEST(InputDecoder, GapThatReachesTheTimeoutEndsTheEsc) {
  InputDecoder decoder;
  decoder.Feed("\033", T0);
  decoder.Feed("[A", T0 + 25ms);  // no Next() in between: Feed decides the old ESC first
  EXPECT_EQ(Drain(decoder, T0 + 25ms), (Keys{ESC_KEY, C('['), C('A')}));

  decoder.Feed("\033x", T0);
  EXPECT_EQ(decoder.Deadline(), std::nullopt);  // Alt-x is decided at once
  EXPECT_EQ(Drain(decoder, T0), Keys{X(45)});
}

TEST(InputDecoder, UnfinishedSequencesAreDecidedByTheTimeout) {
  struct TimedCase {
    std::string bytes;
    Keys keys;
    std::chrono::milliseconds timeout;
  };
  const auto esc = InputDecoder::ESC_TIMEOUT;
  const auto sequence = InputDecoder::SEQUENCE_TIMEOUT;
  const std::vector<TimedCase> cases = {
      {"\033[", {}, sequence},       // Alt-[: no PC key
      {"\033O", {X(24)}, sequence},  // Alt-O
      {"\033\033", {ESC_KEY, ESC_KEY}, esc},
      {"\033\033[", {ESC_KEY}, sequence},
      {"\033[1;", {}, sequence},
      {"\033[[", {}, sequence},
      {"\033[M!", {}, sequence},
      {"\033[" + Repeat("1", 100), {}, sequence},
  };
  for (const TimedCase& c : cases) {
    InputDecoder decoder;
    decoder.Feed(c.bytes, T0);
    EXPECT_EQ(decoder.Deadline(), T0 + c.timeout) << "input \"" << Escaped(c.bytes) << "\"";
    EXPECT_EQ(Drain(decoder, T0 + c.timeout - 1ms), Keys{})
        << "input \"" << Escaped(c.bytes) << "\"";
    // A key typed after the gap is a key of its own, never the end of the old sequence.
    decoder.Feed("a", T0 + c.timeout + 5ms);
    Keys expected = c.keys;
    expected.push_back(C('a'));
    Keys got = Drain(decoder, T0 + c.timeout + 5ms);
    EXPECT_EQ(got, expected) << "input \"" << Escaped(c.bytes) << "\": got " << Describe(got);
  }
}

// The Esc wait follows the line's speed: three character times of ten bits, never less
// than the shortest wait (which a pty's nominal 38400 baud keeps).
TEST(InputDecoder, EscWaitFollowsTheLineSpeed) {
  const std::pair<int, std::chrono::milliseconds> cases[] = {
      {0, 25ms},   {38400, 25ms}, {9600, 25ms}, {1200, 25ms},
      {600, 50ms}, {300, 100ms},  {110, 273ms}, {50, 600ms},
  };
  for (auto [baud, wait] : cases) {
    EXPECT_EQ(InputDecoder::EscTimeoutAt(baud), wait) << baud << " baud";
  }
  InputDecoder fast;
  fast.SetEscTimeout(1ms);
  EXPECT_EQ(fast.esc_timeout(), InputDecoder::ESC_TIMEOUT) << "a wait below the shortest";
}

// At 300 baud a key's tail 40 ms behind its ESC is still the key; a lone ESC is decided
// once the longer wait has passed; a begun sequence waits at least as long as an ESC.
TEST(InputDecoder, SlowLineKeepsAKeyWhoseTailIsLate) {
  InputDecoder decoder;
  decoder.SetEscTimeout(InputDecoder::EscTimeoutAt(300));
  decoder.Feed("\033", T0);
  EXPECT_EQ(Drain(decoder, T0 + 40ms), Keys{});
  decoder.Feed("[D", T0 + 40ms);
  EXPECT_EQ(Drain(decoder, T0 + 40ms), Keys{X(75)});

  decoder.Feed("\033", T0 + 1s);
  EXPECT_EQ(decoder.Deadline(), T0 + 1s + 100ms);
  EXPECT_EQ(Drain(decoder, T0 + 1s + 99ms), Keys{});
  EXPECT_EQ(Drain(decoder, T0 + 1s + 100ms), Keys{ESC_KEY});

  InputDecoder slowest;
  slowest.SetEscTimeout(InputDecoder::EscTimeoutAt(50));
  slowest.Feed("\033[", T0);
  EXPECT_EQ(slowest.Deadline(), T0 + 600ms);
}

TEST(InputDecoder, PartialUtf8HasNoDeadline) {
  InputDecoder decoder;
  decoder.Feed("\xC3", T0);
  EXPECT_EQ(decoder.Deadline(), std::nullopt);
  decoder.Feed("(", T0 + 1s);
  EXPECT_EQ(Drain(decoder, T0 + 1s), Keys{C('(')});
}

// ---- The queue and Reset --------------------------------------------------------------------

TEST(InputDecoder, QueueKeepsTheOldestKeysWhenFull) {
  InputDecoder decoder;
  decoder.Feed(std::string(InputDecoder::MAX_QUEUED_KEYS, 'a') + "b\033[A", T0);
  Keys keys = Drain(decoder, T0 + 1s);
  EXPECT_EQ(keys.size(), InputDecoder::MAX_QUEUED_KEYS);
  EXPECT_EQ(keys.back(), C('a'));
  decoder.Feed("c", T0 + 1s);  // room again once read
  EXPECT_EQ(Drain(decoder, T0 + 1s), Keys{C('c')});
}

TEST(InputDecoder, ResetDropsPendingBytesAndKeys) {
  InputDecoder decoder;
  decoder.Feed("ab\033[1;", T0);
  decoder.Reset();
  EXPECT_EQ(decoder.Deadline(), std::nullopt);
  decoder.Feed("5A", T0);
  EXPECT_EQ(Drain(decoder, T0 + 1s), (Keys{C('5'), C('A')}));
}

// ---- The terminal's answers -------------------------------------------------------------------

using Kind = TerminalAnswer::Kind;
using Answers = std::vector<TerminalAnswer>;

TerminalAnswer StatusReport() {
  return {Kind::Status, 0, ModeState::Unknown};
}
TerminalAnswer Mode(int mode, ModeState state) {
  return {Kind::Mode, mode, state};
}
TerminalAnswer AnsiMode(int mode, ModeState state) {
  return {Kind::Mode, mode, state, true};
}

// A decoder with every key and answer it has given so far.
struct Reading {
  InputDecoder decoder;
  Answers answers;
  Keys keys;
  // A question open until `until` (nothing: none).
  explicit Reading(std::optional<SteadyTime> until = std::nullopt) {
    decoder.ExpectAnswersUntil(until);
  }
  void Feed(std::string_view bytes, SteadyTime now = T0) {
    decoder.Feed(bytes, now);
    Take(now);
  }
  void Take(SteadyTime now) {
    while (std::optional<TerminalAnswer> answer = decoder.NextAnswer()) answers.push_back(*answer);
    for (const std::string& key : Drain(decoder, now)) keys.push_back(key);
  }
};

TEST(InputDecoder, AnswersComeOutApartAndTheKeysAroundThemStayKeys) {
  struct Case {
    std::string bytes;
    Answers answers;
    std::string key_bytes;  // the bytes that decode alone to the same keys
  };
  const Case cases[] = {
      {"\033[0n", {StatusReport()}, ""},
      {"\033[?1049;1$y\033[?7;2$y\033[?25;0$y",
       {Mode(1049, ModeState::Set), Mode(7, ModeState::Reset), Mode(25, ModeState::Unknown)},
       ""},
      {"\033[?2004;4$y", {Mode(2004, ModeState::PermanentlyReset)}, ""},
      // An ANSI mode's report has no '?': mode 4 is then insert mode, not DEC mode 4.
      {"\033[4;1$y\033[?4;2$y", {AnsiMode(4, ModeState::Set), Mode(4, ModeState::Reset)}, ""},
      // Keys around and between answers stay in order.
      {"a\033[A\033[?7;1$yq\033[0nz", {Mode(7, ModeState::Set), StatusReport()}, "a\033[Aqz"},
      // An Esc key right before an answer stays the Esc key, never Alt with it.
      {"\033\033[0n", {StatusReport()}, "\033"},
      {"\033\033\033[0n", {StatusReport()}, "\033\033"},
      // Look-alikes are no answers: another status, a report without its '$', a state out
      // of range, a key sequence, a cut answer with a new one begun inside it.
      {"\033[3n\033[7;1y\033[?7;5$y\033[1;2R\033[7;5$~\033[?7;\033[0n",
       {StatusReport()},
       "\033[3n\033[7;1y\033[?7;5$y\033[1;2R\033[7;5$~\033[?7;"},
      {"\033[?;1$y\033[?7$y\033[?71y\033[0m", {}, "\033[?;1$y\033[?7$y\033[?71y\033[0m"},
      {"\033[?" + std::string(40, '1') + ";1$y", {}, "\033[?" + std::string(40, '1') + ";1$y"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Escaped(c.bytes));
    Reading r;
    r.Feed(c.bytes);
    r.Take(T0 + 1s);
    EXPECT_EQ(r.answers, c.answers);
    EXPECT_EQ(Describe(r.keys), Describe(Decode(c.key_bytes)));
  }
}

TEST(InputDecoder, AnAnswerSplitAcrossReadsIsStillAnAnswer) {
  Reading r;
  r.Feed("x\033[?10");
  EXPECT_EQ(r.keys, Keys{C('x')});
  r.Feed("49;2$", T0 + 1ms);
  r.Feed("y\033[0", T0 + 2ms);
  r.Feed("n", T0 + 3ms);
  EXPECT_EQ(r.answers, (Answers{Mode(1049, ModeState::Reset), StatusReport()}));
  EXPECT_EQ(r.keys, Keys{C('x')});
}

// With no question open nothing waits for an answer: a lone ESC is the Esc key after the
// Esc wait alone, and `ESC [` is decided after a sequence's.
TEST(InputDecoder, WithNoQuestionOpenNothingWaitsForAnAnswer) {
  Reading r(T0 - 1s);  // a question whose time is over
  r.Feed("\033");
  EXPECT_EQ(r.decoder.Deadline(), T0 + InputDecoder::ESC_TIMEOUT);
  r.Take(T0 + InputDecoder::ESC_TIMEOUT);
  EXPECT_EQ(r.keys, Keys{ESC_KEY});
  Reading bracket;
  bracket.Feed("\033[");
  EXPECT_EQ(bracket.decoder.Deadline(), T0 + InputDecoder::SEQUENCE_TIMEOUT);
}

TEST(InputDecoder, WhileAQuestionIsOpenAnAnswerSplitAfterItsEscIsStillAnAnswer) {
  Reading r(T0 + 2s);
  r.Feed("\033", T0);
  EXPECT_EQ(r.decoder.Deadline(), T0 + 2s);
  r.Feed("[?1049;2$y\033", T0 + 40ms);  // later than the Esc wait
  r.Feed("[0n", T0 + 80ms);
  EXPECT_EQ(r.answers, (Answers{Mode(1049, ModeState::Reset), StatusReport()}));
  EXPECT_EQ(r.keys, Keys{});
  EXPECT_EQ(r.decoder.Deadline(), std::nullopt);
}

// An ESC kept for an answer that does not come is the Esc key: once the question's time is
// over, or at once when what comes after it goes on with no answer, so that an Esc and a
// letter typed after its wait are the Esc key and the letter, not Alt with it.
TEST(InputDecoder, AnEscKeptForAnAnswerIsTheEscKeyWhenNoAnswerComes) {
  Reading late(T0 + 2s);
  late.Feed("\033", T0);
  late.Take(T0 + 1999ms);
  EXPECT_EQ(late.keys, Keys{});
  late.Take(T0 + 2s);
  EXPECT_EQ(late.keys, Keys{ESC_KEY});

  struct Case {
    const char* what;
    std::chrono::milliseconds after;
    std::string rest;
    Keys keys;
    Answers answers;
  };
  const Case cases[] = {
      {"a letter after the Esc wait", 100ms, "x", {ESC_KEY, C('x')}, {}},
      {"a letter within the Esc wait", 10ms, "x", {X(45)}, {}},
      {"a key's sequence after the Esc wait", 100ms, "\033[A", {ESC_KEY, X(72)}, {}},
      {"the answer behind it", 50ms, "\033[0n", {ESC_KEY}, {StatusReport()}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reading r(T0 + 2s);
    r.Feed("\033", T0);
    r.Feed(c.rest, T0 + c.after);
    r.Take(T0 + 3s);
    EXPECT_EQ(Describe(r.keys), Describe(c.keys));
    EXPECT_EQ(r.answers, c.answers);
  }
}

TEST(InputDecoder, ACutAnswerSwallowsNoKeyAfterIt) {
  struct Case {
    const char* what;
    std::optional<SteadyTime> question_until;
    std::string cut;
    std::string typed;  // a key that cannot go on with the answer where it was cut
  };
  const Case cases[] = {
      {"status, no question open", std::nullopt, "\033[0", "1"},
      {"status, a question open", T0 + 2s, "\033[0", "1"},
      {"mode report", std::nullopt, "\033[?1049;2", "1"},
      {"mode report cut in its number, a question open", T0 + 2s, "\033[?10", "q"},
      {"mode report after ESC ESC", std::nullopt, "\033\033[?10", "q"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reading r(c.question_until);
    r.Feed(c.cut, T0);
    EXPECT_EQ(r.keys, Keys{});
    r.Feed(c.typed, T0 + 300ms);
    r.Feed("\033[A", T0 + 600ms);
    r.Take(T0 + 3s);
    Keys expected = c.cut.starts_with("\033\033") ? Keys{ESC_KEY} : Keys{};
    expected.push_back(C(c.typed[0]));
    expected.push_back(X(72));
    EXPECT_EQ(Describe(r.keys), Describe(expected)) << "the key after it and the next are keys";
    EXPECT_TRUE(r.answers.empty());
  }
  // A cut answer kept past its question's time is dropped, not typed.
  Reading r(T0 + 2s);
  r.Feed("\033[?10", T0);
  r.Take(T0 + 2s);
  EXPECT_EQ(r.keys, Keys{});
  EXPECT_EQ(r.decoder.Deadline(), std::nullopt);
}

// What tells a cut answer from a sequence split by a relay is the gap: within the Esc wait
// the byte goes on with the sequence as the grammar reads it (here ending a well-formed
// report that is no key, dropped whole), after it the start is dropped and the byte typed.
TEST(InputDecoder, ACutAnswerIsToldFromASplitSequenceByTheGap) {
  for (const auto gap : {0ms, InputDecoder::ESC_TIMEOUT - 1ms, InputDecoder::ESC_TIMEOUT}) {
    SCOPED_TRACE(gap.count());
    Reading r;
    r.Feed("\033[?1", T0);
    r.Feed("u", T0 + gap);
    r.Take(T0 + 1s);
    EXPECT_EQ(r.keys, gap < InputDecoder::ESC_TIMEOUT ? Keys{} : Keys{C('u')});
  }
}

// `ESC [` and a digit other than 0 begin keys as well as the answer of an ANSI mode: what
// follows decides, and a key split there is still the key.
TEST(InputDecoder, AKeySplitWhereAnAnswerMayBeginIsStillTheKey) {
  struct Case {
    const char* what;
    std::optional<SteadyTime> question_until;
    std::string first, rest;
    std::string key;
  };
  const Case cases[] = {
      {"Ctrl-Up, no question open", std::nullopt, "\033[1", ";5A", X(141)},
      {"Ctrl-Up, a question open", T0 + 2s, "\033[1", ";5A", X(141)},
      {"F5 after its parameter's first digit", std::nullopt, "\033[1", "5~", X(63)},
      {"End as VT220 keys send it, a question open", T0 + 2s, "\033[4", "~", X(79)},
      {"Up after its ESC, a question open", T0 + 2s, "\033", "[A", X(72)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reading r(c.question_until);
    r.Feed(c.first, T0);
    r.Feed(c.rest, T0 + 30ms);
    r.Take(T0 + 3s);
    EXPECT_EQ(Describe(r.keys), Describe(Keys{c.key}));
    EXPECT_TRUE(r.answers.empty());
  }
}

}  // namespace
}  // namespace qs
