#!/usr/bin/env bash
# Installs what building kanaro for Windows and testing it under Wine needs
# on Debian 12: the MinGW-w64 cross compiler, GoogleTest's sources (built
# for Windows with the tests), Wine, a virtual X display with the tools that
# drive and photograph it, Japanese glyphs, and the ja_JP.UTF-8 locale that
# gives Wine code page 932. Packages already present are left alone.
# Runs apt-get as root, through sudo otherwise.
set -euo pipefail

packages=(
  g++-mingw-w64-x86-64-posix googletest    # the Windows programs and their unit tests
  wine wine64 fonts-wine                   # running them
  xvfb xdotool imagemagick                 # a display, keys and messages, screenshots
  fonts-ipafont-gothic locales             # Japanese text in the dialogs
)

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
export DEBIAN_FRONTEND=noninteractive

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  "${as_root[@]}" apt-get update
  "${as_root[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi

# Wine takes its ANSI code page from the locale; without a Japanese one it
# silently uses 1252.
if ! locale -a 2>/dev/null | grep -qix 'ja_JP\.utf-\?8'; then
  "${as_root[@]}" localedef -i ja_JP -f UTF-8 ja_JP.UTF-8
fi
