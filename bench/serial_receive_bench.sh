#!/bin/sh
# Builds and runs the serial receive benchmark: throughput through the ring
# over a pseudo-terminal pair, and the consumer's CPU use while it waits.
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-bench}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
ninja -C "$build" serial_receive_bench
exec "$build/serial_receive_bench" "$@"
