#!/usr/bin/env bash
# What the compiler cannot see about the layers. Each folder of src/ is a static
# library whose include root holds only its own folder and the layers below it
# (CMakeLists.txt), so a wrong-way include such as "site/..." in scan/ already
# fails to compile. Three things would still slip past it:
#   - a toolkit header outside shell/: GTK and WebKit headers sit on the system
#     include path, so only this check keeps them at the edge;
#   - an include that climbs out of its folder ("../site/..."), which the
#     compiler resolves beside the including file, around the include roots;
#   - a new folder of src/ that no layer builds.
set -euo pipefail
cd "$(dirname "$0")/.."

layers=" shell app site storage scan update desktop common "
toolkit='^[[:space:]]*#[[:space:]]*include[[:space:]]*<(gtk|gdk|webkit|webkit2|jsc|JavaScriptCore)/'
climbing='^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]*\.\./'

failures=0
for folder in src/*/; do
    layer=$(basename "$folder")
    if [[ "$layers" != *" $layer "* ]]; then
        echo "src/$layer/: a folder the layer list does not name"
        failures=$((failures + 1))
        continue
    fi
    while IFS= read -r hit; do
        echo "$hit: an include may not climb out of its folder"
        failures=$((failures + 1))
    done < <(grep -rnE "$climbing" "$folder" || true)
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
