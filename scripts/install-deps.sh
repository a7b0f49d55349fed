#!/usr/bin/env bash
# Installs what the build needs on Debian 12, only what is missing. With --desktop also what
# the desktop test stage needs: an X server, a window manager, input and screenshot tools, OCR
# and a PDF renderer; with --clang the compiler the release build is made with; with --fuzz
# clang and its libFuzzer runtime.
set -euo pipefail
packages=(g++ cmake ninja-build ccache lld python3 libgtest-dev libgmock-dev libbenchmark-dev qt6-base-dev fonts-dejavu-core)
# GNU parallel: a test spreads a batch over tasks with it, as the README shows.
packages+=(parallel)
for option in "$@"; do
  case $option in
  --desktop) packages+=(xvfb openbox xdotool x11-utils x11-apps imagemagick tesseract-ocr tesseract-ocr-eng poppler-utils) ;;
  --clang) packages+=(clang) ;;
  --fuzz) packages+=(clang libclang-rt-14-dev) ;;
  *) echo "install-deps.sh: unknown option $option" >&2; exit 2 ;;
  esac
done
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
