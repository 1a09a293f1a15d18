#!/usr/bin/env bash
# Whole-process figures, side by side with the standard tools:
#   tvr -c "ECHO X" against sh -c "echo X", and tvr -c "COPY" of a 1 GB file against cp.
# Usage: bench/whole-process.sh [BUILD_DIR]   (needs hyperfine)
set -euo pipefail
build="${1:-$(dirname "$0")/../build}"
tvr="$(cd "$build" && pwd)/tvr"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/config" "$work/data"
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
cd "$work/home"

echo "== tvr -c \"ECHO X\" against sh -c \"echo X\""
hyperfine -N --warmup 5 --runs 200 --export-json "$work/echo.json" \
  "$tvr -c 'ECHO X'" "sh -c 'echo X'" >/dev/null
python3 - "$work/echo.json" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))["results"]
tvr, sh = r[0]["mean"], r[1]["mean"]
print(f"tvr -c ECHO: {tvr*1e3:.2f} ms   sh -c echo: {sh*1e3:.2f} ms   ratio {tvr/sh:.1f}")
PY

echo "== tvr -c \"COPY BIG.DAT COPY.DAT\" of 1 GB against cp"
head -c 1073741824 /dev/urandom > big.dat
hyperfine -N --warmup 1 --runs 5 --export-json "$work/copy.json" \
  --prepare "rm -f copy.dat" \
  "$tvr -c 'COPY BIG.DAT COPY.DAT'" "cp big.dat copy.dat" >/dev/null
python3 - "$work/copy.json" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))["results"]
tvr, cp = r[0]["mean"], r[1]["mean"]
print(f"tvr -c COPY: {tvr*1e3:.0f} ms   cp: {cp*1e3:.0f} ms   ratio {tvr/cp:.2f}")
PY
