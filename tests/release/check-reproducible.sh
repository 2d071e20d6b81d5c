#!/usr/bin/env bash
# check-reproducible.sh SOURCE_DIR WORK_DIR [JOBS]
# Builds the windows-release preset twice from clean trees in two different folders and
# passes when
#   - each tree holds exactly the deliverables (nothing that only tests need is built), and
#   - every deliverable is byte for byte the same in both.
set -euo pipefail
if [ $# -lt 2 ]; then
    echo "usage: $0 SOURCE_DIR WORK_DIR [JOBS]" >&2
    exit 2
fi
src=$1 work=$2 jobs=${3:-4}

expected=(QuillonTC.exe SleepWakeSmm.efi)
[ -f "$src/engine/CMakeLists.txt" ] && expected+=(QLNEngineUI.exe)
# The vendor's catalog check ships to the vendor, built for its support host.
[ -f "$src/catalogcheck/CMakeLists.txt" ] && expected+=(QLNCatalogCheck.exe)

# Programs and images a tree built, by their path inside it.
built() { (cd "$1" && find . -path '*/CMakeFiles' -prune -o -type f \( -name '*.exe' -o -name '*.efi' -o -name '*.dll' \) -print | sed 's|^\./||' | sort); }

rm -rf "$work"
# Different names and depths, so that a build path that leaks into an image shows.
trees=("$work/one" "$work/a-second-tree/nested")
for tree in "${trees[@]}"; do
    mkdir -p "$tree"
    if ! (cd "$src" && cmake --preset windows-release -B "$tree" -DQLN_SUPPORT_HOST=support.example) \
            >"$tree.configure.log" 2>&1; then
        echo "FAIL: configuring $tree failed:" >&2
        tail -30 "$tree.configure.log" >&2
        exit 1
    fi
    if ! cmake --build "$tree" -j "$jobs" >"$tree.build.log" 2>&1; then
        echo "FAIL: building $tree failed:" >&2
        tail -30 "$tree.build.log" >&2
        exit 1
    fi
done

status=0
list=$(built "${trees[0]}")
names=$(echo "$list" | xargs -rn1 basename | sort | tr '\n' ' ')
want=$(printf '%s\n' "${expected[@]}" | sort | tr '\n' ' ')
if [ "$names" != "$want" ]; then
    echo "FAIL: the release build made [ $names] but the deliverables are [ $want]" >&2
    status=1
fi
if [ "$list" != "$(built "${trees[1]}")" ]; then
    echo "FAIL: the two trees built different files" >&2
    status=1
fi
for file in $list; do
    a="${trees[0]}/$file" b="${trees[1]}/$file"
    if [ -f "$b" ] && cmp "$a" "$b" >&2; then
        echo "$(basename "$file"): $(sha256sum <"$a" | cut -d' ' -f1), identical in both builds"
    else
        echo "FAIL: $file differs between the two clean builds" >&2
        status=1
    fi
done
exit $status
