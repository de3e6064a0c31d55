#!/usr/bin/env bash
# Installs the interface's npm packages exactly as locked (npm ci, again whenever the lock file
# changes) and builds the bundle into the folder given (default ui/dist).
set -euo pipefail
cd "$(dirname "$0")/../ui"
stamp=node_modules/.vornelok-lock
if ! cmp -s package-lock.json "$stamp"; then
  npm ci --no-audit --no-fund
  cp package-lock.json "$stamp"
fi
VORNELOK_UI_DIST="${1:-dist}" npm run build
