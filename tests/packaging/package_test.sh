#!/usr/bin/env bash
# Builds the Debian package, unpacks it into a throw-away root and checks what a
# desktop needs of it: program, menu entry, icons, AppStream data, dependencies.
set -euo pipefail
build="$1"
root=$(mktemp -d)
trap 'rm -rf "$root" "$build/package-test"' EXIT
mkdir -p "$build/package-test"
(cd "$build/package-test" && cpack --config "$build/CPackConfig.cmake" -B "$build/package-test" >/dev/null)
deb=$(ls "$build"/package-test/folian-tome_*.deb)
dpkg -x "$deb" "$root"
id=org.foliantome.FolianTome
for file in usr/bin/folian usr/share/applications/$id.desktop usr/share/metainfo/$id.metainfo.xml \
            usr/share/icons/hicolor/48x48/apps/$id.png usr/share/icons/hicolor/128x128/apps/$id.png \
            usr/share/icons/hicolor/256x256/apps/$id.png usr/share/icons/hicolor/scalable/apps/$id.svg; do
  [ -f "$root/$file" ] || { echo "missing $file"; exit 1; }
done
[ -x "$root/usr/bin/folian" ] || { echo "folian is not executable"; exit 1; }
# The web engine's library, loaded while running: found through the program's own search path.
runpath=$(readelf -d "$root/usr/bin/folian" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
case "$runpath" in '$ORIGIN/'*) ;; *) echo "folian has no search path of its own: '$runpath'"; exit 1 ;; esac
[ -f "$root/usr/bin/${runpath#\$ORIGIN/}/libfolian_web.so" ] || { echo "libfolian_web.so is not where folian looks: $runpath"; exit 1; }
case "$runpath" in *work*|*build*) echo "folian still searches the build folder: $runpath"; exit 1 ;; esac
desktop-file-validate "$root/usr/share/applications/$id.desktop"
appstreamcli validate --no-net "$root/usr/share/metainfo/$id.metainfo.xml" >/dev/null
grep -q '^Name=Folian Tome$' "$root/usr/share/applications/$id.desktop"
grep -q '^Categories=Office;Database;$' "$root/usr/share/applications/$id.desktop"
depends=$(dpkg-deb -f "$deb" Depends)
for needed in libqt6webenginewidgets6 libqt6sql6-sqlite qt6-image-formats-plugins qt6-translations-l10n fonts-liberation2; do
  case "$depends" in *"$needed"*) ;; *) echo "Depends lacks $needed"; exit 1 ;; esac
done
# Only the program and its data: no test or benchmark program in the package.
extra=$(dpkg -c "$deb" | grep -E '/usr/bin/' | grep -v '/usr/bin/folian$' | grep -v '/usr/bin/$' || true)
[ -z "$extra" ] || { echo "unexpected programs: $extra"; exit 1; }
echo "1 passed, 0 failed"
