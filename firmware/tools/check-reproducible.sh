#!/usr/bin/env bash
# check-reproducible.sh SOURCE_DIR WORK_DIR TOOLCHAIN_FILE BUILD_TYPE SUPPORT_HOST IMAGE
# Builds SleepWakeSmm.efi twice from clean build trees in two different folders, with
# the configuration of the build under test, and passes when both builds and IMAGE (the
# image of that build) are byte for byte the same.
set -euo pipefail
if [ $# -ne 6 ]; then
    echo "usage: $0 SOURCE_DIR WORK_DIR TOOLCHAIN_FILE BUILD_TYPE SUPPORT_HOST IMAGE" >&2
    exit 2
fi
src=$1 work=$2 toolchain=$3 build_type=$4 support_host=$5 image=$6

rm -rf "$work"
mkdir -p "$work"
images=()
for n in 1 2; do
    tree="$work/clean-$n"
    # Test registration stays on only because the rest of the tree needs it to configure;
    # nothing but the image is built.
    if ! cmake -S "$src" -B "$tree" -G Ninja --toolchain "$toolchain" \
            -DCMAKE_BUILD_TYPE="$build_type" -DQLN_SUPPORT_HOST="$support_host" \
            -DQLN_BUILD_TESTS=ON >"$work/configure-$n.log" 2>&1; then
        echo "FAIL: configuring clean build $n failed:" >&2
        tail -30 "$work/configure-$n.log" >&2
        exit 1
    fi
    if ! cmake --build "$tree" --target SleepWakeSmm >"$work/build-$n.log" 2>&1; then
        echo "FAIL: clean build $n of SleepWakeSmm failed:" >&2
        tail -30 "$work/build-$n.log" >&2
        exit 1
    fi
    images+=("$tree/firmware/SleepWakeSmm.efi")
done

status=0
for other in "${images[1]}" "$image"; do
    if ! cmp "${images[0]}" "$other"; then
        echo "FAIL: ${images[0]} and $other differ" >&2
        status=1
    fi
done
[ $status = 0 ] && echo "SleepWakeSmm.efi: $(sha256sum <"${images[0]}" | cut -d' ' -f1), identical in both clean builds and the tested build"
exit $status
