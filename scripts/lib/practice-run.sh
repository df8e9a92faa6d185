# Sourced by demo.sh and test-package.sh: the pieces of a publishing run of Clipmill on the
# practice site, all on this machine. Each process started here is added to the caller's array
# `pids`, for the caller to end.

# start_practice_site BINARY WORK: the practice site on a free port (it prints the port it took),
# recording what it receives in WORK/received.jsonl. Sets practice_site (its address) and
# practice_record.
start_practice_site() {
  local binary=$1 work=$2 port
  practice_record="$work/received.jsonl"
  "$binary" --port 0 --record "$practice_record" >"$work/site.out" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do grep -q "listening on" "$work/site.out" && break; sleep 0.1; done
  port=$(awk '/listening on/ {print $3}' "$work/site.out")
  [ -n "$port" ] || { echo "the practice site did not start" >&2; return 1; }
  practice_site="http://127.0.0.1:$port"
}

# prepare_data_folder FOLDER SITE VIDEOS_PER_ACCOUNT ACCOUNT_ID...: what the program keeps in
# FOLDER for a run on SITE: the site's addresses, one account per id with a material folder
# FOLDER/素材<id> of sample videos, and settings that keep the pauses short. Sets videos_total.
# The upload page is the practice site's copy of today's page; with PRACTICE_LAYOUT=classic,
# the classic one, named in data/page.ini as a user of that page names it.
prepare_data_folder() {
  local folder=$1 site=$2 per_account=$3 id n material video upload=/platform/upload/video/frame
  shift 3
  mkdir -p "$folder/data/list"
  if [ "${PRACTICE_LAYOUT:-current}" = classic ]; then
    upload=/video/upload.html
    printf '[page]\r\nlayout=classic\r\n' >"$folder/data/page.ini"
  fi
  printf '[site]\r\nupload=%s%s\r\nlogin=%s/login\r\nidentity=%s/x/web-interface/nav\r\narchives=%s/x/web/archives?pn=1&ps=20\r\n' \
    "$site" "$upload" "$site" "$site" "$site" >"$folder/data/endpoints.ini"
  videos_total=0
  for id in "$@"; do
    material="$folder/素材$id"
    mkdir -p "$material"
    for n in $(seq "$per_account"); do
      video="$material/示例视频${id}_$n.mp4"
      if command -v ffmpeg >/dev/null; then
        ffmpeg -loglevel error -f lavfi -i "testsrc=duration=1:size=320x240:rate=10" -pix_fmt yuv420p "$video"
      else
        head -c 200000 /dev/urandom >"$video"
      fi
      videos_total=$((videos_total + 1))
    done
    printf '{"昵称":"自动获取","素材目录":"%s","缓存id":"%s","分类1":0,"分类2":0,"标签":"","简介":""}' \
      "$material" "$id" >"$folder/data/list/$id.json"
  done
  printf '[编辑框]\r\n编辑框_单账号上传=%s\r\n编辑框_视频间隔=1\r\n编辑框_视频间隔1=2\r\n编辑框_混合标签个数=4\r\n编辑框_循环间隔=30\r\n' \
    "$per_account" | iconv -f UTF-8 -t GBK >"$folder/data/setsoft.ini"
}

# videos_left FOLDER: how many sample videos are still in FOLDER's material folders.
videos_left() {
  find "$1"/素材* -name '*.mp4' | wc -l
}

# start_virtual_display WORK: an Xvfb on a free display number, which becomes DISPLAY.
start_virtual_display() {
  local display_file="$1/display"
  Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp -noreset 3>"$display_file" 2>/dev/null &
  pids+=($!)
  for _ in $(seq 300); do [ -s "$display_file" ] && break; sleep 0.1; done
  [ -s "$display_file" ] || { echo "Xvfb did not start" >&2; return 1; }
  export DISPLAY=":$(head -n1 "$display_file")"
}

# accept_disclaimer HOME: the documents folder of HOME already holds the agreement, so the
# one-time disclaimer does not stop the run at a box.
accept_disclaimer() {
  mkdir -p "$1/Documents"
  printf 'agreed for the practice run\r\n' >"$1/Documents/qmxr.dll"
}

# wait_for_main_window VERSION [SECONDS]: true once the main window is there.
wait_for_main_window() {
  local tries=$(( ${2:-10} * 10 ))
  for _ in $(seq "$tries"); do
    xdotool search --name "^Clipmillv$1" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}

# published_count: the submits the practice site received.
published_count() {
  [ -f "$practice_record" ] || { echo 0; return; }
  grep -c '"event":"submit"' "$practice_record" || true
}

# wait_until_published TOTAL SECONDS_EACH PREFIX: waits until the site received TOTAL submits,
# at most SECONDS_EACH per video, saying how far it is every 5 s.
wait_until_published() {
  local total=$1 deadline=$((SECONDS + $2 * $1))
  while [ "$(published_count)" -lt "$total" ] && [ $SECONDS -lt $deadline ]; do
    sleep 5
    echo "$3: $(published_count) of $total published"
  done
}

# stop_browsers FOLDER: ends the Chromium of each browser profile under FOLDER/huancun by the
# process its profile lock names: the browsers run in sessions of their own and outlive the
# program.
stop_browsers() {
  local lock target
  for lock in "$1"/huancun/*/SingletonLock; do
    [ -L "$lock" ] || continue
    target=$(readlink "$lock")
    if [ "${target%-*}" = "$(hostname)" ]; then kill "${target##*-}" 2>/dev/null || true; fi
  done
}

# stop_practice_run FOLDER: ends what the run started: the processes in `pids` and the browsers
# of FOLDER's profiles.
stop_practice_run() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  stop_browsers "$1"
  wait 2>/dev/null || true
}
