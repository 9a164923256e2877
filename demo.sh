#!/usr/bin/env bash
# Plays the sample game the way a device would: builds the library and the desktop host, starts the
# sample game server and the sample update server on loopback, runs the game headless in the host for
# a few seconds (scripts/play-sample), then prints the game's log and where the screenshots are, and
# stops everything it started.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps

cmake --preset default >/dev/null
cmake --build --preset default --target quorvel quorvel_host snd_tool sample_server \
    sui_tool sad_tool sample_pictures update_server

out=build/demo
scripts/play-sample build/default "$out"

echo "=== game log ==="
grep -vE '^I/' "$out/game.log" || true
echo "=== server log ==="
cat "$out/server.log"
echo "=== screenshots ==="
ls -1 "$out"/shots/*.png
