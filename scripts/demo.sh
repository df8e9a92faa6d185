#!/usr/bin/env bash
# A whole run on the practice site: builds Clipmill and the practice site, prepares a
# program folder with two accounts and sample videos, starts Clipmill (on a virtual display
# when there is none), presses Ctrl+Alt+K and waits until every video is published, then
# prints what the site received. Nothing leaves this machine: the site runs on 127.0.0.1.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build_dir=${CLIPMILL_BUILD_DIR:-build}
videos_per_account=${DEMO_VIDEOS_PER_ACCOUNT:-2}

bash scripts/install-deps.sh
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE:-RelWithDebInfo} >/dev/null
cmake --build "$build_dir" --target clipmill practice_site -j "$(nproc)"

source scripts/lib/version.sh
source scripts/lib/practice-run.sh
version=$(program_version)

work=$(mktemp -d /tmp/clipmill-demo.XXXXXX)
program_dir="$work/Clipmill"
pids=()
finish() {
  stop_practice_run "$program_dir"
}
trap finish EXIT
trap 'exit 130' INT TERM

start_practice_site "$root/$build_dir/tests/practice_site/practice_site" "$work"
echo "demo: practice site on $practice_site"

# The program folder: the program and its icon, its addresses, two accounts with their videos, and
# settings that keep the pauses short.
mkdir -p "$program_dir"
cp "$root/$build_dir/clipmill" "$root/$build_dir/clipmill.png" "$root/$build_dir/clipmill.svg" "$program_dir/"
prepare_data_folder "$program_dir" "$practice_site" "$videos_per_account" 100 101
total=$videos_total

if [ -z "${DISPLAY:-}" ]; then
  start_virtual_display "$work"
  echo "demo: no display found; running on the virtual display $DISPLAY (Xvfb)"
fi

# The one-time disclaimer would stop the demo at a box: the program runs with a home folder
# of the demo's own whose documents folder already holds the agreement.
demo_home="$work/home"
accept_disclaimer "$demo_home"
echo "demo: the disclaimer counts as accepted: Clipmill runs with the scratch home $demo_home"
HOME="$demo_home" "$program_dir/clipmill" >"$work/clipmill.out" 2>&1 &
clipmill_pid=$!
pids+=($clipmill_pid)
wait_for_main_window "$version" || true
sleep 1.5  # the account list loads one second after the window opens
echo "demo: pressing Ctrl+Alt+K; publishing $total videos (each takes about 40 s of the page's own waits)"
xdotool key ctrl+alt+k

wait_until_published "$total" 120 demo
xdotool key ctrl+alt+k
for _ in $(seq 20); do [ "$(videos_left "$program_dir")" -eq 0 ] && break; sleep 0.5; done  # the last video goes as its pause begins
echo "demo: what the practice site received:"
grep '"event":"submit"' "$practice_record" || true
echo "demo: left in the material folders: $(videos_left "$program_dir") videos"
[ "$(published_count)" -ge "$total" ]
