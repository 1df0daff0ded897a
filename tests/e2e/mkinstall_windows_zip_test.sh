#!/usr/bin/env bash
# The builder for Windows packagers: build/mkinstall-VERSION-windows-x64.zip holds one folder with
# mkinstall.exe, install.exe beside it (the build's own files, byte for byte) and the guide; in
# the build tree mkinstall.exe has its install.exe beside it too.
source "$(dirname "$0")/install_common.sh"

zip=$(ls "$BUILD"/mkinstall-*-windows-x64.zip 2>/dev/null | head -n 1)
[[ -n $zip ]] || { echo "SKIP: no Windows zip (the Windows programs are not built)"; exit 77; }
name=$(basename "$zip" .zip)
mkdir "$WORK/z" && cd "$WORK/z"
if unzip -q "$zip"; then
  check "the zip: one folder, mkinstall.exe with install.exe beside it, the guide" \
    '[[ $(ls -A) == "$name" ]]' 'cmp "$name/mkinstall.exe" "$BUILD/windows/src/mkinstall.exe"' \
    'cmp "$name/install.exe" "$BUILD/src/install.exe"' \
    'diff <(ls "$name/docs") <(ls "$SRC/docs" | grep "\.md$")'
  check "the zip's install.exe is a Windows stub that mkinstall builds with" \
    '"$MKINSTALL" build --quiet --stub "$name/install.exe" -o setup.exe <(printf "<cf>\r\n!dst\r\nd\r\n<end>\r\n")' \
    '"$MKINSTALL" verify setup.exe | grep -qF "Windows installer: PE checksum"'
else
  fail "cannot unzip $zip"
fi
check "in the build tree, install.exe lies beside mkinstall.exe" \
  'test -f "$BUILD/windows/src/install.exe" && test -f "$BUILD/windows/src/mkinstall.exe"'
finish
