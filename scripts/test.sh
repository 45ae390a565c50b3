#!/usr/bin/env bash
# Installs what is missing (test tools included), builds, and runs every
# test: the widget tests off screen, the end-to-end tests in a private X
# desktop that is started here and stopped again afterwards.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/setup.sh" --test
cd "$root/build"
exec "$root/scripts/desktop-session.sh" ctest --output-on-failure --timeout 600 "$@"
