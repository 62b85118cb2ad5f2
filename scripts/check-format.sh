#!/usr/bin/env bash
# Fails when a C++ file of ours drifts from .clang-format (Debian 12's
# clang-format 14, the same version on every machine).
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v clang-format-14 >/dev/null; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends clang-format-14
fi
git ls-files '*.cpp' '*.h' | xargs clang-format-14 --dry-run --Werror
echo "format: every file matches .clang-format"
