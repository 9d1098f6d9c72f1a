#!/usr/bin/env python3
"""Writes the random UTF-8 texts of utf8_test.sh into FOLDER.

Usage: utf8_texts.py FOLDER SEED

identity.txt    random pieces: characters with and without a code page 932
                form, astral characters, emoji sequences, combining marks,
                bytes that are not UTF-8, a leading byte-order mark, and a
                zero byte with more text after it; identity.expected is the
                text up to that zero byte.
defaults.txt    random pieces that the default rules leave alone, with
                rubies in the paren and the HTML notation among them whose
                bases and readings hold characters without a code page 932
                form; defaults.expected has each ruby replaced by its
                reading.
extension-b.txt 10,000 distinct CJK Extension B characters, then a ruby
                whose base is made of two more, and that base once more;
                extension-b.expected is what -D makes of it.
"""

import pathlib
import random
import sys

# Nothing here makes ruby markup, a tag or a note, or a character that a
# rule changes with its switch on (ゝ ／＼ 々 ［＃ a lone CR).
PLAIN = list("abcxyz0189 .,;:()[]{}+*/=?-_'\"\t\n") + ["\r\n"]
KANA_KANJI = list("漢字かなカナ日本語の文です。、「」『』（）ー・ｶﾅﾞ①Ⅻ㈱")
OUTSIDE = list("扭眶﹅♡〜‖−é") + ["\uE000", "\uF8F0", "\u00A0", "\u2028", "\uFEFF"]
ASTRAL = ["𠮷", "𩸽", "😀", "🇯🇵", "👍🏽", "👨‍👩‍👧", "\U0010FFFF", "\U00020BB7\U000E0100"]
COMBINING = ["e\u0301", "か\u3099", "\u0308", "a\u20DD"]
INVALID = [b"\x80", b"\xff", b"\xc0\xaf", b"\xed\xa0\x80", b"\xe3\x81", b"\xf0\x9f\x98", b"\xf4\x90\x80\x80",
           b"\xfe\xfe"]


def piece(rng, pools):
    pool = rng.choice(pools)
    item = rng.choice(pool)
    return item if isinstance(item, bytes) else item.encode("utf-8")


def identity(rng):
    pools = [PLAIN, KANA_KANJI, OUTSIDE, ASTRAL, COMBINING, INVALID]
    text = b"\xef\xbb\xbf" + b"".join(piece(rng, pools) for _ in range(4000))
    return text + b"\0" + "零の後".encode() + b"".join(piece(rng, pools) for _ in range(20)), text


RUBIES = [
    ("<!R>扭眶（にゅうきょう）", "にゅうきょう"),
    ("<!R>𠮷野（よしの）", "よしの"),
    ("<!R>漢字（𠮷かん♡）", "𠮷かん♡"),
    ("<ruby><rb>𩸽</rb><rp>（</rp><rt>ほっけ</rt><rp>）</rp></ruby>", "ほっけ"),
    ("<ruby><rb>縑</rb><rp>（</rp><rt>かとり</rt><rp>）</rp></ruby>", "かとり"),
]


def defaults(rng):
    pools = [PLAIN[:-1], KANA_KANJI, OUTSIDE[:-1], ASTRAL, COMBINING]
    text, expected = [], []
    for _ in range(3000):
        if rng.random() < 0.03:
            ruby, reading = rng.choice(RUBIES)
            # A ruby follows a character that cannot be part of its base.
            text += ["。", ruby]
            expected += ["。", reading]
        else:
            p = piece(rng, pools).decode("utf-8")
            text.append(p)
            expected.append(p)
    return "".join(text).encode(), "".join(expected).encode()


def extension_b():
    chars = "".join(chr(0x20000 + i) for i in range(10000))
    base = chr(0x20000 + 10000) + chr(0x20000 + 10001)
    text = chars + "。<!R>" + base + "（ふたつ）と" + base + "。\n"
    expected = chars + "。ふたつとふたつ。\n"
    return text.encode(), expected.encode()


def main():
    folder = pathlib.Path(sys.argv[1])
    rng = random.Random(int(sys.argv[2]))
    for name, (text, expected) in {"identity": identity(rng), "defaults": defaults(rng),
                                   "extension-b": extension_b()}.items():
        (folder / f"{name}.txt").write_bytes(text)
        (folder / f"{name}.expected").write_bytes(expected)


if __name__ == "__main__":
    main()
