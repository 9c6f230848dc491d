#!/usr/bin/env bash
# Installs the web tests' npm packages (web/package.json's devDependencies:
# the browser drivers and axe-core) from the committed lock file, when any
# of them is missing. No browser is downloaded: the tests drive Debian's
# chromium and firefox-esr.
#
# usage: scripts/install-web-packages.sh
set -euo pipefail
cd "$(dirname "$0")/../web"
missing=$(node -e '
  const fs = require("fs");
  const wanted = Object.keys(require("./package.json").devDependencies || {});
  console.log(wanted.filter((name) => !fs.existsSync(`node_modules/${name}/package.json`)).join(" "));
')
if [ -n "$missing" ]; then
  echo "installing the web tests' packages ($missing) from web/package-lock.json"
  PUPPETEER_SKIP_DOWNLOAD=1 PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund
fi
