#!/usr/bin/env bash
# Installs the build into a scratch prefix, checks the layout, and starts the
# installed program headless with a settings file of its own (--settings) on
# a station of the station tool: it must run, find its Customer.ini under
# etc/, and write nothing under the prefix.
set -euo pipefail
build="$1"
work="$(mktemp -d)"
pid=""
cleanup() { [ -n "$pid" ] && kill "$pid" 2>/dev/null; wait 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null

fail=0
for f in bin/tarnwick-remote bin/linkmender bin/tarnwick-watch etc/tarnwick-remote/watch.conf lib/systemd/system/tarnwick-watch.service \
         share/tarnwick-remote/help/index.html share/tarnwick-remote/sounds/alarm.wav share/tarnwick-remote/sounds/trouble.wav \
         etc/tarnwick-remote/Customer.ini \
         share/applications/com.brandvale.TarnwickRemote.desktop share/applications/com.brandvale.Linkmender.desktop \
         share/icons/hicolor/scalable/apps/com.brandvale.TarnwickRemote.svg \
         share/icons/hicolor/48x48/apps/com.brandvale.TarnwickRemote.png \
         share/icons/hicolor/256x256/apps/com.brandvale.Linkmender.png \
         share/metainfo/com.brandvale.TarnwickRemote.metainfo.xml; do
  [ -e "$prefix/$f" ] || { echo "not installed: $f"; fail=1; }
done
# Nothing of a build's program folder lands in bin/.
for f in Customer.ini help sounds reports backup; do
  [ ! -e "$prefix/bin/$f" ] || { echo "bin/ holds $f"; fail=1; }
done
[ "$fail" = 0 ] || exit 1

export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" TZ=UTC QT_QPA_PLATFORM=offscreen
mkdir -p "$HOME"
version="$("$prefix/bin/tarnwick-remote" --version)"
[[ "$version" =~ ^Tarnwick\ Remote\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || { echo "--version said: $version"; exit 1; }
[[ "$("$prefix/bin/linkmender" --version)" == "Linkmender ${version#Tarnwick Remote }" ]] || { echo "linkmender --version differs"; exit 1; }
"$prefix/bin/tarnwick-remote" --help | grep -q -- '--settings <file>' || { echo "--help names no --settings"; exit 1; }
if "$prefix/bin/tarnwick-remote" --no-such-option 2>"$work/err"; then echo "a wrong option was accepted"; exit 1; fi
grep -q "Unknown option" "$work/err" || { echo "a wrong option was not named:"; cat "$work/err"; exit 1; }

if "$prefix/bin/tarnwick-watch" --help 2>"$work/err"; then echo "tarnwick-watch --help ended with 0"; exit 1; fi
grep -q -- "--config FILE" "$work/err" || { echo "tarnwick-watch --help names no --config"; exit 1; }

"$build/bin/tarnwick-station" create "$work/station" --events 50 >/dev/null
printf '[CurrentConnection]\nCurrentIndex=1\n\n[Profiles]\nInstalled Mill=%s\n' "$work/station" > "$work/operator.ini"
# A polling rate of its own in the installed Customer.ini shows that this file is read.
printf '[Tarnwick Remote]\r\nNetwork = 250\r\nMaxPing = 200\r\n' > "$prefix/etc/tarnwick-remote/Customer.ini"
touch "$work/stamp"
sleep 1
"$prefix/bin/tarnwick-remote" --settings "$work/operator.ini" >"$work/out.log" 2>&1 &
pid=$!
sleep 4
if ! kill -0 "$pid" 2>/dev/null; then
  echo "the installed program ended early:"; cat "$work/out.log"; exit 1
fi
masks=$(sqlite3 "$work/station/brandvale.mdb" "select count(*) from sqlite_master where name like 'EventMask_%' and length(name) = 21")
[ "$masks" = "1" ] || { echo "the installed program did not meet the station"; exit 1; }
kill "$pid"; wait "$pid" 2>/dev/null || true; pid=""
written="$(find "$prefix" -newer "$work/stamp" ! -type d)"
[ -z "$written" ] || { echo "the installed program wrote under its prefix:"; echo "$written"; exit 1; }
[ ! -e "$XDG_CONFIG_HOME/Tarnwick Remote/settings.ini" ] || { echo "--settings was not used"; exit 1; }
grep -qi "CurrentIndex" "$work/operator.ini" || { echo "the given settings file lost its profile"; exit 1; }
echo "installed layout complete; the installed program ran on its own settings file and wrote nothing under $prefix"
