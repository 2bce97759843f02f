#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Set-up, build, run and test on Debian 12, as root. Idempotent.
#   tools/dev.sh run [FILE]   install what is missing, build, start the viewer chromapane
#                             (CHROMAPANE_PROGRAM=chromapane-demo starts the demonstration)
#   tools/dev.sh test         install what is missing, build, run every test
#   tools/dev.sh build        build only
#   tools/dev.sh bench        build in release mode and run the benchmarks
#   tools/dev.sh fuzz [SECONDS]  run every fuzz target SECONDS (default 180) each,
#                             keeping its corpus; for changes to a parser
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${CHROMAPANE_BUILD_DIR:-$ROOT/build}"

BUILD_PACKAGES=(build-essential cmake ninja-build pkg-config qt6-base-dev qt6-base-dev-tools
  libqt6printsupport6 libcups2-dev libgl-dev fonts-dejavu-core fonts-liberation2 fontconfig
  fonts-droid-fallback fonts-noto-color-emoji qt6-tools-dev libqt6opengl6-dev libpcre2-dev
  zlib1g-dev libbz2-dev liblzma-dev libzstd-dev)
TEST_PACKAGES=(xvfb xdotool xclip x11-utils imagemagick cups cups-client cups-bsd
  printer-driver-cups-pdf poppler-utils clang libclang-rt-14-dev procps python3
  libvterm-dev git grep coreutils diffutils gcc twm dpkg-dev fakeroot file lintian
  desktop-file-utils doxygen gzip bzip2 xz-utils zstd)

install_packages() {
  local missing=()
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
      missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

configure_and_build() {
  cmake -S "$ROOT" -B "$BUILD" -G Ninja "$@" >/dev/null
  cmake --build "$BUILD" --parallel "$(nproc)"
}

cmd_build() {
  install_packages "${BUILD_PACKAGES[@]}"
  configure_and_build
}

cmd_run() {
  install_packages "${BUILD_PACKAGES[@]}"
  configure_and_build
  local file="${1:-$ROOT/demo/sample/sample.txt}"
  exec "$BUILD/demo/${CHROMAPANE_PROGRAM:-chromapane}" "$file"
}

# The whole suite again, built by clang with AddressSanitizer and
# UndefinedBehaviorSanitizer, plus the fuzz targets for a bounded time each.
# Leak reports are off: the toolkit keeps font and platform caches until exit.
sanitized_tests() {
  local build="$ROOT/build-sanitize"
  cmake -S "$ROOT" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=Debug -DCHROMAPANE_SANITIZE=ON -DCHROMAPANE_FUZZ=ON >/dev/null
  cmake --build "$build" --parallel "$(nproc)"
  (cd "$build" && ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --output-on-failure --timeout 900 -LE 'e2e|install')
}

cmd_test() {
  install_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
  configure_and_build
  for script in "$ROOT"/tools/test-services/*.sh; do
    [ -e "$script" ] && bash "$script" start
  done
  local status=0
  (cd "$BUILD" && ctest --output-on-failure --timeout 900) || status=1
  sanitized_tests || status=1
  return $status
}

# Every libFuzzer target for SECONDS each, built by clang with the sanitizers
# in build-fuzz/. Each target grows its corpus in build-fuzz/fuzz/corpus/TARGET
# (the folder the ctest runs of that build read too) from the committed seeds
# in fuzz/seeds/TARGET, so a later run goes on from there; a crashing input is
# written to build-fuzz/crashes/TARGET/. Every target runs even when one fails.
# CHROMAPANE_JOBS caps the build's parallel jobs.
cmd_fuzz() {
  local seconds="${1:-180}"
  local build="$ROOT/build-fuzz"
  install_packages "${BUILD_PACKAGES[@]}" clang libclang-rt-14-dev
  local targets=()
  for source in "$ROOT"/fuzz/fuzz_*.cpp; do targets+=("$(basename "$source" .cpp)"); done
  cmake -S "$ROOT" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=Debug -DCHROMAPANE_SANITIZE=ON -DCHROMAPANE_FUZZ=ON >/dev/null
  cmake --build "$build" --parallel "${CHROMAPANE_JOBS:-$(nproc)}" --target "${targets[@]}"
  local failed=()
  for target in "${targets[@]}"; do
    local corpus="$build/fuzz/corpus/$target" crashes="$build/crashes/$target"
    mkdir -p "$corpus" "$crashes"
    echo "== $target: ${seconds}s"
    ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 QT_QPA_PLATFORM=offscreen \
      "$build/fuzz/$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 \
      -print_final_stats=1 -artifact_prefix="$crashes/" "$corpus" "$ROOT/fuzz/seeds/$target" ||
      failed+=("$target")
  done
  if [ ${#failed[@]} -ne 0 ]; then
    echo "Faults found by: ${failed[*]} (inputs in $build/crashes/)" >&2
    return 1
  fi
}

cmd_bench() {
  install_packages "${BUILD_PACKAGES[@]}"
  BUILD="$ROOT/build-release"
  configure_and_build -DCMAKE_BUILD_TYPE=Release
  QT_QPA_PLATFORM=offscreen "$BUILD/bench/chromapane-bench" "$@"
}

case "${1:-}" in
  run) shift; cmd_run "$@" ;;
  test) shift; cmd_test "$@" ;;
  build) shift; cmd_build "$@" ;;
  bench) shift; cmd_bench "$@" ;;
  fuzz) shift; cmd_fuzz "$@" ;;
  *) echo "usage: $0 run [FILE] | test | build | bench | fuzz [SECONDS]" >&2; exit 2 ;;
esac
