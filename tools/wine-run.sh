#!/usr/bin/env bash
# Runs a Windows program under Wine in the Wine prefix PREFIX, which is
# created first when it is not there yet. CMake uses this as the emulator
# for every Windows program it or CTest starts.
# Usage: wine-run.sh PREFIX PROGRAM [ARGUMENT...]
set -euo pipefail
prefix=$(realpath -m "$1")
shift

export WINEPREFIX=$prefix
export WINEARCH=win64
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko: nothing here needs them, and asking for them would stop
# the prefix's creation at a download dialog.
export WINEDLLOVERRIDES="mscoree,mshtml="
# Wine takes its ANSI code page from the locale: code page 932 needs a
# Japanese one, else it silently uses 1252.
if locale -a 2>/dev/null | grep -qix 'ja_JP\.utf-\?8'; then
  export LC_ALL=ja_JP.UTF-8
fi

if [ ! -e "$prefix/kanaro-prefix-ready" ]; then
  mkdir -p "$(dirname "$prefix")"
  # Programs started side by side by CTest wait here for the one that
  # creates the prefix.
  exec 9>"$prefix.lock"
  flock 9
  if [ ! -e "$prefix/kanaro-prefix-ready" ]; then
    rm -rf "$prefix"
    wineboot --init >/dev/null 2>&1
    # Without a window manager, windows that Wine manages itself get their
    # caption and frame, and a program ends as soon as its last window goes.
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
    # The dialogs ask for ＭＳ Ｐゴシック, a font of Windows that is not
    # here: IPA's proportional Gothic stands in for it.
    wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes' \
      /v 'ＭＳ Ｐゴシック' /d 'IPAPGothic' /f >/dev/null 2>&1
    # The caption buttons and dialog fonts come from Wine's own fonts.
    mkdir -p "$prefix/drive_c/windows/Fonts"
    cp /usr/share/wine/fonts/*.ttf "$prefix/drive_c/windows/Fonts/"
    wineserver -w
    touch "$prefix/kanaro-prefix-ready"
  fi
  exec 9>&-
fi

exec wine "$@"
