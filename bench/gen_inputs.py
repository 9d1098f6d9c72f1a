#!/usr/bin/env python3
"""Builds code page 932 texts and a dictionary for timing kanaro.

Words come from mecab-ipadic's CSV files (--mecab DIR, EUC-JP: surface in
column 1, katakana reading in column 12), or, without --mecab, are made up
from random JIS level-1 kanji. The dictionary holds --entries base-reading
pairs, one a line ("base reading" and CR LF), readings in hiragana. The text
is made of sentences of those words with particles between them, and, by
--style:
  mixed  rubies in both notations (<!R>base（reading） and
         <ruby><rb>…</rb><rp>（</rp><rt>…</rt><rp>）</rp></ruby>), Aozora-style
         ruby (｜base《reading》 and base《reading》), notes ［＃…］, quotes;
  plain  kana and kanji only, no markup at all;
  ruby   every word with a reading, in the two notations in turn;
  fixed  every word with a reading, as an HTML ruby of the fixed form;
  html5  every word with a reading, as the HTML rubies of today's pages:
         <ruby>base<rt>reading</rt></ruby> mostly, then with <rb> and ASCII
         <rp>, with <rp>（</rp> and no <rb>, and one pair per character.
  aozora every word with a reading, in the plain-text notation: base《reading》
         when the base is all kanji, ｜base《reading》 otherwise.
Lines end in CR LF and begin with a full-width space. Everything is drawn
from one seeded generator, so equal arguments give equal bytes, and a
shorter text of the same style and seed is a prefix of a longer one.

Usage: gen_inputs.py --text OUT.txt --megabytes 20 [--style mixed]
                     [--mecab /usr/share/mecab/dic/ipadic]
                     [--dictionary DIC.txt --entries 100000] [--seed 1]
"""
import argparse
import bisect
import glob
import os
import random

HIRAGANA = [chr(c) for c in range(ord("あ"), ord("ん") + 1) if chr(c) not in "ぁぃぅぇぉっゃゅょゎゐゑ"]


COMMON_PARTICLES = ["の", "に", "は", "を", "が", "と", "で", "も", "へ", "から", "まで", "より", "や", "か", "ね", "よ", "だけ", "など"]


def to_hiragana(katakana):
    # ァ…ン map onto ぁ…ん; ヴ ヵ ヶ and ー have no code page 932 hiragana and stay.
    return "".join(chr(ord(c) - 0x60) if "ァ" <= c <= "ン" else c for c in katakana)


def is_kanji(c):
    return "\u4e00" <= c <= "\u9fff" or c in "々〆〇ヶ"


def is_katakana_word(s):
    return all("ァ" <= c <= "ヶ" or c == "ー" for c in s)


def is_hiragana_word(s):
    return all("ぁ" <= c <= "ん" for c in s)


def encodable(s):
    try:
        s.encode("cp932")
    except UnicodeEncodeError:
        return False
    return True


class Vocabulary:
    """Content words (with their readings), particles and kana words."""

    def __init__(self, pairs, others, particles, kana_words):
        self.pairs = pairs            # the dictionary's pairs, in dictionary order
        self.others = others          # kanji words that are not in the dictionary
        self.particles = particles
        self.kana_words = kana_words  # katakana and hiragana words, written as they are


def read_mecab(directory):
    """(surface, katakana reading, file name) of every row, files in name order."""
    rows = []
    for path in sorted(glob.glob(os.path.join(directory, "*.csv"))):
        name = os.path.basename(path)
        with open(path, encoding="euc_jp") as f:
            for line in f:
                cols = line.rstrip("\n").split(",")
                # Verbs and adjectives in their dictionary form only.
                if len(cols) >= 12 and cols[11] != "*" and (name not in ("Verb.csv", "Adj.csv") or cols[9] == "基本形"):
                    rows.append((cols[0], cols[11], name))
    return rows


def mecab_vocabulary(directory, entries, rng):
    rows = read_mecab(directory)
    seen = set()
    kanji_words = []
    particles = set()
    kana_words = set()
    for surface, reading, name in rows:
        if not (encodable(surface) and encodable(reading) and is_katakana_word(reading)):
            continue
        if name == "Postp.csv" and is_hiragana_word(surface):
            particles.add(surface)
        elif any(is_kanji(c) for c in surface) and all(ord(c) > 0x7F for c in surface):
            # One reading per base: the first in file order.
            if surface not in seen and len(surface) >= 2:
                seen.add(surface)
                kanji_words.append((surface, to_hiragana(reading)))
        elif name in ("Noun.csv", "Adverb.csv") and (is_katakana_word(surface) or is_hiragana_word(surface)):
            kana_words.add(surface)
    rng.shuffle(kanji_words)
    if entries > len(kanji_words):
        raise SystemExit(f"mecab-ipadic holds only {len(kanji_words)} usable pairs")
    # The common particles first, so that they are the ones drawn most.
    common = [p for p in COMMON_PARTICLES if p in particles]
    rest = sorted(particles - set(common))
    return Vocabulary(kanji_words[:entries], kanji_words[entries:], common + rest, sorted(kana_words))


# JIS level-1 kanji: lead bytes 0x89 to 0x97.
def random_kanji(rng):
    while True:
        lead = rng.randint(0x89, 0x97)
        trail = rng.randint(0x40, 0xFC)
        if trail != 0x7F:
            return bytes([lead, trail]).decode("cp932")


def synthetic_vocabulary(entries, rng):
    def word():
        base = "".join(random_kanji(rng) for _ in range(rng.choice((1, 2, 2, 2, 3))))
        return base, "".join(rng.choice(HIRAGANA) for _ in range(len(base) * 2))

    pairs = [word() for _ in range(max(entries, 2000))]
    particles = ["".join(rng.choice(HIRAGANA) for _ in range(n)) for n in (1, 1, 2, 2, 3)]
    return Vocabulary(pairs[:entries] or pairs, pairs[entries:], particles, [])


class Zipf:
    """Draws items with weights 1/(rank + 10): a few words are common."""

    def __init__(self, items, rng):
        self.items = items
        self.rng = rng
        total = 0.0
        self.cumulative = []
        for rank in range(len(items)):
            total += 1.0 / (rank + 10)
            self.cumulative.append(total)

    def draw(self):
        x = self.rng.random() * self.cumulative[-1]
        return self.items[min(bisect.bisect(self.cumulative, x), len(self.items) - 1)]


def paren_ruby(base, reading):
    return f"<!R>{base}（{reading}）"


def html_ruby(base, reading):
    return f"<ruby><rb>{base}</rb><rp>（</rp><rt>{reading}</rt><rp>）</rp></ruby>"


def html5_ruby(base, reading, rng):
    roll = rng.random()
    if roll < 0.6:
        return f"<ruby>{base}<rt>{reading}</rt></ruby>"
    if roll < 0.8:
        return f"<ruby><rb>{base}</rb><rp>(</rp><rt>{reading}</rt><rp>)</rp></ruby>"
    if roll < 0.9:
        return f"<ruby>{base}<rp>（</rp><rt>{reading}</rt><rp>）</rp></ruby>"
    # One pair per character, the reading shared out among them.
    share = max(1, len(reading) // len(base))
    pairs = []
    for i, c in enumerate(base):
        part = reading[i * share:] if i == len(base) - 1 else reading[i * share:(i + 1) * share]
        pairs.append(f"{c}<rt>{part}</rt>")
    return "<ruby>" + "".join(pairs) + "</ruby>"


class TextWriter:
    def __init__(self, vocabulary, style, rng):
        self.v = vocabulary
        self.style = style
        self.rng = rng
        # Nine words in ten are dictionary words; the rest miss.
        self.known = Zipf(vocabulary.pairs, rng)
        self.unknown = Zipf(vocabulary.others, rng) if vocabulary.others else self.known
        self.particles = Zipf(vocabulary.particles, rng)
        self.kana = Zipf(vocabulary.kana_words, rng) if vocabulary.kana_words else None
        self.turn = 0

    def content_word(self):
        rng = self.rng
        if self.kana and rng.random() < 0.12:
            return self.kana.draw(), None
        return (self.known if rng.random() < 0.9 else self.unknown).draw()

    def annotated(self, base, reading):
        rng = self.rng
        if reading is None:
            return base
        if self.style == "plain":
            return base
        if self.style == "ruby":
            self.turn += 1
            return paren_ruby(base, reading) if self.turn % 2 else html_ruby(base, reading)
        if self.style == "fixed":
            return html_ruby(base, reading)
        if self.style == "html5":
            return html5_ruby(base, reading, rng)
        if self.style == "aozora":
            return f"{base}《{reading}》" if all(is_kanji(c) for c in base) else f"｜{base}《{reading}》"
        roll = rng.random()
        if roll < 0.025:
            return paren_ruby(base, reading)
        if roll < 0.05:
            return html_ruby(base, reading)
        if roll < 0.06:
            return f"｜{base}《{reading}》"
        if roll < 0.07:
            return f"{base}《{reading}》"
        if roll < 0.075:
            return f"{base}［＃「{base}」に傍点］"
        return base

    def sentence(self):
        rng = self.rng
        parts = []
        for i in range(rng.randint(3, 9)):
            base, reading = self.content_word()
            parts.append(self.annotated(base, reading))
            parts.append(self.particles.draw())
            if i and rng.random() < 0.15:
                parts.append("、")
        text = "".join(parts) + "。"
        if rng.random() < 0.2:
            text = "「" + text + "」"
        return text

    def line(self):
        rng = self.rng
        if self.style == "mixed" and rng.random() < 0.01:
            return rng.choice(("［＃改ページ］", "［＃ここから２字下げ］", "［＃ここで字下げ終わり］"))
        return "　" + "".join(self.sentence() for _ in range(rng.randint(1, 4)))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--text", required=True)
    parser.add_argument("--megabytes", type=float, default=10)
    parser.add_argument("--style", choices=("mixed", "plain", "ruby", "fixed", "html5", "aozora"), default="mixed")
    parser.add_argument("--mecab", help="mecab-ipadic's folder of CSV files")
    parser.add_argument("--dictionary")
    parser.add_argument("--entries", type=int, default=10000)
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()

    rng = random.Random(args.seed)
    if args.mecab:
        vocabulary = mecab_vocabulary(args.mecab, args.entries, rng)
    else:
        vocabulary = synthetic_vocabulary(args.entries, rng)

    if args.dictionary:
        with open(args.dictionary, "wb") as out:
            for base, reading in vocabulary.pairs:
                out.write(f"{base} {reading}\r\n".encode("cp932"))

    writer = TextWriter(vocabulary, args.style, rng)
    limit = int(args.megabytes * 1024 * 1024)
    written = 0
    with open(args.text, "wb") as out:
        while written < limit:
            line = (writer.line() + "\r\n").encode("cp932")
            out.write(line)
            written += len(line)


if __name__ == "__main__":
    main()
