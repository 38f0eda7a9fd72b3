#!/usr/bin/env bash
# Installs the Debian packages the build needs, when they are missing.
set -euo pipefail
packages=(g++ cmake make libblas-dev libopenblas-pthread-dev googletest libgtest-dev libgmock-dev libbenchmark-dev
          python3-matplotlib liblapack-dev libeigen3-dev libspectra-dev libsuitesparse-dev
          zlib1g-dev libfftw3-dev pkg-config clang-14 libclang-rt-14-dev
          libopenmpi-dev openmpi-bin petsc-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  SUDO=""
  [[ $(id -u) -ne 0 ]] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}" </dev/null
fi
