#!/usr/bin/env bash
# End to end: dist/virel.exe under wine on the test display. A probe (a Windows program of the tests) finds the
# main window by its class and reports its geometry; xdotool clicks and closes it; ImageMagick photographs it
# into the screens folder and reads back the pixels at the edges of the client area. Runs inside the Windows
# suite, which provides DISPLAY, WINEPREFIX and a running wineserver.
# Usage: end_to_end.sh <wine loader> <dist folder> <probe.exe> <screens folder> <work folder>
set -uo pipefail
wine=$1
dist=$2
probe=$3
screens=$4
work=$5

: "${DISPLAY:?}" "${WINEPREFIX:?}"
mkdir -p "$screens"
rm -rf "$work"
mkdir -p "$work"

failures=0
pass() { echo "ok: $1"; }
fail() {
  echo "FAIL: $1" >&2
  failures=$((failures + 1))
}
expect_eq() {  # expect_eq <what> <actual> <expected>
  if [ "$2" = "$3" ]; then pass "$1"; else fail "$1: expected '$3', got '$2'"; fi
}

# The colours the engine's plain frame is drawn in: an edge along the view's border, the fill inside it.
edge_colour=5B8DEF
fill_colour=1F2633

windows_path() { printf 'Z:%s' "${1//\//\\}"; }
value() { sed -n "s/^$1=//p" <<<"$2" | tr -d '\r'; }
run_probe() { "$wine" "$probe" "$@" </dev/null 2>>"$work/probe.log"; }
# The DPI last set, so that the one at the exit is written only when a case left another: each write is a start
# of wine.
dpi_set=""
set_dpi() {
  [ "$dpi_set" = "$1" ] && return
  "$wine" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f </dev/null >/dev/null 2>&1 &&
    dpi_set=$1
}
trap 'set_dpi 96' EXIT

# The colours at points of a picture, one line each, from one read of the file: ImageMagick takes a third of a
# second to start, and a photograph is checked at ten points.
pixels() {  # pixels <file> <"x y">...
  local file=$1 format="" point
  shift
  for point in "$@"; do format+="%[hex:p{${point/ /,}}]\n"; done
  convert "$file" -format "$format" info:
}

# Photographs the window and checks that the view's frame covers the client area to the last pixel: the edge
# colour at the four corners of the client area, the fill just inside them.
photograph() {  # photograph <name> <probe geometry output>
  local geometry=$2 file="$screens/$1.png"
  local wx wy ww wh cx cy cw ch
  IFS=, read -r wx wy ww wh <<<"$(value window "$geometry")"
  IFS=, read -r cx cy cw ch <<<"$(value client "$geometry")"
  import -window root -crop "${ww}x${wh}+${wx}+${wy}" +repage "$file"
  local left=$((cx - wx)) top=$((cy - wy))
  local right=$((left + cw - 1)) bottom=$((top + ch - 1))
  local corners=("$left $top" "$right $top" "$left $bottom" "$right $bottom")
  local inner=("$((left + 2)) $((top + 2))" "$((right - 2)) $((top + 2))" "$((left + 2)) $((bottom - 2))"
    "$((right - 2)) $((bottom - 2))" "$(((left + right) / 2)) $(((top + bottom) / 2))")
  # One pixel outside the client area belongs to the window's border, not to the view.
  local outside="$((left - 1)) $((top - 1))"
  local colours=() i ok=1 last=$((${#corners[@]} + ${#inner[@]}))
  mapfile -t colours < <(pixels "$file" "${corners[@]}" "${inner[@]}" "$outside")
  [ "${#colours[@]}" = $((last + 1)) ] || { ok=0; fail "$1: read ${#colours[@]} of $((last + 1)) points of $file"; }
  for i in "${!corners[@]}"; do
    [ "${colours[i]:-}" = $edge_colour ] || { ok=0; fail "$1: client corner (${corners[i]}) is not the view's edge"; }
  done
  for i in "${!inner[@]}"; do
    [ "${colours[${#corners[@]} + i]:-}" = $fill_colour ] || { ok=0; fail "$1: (${inner[i]}) is not the view's fill"; }
  done
  [ -n "${colours[last]:-}" ] && [ "${colours[last]}" != $edge_colour ] || { ok=0; fail "$1: the view spills out"; }
  [ $ok = 1 ] && pass "$1: the view fills the client area exactly ($file)"
}

wait_exit() {  # wait_exit <pid> <seconds>: whether the process ended within the bound
  local i
  for ((i = 0; i < $2 * 20; i++)); do
    kill -0 "$1" 2>/dev/null || return 0
    sleep 0.05
  done
  return 1
}

# One start of the program at a DPI: geometry, first frame before visibility, trace, resize, click and Alt+F4.
run_at_dpi() {  # run_at_dpi <dpi> <expected window x,y,w,h> <resize width> <resize height> <photograph:0|1>
  local dpi=$1 expected=$2 width=$3 height=$4 photo=$5
  local trace="$work/trace-$dpi.txt"
  echo "== $dpi dpi (${SECONDS} s into the test)"
  set_dpi "$dpi"
  VIREL_ENGINE_TRACE=$(windows_path "$trace") "$wine" "$dist/virel.exe" "α b" "中文" "" \
    </dev/null >"$work/virel-$dpi.log" 2>&1 &
  local pid=$!

  local shown
  shown=$(run_probe wait-shown "$(windows_path "$trace")" 120)
  echo "$shown" | sed "s/^/  [$dpi dpi] /"
  if [ -z "$(value window "$shown")" ]; then
    fail "$dpi dpi: the window never became visible"
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    return
  fi
  expect_eq "$dpi dpi: drawn frame before the window was visible" "$(value frame_before_shown "$shown")" 1
  expect_eq "$dpi dpi: title" "$(value title "$shown")" Velmora
  expect_eq "$dpi dpi: window origin and size" "$(value window "$shown")" "$expected"
  expect_eq "$dpi dpi: the view fills the client area" "$(value child_fills_client "$shown")" 1
  local cw ch
  IFS=, read -r _ _ cw ch <<<"$(value client "$shown")"
  grep -q "^create ${cw}x${ch}$" "$trace" && pass "$dpi dpi: engine created at the client size" ||
    fail "$dpi dpi: no 'create ${cw}x${ch}' in the trace"
  expect_eq "$dpi dpi: registrars in order" "$(sed -n 's/^registrar //p' "$trace" | tr '\n' ' ')" \
    "VirelSecureStoragePlugin VirelSqlitePlugin VirelUrlOpenerPlugin VirelSharePlugin "
  expect_eq "$dpi dpi: arguments in UTF-8" "$(grep '^argument ' "$trace" | tr '\n' ' ')" \
    "argument 0 utf8:ceb12062 argument 1 utf8:e4b8ade69687 argument 2 utf8: "
  [ "$photo" = 1 ] && photograph "runner_${dpi}dpi" "$shown"

  local resized
  resized=$(run_probe resize "$width" "$height" 30)
  echo "$resized" | sed "s/^/  [$dpi dpi, resized] /"
  [ "$(value window "$resized")" != "$(value window "$shown")" ] && pass "$dpi dpi: resized" ||
    fail "$dpi dpi: the window kept its size"
  expect_eq "$dpi dpi: the view fills the client area after a resize" "$(value child_fills_client "$resized")" 1
  [ "$photo" = 1 ] && photograph "runner_${dpi}dpi_resized" "$resized"

  local cx cy
  IFS=, read -r cx cy cw ch <<<"$(value client "$resized")"
  xdotool mousemove $((cx + cw / 2)) $((cy + ch / 2)) click 1
  xdotool key alt+F4
  if wait_exit "$pid" 5; then
    wait "$pid"
    expect_eq "$dpi dpi: exit code after a click and Alt+F4" $? 0
  else
    fail "$dpi dpi: still running 5 s after Alt+F4"
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  fi
}

run_at_dpi 96 10,10,1280,720 1000 640 1
run_at_dpi 120 12,12,1600,900 1300 800 0
run_at_dpi 144 15,15,1920,1080 1500 960 1
set_dpi 96

# A copy of dist/ with one file taken away, started and followed to its end by the probe.
run_without() {  # run_without <name> <file under dist>
  local copy="$work/$1"
  cp -r "$dist" "$copy"
  rm -f "$copy/$2"
  local trace="$work/trace-$1.txt"
  VIREL_ENGINE_TRACE=$(windows_path "$trace") run_probe watch 120 "$(windows_path "$copy/virel.exe")"
}

echo "== without data/app.so (${SECONDS} s into the test)"
watched=$(run_without no-application data/app.so)
echo "$watched" | sed 's/^/  [no app.so] /'
expect_eq "without data/app.so: ended" "$(value ended "$watched")" 1
expect_eq "without data/app.so: exit code" "$(value exit "$watched")" 1
expect_eq "without data/app.so: never visible" "$(value shown "$watched")" 0
grep -q '^create failed: missing data\\app.so$' "$work/trace-no-application.txt" &&
  pass "without data/app.so: the engine reports the missing module" || fail "without data/app.so: no failure in the trace"
grep -q '^registrar ' "$work/trace-no-application.txt" && fail "without data/app.so: a plug-in was registered" ||
  pass "without data/app.so: no plug-in registered"

echo "== without a plug-in DLL (${SECONDS} s into the test)"
watched=$(run_without no-plugin virel_share.dll)
echo "$watched" | sed 's/^/  [no plug-in] /'
expect_eq "without a plug-in DLL: ended" "$(value ended "$watched")" 1
[ "$(value exit "$watched")" != 0 ] && [ -n "$(value exit "$watched")" ] &&
  pass "without a plug-in DLL: non-zero exit ($(value exit "$watched"))" || fail "without a plug-in DLL: exit 0"
expect_eq "without a plug-in DLL: never visible" "$(value shown "$watched")" 0
[ ! -s "$work/trace-no-plugin.txt" ] && pass "without a plug-in DLL: nothing of the program ran" ||
  fail "without a plug-in DLL: the engine was called"

if [ $failures -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "all end-to-end checks passed in ${SECONDS} s"
