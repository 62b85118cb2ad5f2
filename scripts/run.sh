#!/usr/bin/env bash
# Sets Corvalis up (see setup.sh) and starts the desktop program. Its data
# folder is build/app/Data, beside the executable.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh build
exec build/app/corvalis "$@"
