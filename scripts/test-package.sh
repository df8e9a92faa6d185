#!/usr/bin/env bash
# Tests the Debian package as a user meets it: builds and checks it (scripts/package.sh, from
# ./build when there is one), installs it with apt-get, starts the installed program as the
# menu entry does, publishes one video on the practice site from the data folder in the
# user's home, checks that the run wrote nothing under /usr, removes the package and checks the
# user's data is still there.
#
# It installs and removes the system package clipmill, so it runs only as root (as CI does, on
# a machine thrown away afterwards) or with CLIPMILL_PACKAGE_TEST=1 and sudo. As root the
# program runs as the user nobody: root may write to /usr/bin, a user may not.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
source scripts/lib/version.sh
source scripts/lib/practice-run.sh

if [ "$(id -u)" -eq 0 ]; then
  sudo_cmd=()
  as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
elif [ "${CLIPMILL_PACKAGE_TEST:-}" = 1 ] && command -v sudo >/dev/null; then
  sudo_cmd=(sudo)
  as_user=()
elif [ "${CLIPMILL_PACKAGE_TEST:-}" = 1 ]; then
  echo "test-package: CLIPMILL_PACKAGE_TEST=1 lets it install the package with sudo, but there is no sudo" >&2
  exit 2
else
  echo "test-package: this installs and removes the system package clipmill (replacing one that is" >&2
  echo "installed); run it as root on a machine you can throw away, or with CLIPMILL_PACKAGE_TEST=1" >&2
  echo "to let it use sudo" >&2
  exit 2
fi

# ./build, which the test suite leaves, is packaged as it is; the practice site comes from it too.
build_dir=build
if [ ! -f "$build_dir/CMakeCache.txt" ]; then
  cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build_dir" --target clipmill practice_site -j "$(nproc)"
bash scripts/package.sh "$build_dir"
version=$(program_version)
deb="$root/$(package_file_name)"

work=$(mktemp -d /tmp/clipmill-package-test.XXXXXX)
chmod 0755 "$work"
home="$work/home"
data="$home/.local/share/clipmill"
pids=()
finish() {
  stop_practice_run "$data"
  # A failed run leaves no package behind.
  if dpkg-query -W -f='${Status}' clipmill 2>/dev/null | grep -q "install ok installed"; then
    "${sudo_cmd[@]}" apt-get remove -y -qq clipmill >/dev/null || true
  fi
  rm -rf "$work"
}
trap finish EXIT
trap 'exit 130' INT TERM
fail() { echo "test-package: FAILED: $*" >&2; exit 1; }

export DEBIAN_FRONTEND=noninteractive
# Without its Recommends: NetworkManager and notify-send are not needed for a run and would only slow the test.
"${sudo_cmd[@]}" apt-get install -y --no-install-recommends "$deb"
installed=$(dpkg-query -W -f='${Version}' clipmill)
[ "$installed" = "$version" ] || fail "dpkg knows clipmill $installed, not $version"
stamp="$work/installed"
touch "$stamp"

start_practice_site "$root/$build_dir/tests/practice_site/practice_site" "$work"
echo "test-package: practice site on $practice_site"
prepare_data_folder "$data" "$practice_site" 1 100
accept_disclaimer "$home"
[ ${#as_user[@]} -eq 0 ] || chown -R nobody:nogroup "$home"
start_virtual_display "$work"

# The program as the menu starts it: the Exec line of the installed entry, field codes left out.
entry=/usr/share/applications/io.github.clipmill.Clipmill.desktop
exec_line=$(sed -n 's/^Exec=//p' "$entry" | head -n1 | sed 's/ *%[fFuUdDnNickvm]//g')
[ -n "$exec_line" ] || fail "$entry has no Exec line"
read -ra command <<<"$exec_line"
echo "test-package: starting '$exec_line' from $entry with HOME=$home on $DISPLAY"
"${as_user[@]}" env -i HOME="$home" PATH=/usr/local/bin:/usr/bin:/bin DISPLAY="$DISPLAY" LANG=C.UTF-8 \
  "${command[@]}" >"$work/clipmill.out" 2>&1 &
program_pid=$!
pids+=($program_pid)
wait_for_main_window "$version" 30 || { cat "$work/clipmill.out" >&2; fail "the main window did not appear"; }
sleep 1.5  # the account list loads one second after the window opens
echo "test-package: pressing Ctrl+Alt+K; publishing 1 video"
xdotool key ctrl+alt+k
wait_until_published 1 180 test-package
xdotool key ctrl+alt+k
for _ in $(seq 20); do [ "$(videos_left "$data")" -eq 0 ] && break; sleep 0.5; done  # the video goes as the pause begins

[ "$(published_count)" -ge 1 ] || { cat "$work/clipmill.out" >&2; fail "the practice site received no video"; }
echo "test-package: the practice site received: $(grep '"event":"submit"' "$practice_record")"
[ "$(videos_left "$data")" -eq 0 ] || fail "the published video is still in $data/素材100"
[ -s "$data/data/发布记录.jsonl" ] || fail "no journal in $data/data"
kill "$program_pid" 2>/dev/null || true
wait "$program_pid" 2>/dev/null || true
stop_browsers "$data"

written=$(find /usr -xdev -newer "$stamp" 2>/dev/null || true)
[ -z "$written" ] || fail "the run wrote under /usr: $written"
echo "test-package: nothing under /usr was written by the run"

"${sudo_cmd[@]}" apt-get remove -y clipmill
[ ! -e /usr/bin/clipmill ] || fail "/usr/bin/clipmill is still there after the removal"
[ -s "$data/data/发布记录.jsonl" ] && [ -f "$data/data/setsoft.ini" ] \
  || fail "the removal took the user's data in $data"
echo "test-package: removed; the user's data in $data is kept"
echo "test-package: passed"
