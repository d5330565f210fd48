# The fresh tests' clean Debian root, sourced by each of them: unpacked from
# the tarball make_root made, with the machine's /proc, /sys and /dev mounted
# in for the run, and taken down on every way out (the EXIT trap): what runs
# inside is stopped, the mounts are undone, the root is deleted. A run that
# was killed outright is cleaned up by the next one into the same folder.
#
#   . tests/fresh/root.sh
#   root_open TARBALL FOLDER      unpack and mount; sets $rootfs
#   in_root COMMAND...            run as root inside, with a clean environment
#   quietly COMMAND...            the same, its output shown only if it fails

rootfs=""
root_mounts=(proc sys dev)

# The processes whose root is the folder: started inside, maybe still alive.
root_processes() {
  local process
  for process in /proc/[0-9]*; do
    [ "$(readlink "$process/root" 2>/dev/null)" = "$1" ] && echo "${process#/proc/}"
  done
}

# Stops what runs inside, undoes the mounts and deletes the folder; the
# folder stays (and this fails) only if something is still mounted in it.
root_remove() {
  local folder="$1" mount processes
  [ -d "$folder" ] || return 0
  processes="$(root_processes "$folder")"
  if [ -n "$processes" ]; then
    kill -TERM $processes 2>/dev/null
    sleep 1
    processes="$(root_processes "$folder")"
    [ -z "$processes" ] || kill -KILL $processes 2>/dev/null
  fi
  for mount in "${root_mounts[@]}"; do
    mountpoint -q "$folder/$mount" && { umount -R "$folder/$mount" || umount -R -l "$folder/$mount"; }
  done
  if findmnt -rn -o TARGET | grep -q "^$folder/"; then
    echo "fresh: still mounted under $folder; not deleting it" >&2
    return 1
  fi
  rm -rf --one-file-system "$folder"
}

root_close() {
  local status=$?
  trap - EXIT INT TERM HUP
  if [ -n "$rootfs" ]; then
    root_remove "$rootfs" || status=1
    rootfs=""
  fi
  exit "$status"
}

root_open() {
  local tarball="$1" mount
  rootfs="$(realpath -m "$2")"
  if [ "$(id -u)" != 0 ]; then
    echo "fresh: these tests run as root: they chroot and mount" >&2
    exit 1
  fi
  if [ ! -s "$tarball" ]; then
    echo "fresh: no $tarball (the fresh_root test makes it)" >&2
    exit 1
  fi
  trap root_close EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  trap 'exit 129' HUP
  root_remove "$rootfs" || exit 1
  mkdir -p "$rootfs"
  tar -xf "$tarball" -C "$rootfs"
  # Recursive binds, as slaves: /dev/pts and /dev/shm come along, and
  # unmounting them here never reaches the machine's own.
  for mount in "${root_mounts[@]}"; do
    mount --rbind "/$mount" "$rootfs/$mount" && mount --make-rslave "$rootfs/$mount" || exit 1
  done
  cp -L /etc/resolv.conf "$rootfs/etc/resolv.conf"
  # Packages' scripts start no services in here.
  printf '#!/bin/sh\nexit 101\n' >"$rootfs/usr/sbin/policy-rc.d"
  chmod +x "$rootfs/usr/sbin/policy-rc.d"
}

# In the background, waited for: a signal to the test then runs its trap at
# once, which stops the command, rather than after the command has ended.
in_root() {
  chroot "$rootfs" /usr/bin/env -i HOME=/root LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    ${CMAKE_BUILD_PARALLEL_LEVEL:+CMAKE_BUILD_PARALLEL_LEVEL=$CMAKE_BUILD_PARALLEL_LEVEL} "$@" &
  wait $!
}

quietly() {
  local log="$rootfs/tmp/quietly.log" status=0
  in_root "$@" >"$log" 2>&1 || status=$?
  [ $status = 0 ] || cat "$log" >&2
  rm -f "$log"
  return $status
}

# A PNG's size from its header, to show in the log what was written.
png_size() {
  local header
  header="$(od -An -tx1 -j12 -N12 "$1" | tr -d ' \n')"
  [ "${header:0:8}" = 49484452 ] || return 1
  echo "$((16#${header:8:8}))x$((16#${header:16:8}))"
}
