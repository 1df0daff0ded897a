#!/usr/bin/env bash
# The installed builder: `cmake --install` into a temporary prefix, moved elsewhere, then that
# mkinstall alone builds working installers from its own stubs; `cpack -G DEB` gives a package
# whose dependencies and files are those of the programs.
source "$(dirname "$0")/install_common.sh"

[[ -f $BUILD/cmake_install.cmake ]] || { echo "SKIP: $BUILD is not configured"; exit 77; }
mkdir "$WORK/prefix"
cmake --install "$BUILD" --prefix "$WORK/prefix" >"$WORK/install.log" ||
  { fail "cmake --install: $(cat "$WORK/install.log")"; finish; }
# Moved after installing, so nothing can come from the build tree or from the prefix given.
mv "$WORK/prefix" "$WORK/moved"
TOOL=$WORK/moved/bin/mkinstall
[[ -L $TOOL && $(readlink "$TOOL") == ../lib/install/mkinstall ]] &&
  ok "bin/mkinstall links to ../lib/install/mkinstall" || fail "bin/mkinstall: $(ls -l "$TOOL")"
[[ -x $WORK/moved/lib/install/install ]] && ok "the Linux stub installed" ||
  fail "no lib/install/install"

mkdir -p "$WORK/p/data"
printf 'hello\n' >"$WORK/p/data/readme.txt"
crlf "$WORK/p/s.ini" "<cf>" "!src" "data" "!dst" "c:\\unused" "!files" "readme.txt | \\doc\\ | R:README | lzw" \
  "<end>"
cd "$WORK/p"
if run_expect 0 "" env PATH=/usr/bin:/bin "$TOOL" build -o setup s.ini; then
  run_expect 0 "" ./setup --silent --dir="$WORK/p/installed" &&
    cmp installed/doc/readme.txt data/readme.txt && ok "the installed mkinstall's installer installs" ||
    fail "installer of the installed mkinstall: $(find installed 2>&1)"
fi
if [[ -f $WORK/moved/lib/install/install.exe ]]; then
  run_expect 0 "" "$TOOL" build --target windows -o setup.exe s.ini &&
    run_expect 0 "" "$TOOL" verify setup.exe &&
    [[ $(cat "$WORK/stdout") == "Windows installer: PE checksum "*" valid" ]] &&
    ok "the installed mkinstall builds a Windows installer" ||
    fail "Windows installer of the installed mkinstall"
else
  skip "a Windows installer from the installed mkinstall: install.exe not built"
fi

# The Debian package (when CPack and dpkg are there): its dependencies come from the programs'
# shared libraries, and it holds the same tree.
if ! command -v cpack >/dev/null || ! command -v dpkg-deb >/dev/null; then
  skip "the Debian package: needs cpack and dpkg-deb"
elif [[ ! -f $BUILD/CPackConfig.cmake ]]; then
  skip "the Debian package: $BUILD has no CPack configuration"
else
  if cpack -G DEB --config "$BUILD/CPackConfig.cmake" -B "$WORK/deb" >"$WORK/cpack.log" 2>&1; then
    DEB=$(ls "$WORK"/deb/mkinstall_*.deb)
    DEPENDS=$(dpkg-deb -f "$DEB" Depends)
    [[ $DEPENDS == *"libc6 (>= "* && $DEPENDS == *libstdc++6* && $DEPENDS == *libx11-6* ]] &&
      ok "package depends on $DEPENDS" || fail "package dependencies: '$DEPENDS'"
    dpkg-deb -c "$DEB" | awk '{$1 = $2 = $3 = $4 = $5 = ""; sub(/^ +/, ""); print}' >"$WORK/contents"
    for want in "./usr/bin/mkinstall -> ../lib/install/mkinstall" ./usr/lib/install/install \
      ./usr/lib/install/mkinstall; do
      grep -qxF -- "$want" "$WORK/contents" && ok "package holds $want" ||
        fail "package lacks '$want': $(cat "$WORK/contents")"
    done
  else
    fail "cpack: $(tail -5 "$WORK/cpack.log")"
  fi
fi

finish
