#!/usr/bin/env bash
# Builds the Debian package meshkeep_<version>_amd64.deb with CPack into build-package/ (an
# optimised build without sanitizers or tests, with Debian's hardening flags), its dependencies
# found by dpkg-shlibdeps, and checks it with lintian, which must report no errors.
# Usage: scripts/package.sh   (then: sudo apt install ./build-package/meshkeep_*.deb)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 6 ] && jobs=6
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake -S . -B build-package -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
  -DMESHKEEP_SANITIZE=OFF -DMESHKEEP_BUILD_TESTS=OFF -DMESHKEEP_BUILD_BENCH=OFF \
  -DCMAKE_C_FLAGS="$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
cmake --build build-package --parallel "$jobs" --target meshkeep meshkeep-loader meshkeep_data
rm -f build-package/meshkeep_*.deb
(cd build-package && cpack -G DEB >/dev/null)
package=$(ls build-package/meshkeep_*_amd64.deb)
echo "Built $package"
dpkg-deb --field "$package" Depends
# --fail-on error: warnings and notes are reported but do not fail the build.
lintian --fail-on error --tag-display-limit 0 "$package"
echo "lintian found no errors in $package"
