#!/usr/bin/env bash
# Installs what is missing, builds, and runs the main program. Until the demonstration window
# exists, that is the example program of the pins.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
bash scripts/build.sh normal >/dev/null
exec build/examples/example_pins "$@"
