#!/usr/bin/env bash
# Installs the Debian packages the build, the program and the tests need, if any is missing;
# the arguments name more packages a script needs.
set -euo pipefail
packages=(cmake g++ make qt6-base-dev libsqlite3-dev libbenchmark-dev xvfb openbox xdotool xclip x11-utils
          qt6-translations-l10n fonts-dejavu-core fonts-liberation2 libpq-dev "$@")
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
$sudo apt-get update -q
# The tests start PostgreSQL servers of their own: the package need not make and start a
# cluster of the system's.
if [[ " ${missing[*]} " == *" postgresql "* ]]; then
  $sudo mkdir -p /etc/postgresql-common/createcluster.d
  echo "create_main_cluster = false" | $sudo tee /etc/postgresql-common/createcluster.d/quervo-no-main-cluster.conf >/dev/null
fi
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
