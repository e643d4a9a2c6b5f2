#!/bin/bash
# install_test.sh -- cmake --install and the Debian package: what they hold, and the installed
# game finding its data from any directory
#
# Installs the build into a fresh prefix and checks its files (the program, the nine data
# files as built, the desktop entry, the icon, the manual page naming every option); runs the
# installed game headless from another directory, from a moved prefix and through a link,
# and checks that it showed the same title and play screens as the build folder's game,
# wrote nothing into the prefix, and still reports a data file missing from both places.
# Then builds the .deb with cpack, checks its control fields and file list, unpacks it into
# a clean folder and runs the game from there.
set -euo pipefail

build=$(cd "${1:?usage: install_test.sh BUILD_DIR}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

data_files=(title.gif Ship.put Shipld.put ShipLB.put ShipLA.put ShipRA.put ShipRB.put
    ShipRC.put ShipRD.put)

# The files an installation holds, below its prefix.
installed_files() {
    {
        echo bin/skyward
        # The score board's server and its systemd unit, in a build that has its libraries.
        [[ -e $build/server/skyward-server ]] && echo bin/skyward-server &&
            echo lib/systemd/system/skyward-server.service
        echo share/applications/skyward.desktop
        echo share/icons/hicolor/64x64/apps/skyward.png
        echo share/man/man6/skyward.6
        for file in "${data_files[@]}"; do echo "share/skyward/$file"; done
    } | LC_ALL=C sort
}

# The title, a key, the first briefing, Enter, two seconds of play.
cat >"$work/play.script" <<'SCRIPT'
wait 1
screenshot title.png
key Space
wait 0.5
text briefing.txt
key Enter
wait 2
screenshot play.png
quit
SCRIPT

# run_game PROGRAM FOLDER: plays the script in a fresh FOLDER; the game's output goes to
# FOLDER/output, its exit status to FOLDER/status.
run_game() {
    local program=$1 folder=$2
    rm -rf "$folder"
    mkdir -p "$folder"
    local status=0
    (cd "$folder" && "$program" --headless --script "$work/play.script" >output 2>&1) ||
        status=$?
    echo "$status" >"$folder/status"
}

# expect_same_game PROGRAM FOLDER: it played as the build folder's game did.
expect_same_game() {
    run_game "$1" "$2"
    [[ $(cat "$2/status") == 0 ]] ||
        fail "$1 in $2 ended with status $(cat "$2/status"): $(cat "$2/output")"
    local file
    for file in title.png briefing.txt play.png; do
        cmp -s "$2/$file" "$work/reference/$file" || fail "$1 in $2: $file differs"
    done
}

# expect_failure PROGRAM FOLDER STATUS TEXT: it ended with STATUS, saying TEXT.
expect_failure() {
    run_game "$1" "$2"
    [[ $(cat "$2/status") == "$3" ]] || fail "$1 ended with status $(cat "$2/status"), wanted $3"
    grep -qF "$4" "$2/output" || fail "$1 did not say '$4': $(cat "$2/output")"
}

# The build folder's game, with the data files it made beside it.
mkdir "$work/reference"
for file in "${data_files[@]}"; do ln -s "$build/$file" "$work/reference/$file"; done
(cd "$work/reference" && "$build/skyward" --headless --script "$work/play.script") \
    >"$work/reference.log" 2>&1 || fail "the build's game failed: $(cat "$work/reference.log")"
grep -q . "$work/reference/briefing.txt" || fail "the reference briefing is empty"

# ---- cmake --install ----
prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >"$work/install.log" ||
    fail "cmake --install failed: $(cat "$work/install.log")"
[[ $(cd "$prefix" && find . -type f -printf '%P\n' | LC_ALL=C sort) == "$(installed_files)" ]] ||
    fail "installed files: $(cd "$prefix" && find . -type f -printf '%P ')"
[[ -x $prefix/bin/skyward ]] || fail "bin/skyward is not executable"
for file in "${data_files[@]}"; do
    cmp -s "$build/$file" "$prefix/share/skyward/$file" || fail "share/skyward/$file differs"
done

# The icon: 64x64, transparent in the corner, opaque in the ship's middle.
icon="$prefix/share/icons/hicolor/64x64/apps/skyward.png"
[[ $(/usr/bin/convert "$icon" -format '%wx%h %[fx:p{0,0}.a] %[fx:p{32,32}.a]' info:) == \
    "64x64 0 1" ]] || fail "the icon is not a 64x64 ship on a transparent ground"

desktop="$prefix/share/applications/skyward.desktop"
for line in '[Desktop Entry]' Type=Application Name=Skyward Exec=skyward Icon=skyward \
    Terminal=false; do
    grep -qxF "$line" "$desktop" || fail "the desktop entry lacks $line"
done

# The manual page: roff without warnings, naming every option of --help.
manual="$prefix/share/man/man6/skyward.6"
warnings=$(groff -man -ww -z "$manual" 2>&1)
[[ -z $warnings ]] || fail "the manual page: $warnings"
options=$("$prefix/bin/skyward" --help | grep -o -- '--[a-z-]*' | sort -u)
[[ -n $options ]] || fail "--help names no options"
for option in $options; do
    grep -qF -- "${option//-/\\-}" "$manual" || fail "the manual page does not name $option"
done

# ---- The installed game, from elsewhere ----
touch "$work/before-runs"
expect_same_game "$prefix/bin/skyward" "$work/elsewhere"
[[ -z $(find "$prefix" -newer "$work/before-runs") ]] || fail "the game wrote into its prefix"

mv "$prefix" "$work/moved"
prefix="$work/moved"
expect_same_game "$prefix/bin/skyward" "$work/after-move"
mkdir "$work/links"
ln -s "$prefix/bin/skyward" "$work/links/skyward"
expect_same_game "$work/links/skyward" "$work/through-link"

# A data file in neither place fails as it always did.
mv "$prefix/share/skyward/title.gif" "$work/"
expect_failure "$prefix/bin/skyward" "$work/no-title" 1 "Not a GIF87a file."
mv "$work/title.gif" "$prefix/share/skyward/"
mv "$prefix/share/skyward/ShipLA.put" "$work/"
expect_failure "$prefix/bin/skyward" "$work/no-sprite" 1 "File not found"
mv "$work/ShipLA.put" "$prefix/share/skyward/"

# ---- The Debian package ----
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/package" >"$work/cpack.log" 2>&1 ||
    fail "cpack failed: $(cat "$work/cpack.log")"
packages=("$work"/package/*.deb)
[[ ${#packages[@]} == 1 && -f ${packages[0]} ]] || fail "cpack made no single .deb"
deb=${packages[0]}

[[ $(dpkg-deb -f "$deb" Package) == skyward ]] || fail "the package is not named skyward"
version=$(dpkg-deb -f "$deb" Version)
[[ $("$prefix/bin/skyward" --version) == "skyward $version" ]] ||
    fail "--version says '$("$prefix/bin/skyward" --version)', the package $version"
depends=$(dpkg-deb -f "$deb" Depends)
for package in libsdl2-2.0-0 libpng16-16; do
    grep -qE "(^|, )$package( |,|$)" <<<"$depends" || fail "Depends lacks $package: $depends"
done

listed=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\.\/usr\//, "", $6); print $6 }' |
    LC_ALL=C sort)
[[ $listed == "$(installed_files)" ]] || fail "the package holds: $listed"

root="$work/root"
dpkg-deb -x "$deb" "$root"
expect_same_game "$root/usr/bin/skyward" "$work/from-package"
echo "install_test: ok"
