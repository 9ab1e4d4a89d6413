#!/usr/bin/env bash
# Installs every Debian package the project needs to build, test and run.
# Idempotent: when everything is present it returns at once.
set -euo pipefail

PACKAGES=(
  # toolchain
  cmake g++ ninja-build pkg-config clang llvm libclang-rt-14-dev
  # the linker the build takes when it is there (cmake/QuorBuildSpeed.cmake)
  mold
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # Qt 5 and Qwt
  qtbase5-dev qtbase5-private-dev libqt5serialport5-dev libqt5svg5-dev libqwt-qt5-dev
  # password hashing
  libssl-dev
  # spreadsheet reports
  libxlsxwriter-dev
  # cameras and imaging
  libaravis-dev libusb-1.0-0-dev
  libopencv-core-dev libopencv-imgproc-dev libopencv-calib3d-dev libopencv-features2d-dev
  # TIFF files (the library is opened when one is written)
  libtiff-dev
  # test peers and tools
  socat iproute2 util-linux python3 xauth xvfb fonts-dejavu-core poppler-utils python3-openpyxl
  # the start-up benchmark watches its virtual display for the window
  libxcb1-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get -o DPkg::Lock::Timeout=300 update -qq
$SUDO apt-get -o DPkg::Lock::Timeout=300 install -y -qq --no-install-recommends "${missing[@]}"
