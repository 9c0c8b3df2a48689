#!/bin/sh
# Fails its first run, as a decoder stopped by a shot damaged inside would;
# every later run is the real gst-launch-1.0.
if [ ! -e "$HALVEX_FLAKY_MARK" ]; then
    : > "$HALVEX_FLAKY_MARK"
    exit 1
fi
exec gst-launch-1.0 "$@"
