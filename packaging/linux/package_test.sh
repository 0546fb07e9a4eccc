#!/usr/bin/env bash
# Builds the Debian package from a build folder, checks it with lintian (no error allowed), unpacks it
# into a temporary root and starts the program from there under Xvfb until it has drawn its first
# frame.
#
#   bash packaging/linux/package_test.sh BUILD_FOLDER
set -euo pipefail
build="$(cd "${1:?usage: package_test.sh BUILD_FOLDER}" && pwd)"
work="$(mktemp -d)"
xvfb_pid=""
launcher_pid=""
cleanup() {
  [[ -n "$launcher_pid" ]] && kill "$launcher_pid" 2>/dev/null || true
  [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

(cd "$build" && cpack -B "$work/package" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; exit 1; }
package="$(ls "$work"/package/tessora-launcher_*.deb)"
echo "package: $(basename "$package") ($(stat -c %s "$package") bytes)"

if command -v lintian >/dev/null; then
  lintian --allow-root "$package" >"$work/lintian.log" 2>&1 || true
  cat "$work/lintian.log"
  if grep -q '^E: ' "$work/lintian.log"; then echo "lintian reports errors" >&2; exit 1; fi
else
  echo "lintian is not installed: skipped"
fi

root="$work/root"
dpkg-deb -x "$package" "$root"
program="$root/usr/bin/tessora-launcher"
for path in usr/lib/tessora-launcher/.tessora-launcher-install usr/share/applications/tessora-launcher.desktop \
            usr/share/icons/hicolor/256x256/apps/tessora-launcher.png usr/share/doc/tessora-launcher/copyright; do
  [[ -e "$root/$path" ]] || { echo "missing from the package: $path" >&2; exit 1; }
done
"$program" --version

display_file="$work/display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$display_file" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 1 200); do [[ -s "$display_file" ]] && break; sleep 0.05; done
[[ -s "$display_file" ]] || { echo "Xvfb did not start" >&2; exit 1; }

mkdir -p "$work/home" "$work/runtime"
chmod 700 "$work/runtime"
ready="$work/ready.json"
env -i PATH="$PATH" HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" DISPLAY=":$(head -n1 "$display_file")" \
  QT_QPA_PLATFORM=xcb LANG=C.UTF-8 "$program" --bootstrap-ready-file="$ready" >"$work/launcher.log" 2>&1 &
launcher_pid=$!
for _ in $(seq 1 1200); do
  [[ -s "$ready" ]] && break
  kill -0 "$launcher_pid" 2>/dev/null || { cat "$work/launcher.log"; echo "the launcher ended early" >&2; exit 1; }
  sleep 0.05
done
[[ -s "$ready" ]] || { cat "$work/launcher.log"; echo "no first frame within a minute" >&2; exit 1; }
echo "first frame drawn: $(cat "$ready")"
