#!/bin/sh
# Debian's Chromium for the page's tests, killed when the process that started it ends, however it ends
exec setpriv --pdeathsig KILL -- /usr/bin/chromium "$@"
