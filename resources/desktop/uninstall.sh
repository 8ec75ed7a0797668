#!/bin/sh
# Removes Tessarine from the prefix it was installed into: every file that
# any install put there (share/tessarine/installed-files lists them), then
# the folders that leaves empty, up to the prefix. What it keeps of yours
# (the database, settings, logs) is elsewhere and stays.
set -eu
here=$(CDPATH= cd -- "$(dirname -- "$0")" && pwd)
prefix=$(CDPATH= cd -- "$here/../.." && pwd)
list="$here/installed-files"
if [ ! -f "$list" ]; then
    echo "uninstall.sh: there is no list of installed files at $list, so nothing was removed." >&2
    exit 1
fi
entries=$(cat -- "$list")
at() {
    case $1 in
        /*) printf '%s\n' "$1" ;;
        *) printf '%s\n' "$prefix/$1" ;;
    esac
}
old_ifs=$IFS
IFS='
'
for entry in $entries; do
    case $entry in ''|..|../*|*/../*|*/..) continue ;; esac
    rm -f -- "$(at "$entry")"
done
# Each listed file's folders, deepest first, while they are empty.
for entry in $entries; do
    case $entry in ''|/*|..|../*|*/../*|*/..) continue ;; esac
    folder=$(dirname -- "$entry")
    while [ "$folder" != . ] && rmdir -- "$prefix/$folder" 2>/dev/null; do
        folder=$(dirname -- "$folder")
    done
done
IFS=$old_ifs
echo "Tessarine was removed from $prefix."
