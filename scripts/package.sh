#!/usr/bin/env bash
# Builds the Debian package of Tarnwick Remote, Linkmender and the watch
# service (tarnwick-watch, its systemd unit installed disabled, its system
# user made by the package's postinst):
#
#   scripts/package.sh            -> dist/tarnwick-remote_<version>_<arch>.deb
#
# It builds the two programs (build/, as scripts/build.sh does), installs them
# with `cmake --install --prefix /usr --strip` into a staging folder, adds the
# package's documents, computes the dependencies from the binaries
# (dpkg-shlibdeps), builds the package with dpkg-deb and runs lintian over it
# (any error fails). Install it with:  apt install ./dist/tarnwick-remote_*.deb
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TARN_BUILD_DIR:-$here/build}"
dist="${TARN_DIST_DIR:-$here/dist}"

bash "$here/scripts/build.sh" tarnwick-remote linkmender tarnwick-watch tarn_program_folder tarn_desktop_files >/dev/null
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
arch="$(dpkg --print-architecture)"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
root="$work/root"
DESTDIR="$root" cmake --install "$build" --prefix /usr --strip >/dev/null

# The package's documents.
doc="$root/usr/share/doc/tarnwick-remote"
install -d -m 0755 "$doc"
install -m 0644 "$here/packaging/debian/copyright" "$doc/copyright"
sed "s/@VERSION@/$version/" "$here/packaging/debian/changelog.in" | gzip -9n > "$doc/changelog.gz"
chmod 0644 "$doc/changelog.gz"
# Manual pages, from the programs' own --help.
man="$root/usr/share/man/man1"
install -d -m 0755 "$man"
for prog in tarnwick-remote linkmender; do
  sed "s/@VERSION@/$version/" "$here/packaging/debian/$prog.1" | gzip -9n > "$man/$prog.1.gz"
  chmod 0644 "$man/$prog.1.gz"
done
install -d -m 0755 "$root/usr/share/man/man8"
sed "s/@VERSION@/$version/" "$here/packaging/debian/tarnwick-watch.8" | gzip -9n > "$root/usr/share/man/man8/tarnwick-watch.8.gz"

# Ownership and modes as a package has them.
find "$root" -type d -exec chmod 0755 {} +
find "$root" -type f -exec chmod 0644 {} +
chmod 0755 "$root/usr/bin/"*

# Dependencies of the binaries (dpkg-shlibdeps reads debian/control).
mkdir -p "$work/src/debian"
printf 'Source: tarnwick-remote\n\nPackage: tarnwick-remote\nArchitecture: any\n' > "$work/src/debian/control"
depends="$(cd "$work/src" && dpkg-shlibdeps -O "$root/usr/bin/tarnwick-remote" "$root/usr/bin/linkmender" "$root/usr/bin/tarnwick-watch" 2>/dev/null \
           | sed -n 's/^shlibs:Depends=//p')"
[ -n "$depends" ] || { echo "package: dpkg-shlibdeps found no dependencies" >&2; exit 1; }
size="$(du -sk --exclude=DEBIAN "$root" | cut -f1)"

install -d -m 0755 "$root/DEBIAN"
sed -e "s/@VERSION@/$version/" -e "s/@ARCH@/$arch/" -e "s/@SIZE@/$size/" -e "s/@DEPENDS@/$depends/" \
  "$here/packaging/debian/control.in" > "$root/DEBIAN/control"
# The computer's network settings are the administrator's: kept on upgrade.
(cd "$root" && find etc -type f | sed 's|^|/|') > "$root/DEBIAN/conffiles"
(cd "$root" && find usr lib -type f -print0 | sort -z | xargs -0 md5sum) > "$root/DEBIAN/md5sums"
chmod 0644 "$root/DEBIAN/"*
# The watch service's user and unit (see the scripts).
for script in postinst prerm postrm; do
  install -m 0755 "$here/packaging/debian/$script" "$root/DEBIAN/$script"
done

mkdir -p "$dist"
deb="$dist/tarnwick-remote_${version}_${arch}.deb"
dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >/dev/null
echo "package: $deb"

if command -v lintian >/dev/null; then
  # Errors fail; warnings and notes are shown.
  lintian --tag-display-limit 0 "$deb" 2>&1 | tee "$work/lintian.txt" || true
  if grep -q '^E:' "$work/lintian.txt"; then
    echo "package: lintian reports errors" >&2
    exit 1
  fi
  echo "package: lintian reports no errors"
else
  echo "package: lintian is not installed (scripts/install-deps.sh installs it)"
fi
