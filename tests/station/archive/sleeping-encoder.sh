#!/bin/sh
# An encoder that never ends, for the time limit.
exec sleep 600
