#!/usr/bin/env bash
# Builds the Debian package clipmill_<version>_<arch>.deb in the repository's top folder and
# checks it with lintian, desktop-file-validate and appstreamcli:
#   scripts/package.sh [BUILD_DIR]
# Without BUILD_DIR the program is built for release in build-release (as publish-release.sh
# does); a BUILD_DIR already configured is only brought up to date, so a build the tests made
# is packaged without compiling again.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
source scripts/lib/version.sh

if [ $# -eq 0 ]; then
  build_dir=build-release
  reconfigure=1
else
  build_dir=$1
  reconfigure=0
  [ -f "$build_dir/CMakeCache.txt" ] || reconfigure=1
fi

bash scripts/install-deps.sh
if [ "$reconfigure" = 1 ]; then
  cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCLIPMILL_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$build_dir" --target clipmill -j "$(nproc)"

version=$(program_version)
arch=$(dpkg --print-architecture)
deb="$root/$(package_file_name)"
app_id=io.github.clipmill.Clipmill
# The release date is the day the version was set, so the same sources give the same package.
epoch=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct -- src/support/version.h 2>/dev/null || true)}
epoch=${epoch:-$(date +%s)}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# dpkg-shlibdeps expects the package tree where a source package keeps it, with its DEBIAN.
tree="$work/debian/clipmill"
umask 022
install -d "$tree/DEBIAN"

install -d "$tree/usr/bin"
strip --remove-section=.comment --remove-section=.note -o "$tree/usr/bin/clipmill" "$build_dir/clipmill"
chmod 0755 "$tree/usr/bin/clipmill"
install -D -m 0644 "packaging/$app_id.desktop" "$tree/usr/share/applications/$app_id.desktop"
sed -e "s/@VERSION@/$version/" -e "s/@DATE@/$(date -u -d "@$epoch" +%F)/" \
  "packaging/$app_id.metainfo.xml.in" >"$work/metainfo.xml"
install -D -m 0644 "$work/metainfo.xml" "$tree/usr/share/metainfo/$app_id.metainfo.xml"

icons="$tree/usr/share/icons/hicolor"
install -D -m 0644 assets/clipmill.svg "$icons/scalable/apps/clipmill.svg"
for size in 16 22 24 32 48 64 128 256; do
  install -d "$icons/${size}x${size}/apps"
  rsvg-convert -w "$size" -h "$size" assets/clipmill.svg -o "$icons/${size}x${size}/apps/clipmill.png"
  chmod 0644 "$icons/${size}x${size}/apps/clipmill.png"
done

doc="$tree/usr/share/doc/clipmill"
install -D -m 0644 packaging/copyright "$doc/copyright"
{
  printf 'clipmill (%s) stable; urgency=medium\n\n' "$version"
  printf '  * Release %s.\n\n' "$version"
  printf ' -- %s  %s\n' "$(sed -n 's/^Maintainer: //p' packaging/control.in)" "$(date -u -R -d "@$epoch")"
} | gzip -9n >"$work/changelog.gz"
# The program is made and packaged in one place, a native package: its one changelog is
# changelog.gz (changelog.Debian.gz is for a package of someone else's program).
install -m 0644 "$work/changelog.gz" "$doc/changelog.gz"
install -d "$tree/usr/share/man/man1"
sed "s/^\.TH CLIPMILL 1 \"\"/.TH CLIPMILL 1 \"$(date -u -d "@$epoch" +%F)\"/" packaging/clipmill.1 | gzip -9n >"$tree/usr/share/man/man1/clipmill.1.gz"
chmod 0644 "$tree/usr/share/man/man1/clipmill.1.gz"

# dpkg-shlibdeps reads a source package's control file; a minimal one in the work folder will do.
printf 'Source: clipmill\n\nPackage: clipmill\nArchitecture: any\n' >"$work/debian/control"
shlibs=$(cd "$work" && dpkg-shlibdeps -O debian/clipmill/usr/bin/clipmill | sed -n 's/^shlibs:Depends=//p')
[ -n "$shlibs" ] || { echo "package: dpkg-shlibdeps found no library dependencies" >&2; exit 1; }

(cd "$tree" && find usr -type f -print0 | sort -z | xargs -0 md5sum) >"$tree/DEBIAN/md5sums"
sed -e "s/@VERSION@/$version/" -e "s/@ARCH@/$arch/" -e "s/@SHLIBS@/$shlibs/" \
  -e "s/@INSTALLED_SIZE@/$(du -sk "$tree/usr" | cut -f1)/" packaging/control.in >"$tree/DEBIAN/control"
chmod 0644 "$tree/DEBIAN/md5sums" "$tree/DEBIAN/control"
find "$tree" -exec touch -h -d "@$epoch" {} +
SOURCE_DATE_EPOCH=$epoch dpkg-deb --root-owner-group -Zxz --build "$tree" "$deb" >/dev/null
echo "package: $deb ($(du -h "$deb" | cut -f1))"

echo "package: desktop-file-validate"
desktop-file-validate "$tree/usr/share/applications/$app_id.desktop"
echo "package: appstreamcli validate"
appstreamcli validate --no-net "$tree/usr/share/metainfo/$app_id.metainfo.xml"
echo "package: lintian"
lintian --fail-on error --display-info "$deb"
echo "package: checked, no lintian error"
