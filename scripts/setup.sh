#!/usr/bin/env bash
# Installs what Corvalis needs on Debian 12 (as root) and builds it into build/.
# Usage: scripts/setup.sh [BUILD_DIR] [extra cmake arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(build-essential cmake ninja-build pkg-config
          qt6-base-dev qt6-base-dev-tools qt6-svg-dev libgl-dev
          zlib1g-dev libzip-dev libpugixml-dev libsodium-dev
          libgtest-dev libgmock-dev libbenchmark-dev libfmt-dev libxlsxwriter-dev
          fonts-dejavu-core fonts-liberation2 xvfb xauth clang-format-14
          qt6-translations-l10n clang-14 libclang-rt-14-dev
          python3 python3-openpyxl python3-dbfread
          libreoffice-calc-nogui poppler-utils
          dpkg-dev lintian systemd man-db appstream desktop-file-utils
          libssl3 openssl)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

build=${1:-build}
shift || true
# Developers build with warnings as errors; a packager calling cmake directly does not.
cmake -S . -B "$build" -G Ninja -DCORVALIS_WERROR=ON "$@"
cmake --build "$build" -j "$(nproc)"
