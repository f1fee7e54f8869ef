#!/usr/bin/env bash
# Builds both programs for 64-bit Windows with Debian's mingw-w64 cross
# compiler (installing what is missing), runs the test suites under wine and
# writes build/windows/brimholt-archive-manager-VERSION-windows-x86_64.zip:
# the two programs with every DLL they need beside them.
#
# Qt for mingw is built once from Debian's own source of the host's Qt (a
# cross build of Qt needs the host's tools of the same version) into a cache
# outside the clone, and built again only when the version, the compiler,
# the toolchain file or the options below change. libpng is built the same
# way from Debian's source of libpng1.6 (against mingw's zlib), GoogleTest
# from /usr/src/googletest.
set -euo pipefail

# The opening comment is the help; the script takes no arguments.
case "${1:-}" in
  "") ;;
  -h|--help) sed -n '2,/^set /{/^set /d;s/^# \{0,1\}//;p}' "$0"; exit 0 ;;
  *) echo "$(basename "$0"): unknown argument '$1' (see --help)" >&2; exit 2 ;;
esac
cd "$(dirname "$0")/.."
root="$PWD"

scripts/ensure-packages.sh $(cat scripts/build-packages.txt scripts/windows-packages.txt)

triplet=x86_64-w64-mingw32
mingw_root="/usr/$triplet"
toolchain="$root/cmake/mingw-w64-x86_64.cmake"
cache="${XDG_CACHE_HOME:-$HOME/.cache}/brimholt-archive"
# Qt's own build runs on more cores than the project's; the machine is shared.
qt_jobs="${BAM_QT_JOBS:-8}"
jobs="${BAM_JOBS:-5}"
host_qt_cmake_dir="/usr/lib/$(gcc -print-multiarch)/cmake"

qt_package_version="$(dpkg-query -W -f='${Version}' qt6-base-dev)"
qt_version="${qt_package_version%%+*}"
qt_prefix="$cache/qt-$qt_version-mingw-x86_64"
# The libpng source the deb-src entries offer (the host's own version may be
# gone from the mirror by now; the Windows library needs no host tool of it).
PngSourceVersion() {
  apt-get source --print-uris libpng1.6 2>/dev/null | sed -n "s/^'[^']*' libpng1\.6_\(.*\)\.dsc .*/\1/p" | head -n 1
}
gtest_package_version="$(dpkg-query -W -f='${Version}' googletest)"
gtest_prefix="$cache/googletest-${gtest_package_version%%-*}-mingw-x86_64"
stamp_name=build-options.txt

# Core, Gui, Widgets and Test; the rest is left out. Three features must be
# turned off with their neighbours or the configuration fails: dynamicgl
# with opengl, directwrite3 with direct2d, and tablet events because the
# source has no wintab. FreeType gives the offscreen platform the tests use.
qt_options=(
  -DCMAKE_BUILD_TYPE=Release
  -DQT_HOST_PATH=/usr
  -DQT_HOST_PATH_CMAKE_DIR="$host_qt_cmake_dir"
  -DQT_QMAKE_TARGET_MKSPEC=win32-g++
  -DQT_BUILD_EXAMPLES=OFF
  -DQT_BUILD_TESTS=OFF
  -DFEATURE_opengl=OFF
  -DFEATURE_dynamicgl=OFF
  -DFEATURE_vulkan=OFF
  -DFEATURE_dbus=OFF
  -DFEATURE_sql=OFF
  -DFEATURE_network=OFF
  -DFEATURE_printsupport=OFF
  -DFEATURE_concurrent=OFF
  -DFEATURE_xml=OFF
  -DFEATURE_zstd=OFF
  -DFEATURE_direct2d=OFF
  -DFEATURE_directwrite3=OFF
  -DFEATURE_tabletevent=OFF
  -DFEATURE_freetype=ON
  -DFEATURE_system_freetype=OFF
  -DFEATURE_system_zlib=OFF
  -DFEATURE_system_png=OFF
  -DFEATURE_system_jpeg=OFF
  -DFEATURE_system_harfbuzz=OFF
  -DFEATURE_system_pcre2=OFF
  -DFEATURE_system_doubleconversion=OFF
)
# The shared library alone: no test programs, no tools.
png_options=(
  -DCMAKE_BUILD_TYPE=Release
  -DPNG_SHARED=ON
  -DPNG_STATIC=OFF
  -DPNG_TESTS=OFF
  -DPNG_EXECUTABLES=OFF
  -DSKIP_INSTALL_PROGRAMS=ON
  -DSKIP_INSTALL_FILES=ON
)
gtest_options=(
  -DCMAKE_BUILD_TYPE=Release
  -DBUILD_GMOCK=OFF
  -Dgtest_disable_pthreads=OFF
)

# What a cached build was made from: when it differs, the build is redone.
BuildStamp() { # <package version> <options...>
  printf '%s\n' "$@"
  "$triplet-g++-posix" --version | head -n 1
  sha256sum < "$toolchain"
}

# True when <prefix> holds a finished build from the same inputs.
IsCurrent() { # <prefix> <package version> <options...>
  local prefix="$1"; shift
  [ -f "$prefix/$stamp_name" ] && cmp -s "$prefix/$stamp_name" <(BuildStamp "$@")
}

# apt-get source needs a deb-src entry; add one for the suite the host's Qt
# comes from, so that the source is of the same version.
EnsureDebSrc() {
  apt-get source --print-uris qt6-base >/dev/null 2>&1 && return 0
  local line uri suite
  line="$(apt-cache policy qt6-base-dev | grep -m 1 -E '^ +[0-9]+ (https?|file):')"
  uri="$(awk '{print $2}' <<<"$line")"
  suite="$(awk '{print $3}' <<<"$line")"
  suite="${suite%%/*}"
  echo "Adding a deb-src entry for $uri $suite"
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  printf 'Types: deb-src\nURIs: %s\nSuites: %s\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
    "$uri" "$suite" | "${sudo[@]}" tee /etc/apt/sources.list.d/brimholt-archive-deb-src.sources >/dev/null
  "${sudo[@]}" apt-get update -qq
}

# Builds Debian's source package <package>=<version> for mingw with the
# toolchain and installs it in <prefix>, stamped with what it was built from.
BuildDebianSource() { # <package> <version> <prefix> <jobs> <options...>
  local package="$1" version="$2" prefix="$3" build_jobs="$4"
  shift 4
  local work="$cache/$package-build"
  rm -rf "$work" "$prefix"
  mkdir -p "$work"
  (cd "$work" && apt-get source -qq --only-source "$package=$version")
  local source
  source="$(find "$work" -mindepth 1 -maxdepth 1 -type d -name "$package-*")"
  cmake -S "$source" -B "$work/build" -G Ninja -Wno-dev \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$prefix" "$@"
  cmake --build "$work/build" -j"$build_jobs"
  cmake --install "$work/build" >/dev/null
  BuildStamp "$version" "$@" >"$prefix/$stamp_name"
  rm -rf "$work"
}

BuildQt() {
  IsCurrent "$qt_prefix" "$qt_package_version" "${qt_options[@]}" && return 0
  echo "=== Qt $qt_version for mingw (once; cached in $qt_prefix) ==="
  EnsureDebSrc
  BuildDebianSource qt6-base "$qt_package_version" "$qt_prefix" "$qt_jobs" "${qt_options[@]}"
}

BuildPng() {
  EnsureDebSrc
  png_package_version="$(PngSourceVersion)"
  [ -n "$png_package_version" ] || { echo "No source of libpng1.6 is offered: add a deb-src entry" >&2; exit 1; }
  png_prefix="$cache/libpng-${png_package_version%%-*}-mingw-x86_64"
  IsCurrent "$png_prefix" "$png_package_version" "${png_options[@]}" && return 0
  echo "=== libpng $png_package_version for mingw (once; cached in $png_prefix) ==="
  BuildDebianSource libpng1.6 "$png_package_version" "$png_prefix" "$jobs" "${png_options[@]}"
}

BuildGoogleTest() {
  IsCurrent "$gtest_prefix" "$gtest_package_version" "${gtest_options[@]}" && return 0
  echo "=== GoogleTest for mingw (once; cached in $gtest_prefix) ==="
  local work="$cache/googletest-build"
  rm -rf "$work" "$gtest_prefix"
  cmake -S /usr/src/googletest -B "$work" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$gtest_prefix" "${gtest_options[@]}"
  cmake --build "$work" -j"$jobs"
  cmake --install "$work" >/dev/null
  BuildStamp "$gtest_package_version" "${gtest_options[@]}" >"$gtest_prefix/$stamp_name"
  rm -rf "$work"
}

# The DLLs a program needs that Windows does not have, found by following
# each file's imports through the given folders.
NeededDlls() { # <folders (colon-separated)> <files...>
  local search="$1"; shift
  local -A seen=()
  local queue=("$@") file dll folder
  while [ ${#queue[@]} -gt 0 ]; do
    file="${queue[0]}"; queue=("${queue[@]:1}")
    while read -r dll; do
      [ -n "${seen[${dll,,}]:-}" ] && continue
      seen[${dll,,}]=1
      local IFS=:
      for folder in $search; do
        if [ -f "$folder/$dll" ]; then
          echo "$folder/$dll"
          queue+=("$folder/$dll")
          break
        fi
      done
      unset IFS
    done < <("$triplet-objdump" -p "$file" | sed -n 's/^\s*DLL Name: //p')
  done
}

BuildQt
BuildPng
BuildGoogleTest

gcc_dlls="$(dirname "$("$triplet-g++-posix" -print-libgcc-file-name)")"
# mingw's packaged libraries (libgcrypt, libgpg-error) keep their DLLs in bin/.
dll_path="$qt_prefix/bin:$png_prefix/bin:$gcc_dlls:$mingw_root/lib:$mingw_root/bin"

# Wine's Z: drive is the root of the build machine.
WinePath() { local path="$1"; echo "Z:${path//\//\\}"; }

# What scripts/wine-run.sh, the tests' emulator, reads. Wine's configuration
# lives in a prefix of its own inside the build folder, so that a run starts
# from nothing the machine had before. The tests find the DLLs of the
# cross-built Qt and libpng, the compiler's runtime, zlib and libgcrypt on wine's PATH (Windows
# separates it with ';'). Qt finds its plugins in the plugins folder of the
# prefix whose Qt6Core.dll it loaded: the tests' offscreen platform is there
# (the zip has only the windows platform, so a test program among the zip's
# DLLs finds no platform it can start). Wine's first start would offer to
# install Mono and Gecko: nothing here needs them.
# Wine hands no QT_ variable of the build machine to a Windows program
# (they are meant for the machine's own Qt); one spelt WINEQT_... arrives
# as QT_.... The offscreen platform on Windows takes its fonts from one
# folder, with none there by default: Debian's DejaVu fonts.
mkdir -p build/windows
cat >build/windows/wine.env <<EOF
export WINEPREFIX='$root/build/windows/wine'
export WINEARCH=win64
export WINEDEBUG=-all
export WINEDLLOVERRIDES='mscoree,mshtml='
export WINEPATH='$(WinePath "$qt_prefix/bin");$(WinePath "$png_prefix/bin");$(WinePath "$gcc_dlls");$(WinePath "$mingw_root/lib");$(WinePath "$mingw_root/bin")'
export WINEQT_QPA_FONTDIR='$(WinePath /usr/share/fonts/truetype/dejavu)'
EOF
. build/windows/wine.env

echo "=== wine prefix ==="
mkdir -p "$WINEPREFIX"
wineboot -i </dev/null >/dev/null 2>&1
wineserver -w
# One wine session for the test discovery and the tests, started detached
# from every output that a build or ctest waits on (see scripts/wine-run.sh),
# and ended with the script.
wineserver -p </dev/null >/dev/null 2>&1
trap 'wineserver -k 2>/dev/null || true' EXIT
/usr/lib/wine/wine64 wineboot </dev/null >/dev/null 2>&1

build="$root/build/windows/build"
echo "=== cross build ==="
cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_FIND_ROOT_PATH="$qt_prefix;$png_prefix;$gtest_prefix" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR="$host_qt_cmake_dir" \
  -DCMAKE_BUILD_TYPE=Release -DBAM_BUILD_BENCH=OFF \
  -DCMAKE_CROSSCOMPILING_EMULATOR="$root/scripts/wine-run.sh"
cmake --build "$build" -j"$jobs"

echo "=== tests under wine ==="
# Now and then (about one start in a few thousand) wine fails to start a
# test program at all: it ends within a few hundredths of a second without a
# line of output, and passes when started again. scripts/wine-run.sh starts
# such a program again; any other failure fails the run.
ctest --test-dir "$build" -j"$jobs" --output-on-failure

echo "=== zip ==="
version="$(sed -n 's/^project([^)]*VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
name="brimholt-archive-manager-$version-windows-x86_64"
stage="$root/build/windows/$name"
rm -rf "$stage" "$stage.zip"
mkdir -p "$stage/platforms" "$stage/styles" "$stage/imageformats"
programs=("$build/src/app/brimholt-archive-manager.exe" "$build/src/app/brimholt-archive.exe")
cp "${programs[@]}" "$stage/"
cp "$qt_prefix/plugins/platforms/qwindows.dll" "$stage/platforms/"
cp "$qt_prefix/plugins/styles/"*.dll "$stage/styles/"
cp "$qt_prefix/plugins/imageformats/"*.dll "$stage/imageformats/"
NeededDlls "$dll_path" "$stage"/*.exe "$stage"/*/*.dll \
  | sort -u | xargs -r cp -t "$stage/"
"$triplet-strip" --strip-unneeded "$stage"/*.exe "$stage"/*.dll "$stage"/*/*.dll
# The programs' licence and the notices of what ships beside them, as their
# licences ask of a binary distribution: Qt (LGPL-3, which builds on the
# GPL-3), zlib, the GCC runtime library exception, winpthreads, libgcrypt
# and libgpg-error (LGPL-2.1), libpng.
mkdir -p "$stage/licences"
cp COPYING "$stage/licences/COPYING.txt"
cp /usr/share/common-licenses/LGPL-3 "$stage/licences/Qt-LGPL-3.txt"
cp /usr/share/common-licenses/GPL-3 "$stage/licences/Qt-GPL-3.txt"
cp /usr/share/doc/libz-mingw-w64/copyright "$stage/licences/zlib.txt"
cp /usr/share/doc/gcc-mingw-w64-base/copyright "$stage/licences/gcc-runtime-library-exception.txt"
cp /usr/share/doc/mingw-w64-common/copyright "$stage/licences/mingw-w64-winpthreads.txt"
cp /usr/share/doc/libgcrypt-mingw-w64-dev/copyright "$stage/licences/libgcrypt.txt"
cp /usr/share/doc/libgpg-error-mingw-w64-dev/copyright "$stage/licences/libgpg-error.txt"
cp /usr/share/common-licenses/LGPL-2.1 "$stage/licences/libgcrypt-LGPL-2.1.txt"
cp /usr/share/doc/libpng16-16/copyright "$stage/licences/libpng.txt"
(cd "$root/build/windows" && zip -q -r -X "$name.zip" "$name")
echo "Wrote build/windows/$name.zip"

echo "=== the zip alone ==="
# Unpacked, with no DLL of the build machine on wine's PATH: the command line
# must start (every DLL it needs is in the zip), report the version and list
# and extract a ROM.
check="$root/build/windows/zip-check"
rm -rf "$check"
mkdir -p "$check"
(cd "$check" && unzip -q "../$name.zip")
python3 scripts/make-demo-rom.py "$check/demo.smc"
(
  cd "$check"
  export WINEPATH=
  program="$name/brimholt-archive.exe"
  said="$(/usr/lib/wine/wine64 "$program" --version </dev/null | tr -d '\r')"
  [ "$said" = "brimholt-archive $version" ] || { echo "The zip's program says \"$said\"" >&2; exit 1; }
  /usr/lib/wine/wine64 "$program" list demo.smc </dev/null | tr -d '\r' | tail -n 1 |
    grep -qx 'Total archives size: [0-9]* bytes' || { echo "The zip's program lists no ROM" >&2; exit 1; }
  /usr/lib/wine/wine64 "$program" extract demo.smc -o extracted </dev/null >/dev/null
)
echo "The zip's programs run on their own"
