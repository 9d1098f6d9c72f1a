#!/usr/bin/env bash
# Writes the fuzzer's seed corpus and its token dictionary. Every seed is a
# whole run in the fuzzer's input format (fuzz_run.h): the arguments, one
# per line; the section end; the dictionary file, when there is one; the
# section end; the text. The texts and dictionaries are the test fixtures
# (tests/e2e/fixtures, tests/corpus) and small texts written here in UTF-8,
# each run with the options that its tests use.
# Usage: fuzz/make_seeds.sh SEED_FOLDER DICTIONARY_FILE
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seeds=${1:?usage: make_seeds.sh SEED_FOLDER DICTIONARY_FILE}
tokens=${2:?usage: make_seeds.sh SEED_FOLDER DICTIONARY_FILE}
fixtures=$root/tests/e2e/fixtures
corpus=$root/tests/corpus
section_end=$'\n--8<--\n'
mkdir -p "$seeds"

# sj TEXT: the code page 932 bytes of the UTF-8 TEXT.
sj() { printf '%s' "$1" | iconv -f UTF-8 -t CP932; }

count=0
# seed TEXT_FILE DICTIONARY_FILE|- ARGUMENT...: one seed; "-" for a run
# whose dictionary file cannot be opened.
seed() {
  local text=$1 dictionary=$2
  shift 2
  count=$((count + 1))
  {
    if [ $# -gt 0 ]; then sj "$(printf '%s\n' "$@")"; fi
    printf '%s' "$section_end"
    if [ "$dictionary" != - ]; then
      cat "$dictionary"
      printf '%s' "$section_end"
    fi
    cat "$text"
  } >"$seeds/$(printf 'seed-%03d' "$count")"
}

scratch=$(mktemp -d "${TMPDIR:-/tmp}/kanaro-seeds.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
# small NAME UTF8_TEXT: a text file written in code page 932.
small() { sj "$2" >"$scratch/$1"; }

# The fixtures, with the options of their end-to-end tests.
page=$fixtures/web-novel.html
seed "$page" -
seed "$page" - -R
seed "$page" - -W
seed "$page" - -Llist.txt out.txt

page=$fixtures/annotated-novel.html
dictionary=$fixtures/annotated-novel.dic.txt
seed "$page" "$dictionary" -D
seed "$page" "$dictionary" -W
seed "$page" "$dictionary" -I
seed "$page" "$dictionary" -D -I -Llist.txt out.txt
seed "$page" "$dictionary" -D -G
seed "$page" "$dictionary" -D -G -I -Llist.txt out.txt
seed "$page" "$dictionary" -W -I -L -?

page=$fixtures/aozora-page.txt
seed "$page" -
seed "$page" - "-(" -Y -U -J
seed "$page" - "-(" -C
seed "$page" - -M -O -2 -1 -K
seed "$page" - "-)" -Y -U
seed "$page" - "-)" -W

seed "$corpus/aozora-notation-examples.txt" -
seed "$corpus/aozora-notation-examples.txt" - "-(" -D -U -Y
seed "$corpus/aozora-notation-examples.txt" - "-)"
seed "$corpus/aozora-notation-examples.txt" - "-)" -R
seed "$corpus/aozora-notation-examples.txt" - "-)" -W
seed "$corpus/aozora-notation-examples.txt" - "-)" "-(" -D -L
seed "$corpus/aozora-notation-examples.html" -
seed "$corpus/aozora-notation-examples.html" - -W
seed "$corpus/aozora-notation-examples.html" "$dictionary" -D -T -I -L

# The pages with HTML ruby in the forms of today's web and e-books.
for page in "$corpus/epub3-kusamakura-1.xhtml" "$corpus/nhk-easy-article.html" "$corpus/web-novel-syosetu.html"; do
  seed "$page" -
  seed "$page" - -R
  seed "$page" - -W -L
  seed "$page" - -D -T "-#" -@
done

# Small texts: both ruby notations and what their filters test.
ruby='<!R>漢字（かんじ）'
ji='<ruby><rb>字</rb><rp>（</rp><rt>じ</rt><rp>）</rp></ruby>'
small rubies "${ruby}です${ji}と漢字と字"
seed "$scratch/rubies" - -D -L
seed "$scratch/rubies" - "-S【" "-E】" -D
seed "$scratch/rubies" - -N -W
small quotes "「${ruby}」${ruby}<!R>彼（あれ）<!R>彼（かれ）<!R>本（・・・）<!R>本（ママ）"
seed "$scratch/quotes" - "-}" '-$' "-#" -L
small katakana "<!R>電視（テレビ）<!R>仮名（〔かな〕）電視、仮名"
seed "$scratch/katakana" - "-V(%s)" "-[" -D
seed "$scratch/katakana" - "-v%s%%" "-{" -_ -L
small single "漢${ji}の、の${ji}の"
seed "$scratch/single" - "-@" -D -A -H1
small cut "<!R>漢字（かん"
seed "$scratch/cut" - -L
small cut-base "<!R>漢字"
seed "$scratch/cut-base" - -L

# HTML ruby elements of every form, elements that are no ruby, and tags
# that never end.
small elements '<ruby>漢字<rt>かんじ</rt></ruby>の<ruby><rb>晩御飯</rb><rp>(</rp><rt>ばんごはん</rt><rp>)</rp></ruby><ruby>脆<rt>ぜい</rt>弱<rt>じゃく</rt></ruby>性<ruby>本須　麗乃<rp>（</rp><rt>もとすうらの</rt><rp>）</rp></ruby><ruby><span class="under">約</span><rt>やく</rt></ruby><ruby>漢字<rtc><rt>かんじ</rt></rtc></ruby><ruby class="r">'$'
''<RB>青空</RB><Rt lang=ja >あお／＼</rT ></Ruby><ruby>東<rt>とう<rb>京<rt>きょう</RUBY><ruby><img src="g.png"><rt>がいじ</rt></ruby>漢字と青空'
seed "$scratch/elements" - -D -L
seed "$scratch/elements" - -R -T
seed "$scratch/elements" - -W "-S【" "-E】"
seed "$scratch/elements" - "-#" -N -U "-{" -@ "-V(%s)"
small no-elements '<ruby>漢字</ruby><ruby>漢<rt>かん<ruby>字<rt>じ</rt></ruby></rt></ruby><rubyx>a</ruby><ruby>1<2<rt>い</rt></ruby><ruby><rt></ruby>x<b>y<z <ruby>a<rt>b'
seed "$scratch/no-elements" -
seed "$scratch/no-elements" - -T -Z3
small endless 'あ<>い3<5<!-- a > b <ruby>漢字<rt>かんじ</rt></ruby><img src=x'
seed "$scratch/endless" - -D
seed "$scratch/endless" - -T -G "-P<!"

# Iteration marks, kana and notation rules.
small marks "くりかへし／＼　がた／″＼　人々々　時々　こゝろ　いすゞ　ヽヾ<b>ゝ</b>"
seed "$scratch/marks" - -M -O
seed "$scratch/marks" - -2 -1 -3 -T
small image-marks "<img src=gaiji.png>／＼<img src=a.png>／″＼<img src=b.png>々<img src=c.png>ゝ、${ji}々${ji}／＼${ji}／″＼${ji}々々"
seed "$scratch/image-marks" - -M
seed "$scratch/image-marks" - -T -M -O
seed "$scratch/image-marks" - -R -M -W
small voicing "かたな／″＼はしご／″＼がたな／″＼かなだ／″＼ぱぱ／″＼"
seed "$scratch/voicing" - -O
small mama "<!R>本（（ママ））<ruby><rb>本</rb><rp>（</rp><rt>（ママ）</rt><rp>）</rp></ruby>"
seed "$scratch/mama" - "-#" -L
small notes "｜青空《あおぞら》文庫［＃「文庫」に傍点］ゐる、ゑ、ヰ、ヱ、對、カナー"
seed "$scratch/notes" - "-(" -Y -U -J --
small images '<img src="a.png">の<span class="x">字</span>'"${ji}"'<img src="a.png">'
seed "$scratch/images" - -D -W
small tags "<!-- a > b -->x<a <b> c>d<>x>y"$'\r'"ab"$'\r\n'"abcdefghijklmnopqrstuvwxyz"
seed "$scratch/tags" - -T -Z3 -F
seed "$scratch/tags" - -Z -X0x81 -B9f

# Separators and the dictionary's own rules.
small separated "<!R>漢字（かんじ）漢字＊＊＊漢字=====漢字"
seed "$scratch/separated" - -D -G "-P＊＊＊"
small dictionary "漢 字  かんじ"$'\r\n'"漢字 かんじ "$'\r\r\n\n'"   "$'\n'" かんじ"$'\n'"no-space"$'\n'"仮名 かな"
seed "$scratch/separated" "$scratch/dictionary" -D -G -I -L
: >"$scratch/empty"
seed "$scratch/rubies" "$scratch/empty" -D -I -L
printf '\r\n\r\r\n\n' >"$scratch/line-ends"
seed "$scratch/rubies" "$scratch/line-ends" -D -I -L
small emphasis "<!R>強調（◇◇）<!R>強調（○○）"
seed "$scratch/emphasis" - "-Q◇" -_ -L

# The plain-text ruby notation: each form, emphasis, the plain 《, markup
# left open, and a base that annotation must not take in part.
small aozora "｜青空《あおぞら》一人の下人《げにん》が所々｜丹塗（にぬり）の｜柱(はしら)に《《強調》》｜《下人《げ"$'\r\n'"にん》時々《ときどき》本当《・・・》本《ママ》電視《テレビ》人《ひと／＼》｜青空"
seed "$scratch/aozora" - "-)" -L
seed "$scratch/aozora" - "-)" -W -L
seed "$scratch/aozora" - "-)" "-(" -R "-S【" "-E】"
seed "$scratch/aozora" - "-)" "-#" "-V(%s)" -N
small aozora-annotate "<!R>カナ（かな）<!R>カナ漢（かなかん）、カナ漢字《かんじ》、下人《げにん》の下人、カナ｜漢《かん》"
seed "$scratch/aozora-annotate" - "-)" -D
seed "$scratch/aozora-annotate" - "-)" -W -H1
# UTF-8 texts (option 8): characters without a code page 932 form, bytes
# that are not UTF-8, a byte-order mark; and the clipboard's HTML (option
# ~) as Windows' "HTML Format" data: a sound header, offsets beyond the
# data, an empty fragment.
printf '\xef\xbb\xbf<!R>扭眶（にゅうきょう）と<!R>𠮷野（よし♡の）。扭眶😀\xff\xc0\xaf\xed\xa0\x80e\xcc\x81' >"$scratch/utf8"
seed "$scratch/utf8" - -8 -D -L
seed "$scratch/utf8" - -8 -W
printf '扭眶 にゅうきょう\r\n\xef\xbb\xbf𠮷 \xff\n' >"$scratch/utf8-dictionary"
seed "$scratch/utf8" "$scratch/utf8-dictionary" -8 -D -I -L
# html FRAGMENT: "HTML Format" data with a sound header around FRAGMENT.
html() {
  local fragment=$1 header_length=105 length
  length=$(printf '%s' "$fragment" | wc -c)
  local start=$((header_length + 6))
  printf 'Version:0.9\r\nStartHTML:%010d\r\nEndHTML:%010d\r\nStartFragment:%010d\r\nEndFragment:%010d\r\n<html>%s</html>' \
    "$header_length" $((start + length + 7)) "$start" $((start + length)) "$fragment"
}
html '<ruby><rb>𠮷野</rb><rt>よしの</rt></ruby>と𠮷野' >"$scratch/html-format"
seed "$scratch/html-format" - "-~" -8 -D
seed "$scratch/html-format" - "-~"
html '' >"$scratch/html-empty"
seed "$scratch/html-empty" - "-~" -8
printf 'Version:0.9\r\nStartFragment:0000000040\r\nEndFragment:0000009999\r\n<p>x</p>' >"$scratch/html-outside"
seed "$scratch/html-outside" - "-~" -8

# The tokens of the rules, for the fuzzer's mutations: markup, the
# characters that rules test, the options and the section end.
token_list=(
  $'\n--8<--\n' "<!R>" "<!r>" "<ruby>" "<ruby " "</ruby>" "<rb>" "</rb>" "<rp>" "</rp>" "<rt>" "</rt>"
  "</RUBY>" "</Ruby>" "<RT>" "<rtc>" "</rtc>" "<rp>(</rp>" "<rp>)</rp>" "<span class=\"under\">" "<!-- "
  "<img " "<span" "</span>" "<!--" "-->" "<br />" "=====" $'\r\n'
  "（" "）" "〔" "〕" "《" "》" "《《" "》》" "｜" "［＃" "］" "「" "」" "・" "○" "、" "●" "◎" "ー"
  "／＼" "／″＼" "々" "々々" "ゝ" "ゞ" "ヽ" "ヾ" "ママ" "あれ" "漢字" "かんじ" "ア" "ゐ" "對"
  -R -T -2 -3 -1 -C -D -M -L -I -O -A -N -K -G -U -Y "-?" "-!" "-[" "-#" -W -F -J -Z "-_" "--"
  "-(" "-)" "-{" "-}" '-$' "-@" -S -E -P -H -X -B -Q -V -v "%s" "%%" -8 "-~"
  "StartFragment:" "EndFragment:" "<!--StartFragment-->"
)
{
  echo "# The tokens of kanaro's rules in code page 932 (made by fuzz/make_seeds.sh)."
  for token in "${token_list[@]}"; do
    printf '"'
    sj "$token" | od -An -v -tx1 | tr -s ' \n' ' ' | sed -e 's/^ //' -e 's/ $//' -e 's/ /\\x/g' -e 's/^./\\x&/'
    printf '"\n'
  done
} >"$tokens"

echo "$count seeds in $seeds"
