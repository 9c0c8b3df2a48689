#!/bin/sh
# Writes the nice value and scheduling policy it was started with, then fails.
{
    echo "nice $(cut -d' ' -f19 /proc/$$/stat)"
    chrt -p $$ | sed -n 's/.*policy: /policy /p'
} > "$HALVEX_PRIORITY_REPORT"
exit 1
