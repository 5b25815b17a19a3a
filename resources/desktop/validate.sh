#!/usr/bin/env bash
# Validates the menu entries, the AppStream metainfo and the icons:
#   validate.sh SOURCE_DESKTOP_DIR BUILD_DESKTOP_DIR
# Exit 77 (skipped) when the validators are not installed.
set -euo pipefail
src="$1"
built="$2"
if ! command -v desktop-file-validate >/dev/null || ! command -v appstreamcli >/dev/null; then
  echo "desktop-file-validate or appstreamcli missing (scripts/install-deps.sh installs them)"
  exit 77
fi
status=0
for f in "$src"/*.desktop; do
  out="$(desktop-file-validate "$f" 2>&1)" || status=1
  # Hints are advice; warnings and errors fail.
  if grep -Eq ': (error|warning):' <<<"$out"; then echo "$out"; status=1; fi
done
appstreamcli validate --no-net --explain "$built"/*.metainfo.xml || status=1
for app in com.brandvale.TarnwickRemote com.brandvale.Linkmender; do
  grep -q "^Icon=$app\$" "$src/$app.desktop" || { echo "$app.desktop names another icon"; status=1; }
  for size in 16 22 24 32 48 64 128 256; do
    png="$built/icons/${size}x${size}/apps/$app.png"
    if ! file "$png" 2>/dev/null | grep -q "PNG image data, $size x $size"; then
      echo "missing or wrong icon: $png"; status=1
    fi
  done
done
[ "$status" = 0 ] && echo "menu entries, metainfo and icons are valid"
exit "$status"
