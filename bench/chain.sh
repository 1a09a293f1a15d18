#!/usr/bin/env bash
# The round trip of the chain of runs as a whole-process figure: a native stand-in for
# TAVIRO.EXE ends with a command batch that runs the host command `true` and re-enters the
# start batch, which starts it again. tvr runs in a pseudo-terminal (script); the figure is
# (time for N round trips - time for none) / N.
# Usage: bench/chain.sh [BUILD_DIR] [N]
set -euo pipefail
build="$(cd "${1:-$(dirname "$0")/../build}" && pwd)"
rounds="${2:-100}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/program" "$work/run"
cp "$build/FakeTaviro" "$work/program/taviro.exe"
printf '%s\r\n' "ECHO OFF" \
  'IF EXIST C:\TAVIRO\$TAVIRO$.BAT ECHO Returning to TAVIRO...        ' \
  'IF NOT EXIST C:\TAVIRO\$TAVIRO$.BAT ECHO Loading TAVIRO...       ' \
  ":start" 'IF NOT EXIST C:\TAVIRO\TAVIRO.EXE ECHO TAVIRO.EXE not found' \
  'IF NOT EXIST C:\TAVIRO\TAVIRO.EXE GOTO end' 'C:\TAVIRO\TAVIRO /B' \
  'IF EXIST C:\TAVIRO\$TAVIRO$.BAT C:\TAVIRO\$TAVIRO$.BAT' \
  'IF EXIST C:\TAVIRO\$TAVIRO$.BAT GOTO start' ":end" "ECHO ON" >"$work/program/tvr.bat"
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/run"
export FAKE_TAVIRO_MODE=loop TERM=xterm-256color

run() {
  rm -f "$work/program/runs.txt"
  export FAKE_TAVIRO_RUNS="$1"
  local start end
  start=$(date +%s%N)
  script -qec "stty rows 25 cols 80; $build/tvr --program-dir $work/program --drive D=" /dev/null \
    </dev/null >/dev/null
  end=$(date +%s%N)
  echo $(((end - start) / 1000))
}

run 0 >/dev/null
base=$(run 0)
full=$(run "$rounds")
done=$(cat "$work/program/runs.txt")
echo "round trips: $done"
python3 -c "print(f'chain round trip: {($full - $base) / $done / 1000:.2f} ms (tvr alone: {$base / 1000:.1f} ms)')"
