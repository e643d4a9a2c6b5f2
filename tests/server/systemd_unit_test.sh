#!/bin/sh
# systemd_unit_test.sh UNIT_IN SERVER_BINARY -- the server's unit as systemd-analyze verify
# reads it (with the built program where the installed one will be): no error and no warning,
# its hardening in place; and a copy with a key misspelt is caught, so the check can fail.
set -u
unit_in="$1"
binary="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
unit="$work/skyward-server.service"
sed "s|@CMAKE_INSTALL_PREFIX@/bin/skyward-server|$binary|" "$unit_in" >"$unit"

said="$(systemd-analyze verify "$unit" 2>&1)" || { echo "verify failed: $said"; exit 1; }
[ -z "$said" ] || { echo "verify warned: $said"; exit 1; }
for setting in Type=notify DynamicUser=yes StateDirectory=skyward ProtectSystem=strict \
    NoNewPrivileges=yes CapabilityBoundingSet=; do
    grep -qx "$setting" "$unit" || { echo "no $setting in the unit"; exit 1; }
done
if grep -q -- "--database-password\|postgresql://[^ ]*:[^ ]*@" "$unit"; then
    echo "a password on the unit's command line"
    exit 1
fi

sed 's/^ProtectSystem=/ProtectSistem=/' "$unit" >"$work/misspelt.service"
said="$(systemd-analyze verify "$work/misspelt.service" 2>&1)"
case "$said" in
*ProtectSistem*) ;;
*) echo "a misspelt key passed: $said"; exit 1 ;;
esac
echo "the unit verifies"
