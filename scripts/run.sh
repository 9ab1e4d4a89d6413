#!/usr/bin/env bash
# Installs what the project needs, builds it and starts the program on its embedded
# default settings (no instrument needs to be attached).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"
if [ -x build/app/quor ]; then
  exec build/app/quor "$@"
fi
echo "The operator's station (quor) is not built yet: the main window is still to come."
echo "The libraries and tests are built in ./build; run scripts/test.sh to test them."
