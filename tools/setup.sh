#!/usr/bin/env bash
# Installs what the build and the tests need on a Debian 12 machine (as root), then the npm
# packages from the lock file. Quiet and quick when everything is already present.
set -euo pipefail
cd "$(dirname "$0")/.."

DEBIAN_PACKAGES=(
  # build of the shell
  g++ cmake make pkg-config libgtk-3-dev libwebkit2gtk-4.1-dev libbrotli-dev libgtest-dev
  nlohmann-json3-dev
  # window tests and the shell benchmark (MiniBrowser ships with webkit2gtk-driver's libraries)
  xvfb xauth xdotool webkit2gtk-driver
  # browser tests and screenshots
  chromium fonts-noto-cjk fonts-noto-color-emoji
  # the worker-picture generator
  librsvg2-bin webp
)

missing=()
for p in "${DEBIAN_PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# npm packages: reinstall only when the lock file changed since the last install.
stamp=node_modules/.veltrim-lock-stamp
if [ ! -f "$stamp" ] || ! cmp -s package-lock.json "$stamp"; then
  echo "setup: npm ci"
  PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error
  cp package-lock.json "$stamp"
fi
