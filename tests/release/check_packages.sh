#!/usr/bin/env bash
# Checks the release packages as a user meets them: the Linux executable is
# static; the .tar.gz, the .deb and the Windows ZIP hold what the manual
# promises and carry the version of CMake's project(); the README's quick start
# works as written from a source build installed for the user, from the
# unpacked archive, from the installed .deb and from the ZIP under Wine, and so
# do its how-tos, the man page and convert-all.bat through `wine cmd /c`. The
# .deb is installed in this machine (as root) and removed again.
#   check_packages.sh LINUX_BUILD_DIR WINDOWS_BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
build=$(cd "$1" && pwd)
build_windows=$(cd "$2" && pwd)
fail() { echo "check_packages: $*" >&2; exit 1; }
export WINEDEBUG=${WINEDEBUG:--all} WINEPREFIX=${WINEPREFIX:-$build_windows/wineprefix}

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || fail "no project version in $build/CMakeCache.txt"
[ "$("$build/kalvo" --version)" = "KALVO $version" ] || fail "kalvo --version is not KALVO $version"
grep -qE "^## $version( |$)" "$source_dir/CHANGELOG.md" || fail "CHANGELOG.md has no heading for $version"
# The manual names the packages of this version.
for name in "kalvo-$version-linux-x86_64.tar.gz" "kalvo_${version}_amd64.deb" "kalvo-$version-windows-x86_64.zip"; do
  grep -qF "$name" "$source_dir/README.md" || fail "README.md does not name $name"
done

scratch=$(mktemp -d)
installed=
cleanup() {
  [ -n "$installed" ] && apt-get remove -y -q kalvo >/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT

doc=share/doc/kalvo
expect_listing() {  # expect_listing DIR FILE...: DIR holds exactly these files
  local actual wanted
  actual=$(cd "$1" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
  shift
  wanted=$(printf '%s\n' "$@" | LC_ALL=C sort)
  [ "$actual" = "$wanted" ] || fail "package holds:"$'\n'"$actual"$'\n'"expected:"$'\n'"$wanted"
}

echo "-- the Linux archive"
tar -xzf "$build/kalvo-$version-linux-x86_64.tar.gz" -C "$scratch"
unpacked=$scratch/kalvo-$version-linux-x86_64
expect_listing "$unpacked" bin/kalvo share/man/man1/kalvo.1.gz $doc/README.md $doc/CHANGELOG.md \
  $doc/LICENSE $doc/examples/font.bin $doc/examples/table.tbl $doc/examples/demo.msg share/kalvo/kalvo.html
grep -q '<title>KALVO ' "$unpacked/share/kalvo/kalvo.html" || fail "share/kalvo/kalvo.html is not the page"
file -b "$unpacked/bin/kalvo" | grep -qE 'statically linked|static-pie linked' || fail "bin/kalvo is not static"
if [ "$(id -u)" = 0 ]; then
  # A root folder with no library at all: the executable still runs and converts.
  bare=$scratch/bare-root
  mkdir "$bare"
  cp "$unpacked/bin/kalvo" "$unpacked/$doc"/examples/* "$bare"/
  chroot "$bare" /kalvo font.bin table.tbl demo.msg >/dev/null || fail "kalvo does not run without libraries"
  [ -f "$bare/demo.txt" ] || fail "kalvo wrote no demo.txt without libraries"
fi
PATH="$unpacked/bin:$PATH" man -w kalvo >/dev/null || fail "man does not find the archive's page through PATH"
"$here/check_man_page.sh" "$(man -l -P cat "$unpacked/share/man/man1/kalvo.1.gz" 2>/dev/null)" "in the archive"
"$here/quick_start.sh" archive "$build/kalvo-$version-linux-x86_64.tar.gz" "$scratch/work-archive"
"$here/how_tos.sh" linux "$unpacked/bin/kalvo" "$unpacked/$doc/examples" "$scratch/how-tos-linux"

echo "-- the source build, installed for the user"
if [ "$build" = "$source_dir/build" ]; then
  "$here/quick_start.sh" source "$source_dir" "$scratch/work-source"
else
  echo "the README builds in $source_dir/build, not $build: not followed from the source"
fi

echo "-- the .deb"
deb=$build/kalvo_${version}_amd64.deb
[ -f "$deb" ] || fail "no $deb"
if [ "$(id -u)" = 0 ]; then
  installed=yes
  # The README's own lines install it, then walk the quick start.
  "$here/quick_start.sh" deb "$deb" "$scratch/work-deb"
  [ "$(command -v kalvo)" = /usr/bin/kalvo ] || fail "kalvo is not /usr/bin/kalvo"
  kalvo --version
  man -w kalvo
  for file in README.md CHANGELOG.md LICENSE examples/font.bin examples/table.tbl examples/demo.msg; do
    [ -f "/usr/share/doc/kalvo/$file" ] || fail "the .deb did not install /usr/share/doc/kalvo/$file"
  done
  [ -f /usr/share/kalvo/kalvo.html ] || fail "the .deb did not install /usr/share/kalvo/kalvo.html"
  "$here/check_man_page.sh" "$(man -P cat kalvo 2>/dev/null)" "installed from the .deb"
  apt-get remove -y -q kalvo >/dev/null
  installed=
  [ ! -e /usr/bin/kalvo ] || fail "removing the .deb left /usr/bin/kalvo"
else
  echo "installing the .deb needs root: only its contents are checked"
  dpkg-deb -c "$deb" | grep ' ./usr/bin/kalvo$' >/dev/null || fail "the .deb has no /usr/bin/kalvo"
  dpkg-deb -c "$deb" | grep ' ./usr/share/kalvo/kalvo.html$' >/dev/null || fail "the .deb has no /usr/share/kalvo/kalvo.html"
fi

echo "-- the Windows ZIP under Wine"
cmake -E chdir "$scratch" cmake -E tar xf "$build_windows/kalvo-$version-windows-x86_64.zip"
zip_dir=$scratch/kalvo-$version-windows-x86_64
expect_listing "$zip_dir" kalvo.exe convert-all.bat README.md CHANGELOG.md LICENSE \
  examples/font.bin examples/table.tbl examples/demo.msg kalvo.html
[ "$(file -b "$zip_dir/convert-all.bat")" = "DOS batch file, ASCII text, with CRLF line terminators" ] ||
  fail "convert-all.bat is not plain ASCII with CR LF line ends"
cp -R "$zip_dir" "$scratch/zip-quick-start"
"$here/quick_start.sh" windows "$scratch/zip-quick-start"
"$here/how_tos.sh" windows "$zip_dir/kalvo.exe" "$zip_dir/examples" "$scratch/how-tos-windows"

echo "-- convert-all.bat"
# A translator's folder: the bat and kalvo.exe beside the game's files.
folder=$scratch/convert-all
mkdir "$folder"
cp "$zip_dir"/kalvo.exe "$zip_dir"/convert-all.bat "$zip_dir"/examples/* "$folder"/
# A Japanese name, which the batch file's own loop hands to kalvo.exe intact.
cp "$folder/demo.msg" "$folder/メッセージ.msg"
in_folder() { (cd "$folder" && wine cmd /c "$@" </dev/null | tr -d '\r'); }
# First start: the message file becomes a script; started from a prompt, it does not wait.
out=$(in_folder convert-all.bat)
grep -q "convert-all: 2 converted, 0 failed" <<<"$out" || fail "first start:"$'\n'"$out"
! grep -q "Press any key" <<<"$out" || fail "started from a prompt, convert-all.bat waits for a key"
[ -f "$folder/demo.txt" ] && [ -f "$folder/メッセージ.txt" ] && [ ! -e "$folder/demo.new" ] ||
  fail "the first start did not make the two scripts alone"
# Second start, after editing: the script becomes demo.new; the edited script stays.
sed -i 's/H\x00e\x00l\x00l\x00o\x00/J\x00e\x00l\x00l\x00o\x00/' "$folder/demo.txt"
cp "$folder/demo.txt" "$scratch/edited.txt"
out=$(in_folder convert-all.bat)
grep -q "convert-all: 2 converted, 0 failed" <<<"$out" || fail "second start:"$'\n'"$out"
cmp -s "$folder/demo.txt" "$scratch/edited.txt" || fail "the second start replaced the edited script"
[ -f "$folder/demo.new" ] && cmp -s "$folder/メッセージ.new" "$folder/メッセージ.msg" ||
  fail "the second start did not make the .new files"
# Started as Explorer starts it, by its full path, it waits for a key; faulty
# scripts are counted and the others are still converted. At the end it names
# each failed file with its message, and the old .new that one of them left.
cp "$folder/demo.txt" "$folder/broken.txt"
in_folder convert-all.bat >/dev/null
[ -f "$folder/broken.new" ] || fail "no broken.new from the start before it broke"
cp "$folder/broken.new" "$scratch/old-broken.new"
printf ':00000001:\r\n\r\n[0000000G]\r\n' | iconv -f UTF-8 -t UTF-16 >"$folder/broken.txt"
printf 'Glossary: <b> & c!\r\n' >"$folder/notes & glossary!.txt"
out=$(in_folder "$(winepath -w "$folder/convert-all.bat")") && fail "a failed file gives status 0"
grep -q "convert-all: 2 converted, 2 failed" <<<"$out" || fail "start with broken scripts:"$'\n'"$out"
grep -q "Press any key" <<<"$out" || fail "started by its full path, convert-all.bat does not wait"
summary=$(sed -n '/^convert-all: /,/^A failed file/p' <<<"$out")
expected="convert-all: 2 converted, 2 failed
Failed:
  broken.txt: line 3: Wrong ID value
    broken.new, from an earlier start, was left as it was: it does not hold these edits; do not ship it.
  notes & glossary!.txt: File is not UNICODE
A failed file's old output was left as it was. Fix the file and start convert-all.bat again."
[ "$summary" = "$expected" ] || fail "the failures are not named:"$'\n'"$out"
cmp -s "$folder/broken.new" "$scratch/old-broken.new" || fail "the failed script's old .new was changed"

echo "check_packages: all packages pass"
