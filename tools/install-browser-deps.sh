#!/usr/bin/env bash
# Installs what the browser test needs on Debian 12: Chromium, which shows a
# ruby page on the test's own X server, and xdotool, which selects all and
# copies there (Xvfb and xclip come with tools/install-deps.sh).
# Runs apt-get as root, through sudo otherwise. Packages already present are left alone.
set -euo pipefail

packages=(chromium xdotool)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update
"${as_root[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
