#!/usr/bin/env bash
# Installs every Debian package the project needs to build, run and test.
# Safe to run again: packages already present are skipped quickly.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config ccache lld
  qt6-base-dev qt6-base-dev-tools qt6-multimedia-dev qt6-svg-dev
  libqt6svg6 libqt6multimedia6
  libgl-dev libxkbcommon-dev
  libsqlite3-dev sqlite3
  libxml2-dev libxslt1-dev xsltproc
  libxlsxwriter-dev libssl-dev
  mdbtools
  libgtest-dev libgmock-dev libbenchmark-dev
  poppler-utils fonts-liberation fonts-wqy-microhei
  xvfb xauth x11-utils
  python3 python3-openpyxl
  # the desktop's programs for a saved workbook, the web site and an update
  # (xdg-mime, xdg-open); strace for the system-call count of bench/run.sh
  xdg-utils strace
  # the echo benchmark's network namespace (bench/echo-netns.sh): ip, nft
  iproute2 nftables
  # the file share that fails or hangs of tests/share-faults.sh (FUSE through
  # Debian's python3-fusepy; fusermount3 to unmount it)
  fuse3 python3-fusepy
  # sanitizer and fuzz build (clang, its sanitizer and libFuzzer runtimes,
  # llvm-symbolizer for reports), the formatter of .clang-format and the
  # static analysis of .clang-tidy (scripts/tidy.sh)
  clang libclang-rt-14-dev llvm clang-format clang-tidy
  # desktop integration: validators of the menu entries and metainfo, the
  # Debian package (scripts/package.sh) and its checker, a session bus
  desktop-file-utils appstream file dpkg-dev lintian dbus
  # the accessibility bus and its Python client for the window tree test
  # (tests/a11y/)
  at-spi2-core python3-pyatspi
  # forwarding events to the plant: the MQTT client library, Debian's broker
  # and its command-line clients for the tests, sd_notify for the service
  libmosquitto-dev mosquitto mosquitto-clients libsystemd-dev
  # the test certificates of the broker tests
  openssl
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
