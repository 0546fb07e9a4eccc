#!/usr/bin/env bash
# Registers tessora-launcher for this user as the program that opens tessora:// links: writes the
# desktop entry to ~/.local/share/applications with the program's full path and makes it the handler
# of x-scheme-handler/tessora. A link opened while the launcher runs is handed to the running one.
#
#   bash packaging/linux/install-desktop-entry.sh [PATH-TO-tessora-launcher]
#
# Without a path: build/sandbox/bin/tessora-launcher of this checkout.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
program="${1:-$here/../../build/sandbox/bin/tessora-launcher}"
[[ -x "$program" ]] || { echo "not an executable: $program" >&2; exit 1; }
program="$(cd "$(dirname "$program")" && pwd)/$(basename "$program")"

applications="${XDG_DATA_HOME:-$HOME/.local/share}/applications"
mkdir -p "$applications"
# The desktop entry's Exec quoting has its own escapes; a path that would need them is refused.
unsafe='["\\`$%&|[:cntrl:]]'
if [[ "$program" =~ $unsafe ]]; then
  echo "the path holds characters a desktop entry cannot carry plainly: $program" >&2
  exit 1
fi
sed -e "s|^Exec=.*|Exec=\"$program\" %u|" "$here/tessora-launcher.desktop" >"$applications/tessora-launcher.desktop"

if command -v xdg-mime >/dev/null; then
  xdg-mime default tessora-launcher.desktop x-scheme-handler/tessora
else
  echo "xdg-mime not found: set tessora-launcher.desktop as the handler of x-scheme-handler/tessora by hand" >&2
fi
command -v update-desktop-database >/dev/null && update-desktop-database "$applications" || true
echo "registered $program for tessora:// links ($applications/tessora-launcher.desktop)"
