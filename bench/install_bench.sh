#!/usr/bin/env bash
# Install benchmark: the runtime and client managers side by side with curl, sha256sum and
# openssl on one file set (a 512 MiB file and 3,000 files of 4-200 KiB) served by nginx on
# 127.0.0.1. Requests with added latency go to a small Python server (bench/delay_server.py) that
# waits TESSORA_BENCH_DELAY_MS (20) before every answer. Prints the figures and their ratios
# (ours relative to the peer tool: above 1 is faster than the peer).
#
#   bash bench/install_bench.sh
#
# TESSORA_BENCH_DIR (default /tmp/tessora-install-bench) holds the files; TESSORA_BENCH_BUILD the
# build folder (default build/sandbox, configured with TESSORA_BUILD_BENCH=ON); TESSORA_BENCH_DRIVER
# a driver built already.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
WORK=${TESSORA_BENCH_DIR:-/tmp/tessora-install-bench}
BUILD=${TESSORA_BENCH_BUILD:-$ROOT/build/sandbox}
DELAY_MS=${TESSORA_BENCH_DELAY_MS:-20}
REPEAT=${TESSORA_BENCH_REPEAT:-3}

if ! command -v nginx >/dev/null && [ ! -x /usr/sbin/nginx ]; then
  echo "installing nginx-light"
  SUDO=""; [ "$(id -u)" != 0 ] && SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends nginx-light >/dev/null
fi
NGINX_BIN=$(command -v nginx || echo /usr/sbin/nginx)

DRIVER=${TESSORA_BENCH_DRIVER:-}
if [ -z "$DRIVER" ]; then
  if [ -f "$BUILD/CMakeCache.txt" ]; then
    cmake -S "$ROOT" -B "$BUILD" -DTESSORA_BUILD_BENCH=ON >/dev/null
  else
    cmake --preset sandbox -DTESSORA_BUILD_BENCH=ON >/dev/null
  fi
  cmake --build "$BUILD" --target tessora_install_bench >/dev/null
  DRIVER="$BUILD/bench/tessora_install_bench"
fi

mkdir -p "$WORK/www" "$WORK/tmp" "$WORK/logs"
python3 bench/make_install_data.py "$WORK/www"
OUT="$WORK/out"

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
PORT=$(free_port)
cat > "$WORK/nginx.conf" <<CONF
worker_processes 2;
pid $WORK/nginx.pid;
error_log $WORK/logs/error.log;
events { worker_connections 1024; }
http {
  access_log off;
  sendfile on;
  tcp_nopush on;
  keepalive_requests 100000;
  default_type application/octet-stream;
  client_body_temp_path $WORK/tmp/body;
  proxy_temp_path $WORK/tmp/proxy;
  fastcgi_temp_path $WORK/tmp/fastcgi;
  uwsgi_temp_path $WORK/tmp/uwsgi;
  scgi_temp_path $WORK/tmp/scgi;
  server {
    listen 127.0.0.1:$PORT;
    root $WORK/www;
    location ~ ^/(large|small)/v1/ { default_type application/json; }
  }
}
CONF
"$NGINX_BIN" -c "$WORK/nginx.conf" -p "$WORK"
rm -f "$WORK/delay.port"
python3 bench/delay_server.py "$WORK/delay.port" "$WORK/www" "$DELAY_MS" &
DELAY_PID=$!
cleanup() {
  kill "$DELAY_PID" 2>/dev/null || true
  [ -f "$WORK/nginx.pid" ] && kill "$(cat "$WORK/nginx.pid")" 2>/dev/null || true
}
trap cleanup EXIT
for _ in $(seq 50); do [ -s "$WORK/delay.port" ] && break; sleep 0.1; done
BARE="http://127.0.0.1:$PORT"
SLOW="http://127.0.0.1:$(cat "$WORK/delay.port")"

now() { date +%s.%N; }
since() { python3 -c "import sys; print('%.3f' % (float(sys.argv[2]) - float(sys.argv[1])))" "$1" "$(now)"; }
field() { tr " " "\n" <<<"$2" | sed -n "s/^$1=//p"; }
best() { printf '%s\n' "$@" | sort -g | head -1; }
ratio() { python3 -c "import sys; print('%.2f' % (float(sys.argv[1]) / float(sys.argv[2])))" "$1" "$2"; }
curl_list() {  # base, parallel, folder
  rm -rf "$3"; mkdir -p "$3"
  sed "s|{base}|$1|" "$WORK/www/lists/small.txt" >"$WORK/tmp/list.txt"
  local t; t=$(now)
  (cd "$3" && curl -sS --no-progress-meter --fail -Z --parallel-max "$2" --create-dirs -K "$WORK/tmp/list.txt")
  since "$t"
}
hash_tree() {  # tool..., folder
  local dir=${*: -1}; local t; t=$(now)
  find "$dir" -type f -print0 | xargs -0 "${@:1:$#-1}" >/dev/null
  since "$t"
}

# Everything served from the page cache.
find "$WORK/www" -type f -print0 | xargs -0 cat >/dev/null

echo "== large file, $(du -m "$WORK/www/large/files/big.bin" | cut -f1) MiB, bare loopback (best of $REPEAT)"
curl_runs=(); ours_runs=()
for _ in $(seq "$REPEAT"); do
  rm -f "$OUT/big-curl.bin"; mkdir -p "$OUT"; t=$(now)
  curl -sS --fail -o "$OUT/big-curl.bin" "$BARE/large/files/big.bin"; curl_runs+=("$(since "$t")")
  rm -f "$OUT/big-ours.bin"
  ours_runs+=("$(field seconds "$("$DRIVER" download "$BARE/large/files/big.bin" "$OUT/big-ours.bin")")")
done
curl_big=$(best "${curl_runs[@]}"); ours_big=$(best "${ours_runs[@]}")
echo "curl ${curl_big}s  downloadFile ${ours_big}s  ratio $(ratio "$curl_big" "$ours_big") (target >= 0.9)"

echo "== peak memory while the client manager downloads and verifies the large file"
rm -rf "$OUT/client-large"
line=$("$DRIVER" client "$BARE/large" "$OUT/client-large")
echo "$line"
echo "peak above idle $(field peak_mib_above_idle "$line") MiB (target < 64)"

echo "== verification of an installed tree (best of $REPEAT)"
rm -rf "$OUT/client-small"
"$DRIVER" client "$BARE/small" "$OUT/client-small" >/dev/null
for tree in large small; do
  dir="$OUT/client-$tree"
  sums=(); dgsts=(); ours=(); passes=()
  for _ in $(seq "$REPEAT"); do
    sums+=("$(hash_tree sha256sum "$dir")")
    dgsts+=("$(hash_tree openssl dgst -sha256 "$dir")")
    ours+=("$(field seconds "$("$DRIVER" client "$BARE/$tree" "$dir")")")
    passes+=("$(field seconds "$("$DRIVER" verify "$dir" "$WORK/www/$tree/v1/manifest/game/$tree")")")
  done
  s=$(best "${sums[@]}"); d=$(best "${dgsts[@]}"); o=$(best "${ours[@]}"); p=$(best "${passes[@]}")
  faster=$(best "$s" "$d")
  echo "$tree: sha256sum ${s}s  openssl dgst ${d}s  client manager run ${o}s (one check pass ${p}s)" \
       " ratio $(ratio "$faster" "$o") (pass alone $(ratio "$faster" "$p"); target >= 0.9)"
done

for where in slow bare; do
  base=$SLOW; label="with ${DELAY_MS} ms added to every request"
  [ "$where" = bare ] && { base=$BARE; label="bare loopback"; }
  echo "== 3,000 small files, $label"
  for kind in runtime:6 client:8; do
    manager=${kind%%:*}; workers=${kind##*:}
    c=$(curl_list "$base" "$workers" "$OUT/curl-$manager")
    rm -rf "$OUT/$manager-$where"
    line=$("$DRIVER" "$manager" "$base/small" "$OUT/$manager-$where")
    dl=$(field download_seconds "$line"); total=$(field seconds "$line")
    echo "$manager ($workers workers): curl -Z --parallel-max $workers ${c}s  manager downloads ${dl}s" \
         "(whole run ${total}s)  ratio $(ratio "$c" "$dl")"
  done
done
