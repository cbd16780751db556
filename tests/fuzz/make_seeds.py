#!/usr/bin/env python3
"""Writes the seed inputs of the fuzz targets into corpus/<target>/, taken from the cases
of the unit tables and encoded in each target's input format (see the comment at the top
of each <target>_fuzz.cpp). Run it again after changing a format; inputs kept as regression
reproducers (corpus/<target>/crash-*) are left alone."""

import pathlib
import struct

HERE = pathlib.Path(__file__).resolve().parent


def write(target, seeds):
    directory = HERE / "corpus" / target
    directory.mkdir(parents=True, exist_ok=True)
    for old in directory.glob("seed-*"):
        old.unlink()
    for name, data in seeds.items():
        (directory / f"seed-{name}").write_bytes(data)


# ---- input_item: the line itself ------------------------------------------------------

ITEM_LINES = {
    "plain": b"hello",
    "inner-blanks": b"MixedCase Name",
    "leading-blanks": b"   name",
    "leading-tabs": b" \t \tname",
    "trailing-blanks": b"name \t",
    "quoted-comma": b'"a, b "',
    "quote-after-blanks": b'  "q"',
    "blanks-after-quote": b'"ab"   ',
    "text-after-quote": b'"ab" x',
    "comma-after-quote": b'"ab",',
    "two-quoted": b'"a""b"',
    "comma": b"a,b",
    "leading-comma": b",a",
    "inner-quote-comma": b'ab"c,d"',
    "inner-quote": b'ab"c',
    "empty": b"",
    "blanks-only": b" \t ",
    "empty-quotes": b'""',
    "unclosed-quote": b'"abc  ',
    "unclosed-quote-comma": b'"x,y',
    "lone-quote": b'"',
    "cp437": b"\x81\xe1",
    "full-line": b"a" * 255,
    "control-bytes": b"a\x00b\x1b\x7f\xff",
}

# ---- input_decoder: flags, question, then tokens or reads and bytes ----------------------

RAW = 1
QUESTION = 2


def raw(stream, reads=(), question=None, esc_wait=0):
    flags = RAW | (QUESTION if question is not None else 0) | (esc_wait << 2)
    out = bytes([flags, question or 0, len(reads)])
    for size, gap in reads:
        out += bytes([size, gap])
    return out + stream


def tokens(*toks, question=None, esc_wait=0):
    flags = (QUESTION if question is not None else 0) | (esc_wait << 2)
    return bytes([flags, question or 0]) + b"".join(toks)


# A token: its kind, its parameters, then where a read ends (bit 0: before it; bit 6:
# inside it, at 1 + (split >> 1) % (length - 1)) and the gap (x 200 us, x 40 with bit 7).
def tok(kind, *params, split=0, gap=0):
    return bytes([kind, *params, split, gap])


PRINTABLE, CONTROL, KEY, ALT_LETTER, LONE_ESC, LATE_LETTER = 0, 2, 3, 4, 5, 6
ANSWER, CUT, NO_KEY, MOUSE, UTF8 = 7, 9, 10, 11, 12
STATUS, DEC, ANSI = 0, 1, 2

DECODER_SEEDS = {
    "xterm-cursor": raw(b"\x1b[A\x1b[B\x1b[C\x1b[D\x1b[H\x1b[F\x1b[2~\x1b[3~\x1b[5~\x1b[6~"),
    "xterm-fkeys": raw(b"\x1bOP\x1bOQ\x1bOR\x1bOS\x1b[15~\x1b[17~\x1b[21~\x1b[23~\x1b[24~",
                        [(1, 0)]),
    "xterm-modified": raw(b"\x1b[1;5D\x1b[1;5C\x1b[1;3A\x1b[6;3~\x1b[1;2P\x1b[15;2~\x1b[1;13C",
                           [(2, 10), (5, 200)]),
    "ordinary": raw(b"\r\t\x08\x7f\x03\x01\x1a\x1c\x1f\n\x00aZ~ 0"),
    "alt-keys": raw(b"\x1ba\x1bA\x1bz\x1b1\x1b-\x1b=\x1b\r\x1b\x7f\x1b\t\x1b!x", [(1, 0xF0)]),
    "reports": raw(b"\x1b[12;40R\x1b[1;1Rx\x1b[I\x1b[Ox"),
    "application": raw(b"\x1bOA\x1bOH\x1bOE\x1bO5A\x1bO2P\x1bOp\x1bOk\x1bOM\x1bOz", [(3, 0)]),
    "tmux": raw(b"\x1b[1~\x1b[4~\x1b[1;5H\x1b\x1b\x1bOu\x1b[97;5u\x1b[9;5u\x1b[105;3u"),
    "linux-console": raw(b"\x1b[[A\x1b[[E\x1b[25~\x1b[G\x1b[[Fx\x1b[[", [(4, 0)]),
    "rxvt": raw(b"\x1b[7$\x1b[7^\x1b[8@\x1b[a\x1bOa\x1b\x1b[11~\x1b\x1bOP\x1b\x1b[[A",
                 [(1, 5), (3, 0)]),
    "esc-esc": raw(b"\x1b\x1bx\x1b\x1b\x1b\x1b\x1b\x1b[B\x1b\x1bO"),
    "kitty": raw(b"\x1b[13;5~\x1b[97:65;2u\x1b[97;;97u\x1b[97;5:3u\x1b[1;65A\x1b[57399u"),
    "modify-other-keys": raw(b"\x1b[27;5;97~\x1b[27;3;97~\x1b[27;5;13~\x1b[27;3;27~"),
    "replies": raw(b"\x1b[?1u\x1b[?62;c\x1b[>0;276;0c\x1b[2;1$yx"),
    "mouse": raw(b"\x1b[<0;10;5M\x1b[<0;10;5mx\x1b[M !!x\x1b[M\x1b\x7f\rx", [(2, 0)]),
    "paste-markers": raw(b"\x1b[200~hi\x1b[201~"),
    "control-ends-sequence": raw(b"\x1b[1;5\rx\x1b[12\x03\x1b[1;\x1b[A\x1b[\x03\x1bO\r"),
    "overlong": raw(b"\x1b[" + b"1" * 200 + b"Ax\x1b[" + b"1;" * 300 + b"5Aq", [(64, 0)]),
    "huge-number": raw(b"\x1b[" + b"9" * 60 + b"~q\x1b[1;" + b"9" * 30 + b"Aq"),
    "many-subparameters": raw(b"\x1b[1;2;3;4;5;6;7;8;9Aq\x1b[1:2:3:4:5Aq\x1b[" + b":" * 100 + b"uq"),
    "utf8": raw(b"\xc3\xa9\xc2\xa0\xe2\x96\x91\xe2\x82\xac\xf0\x9f\x98\x80x", [(1, 0)]),
    "utf8-malformed": raw(b"\xc3(\xe2\x82a\xf0\x9f\x98\x1b[A\xc0\xaf\xed\xa0\x80\xf5\x80x\x80\xff"),
    "alt-utf8": raw(b"\x1b\xc3\xa9x\x1b\xffx"),
    "lone-esc-timeout": raw(b"\x1b[A\x1b\x1b[A\x1bO\x1b[", [(1, 0xF1), (2, 0), (1, 0xF5)]),
    "split-at-timeout-edge": raw(b"\x1b[1;5D\x1b\x1bOP", [(1, 0xF0), (1, 0xF0), (1, 0xF1)]),
    "empty-reads": raw(b"\x1b[1;5C\x1b", [(0, 0x80), (1, 0x80), (0, 0xE0), (2, 0x10)]),
    "queue-fill": raw(b"a" * 1024 + b"\x1b[A", [(255, 0)]),
    "repeated-overlong": raw(b"\x1b[" + b"1;" * 40, [(17, 3)]),
    "raw-answers-question": raw(b"\x1b[?1049;1$y\x1b\x1b[0nq\x1b[?7;", [(1, 0xF2), (3, 0)], question=100),
    "raw-cut-answers": raw(b"\x1b[?10q\x1b[0x\x1b[?2004;2$\x1b[A", [(5, 30), (4, 30), (10, 0)]),
    "tokens-mixed": tokens(tok(PRINTABLE, 0x41), tok(CONTROL, 13), tok(KEY, 28, split=0x41, gap=20),
                           tok(ANSWER, STATUS, 0, 0, 0, split=1), tok(ANSWER, DEC, 0x19, 0x04, 2),
                           tok(ALT_LETTER, 23), tok(UTF8, 3, split=0x41), tok(KEY, 0)),
    "tokens-question": tokens(tok(ANSWER, DEC, 0x19, 0x04, 1, split=0x40, gap=200),
                              tok(0x87, STATUS, 0, 0, 0, split=0x41, gap=0x90),
                              tok(LONE_ESC), tok(KEY, 5), tok(LATE_LETTER, 7, split=0, gap=100),
                              tok(ANSWER, ANSI, 4, 0, 1, split=0xC1, gap=30), question=100),
    "tokens-cut": tokens(tok(CUT, DEC, 0x19, 0x04, 2, 3), tok(PRINTABLE, 1, 0x20),
                         tok(CUT, STATUS, 0, 0, 0, 0), tok(PRINTABLE, 1, 0x22, split=1, gap=0xFF),
                         tok(KEY, 0), question=50),
    "tokens-others": tokens(tok(NO_KEY, 0), tok(MOUSE, 1, 2, 3, split=0x45), tok(NO_KEY, 3),
                            tok(0x83, 0, split=0x40), tok(LONE_ESC), tok(UTF8, 4), tok(NO_KEY, 2),
                            esc_wait=2),
}

# ---- screen: op bytes and arguments -----------------------------------------------------

END = {"none": 0, "line": 0x10, "zone": 0x20}


def i8(v):
    return struct.pack("<b", v)


def i32(v):
    return struct.pack("<i", v)


def colours(fg, bg):
    return bytes([0]) + i8(fg) + i8(bg)


def clear():
    return bytes([1])


def locate(row, col=None):
    if col is None:
        return bytes([0x42]) + i8(row)
    return bytes([2]) + i8(row) + i8(col)


def locate_wide(row, col):
    return bytes([0x82]) + i32(row) + i32(col)


def text(s, end="none"):
    if len(s) > 255:
        return bytes([0x83 | END[end]]) + struct.pack("<H", len(s)) + s
    return bytes([3 | END[end]]) + bytes([len(s)]) + s


def number(n, end="none"):
    if -128 <= n <= 127:
        return bytes([4 | END[end]]) + i8(n)
    return bytes([0x84 | END[end]]) + struct.pack("<q", n)


def tab(n):
    return bytes([5]) + i8(n) if -128 <= n <= 127 else bytes([0x85]) + i32(n)


def zone():
    return bytes([6])


def line_end():
    return bytes([7])


def scroll():
    return bytes([8])


def window(left, top, right, bottom, lines, fill):
    return bytes([9]) + i8(left) + i8(top) + i8(right) + i8(bottom) + i8(lines) + bytes([fill])


def put_cell(row, col, code):
    return bytes([10, row - 1, col - 1, code])


def set_position(row, col):
    return bytes([11]) + i8(row) + i8(col)


def key_line(on):
    return bytes([12, 1 if on else 0])


def bells():
    return bytes([13])


SCREEN_SEEDS = {
    "text-line-end": text(b"abc", "line"),
    "empty-text": locate(3, 5) + text(b"") + text(b"", "line"),
    "column-80-open": locate(5, 78) + text(b"abc") + text(b"b"),
    "open-row-line-end": locate(5, 1) + text(b"x" * 80, "line"),
    "item-does-not-fit": locate(2, 75) + text(b"abcdefg") + locate(2, 74) + text(b"abcdefg"),
    "item-longer-than-row": text(b"x" * 85),
    "numbers": number(63) + text(b"|") + number(-7) + locate(1, 78) + number(12)
               + number(-(2**63)) + number(2**63 - 1),
    "tabs": text(b"ab") + tab(9) + text(b"c") + locate(12, 20) + tab(2) + tab(0) + tab(-5)
            + tab(84) + tab(2**31 - 1) + tab(-(2**31)),
    "tab-from-open-row": locate(3, 80) + text(b"z") + tab(5),
    "zones": locate(25, 2) + text(b"12-20-2026", "zone") + text(b"09:15:30", "zone") + text(b"z")
             + locate(2, 60) + zone() + locate(2, 50) + zone(),
    "scroll-at-row-24": text(b"top", "line") + text(b"second") + locate(24, 1)
                        + text(b"bottom", "line"),
    "row-25-line-end": locate(25, 1) + text(b"status") + locate(2, 1) + text(b"two")
                       + locate(25, 7) + line_end(),
    "control-codes": text(b"a\x07b") + text(b"ab\tc\t\td") + text(b"a\nb\rc") + locate(5, 5)
                     + text(b"a\x0bb") + text(b"a\x0cb"),
    "cursor-moves": locate(5, 5) + text(b"\x1c\x1c\x1d\x1e\x1f\x1fa") + locate(1, 1)
                    + text(b"\x1e\x1da") + locate(24, 80) + text(b"\x1f") + text(b"\x1c")
                    + text(b"b") + locate(3, 80) + text(b"\x1c"),
    "glyph-codes": text(b"\x01\x04\x18\x19\x1b\x00"),
    "colours": colours(15, 1) + clear() + colours(14, 4) + locate(3, 1) + text(b"a") + tab(5)
               + locate(24, 1) + line_end() + colours(-1, 100),
    "locate-errors": locate(0, 1) + locate(26, 1) + locate(1, 0) + locate(1, 81) + locate(-1, 5)
                     + key_line(True) + locate(25, 1) + key_line(False) + locate(25, 1)
                     + locate(7, 33) + locate(9) + locate_wide(2**31 - 1, -(2**31)),
    "many-scrolls": b"".join(text(b"line %d" % n, "line") for n in range(1, 60)),
    "scroll-window": b"".join(locate(r, 1) + text(bytes([0x60 + r]) * 10) for r in range(1, 6))
                     + locate(5, 10) + window(3, 2, 6, 4, 1, 0x32)
                     + window(1, 1, 80, 23, 23, 0x1F) + window(1, 1, 80, 25, 0, 7)
                     + window(-5, 30, 100, -2, 3, 9) + window(70, 20, 90, 26, 2, 0x44),
    "scroll-text-up": text(b"first", "line") + scroll() + locate(25, 1) + text(b"foot") + scroll(),
    "cells-and-position": put_cell(25, 80, 0x41) + put_cell(1, 1, 0) + set_position(0, 0)
                          + set_position(30, 90) + text(b"x") + set_position(25, 81) + text(b"y"),
    "bells-and-damage": text(b"\x07\x07") + bells() + bells(),
    "long-text": text(bytes(range(256)) * 3, "zone"),
}

# ---- line_input: row, column, flags, keys -----------------------------------------------

SCAN = {"Home": 71, "Up": 72, "PgUp": 73, "Left": 75, "Right": 77, "End": 79, "Down": 80,
        "PgDn": 81, "Ins": 82, "Del": 83, "CtrlLeft": 115, "CtrlRight": 116, "CtrlEnd": 117,
        "F1": 59}
CHAR = {"BS": b"\x08", "Esc": b"\x1b", "Tab": b"\x09", "CtrlC": b"\x03"}


def typed(script):
    """Key script: characters stand for themselves, {Name} for a key."""
    out = b""
    i = 0
    while i < len(script):
        if script[i:i + 1] != b"{":
            out += script[i:i + 1]
            i += 1
            continue
        close = script.index(b"}", i)
        name = script[i + 1:close].decode()
        out += bytes([0, SCAN[name]]) if name in SCAN else CHAR[name]
        i = close + 1
    return out


def line(script, row=0, col=1, at_waits=False):
    """Input at (row, col); row 0 leaves the fresh screen's position."""
    return bytes([row, (col - 1) % 80, 1 if at_waits else 0]) + typed(script)


FULL = b"a" * 255
LINE_SEEDS = {
    "plain": line(b"hello\r"),
    "enter-alone": line(b"\r"),
    "blanks-around": line(b"  name  \r"),
    "cp437": line(b"\x81\x7f\xe1\r"),
    "overwrite-insert": line(b"abc{Home}{Ins}x{Ins}y\r"),
    "backspace": line(b"abcd{Left}{Left}{BS}{Home}{BS}\r"),
    "delete": line(b"abc{Left}{Left}{Del}{End}{Del}\r"),
    "ctrl-end": line(b"abcdef{Left}{Left}{Left}{CtrlEnd}x\r"),
    "esc": line(b"abc{Esc}xy\r"),
    "tabs": line(b"ab{Tab}c{Home}{Tab}x\r\"ab{Home}{Right}{Ins}{Tab}\r"),
    "right-types-blank": line(b"a{Right}{Right}b{Home}{Right}x\r"),
    "word-moves": line(b"one two three{CtrlLeft}{CtrlLeft}x{Home}{CtrlRight}{CtrlRight}"
                       b"{CtrlRight}y\r"),
    "beeps": line(b"ab{Up}{Down}{PgUp}{PgDn}c\r"),
    "ignored-keys": line(b"a\x01{F1}\x1cb\r"),
    "full-line": line(FULL + b"b{Home}{Ins}x{Right}\r"),
    "tab-at-limit": line(b"\"" + FULL[:249] + b"{Tab}\r"),
    "redo": line(b"a,b\rok\r\"x\"y\r\r"),
    "insert-not-carried": line(b"{Ins}a,b\rxy{Home}z\r"),
    "search-prompt": line(b"abc\r", row=21, col=34, at_waits=True),
    "wraps": line(b"x" * 45 + b"YZ{Home}{Ins}AB\r", row=21, col=34),
    "scrolls-at-row-24": line(b"x" * 45 + b"Y{Home}Q\r", row=24, col=34),
    "row-25": line(b"x" * 100 + b"\r", row=25, col=70),
    "ctrl-c": line(b"abc{Left}{Left}{CtrlC}", row=21, col=34),
    "ctrl-c-empty": line(b"{CtrlC}"),
    "ends-mid-line": line(b"abc", at_waits=True),
    "several-lines": line(b"one\rtwo\r" + FULL + b"\r"),
}


def main():
    write("input_item", ITEM_LINES)
    write("input_decoder", DECODER_SEEDS)
    write("screen", SCREEN_SEEDS)
    write("line_input", LINE_SEEDS)


if __name__ == "__main__":
    main()
