#!/usr/bin/env bash
# Plays the sample game the way a device would: builds the library and the desktop host, starts the
# sample game server and the sample update server on loopback, runs the game headless in the host for
# a few seconds, then prints the game's log and where the screenshots are, and stops everything it
# started.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps

cmake --preset default >/dev/null
cmake --build --preset default --target quorvel quorvel_host snd_tool sample_server \
    sui_tool sad_tool sample_pictures update_server

out=build/demo
rm -rf "$out"
mkdir -p "$out/assets" "$out/data" "$out/shots"

# The host's packaged assets: the sample game, its protocol description made by our tool, and the
# address of the server started below.
cp -r sample/. "$out/assets/"
build/default/tools/snd_tool sample/net/netdes.txt "$out/assets/net/netdes.snd"

# The title screen's UI library and animations, built by our writers from the readable descriptions
# in sample/ui and sample/ani and the pictures that sample_pictures draws next to them; the
# descriptions themselves are not packaged.
rm -rf "$out/assets/ui" "$out/assets/ani"
stage="$out/stage"
mkdir -p "$stage" "$out/assets/ui"
cp -r sample/ui sample/ani "$stage/"
build/default/tools/sample_pictures "$stage"
build/default/tools/sui_tool "$stage/ui/title.txt" "$out/assets/ui/title.sui"
build/default/tools/sad_tool build "$out/assets/ani/title/star.sad" "$stage/ani/title/star.txt"
build/default/tools/sad_tool build "$out/assets/ani/eff/click.sad" "$stage/ani/eff/click.txt"

# The server list's panel library is not packaged: the sample update server serves it from its own
# folder, and the game fetches it with down_lib.
rm -rf "$out/assets/update"
mkdir -p "$out/update/ui"
build/default/tools/sui_tool sample/update/ui/servers.txt "$out/update/ui/servers.sui"

# Servers started below, stopped on exit.
started=()
stop_started() {
    for pid in "${started[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
}
trap stop_started EXIT
# Starts a server (the command after the first two arguments) with its output in the log, waits for
# the port it prints first once it listens, and writes that address under [section] into the game's
# config/section.config; the port is left in $listening.
serve() {
    local log=$1 section=$2
    shift 2
    "$@" >"$log" 2>&1 &
    started+=($!)
    listening=""
    for _ in $(seq 1 100); do
        listening=$(head -n 1 "$log" 2>/dev/null | grep -oE '^[0-9]+$' || true)
        [[ -n "$listening" ]] && break
        sleep 0.05
    done
    if [[ -z "$listening" ]]; then
        echo "demo: $(basename "$1") did not start"; cat "$log"; exit 1
    fi
    printf '[%s]\nhost=127.0.0.1\nport=%s\n' "$section" "$listening" >"$out/assets/config/$section.config"
}

server_log="$out/server.log"
serve "$server_log" server build/default/tools/sample_server "$out/assets/net/netdes.snd" 0
port=$listening
serve "$out/update_server.log" update build/default/tools/update_server "$out/update" 0
update_port=$listening

echo "=== playing sample/ against the sample server on 127.0.0.1:$port" \
    "and the update server on 127.0.0.1:$update_port ==="
java -Djava.library.path=build/default/library -cp build/default/host/quorvel_host.jar engine.Host \
    --assets "$out/assets" --data "$out/data" --frames 300 --size 960x640 \
    --input host/demo.input --shots "$out/shots" >"$out/game.log" 2>&1 || {
    echo "demo: the host failed"; cat "$out/game.log"; exit 1
}

echo "=== game log ==="
grep -vE '^I/' "$out/game.log" || true
echo "=== server log ==="
cat "$server_log"
echo "=== screenshots ==="
ls -1 "$out"/shots/*.png
