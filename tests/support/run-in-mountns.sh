#!/bin/sh
# Runs a test binary in a private mount namespace, where it may mount small or read-only
# scratch file systems (a full disk, a read-only folder: tests/support/tcScratchVolume.h)
# that nothing outside the namespace sees. Where no namespace can be made (not root), the
# binary runs as it is and those tests skip themselves.
if unshare -m --propagation private true 2>/dev/null; then
  QUOR_PRIVATE_MOUNTS=1
  export QUOR_PRIVATE_MOUNTS
  exec unshare -m --propagation private "$@"
fi
exec "$@"
