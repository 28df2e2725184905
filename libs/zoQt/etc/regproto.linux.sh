#!/bin/sh
# Makes a program the current user's handler of a URL scheme, the same way the program does
# it itself: the desktop entry "<scheme>-url-handler.desktop" under $XDG_DATA_HOME/applications
# (default ~/.local/share/applications), made the scheme's default through xdg-mime where that
# tool is installed.
# Arguments: <program path> [<scheme>, default "pellora"]
set -eu
program="${1:-}"
scheme=$(printf '%s' "${2:-pellora}" | tr 'A-Z' 'a-z')

case "$scheme" in
    [a-z]*) ;;
    *) echo "regproto: not a URL scheme: $scheme" >&2; exit 2 ;;
esac
case "$scheme" in
    *[!a-z0-9+.-]*) echo "regproto: not a URL scheme: $scheme" >&2; exit 2 ;;
esac
case "$program" in
    /*) ;;
    *) echo "regproto: the program's path must be absolute" >&2; exit 2 ;;
esac

data="${XDG_DATA_HOME:-}"
case "$data" in
    /*) ;;
    *) data="$HOME/.local/share" ;;
esac
dir="$data/applications"
(umask 077 && mkdir -p "$dir")

# Exec: the program quoted (" ` $ \ take a backslash, % doubles), then a string value's
# escapes (every backslash doubles). Name: the file name with a string value's escapes.
quoted=$(printf '%s' "$program" | sed -e 's/[\\"`$]/\\&/g' -e 's/%/%%/g')
exec_line=$(printf '"%s"' "$quoted" | sed -e 's/\\/\\\\/g')
name=$(basename "$program" | sed -e 's/\\/\\\\/g' -e 's/^ /\\s/')

id="$scheme-url-handler.desktop"
tmp=$(mktemp "$dir/.url-handler-XXXXXX")
trap 'rm -f "$tmp"' EXIT
{
    printf '[Desktop Entry]\n'
    printf 'Type=Application\n'
    printf 'Name=%s\n' "$name"
    printf 'Exec=%s %%u\n' "$exec_line"
    printf 'Terminal=false\n'
    printf 'NoDisplay=true\n'
    printf 'MimeType=x-scheme-handler/%s;\n' "$scheme"
} >"$tmp"
chmod 644 "$tmp"
mv -f "$tmp" "$dir/$id"
trap - EXIT

if command -v xdg-mime >/dev/null 2>&1; then
    xdg-mime default "$id" "x-scheme-handler/$scheme"
fi
