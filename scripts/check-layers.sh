#!/usr/bin/env bash
# Keeps the floors true: every #include of a file in a floor folder names a
# header of its own folder or of a lower floor.
#
#   bash scripts/check-layers.sh [ROOT]     (default: this repository)
#
# Prints each include that points up or sideways as FILE:LINE and exits 1;
# exits 0 when there is none. Folders on one floor (qos, wireless, services,
# tools) are siblings and include none of each other; no file is exempt.
# tests/, lab/ and bench/ stand outside the floors.
set -euo pipefail

root=${1:-"$(cd "$(dirname "$0")/.." && pwd)"}
cd "$root"

# Lowest floor first; the folders of one line share a floor.
FLOORS='platform
core
boot
qos wireless services tools
firewall
wan
lan
app'

folders=()
for folder in $FLOORS; do
    [ -d "$folder" ] && folders+=("$folder")
done
[ ${#folders[@]} -gt 0 ] || { echo "check-layers: no floor folder under $root" >&2; exit 2; }

status=0
find "${folders[@]}" -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.h.in' \) -print0 |
    sort -z |
    xargs -0 awk -v floors="$FLOORS" '
BEGIN {
    n = split(floors, lines, "\n")
    for (i = 1; i <= n; ++i) {
        m = split(lines[i], names, " ")
        for (j = 1; j <= m; ++j) floor_of[names[j]] = i
    }
    bad = 0
}

# The path with "." and ".." taken out; "" when it leaves the root.
function normal(path,    parts, count, i, out, depth, stack) {
    count = split(path, parts, "/")
    depth = 0
    for (i = 1; i <= count; ++i) {
        if (parts[i] == "" || parts[i] == ".") continue
        if (parts[i] == "..") { if (depth == 0) return ""; --depth; continue }
        stack[++depth] = parts[i]
    }
    out = ""
    for (i = 1; i <= depth; ++i) out = out (i > 1 ? "/" : "") stack[i]
    return out
}

function readable(path,    line, status) {
    status = (getline line < path)
    if (status >= 0) close(path)
    return status >= 0
}

FNR == 1 {
    own = FILENAME
    sub(/\/.*/, "", own)
    dir = FILENAME
    sub(/\/[^\/]*$/, "", dir)
}

/^[ \t]*#[ \t]*include[ \t]*["<]/ {
    header = $0
    sub(/^[ \t]*#[ \t]*include[ \t]*["<]/, "", header)
    sub(/[">].*$/, "", header)
    # As the compiler finds it: beside the including file first, then from the root.
    target = (header ~ /^\.\.?\// || readable(dir "/" header)) ? normal(dir "/" header) : normal(header)
    top = target
    sub(/\/.*/, "", top)
    if (!(top in floor_of) || top == own || floor_of[top] < floor_of[own]) next
    printf "%s:%d: includes %s: %s/ is not below %s/\n", FILENAME, FNR, header, top, own
    bad = 1
}

END { exit bad }
' || status=1
exit "$status"
