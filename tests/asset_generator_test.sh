#!/bin/sh
# asset_generator_test.sh BUILD_DIR -- skyward-assets writes the same nine files on every run,
# byte for byte the ones in the build folder.
set -u
build=${1:?usage: asset_generator_test.sh BUILD_DIR}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/tools/skyward-assets" "$work" || { echo "FAIL: skyward-assets exit status $?"; exit 1; }
for file in title.gif Ship.put Shipld.put ShipLB.put ShipLA.put ShipRA.put ShipRB.put \
    ShipRC.put ShipRD.put; do
    cmp -s "$work/$file" "$build/$file" || { echo "FAIL: $file differs from the build's"; exit 1; }
done
echo "asset_generator_test: ok"
