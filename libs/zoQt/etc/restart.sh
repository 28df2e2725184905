#!/bin/sh
# Starts the program again once the running instance has ended (after a change of language
# or locale). The program starts this script detached and then quits.
# Arguments: <program path> <program name> <release text> <process id of the running instance>
program="$1"
pid="$4"
if [ -z "$program" ]; then
    echo "restart: no program given" >&2
    exit 2
fi
# Waits at most a minute: a program that does not end is not started a second time.
if [ -n "$pid" ]; then
    tries=0
    while kill -0 "$pid" 2>/dev/null; do
        tries=$((tries + 1))
        if [ "$tries" -gt 600 ]; then
            echo "restart: $2 ($pid) is still running" >&2
            exit 1
        fi
        sleep 0.1
    done
fi
exec "$program" </dev/null
