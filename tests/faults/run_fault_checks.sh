#!/usr/bin/env bash
# Runs the built binary under injected faults and checks that each run leaves
# the folder as it was: the old output byte for byte, its mode, nothing else.
#   tests/faults/run_fault_checks.sh BINARY
# BINARY must be linked dynamically, so that the shim below can be preloaded
# (a sanitizer build is: its runtime is told to let the shim come first).
# Faults: a tiny tmpfs that fills up, a read-only folder, a file size limit,
# SIGTERM, SIGINT, SIGHUP and SIGKILL in the middle of a large conversion.
# A preloaded shim (built here with cc) takes away unnamed temporaries, the
# exchange of names and hard links, and cuts every read and write short, to reach the
# paths that the file systems here never take. The mounts need a mount
# namespace: as root or, failing that, in a user namespace (unshare).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
binary=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")

if [ -z "${KALVO_FAULTS_INSIDE:-}" ]; then
  if [ "$(id -u)" = 0 ]; then namespace=(unshare -m); else namespace=(unshare -r -m); fi
  exec env KALVO_FAULTS_INSIDE=1 "${namespace[@]}" bash "$0" "$@"
fi

work=$(mktemp -d)
# A forked child of this shell that a signal ends before its exec runs the
# EXIT trap too, so the clean-up is for the script's own process alone.
trap '[ "$BASHPID" = "$$" ] && { umount -q "$work"/mnt 2>/dev/null || true; rm -rf "$work"; }' EXIT
python3 "$here/make_inputs.py" "$work/in"
in=$work/in
failed=0
problem() {
  echo "FAIL $*"
  failed=1
}

# Every name (hidden ones too), its type and mode, and the bytes of every file.
snapshot() {
  (cd "$1" && find . -mindepth 1 -printf '%y %m %p\n' | LC_ALL=C sort &&
    find . -type f -exec sha256sum {} + | LC_ALL=C sort -k2)
}

# A folder with the tables, one input and an old, edited output of it (mode 0640).
prepare() {  # folder input
  mkdir -p "$1"
  cp "$in/font.bin" "$in/table.tbl" "$in/$2" "$1/"
  printf 'edited by hand, must survive' >"$1/${2%.msg}.txt"
  chmod 640 "$1/${2%.msg}.txt"
}

# Runs the tool in folder on input; sets status and output.
run_in() {  # folder input [prefix command...]
  local folder=$1 input=$2
  shift 2
  output=$(cd "$folder" && "$@" "$binary" font.bin table.tbl "$input" 2>&1) && status=0 || status=$?
}

expect_unchanged() {  # label folder before message
  local last
  last=$(tail -n 1 <<<"$output")
  [ "$status" = 1 ] || problem "$1: status $status, expected 1"
  [ "$last" = "$4" ] || problem "$1: last line '$last', expected '$4'"
  [ "$(snapshot "$2")" = "$3" ] || problem "$1: the folder changed:$(diff <(echo "$3") <(snapshot "$2"))"
}

echo "-- a tiny tmpfs that fills up"
mkdir -p "$work/mnt"
mount -t tmpfs -o size=1200k tmpfs "$work/mnt"
prepare "$work/mnt" mid.msg
before=$(snapshot "$work/mnt")
run_in "$work/mnt" mid.msg
expect_unchanged "full tmpfs" "$work/mnt" "$before" "File write error"
umount "$work/mnt"

echo "-- a read-only folder"
mount -t tmpfs tmpfs "$work/mnt"
prepare "$work/mnt" mid.msg
# A read-only bind mount over it, which a user namespace may make too.
mount --bind "$work/mnt" "$work/mnt"
mount -o remount,ro,bind "$work/mnt"
before=$(snapshot "$work/mnt")
run_in "$work/mnt" mid.msg
expect_unchanged "read-only folder" "$work/mnt" "$before" "File create error"
umount "$work/mnt"
umount "$work/mnt"

echo "-- a file size limit (SIGXFSZ), reached at the first write and at a later one"
for blocks in 0 100; do
  rm -rf "$work/limit"
  prepare "$work/limit" mid.msg
  before=$(snapshot "$work/limit")
  run_in "$work/limit" mid.msg bash -c 'ulimit -f "$0" && exec "$@"' "$blocks"
  expect_unchanged "ulimit -f $blocks" "$work/limit" "$before" "File write error"
done

# The shim, preloaded: KALVO_FAULTS names the faults it injects.
cat >"$work/shim.c" <<'EOF'
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
/* Leaves a mark where asked, so that the script knows the shim took. */
__attribute__((constructor)) static void mark(void) {
  const char* path = getenv("KALVO_SHIM_MARK");
  if (path != NULL) close(creat(path, 0644));
}
static int fault(const char* name) {
  const char* faults = getenv("KALVO_FAULTS");
  return faults != NULL && strstr(faults, name) != NULL;
}
/* KALVO_KILL_AT=call:N kills the process at the N-th call of call, before
   it is made; KALVO_FAIL_AT=call:N,call:M makes those calls fail with EIO. */
static int at(const char* list, const char* call, int count) {
  char wanted[64];
  snprintf(wanted, sizeof wanted, "%s:%d", call, count);
  for (const char* p = list; p != NULL && (p = strstr(p, wanted)) != NULL; p += strlen(wanted)) {
    const char after = p[strlen(wanted)];
    if ((p == list || p[-1] == ',') && (after == '\0' || after == ',')) return 1;
  }
  return 0;
}
static int step(const char* call) {
  static int counts[8];
  static const char* calls[8] = {"link", "linkat", "rename", "renameat2", "unlink", "fchmod",
                                 "fsetxattr"};
  int i = 0;
  while (calls[i] != NULL && strcmp(calls[i], call) != 0) ++i;
  const int count = ++counts[i];
  if (at(getenv("KALVO_KILL_AT"), call, count)) raise(SIGKILL);
  if (at(getenv("KALVO_FAIL_AT"), call, count)) {
    errno = EIO;
    return -1;
  }
  return 0;
}
static int open_with(const char* symbol, const char* path, int flags, mode_t mode) {
  if ((flags & O_TMPFILE) == O_TMPFILE && fault("no-tmpfile")) {
    errno = EOPNOTSUPP;
    return -1;
  }
  int (*next)(const char*, int, ...) = (int (*)(const char*, int, ...))dlsym(RTLD_NEXT, symbol);
  return next(path, flags, mode);
}
/* open and open64 alike: the mode comes only with O_CREAT or O_TMPFILE. */
#define OPEN(symbol)                                                       \
  int symbol(const char* path, int flags, ...) {                           \
    va_list args;                                                          \
    va_start(args, flags);                                                 \
    mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(args, mode_t) : 0; \
    va_end(args);                                                          \
    return open_with(#symbol, path, flags, mode);                          \
  }
OPEN(open)
OPEN(open64)
ssize_t read(int fd, void* data, size_t size) {
  ssize_t (*next)(int, void*, size_t) = (ssize_t (*)(int, void*, size_t))dlsym(RTLD_NEXT, "read");
  return next(fd, data, fault("short-io") && size > 4093 ? 4093 : size);
}
ssize_t write(int fd, const void* data, size_t size) {
  ssize_t (*next)(int, const void*, size_t) =
      (ssize_t (*)(int, const void*, size_t))dlsym(RTLD_NEXT, "write");
  return next(fd, data, fault("short-io") && size > 4093 ? 4093 : size);
}
int link(const char* from, const char* to) {
  if (step("link") != 0) return -1;
  if (fault("no-link")) {
    errno = EPERM;
    return -1;
  }
  int (*next)(const char*, const char*) = (int (*)(const char*, const char*))dlsym(RTLD_NEXT, "link");
  return next(from, to);
}
int linkat(int from_dir, const char* from, int to_dir, const char* to, int flags) {
  if (step("linkat") != 0) return -1;
  int (*next)(int, const char*, int, const char*, int) =
      (int (*)(int, const char*, int, const char*, int))dlsym(RTLD_NEXT, "linkat");
  return next(from_dir, from, to_dir, to, flags);
}
int rename(const char* from, const char* to) {
  if (step("rename") != 0) return -1;
  int (*next)(const char*, const char*) = (int (*)(const char*, const char*))dlsym(RTLD_NEXT, "rename");
  return next(from, to);
}
int unlink(const char* path) {
  if (step("unlink") != 0) return -1;
  int (*next)(const char*) = (int (*)(const char*))dlsym(RTLD_NEXT, "unlink");
  return next(path);
}
int fchmod(int fd, mode_t mode) {
  if (step("fchmod") != 0) return -1;
  int (*next)(int, mode_t) = (int (*)(int, mode_t))dlsym(RTLD_NEXT, "fchmod");
  return next(fd, mode);
}
int fsetxattr(int fd, const char* name, const void* value, size_t size, int flags) {
  if (step("fsetxattr") != 0) return -1;
  int (*next)(int, const char*, const void*, size_t, int) =
      (int (*)(int, const char*, const void*, size_t, int))dlsym(RTLD_NEXT, "fsetxattr");
  return next(fd, name, value, size, flags);
}
int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned flags) {
  if (step("renameat2") != 0) return -1;
  if ((flags & RENAME_EXCHANGE) && fault("no-exchange")) {
    errno = EINVAL;
    return -1;
  }
  int (*next)(int, const char*, int, const char*, unsigned) =
      (int (*)(int, const char*, int, const char*, unsigned))dlsym(RTLD_NEXT, "renameat2");
  return next(from_dir, from, to_dir, to, flags);
}
EOF
cc -shared -fPIC -O1 -o "$work/shim.so" "$work/shim.c" -ldl
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0
rm -rf "$work/shim"
prepare "$work/shim" mid.msg
run_in "$work/shim" mid.msg env KALVO_SHIM_MARK="$work/mark" LD_PRELOAD="$work/shim.so"
[ -e "$work/mark" ] || problem "the shim was not preloaded: $binary must be linked dynamically"

# The folder a complete run leaves: the new script and the edited one as backup.
prepare "$work/done" big.msg
run_in "$work/done" big.msg
[ "$status" = 0 ] || problem "complete run: status $status: $output"
completed=$(snapshot "$work/done")
grep -q '^f 640 ./big.txt.bak$' <<<"$completed" || problem "complete run: no backup of mode 640"

echo "-- short reads and writes, no unnamed temporaries, no exchange of names, no hard links"
for faults in short-io no-tmpfile no-exchange no-exchange,no-link short-io,no-tmpfile,no-exchange; do
  rm -rf "$work/shim"
  prepare "$work/shim" big.msg
  run_in "$work/shim" big.msg env KALVO_FAULTS=$faults LD_PRELOAD="$work/shim.so"
  [ "$status" = 0 ] || problem "$faults: status $status: $output"
  [ "$(snapshot "$work/shim")" = "$completed" ] || problem "$faults: not the complete run's folder"
done

# A kill or a failure (EIO) at each call of the replace and backup paths, one
# or two in a row, on each path (unnamed temporary and exchange of names;
# named temporary; plain rename; copy for a backup): the edits are always
# under a visible name, and a clean run afterwards gives exactly the complete
# run's folder (a leftover temporary is swept, a backup is not made twice).
printf 'edited by hand, must survive' >"$work/edits"
edits_visible() {  # folder
  local file
  for file in "$1"/*; do
    [ -f "$file" ] && cmp -s "$file" "$work/edits" && return 0
  done
  return 1
}
echo "-- a kill or a failure at each call of the replace and backup paths"
prepare "$work/mid_done" mid.msg
run_in "$work/mid_done" mid.msg
mid_completed=$(snapshot "$work/mid_done")
faulted=0
stopped=0
for faults in "" no-tmpfile no-exchange no-exchange,no-link; do
  for at in link:1 linkat:1 rename:1 renameat2:1 renameat2:2 unlink:1 fchmod:1 fsetxattr:1 \
    renameat2:1,unlink:1 rename:1,unlink:1 link:1,rename:1 renameat2:1,renameat2:2; do
    for how in KILL FAIL; do
      [ "$how" = KILL ] && [[ $at == *,* ]] && continue
      rm -rf "$work/step"
      prepare "$work/step" mid.msg
      # An attribute to carry over (where the file system has them): a failed
      # copy of it makes the run write the script in place, after its backup.
      python3 -c 'import os, sys; os.setxattr(sys.argv[1], "user.kalvo", b"kept")' \
        "$work/step/mid.txt" 2>/dev/null || true
      run_in "$work/step" mid.msg env KALVO_FAULTS=$faults KALVO_${how}_AT=$at LD_PRELOAD="$work/shim.so"
      [ "$status" = 0 ] || stopped=$((stopped + 1))
      edits_visible "$work/step" || problem "$how at $at ($faults): the edits are under no visible name"
      run_in "$work/step" mid.msg
      [ "$status" = 0 ] || problem "$how at $at ($faults): the run after it: status $status: $output"
      [ "$(snapshot "$work/step")" = "$mid_completed" ] ||
        problem "$how at $at ($faults): after a clean run:$(diff <(echo "$mid_completed") <(snapshot "$work/step"))"
      faulted=$((faulted + 1))
    done
  done
done
echo "   $faulted runs, $stopped of them stopped by the fault, each followed by a clean one"
[ "$stopped" -gt 30 ] || problem "too few runs were stopped by their fault: the shim did not take"

# New outputs after a first one whose name was free are linked in at once:
# a kill or a failure at that link (the second new output's) leaves the
# first output complete and nothing else, and a failed link goes the whole
# way. In a folder large enough to be read beside the run's start, a
# temporary that a killed run left is removed by the next run.
echo "-- new outputs linked in at once; a large folder's leftover temporary"
rm -rf "$work/two" "$work/two_done"
for folder in two two_done; do
  mkdir -p "$work/$folder"
  cp "$in/font.bin" "$in/table.tbl" "$in/mid.msg" "$work/$folder/"
  cp "$in/mid.msg" "$work/$folder/mid2.msg"
done
output=$(cd "$work/two_done" && "$binary" font.bin table.tbl mid.msg mid2.msg 2>&1) || problem "two new outputs: $output"
two_completed=$(snapshot "$work/two_done")
for how in KILL FAIL; do
  rm -f "$work/two"/*.txt
  output=$(cd "$work/two" && env KALVO_${how}_AT=linkat:2 LD_PRELOAD="$work/shim.so" \
    "$binary" font.bin table.tbl mid.msg mid2.msg 2>&1) && status=0 || status=$?
  if [ "$how" = KILL ]; then
    cmp -s "$work/two/mid.txt" "$work/two_done/mid.txt" || problem "KILL at the second new output's link: the first output is not complete"
    [ "$(find "$work/two" -mindepth 1 | wc -l)" = 5 ] || problem "KILL at the second new output's link: $(ls -A "$work/two")"
  else
    [ "$status" = 0 ] || problem "FAIL at the second new output's link: status $status: $output"
    [ "$(snapshot "$work/two")" = "$two_completed" ] || problem "FAIL at the second new output's link: not the complete run's folder"
  fi
done
rm -rf "$work/large"
prepare "$work/large" mid.msg
(cd "$work/large" && for i in $(seq 1000 2999); do : >"filler$i"; done)
run_in "$work/large" mid.msg env KALVO_KILL_AT=renameat2:1 LD_PRELOAD="$work/shim.so"
[ -n "$(find "$work/large" -name '.kalvo-*')" ] || problem "large folder: the killed run left no temporary to sweep"
run_in "$work/large" mid.msg
[ "$status" = 0 ] || problem "large folder: the run after the kill: status $status: $output"
[ -z "$(find "$work/large" -name '.kalvo-*')" ] || problem "large folder: a temporary was left: $(ls -A "$work/large" | grep kalvo)"
cmp -s "$work/large/mid.txt" "$work/mid_done/mid.txt" || problem "large folder: the script is not the complete run's"

# Signals at many moments of the run: each leaves either the folder as it was
# or the complete run's folder, and nothing else. The log shows how far a run
# got, since every line is out as soon as it is printed; some runs must be
# stopped after the conversion's own line.
interrupted_at_times() {  # label signal [prefix command...]
  local label=$1 signal=$2 interrupted=0 early=0 round pid
  shift 2
  for round in $(seq 0 24); do
    rm -rf "$work/sig"
    prepare "$work/sig" big.msg
    before=$(snapshot "$work/sig")
    # A background job starts with SIGINT ignored; the tool keeps what it
    # inherits as ignored, so the signals are set back to their defaults.
    (cd "$work/sig" && exec env --default-signal=INT,TERM,HUP "$@" "$binary" font.bin table.tbl big.msg >"$work/sig.log") &
    pid=$!
    sleep "0.0$((round * 3 / 10))$((round * 3 % 10))"
    kill -s "$signal" "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null && status=0 || status=$?
    now=$(snapshot "$work/sig")
    if [ "$now" = "$completed" ]; then
      continue
    elif [ "$now" != "$before" ]; then
      problem "$label, round $round: the folder is neither as before nor complete:$(diff <(echo "$before") <(echo "$now"))"
    elif grep -q "^- MSG->TXT: 'big.msg'$" "$work/sig.log"; then
      interrupted=$((interrupted + 1))
      [ "$status" = 1 ] || [ "$signal" = KILL ] || problem "$label: interrupted with status $status"
    else
      early=$((early + 1))
    fi
  done
  echo "   $label: of 25 runs, $interrupted stopped mid-conversion, $early before it; every folder clean"
  [ "$interrupted" -gt 0 ] || problem "$label: no run was stopped mid-conversion"
}

echo "-- signals in the middle of a large conversion"
interrupted_at_times SIGTERM TERM
interrupted_at_times SIGINT INT
interrupted_at_times SIGHUP HUP
interrupted_at_times "SIGTERM, named temporary" TERM env KALVO_FAULTS=no-tmpfile LD_PRELOAD="$work/shim.so"
# SIGKILL cannot be handled: the unnamed temporary is what leaves nothing.
interrupted_at_times "SIGKILL, unnamed temporary" KILL

# Owners, users and mounts: only as the real root, which can be other users
# (setpriv) and give files away; in a user namespace this part is skipped.
as_user() {  # uid folder input
  local uid=$1 folder=$2 input=$3
  output=$(cd "$folder" && setpriv --reuid="$uid" --regid="$uid" --clear-groups \
    "$work/bin/kalvo" font.bin table.tbl "$input" 2>&1) && status=0 || status=$?
}
if [ "$(awk '{print $2 $3}' /proc/self/uid_map)" = 04294967295 ] && command -v setpriv >/dev/null; then
  echo "-- owners kept, a write-protected script, links in a sticky folder, a bind mount"
  chmod 755 "$work"
  mkdir -p "$work/bin" && cp "$binary" "$work/bin/kalvo" && chmod 755 "$work/bin/kalvo"
  # Root converting a user's script: the new one stays the user's, mode and all.
  prepare "$work/own" mid.msg
  chown 65534:65534 "$work/own/mid.txt" && chmod 600 "$work/own/mid.txt"
  run_in "$work/own" mid.msg
  [ "$status" = 0 ] || problem "owner kept: status $status: $output"
  [ "$(stat -c '%u:%g %a' "$work/own/mid.txt" "$work/own/mid.txt.bak" | tr '\n' ' ')" = "65534:65534 600 65534:65534 600 " ] ||
    problem "owner kept: $(stat -c '%n %u:%g %a' "$work/own"/mid.txt*)"
  # A user writing a group-writable script of another user: the file keeps
  # its owner (written in place, after its backup).
  prepare "$work/group" mid.msg
  chmod 777 "$work/group"
  chown 65533:65534 "$work/group/mid.txt" && chmod 664 "$work/group/mid.txt"
  as_user 65534 "$work/group" mid.msg
  [ "$status" = 0 ] || problem "group script: status $status: $output"
  [ "$(stat -c '%u:%g %a' "$work/group/mid.txt")" = "65533:65534 664" ] ||
    problem "group script: $(stat -c '%u:%g %a' "$work/group/mid.txt")"
  cmp -s "$work/group/mid.txt.bak" "$work/edits" || problem "group script: the edits are not in the backup"
  # A write-protected script of the user's own is refused, nothing touched.
  prepare "$work/ro" mid.msg
  chown -R 65534:65534 "$work/ro" && chmod 444 "$work/ro/mid.txt"
  before=$(snapshot "$work/ro")
  as_user 65534 "$work/ro" mid.msg
  expect_unchanged "write-protected script" "$work/ro" "$before" "File create error"
  # Links planted by another user in a sticky folder open to all are not
  # followed; the user's own link is.
  mkdir -p "$work/victim" "$work/shared"
  chmod 1777 "$work/shared"
  printf 'notes of the victim' >"$work/victim/notes.txt"
  chown -R 65534:65534 "$work/victim"
  cp "$in/font.bin" "$in/table.tbl" "$in/mid.msg" "$work/shared/"
  before=$(snapshot "$work/victim")
  # One that would replace a file of the victim's, one that would create one.
  for planted in notes.txt profile; do
    rm -f "$work/shared/mid.txt"
    ln -s "../victim/$planted" "$work/shared/mid.txt" && chown -h 65533 "$work/shared/mid.txt"
    as_user 65534 "$work/shared" mid.msg
    [ "$status" = 1 ] && [ "$(tail -n 1 <<<"$output")" = "File create error" ] ||
      problem "planted link to $planted: status $status: $output"
    [ "$(snapshot "$work/victim")" = "$before" ] || problem "planted link to $planted: the victim's folder changed"
  done
  rm -f "$work/shared/mid.txt"
  ln -s ../victim/notes.txt "$work/shared/mid.txt"
  chown -h 65534 "$work/shared/mid.txt"
  as_user 65534 "$work/shared" mid.msg
  [ "$status" = 0 ] && cmp -s "$work/victim/notes.txt.bak" <(printf 'notes of the victim') ||
    problem "own link in a sticky folder: status $status: $output"
  # A script that is a mount point of its own cannot be renamed over: it is
  # written in place, after its backup.
  prepare "$work/bind" mid.msg
  printf 'edited by hand, must survive' >"$work/bound"
  mount --bind "$work/bound" "$work/bind/mid.txt"
  run_in "$work/bind" mid.msg
  [ "$status" = 0 ] || problem "bind-mounted script: status $status: $output"
  cmp -s "$work/bind/mid.txt.bak" "$work/edits" || problem "bind-mounted script: no backup of the edits"
  cmp -s "$work/bound" "$work/done/big.txt" && problem "bind-mounted script: not written"
  [ "$(wc -c <"$work/bound")" -gt 100000 ] || problem "bind-mounted script: not written"
  umount "$work/bind/mid.txt"
else
  echo "-- (owners, other users and bind mounts need the real root: skipped)"
fi

[ "$failed" = 0 ] && echo "fault checks: all passed"
exit "$failed"
