#!/usr/bin/env bash
# Fails when a source folder includes one below which it does not stand.
# The layers, top to bottom (a folder may include itself and those it names):
#   shell   -> app site storage scan update common   (the GTK and WebKit edge)
#   app     -> site storage scan update common       (the command layer)
#   site    -> storage scan common
#   storage -> scan common
#   scan    -> common
#   update  -> common
#   common  -> (nothing of ours)
# Only shell/ and main.cpp may see GTK or WebKit.
set -euo pipefail
cd "$(dirname "$0")/.."

declare -A allowed=(
    [shell]="shell app site storage scan update common"
    [app]="app site storage scan update common"
    [site]="site storage scan common"
    [storage]="storage scan common"
    [scan]="scan common"
    [update]="update common"
    [common]="common"
)
toolkit='^[[:space:]]*#[[:space:]]*include[[:space:]]*<(gtk|gdk|webkit|webkit2|jsc|JavaScriptCore)/'

failures=0
for folder in src/*/; do
    layer=$(basename "$folder")
    if [ -z "${allowed[$layer]+set}" ]; then
        echo "src/$layer/: a folder the layer list does not name"
        failures=$((failures + 1))
        continue
    fi
    while IFS=: read -r file line text; do
        target=$(sed -E 's/.*#[[:space:]]*include[[:space:]]*"([^/"]+)\/.*/\1/' <<<"$text")
        [ "$target" = "$text" ] && continue  # an include without a folder
        if [[ " ${allowed[$layer]} " != *" $target "* ]]; then
            echo "$file:$line: $layer/ may not include $target/: $text"
            failures=$((failures + 1))
        fi
    done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$folder" || true)
    if [ "$layer" != shell ]; then
        while IFS= read -r hit; do
            echo "$hit: only shell/ may see GTK or WebKit"
            failures=$((failures + 1))
        done < <(grep -rnE "$toolkit" "$folder" || true)
    fi
done

if ((failures)); then
    echo "$failures include(s) against the layers"
    exit 1
fi
echo "includes follow the layers"
