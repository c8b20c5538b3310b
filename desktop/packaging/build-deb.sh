#!/usr/bin/env bash
# Builds the Debian package veltrim_<version>_<arch>.deb from the install of a release build
# configured with the prefix /usr:
#
#   packaging/build-deb.sh <build dir> <output dir>
#
# The runtime dependencies are computed from the installed binaries by dpkg-shlibdeps; beside
# them the package asks for a font with the glyphs of its Simplified Chinese texts, one of those
# Debian ships. No maintainer scripts: dpkg's triggers of the icon theme and of the desktop
# database pick up the installed icons and desktop entry.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)
app_json="$here/../app.json"
build_json="$here/../../config/build.json"

json() { node -p "const j = require(process.argv[1]); $2" "$1"; }
name=$(json "$app_json" 'j.package.name')
version=$(json "$app_json" 'j.version')
summary=$(json "$app_json" 'j.package.description')
maintainer="$(json "$app_json" 'j.productName') <$(json "$build_json" 'j.supportEmail')>"
arch=$(dpkg --print-architecture)

prefix=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build/CMakeCache.txt")
if [ "$prefix" != /usr ]; then
  echo "build-deb: $build is configured for the prefix '$prefix'; a package needs /usr" >&2
  exit 1
fi
changelog_version=$(dpkg-parsechangelog -l "$here/changelog" -S Version)
if [ "$changelog_version" != "$version" ]; then
  echo "build-deb: packaging/changelog starts at $changelog_version, app.json says $version: add its entry" >&2
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# dpkg-shlibdeps reads the source package's control file and expects the binaries in the
# package's folder below it: a minimal source tree in a scratch folder.
mkdir -p "$work/src/debian"
printf 'Source: %s\n\nPackage: %s\nArchitecture: any\n' "$name" "$name" > "$work/src/debian/control"
root="$work/src/debian/$name"
DESTDIR="$root" cmake --install "$build" --strip >/dev/null

doc="$root/usr/share/doc/$name"
install -d -m 755 "$doc"
install -m 644 "$here/copyright" "$doc/copyright"
# A native package (its version has no Debian revision): the changelog is changelog.gz.
gzip -9n -c "$here/changelog" > "$doc/changelog.gz"
chmod 644 "$doc/changelog.gz"
# Manual pages go compressed in the same way.
find "$root/usr/share/man" -type f ! -name '*.gz' -exec gzip -9n {} +

install -d -m 755 "$root/DEBIAN"  # also where dpkg-shlibdeps tells the package's folder by
mapfile -t elf < <(cd "$root" && find . -type f -exec sh -c 'head -c 4 "$1" | grep -q "ELF"' _ {} \; -print | sed 's|^\./||' | sort)
depends=$(cd "$work/src" && dpkg-shlibdeps -O "${elf[@]/#/-edebian/$name/}" 2>"$work/shlibdeps.log" | sed -n 's/^shlibs:Depends=//p') || {
  cat "$work/shlibdeps.log" >&2
  exit 1
}
if [ -s "$work/shlibdeps.log" ]; then cat "$work/shlibdeps.log" >&2; fi
[ -n "$depends" ] || { echo "build-deb: dpkg-shlibdeps found no dependencies" >&2; exit 1; }
# Every text is Simplified Chinese: a font with its glyphs, first the one tools/setup.sh installs.
cjk_fonts="fonts-noto-cjk | fonts-wqy-microhei | fonts-wqy-zenhei"

(cd "$root" && find usr -type f -print0 | sort -z | xargs -0 md5sum) > "$root/DEBIAN/md5sums"
chmod 644 "$root/DEBIAN/md5sums"
size=$(du -sk --exclude=DEBIAN "$root" | cut -f1)
cat > "$root/DEBIAN/control" <<CONTROL
Package: $name
Version: $version
Architecture: $arch
Maintainer: $maintainer
Installed-Size: $size
Depends: $depends, $cjk_fonts
Section: utils
Priority: optional
Description: $summary: salary clock for the desktop
 岚栖时钟 shows, second by second, what you have earned today and this month
 from your pay, working hours, lunch break, rest pattern and the official
 holiday calendar, with the countdown to the end of the day and to pay day.
 It keeps a priced work log, an extra-income ledger and a wish list priced in
 hours of work, works fully offline, and after an SMS sign-in keeps settings,
 work days and wishes in step with its service. All texts are Simplified
 Chinese.
CONTROL
chmod 644 "$root/DEBIAN/control"

deb="$out/${name}_${version}_${arch}.deb"
dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >/dev/null
echo "$deb"
