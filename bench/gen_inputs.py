#!/usr/bin/env python3
"""Builds a code page 932 test text and a dictionary for timing kanaro-pipe.

The text is made of generated words: kanji compounds with hiragana readings,
some annotated with ruby in both notations, some with Aozora-style ruby,
notes, quotes and CR LF line ends. The dictionary holds pairs of the same
kind, so that automatic annotation finds real matches in the text.

Usage: gen_inputs.py --text OUT.txt --megabytes 10 [--dictionary DIC.txt --entries 10000] [--seed 1]
"""
import argparse
import random

# JIS level-1 kanji: lead bytes 0x88 (from 0x9F) to 0x98 (up to 0x72).
def kanji(rng):
    while True:
        lead = rng.randint(0x89, 0x97)
        trail = rng.randint(0x40, 0xFC)
        if trail != 0x7F:
            return bytes([lead, trail]).decode("cp932")

HIRAGANA = [chr(c) for c in range(ord("あ"), ord("ん") + 1) if chr(c) not in "ぁぃぅぇぉっゃゅょゎゐゑ"]


def word(rng):
    base = "".join(kanji(rng) for _ in range(rng.choice((1, 2, 2, 2, 3))))
    reading = "".join(rng.choice(HIRAGANA) for _ in range(len(base) * 2))
    return base, reading


def sentence(rng, vocabulary):
    parts = []
    for _ in range(rng.randint(4, 12)):
        base, reading = rng.choice(vocabulary)
        roll = rng.random()
        if roll < 0.04:
            parts.append(f"<!R>{base}（{reading}）")
        elif roll < 0.08:
            parts.append(f"<ruby><rb>{base}</rb><rp>（</rp><rt>{reading}</rt><rp>）</rp></ruby>")
        elif roll < 0.10:
            parts.append(f"｜{base}《{reading}》")
        else:
            parts.append(base)
        parts.append("".join(rng.choice(HIRAGANA) for _ in range(rng.randint(1, 3))))
    text = "".join(parts) + "。"
    if rng.random() < 0.2:
        text = "「" + text + "」"
    if rng.random() < 0.05:
        text += "［＃ここで改段］"
    return text


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--text", required=True)
    parser.add_argument("--megabytes", type=float, default=10)
    parser.add_argument("--dictionary")
    parser.add_argument("--entries", type=int, default=10000)
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()

    rng = random.Random(args.seed)
    vocabulary = [word(rng) for _ in range(max(args.entries, 2000))]

    if args.dictionary:
        with open(args.dictionary, "wb") as out:
            for base, reading in vocabulary[: args.entries]:
                out.write(f"{base} {reading}\r\n".encode("cp932"))

    limit = int(args.megabytes * 1024 * 1024)
    written = 0
    with open(args.text, "wb") as out:
        while written < limit:
            line = ("　" + sentence(rng, vocabulary) + "\r\n").encode("cp932")
            out.write(line)
            written += len(line)


if __name__ == "__main__":
    main()
