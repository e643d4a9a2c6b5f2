#!/bin/sh
# asset_generator_test.sh BUILD_DIR -- skyward-assets writes the same ten files on every run,
# byte for byte the ones in the build folder; its page icons are the same on every run, PNG
# pictures of the sizes the page's manifest gives.
set -u
build=${1:?usage: asset_generator_test.sh BUILD_DIR}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/tools/skyward-assets" "$work" || { echo "FAIL: skyward-assets exit status $?"; exit 1; }
for file in title.gif Ship.put Shipld.put ShipLB.put ShipLA.put ShipRA.put ShipRB.put \
    ShipRC.put ShipRD.put skyward.png; do
    cmp -s "$work/$file" "$build/$file" || { echo "FAIL: $file differs from the build's"; exit 1; }
done

# WIDTHxHEIGHT of a PNG file, from its IHDR chunk; nothing when the file is not a PNG.
png_size() {
    [ "$(od -An -tx1 -N8 "$1" | tr -d ' \n')" = 89504e470d0a1a0a ] || return 0
    od -An -tu1 -j16 -N8 "$1" |
        awk '{ print ($1 * 16777216 + $2 * 65536 + $3 * 256 + $4) "x" \
                     ($5 * 16777216 + $6 * 65536 + $7 * 256 + $8) }'
}

mkdir "$work/first" "$work/second"
for run in first second; do
    "$build/tools/skyward-assets" --page-icons "$work/$run" ||
        { echo "FAIL: skyward-assets --page-icons exit status $?"; exit 1; }
done
for icon in icon-192.png:192x192 icon-maskable-192.png:192x192 icon-512.png:512x512 \
    icon-maskable-512.png:512x512 apple-touch-icon.png:180x180; do
    file=${icon%%:*}
    size=$(png_size "$work/first/$file")
    [ "$size" = "${icon#*:}" ] || { echo "FAIL: $file is '$size', not ${icon#*:}"; exit 1; }
    cmp -s "$work/first/$file" "$work/second/$file" ||
        { echo "FAIL: $file differs from one run to the next"; exit 1; }
done
echo "asset_generator_test: ok"
