#!/bin/sh
# Runs a test binary inside a private network namespace: loopback up and one
# veth link (wv0 10.9.0.1/24, its peer up without an address) for broadcasts.
# Nothing sent here can leave the namespace.
exec unshare -n sh -c '
  ip link set lo up &&
  ip link add wv0 type veth peer name wv1 &&
  ip addr add 10.9.0.1/24 dev wv0 &&
  ip link set wv0 up && ip link set wv1 up &&
  ip route add default dev wv0 &&
  exec "$@"' netns "$@"
