#!/usr/bin/env bash
# Installs what the build, the program and the tests need, when it is missing (Debian 12).
set -euo pipefail
PACKAGES=(
    build-essential cmake ninja-build pkg-config mold
    qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libqt6sql6-psql qt6-serialport-dev
    libgl-dev libxlsxwriter-dev libzint-dev libbenchmark-dev libsqlite3-dev libpq-dev
    fonts-noto-cjk postgresql postgresql-contrib unzip poppler-utils zbar-tools qt6-translations-l10n
    libqt6sql6-odbc unixodbc libsqliteodbc
    xvfb openbox xdotool x11-utils
)
missing=()
for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    SUDO=""
    [ "$(id -u)" = 0 ] || SUDO=sudo
    echo "Installing: ${missing[*]}"
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
