#!/bin/sh
# Runs a test in a private network namespace whose only interface, loopback, is up:
# camera discovery broadcasts stay inside it and the fixed GigE Vision port is ours.
exec unshare -n sh -c 'ip link set lo up && exec "$@"' netns "$@"
