#!/usr/bin/env bash
# Installs the Debian packages the build, the program and the tests need, if any is missing;
# the arguments name more packages a script needs.
set -euo pipefail
packages=(cmake g++ make qt6-base-dev libsqlite3-dev libbenchmark-dev xvfb openbox xdotool xclip x11-utils
          qt6-translations-l10n fonts-dejavu-core fonts-liberation2 libpq-dev postgresql "$@")
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
$sudo apt-get update -q
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
