#!/usr/bin/env bash
# Builds the released program and publishes it for the updater:
#   scripts/release.sh HOST PUBLIC_KEY_FILE SECRET_KEY_FILE OUT
# HOST is the update server, the key files a minisign pair (minisign -G). OUT receives
#   vornelok/vornelok-X.Y.Z-linux-x86_64.tar.gz   bin/vornelok and bin/vrk
#   vornelok/latest.json                          the manifest the updater reads
# to be copied to https://HOST/ as they are. The package's trusted comment is "version:X.Y.Z",
# which the updater requires, so an old signed package cannot be announced as a new one.
set -euo pipefail
[ $# -eq 4 ] || { echo "использование: $0 ХОСТ ОТКРЫТЫЙ_КЛЮЧ СЕКРЕТНЫЙ_КЛЮЧ ПАПКА" >&2; exit 2; }
host=$1 public=$2 secret=$3 out=$4
command -v minisign >/dev/null || { echo "нужен minisign (apt-get install minisign)" >&2; exit 1; }
cd "$(dirname "$0")/.."
version=$(sed -n 's/^project(vornelok VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
key=$(base64 -w0 "$public")
build=build/release-package
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORNELOK_TESTS=OFF -DVORNELOK_BENCH=OFF \
  -DVORNELOK_UPDATE_HOST="$host" -DVORNELOK_UPDATE_KEY="$key" >/dev/null
cmake --build "$build" --target vornelok vrk

name=vornelok-$version-linux-x86_64.tar.gz
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir -p "$stage/bin" "$out/vornelok"
cp "$build/bin/vornelok" "$build/bin/vrk" "$stage/bin/"
tar -czf "$out/vornelok/$name" --owner=0 --group=0 -C "$stage" bin
minisign -S -s "$secret" -m "$out/vornelok/$name" -t "version:$version"
signature=$(base64 -w0 "$out/vornelok/$name.minisig")
cat >"$out/vornelok/latest.json" <<JSON
{"version": "$version", "notes": null, "pub_date": "$(date -u +%Y-%m-%dT%H:%M:%SZ)",
 "platforms": {"linux-x86_64": {"url": "https://$host/vornelok/$name", "signature": "$signature"}}}
JSON
echo "$out/vornelok/latest.json"
