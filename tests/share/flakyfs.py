#!/usr/bin/python3
"""A file share that fails or hangs on request.

Mirrors SOURCE at MOUNTPOINT through FUSE (Debian's python3-fusepy on
libfuse 2) and answers every request the way the word in CONTROL says. The
control file lies outside the mount; write one of these words to it at any
time:

  pass                      normal pass-through
  fail                      every request answers EIO
  hang                      every request blocks until the mode changes; the
                            blocked requests then go on in the new mode (with
                            "pass" they complete normally)
  flap PERIOD_MS FAIL_MS    fails during the first FAIL_MS of every PERIOD_MS,
                            counted from the switch, and passes otherwise

Once a word is in force it is written to CONTROL.applied (the mount writes
"pass" there once it answers), so a script can wait for it.

What SQLite needs on the mount works: open, create, read, write, fsync,
truncate, rename, unlink, and POSIX record locks. The locks are handed to
the source file as open-file-description locks, one description per file
and client lock owner, so they conflict with each other as two processes'
locks do and with the locks of programs using SOURCE directly (the station
writing its own database while the client reads it over the share). Reads
and writes bypass the kernel's page cache (direct_io) and attributes are
never cached, so a change made in SOURCE is seen at once, as over a share.

A request held by "hang" that the kernel interrupts (the client process got
a fatal signal) answers EINTR, as the killable waits of CIFS and NFS mounts
do, so a client can still be killed while the share hangs. In "fail" mode an
unlock is carried out on the source before it answers EIO, so that a client
whose share failed never leaves the station locked.

  flakyfs.py SOURCE MOUNTPOINT CONTROL     (runs in the foreground; unmount
                                           with fusermount3 -u MOUNTPOINT)
"""
import ctypes
import errno
import fcntl
import os
import sys
import threading
import time

import fusepy
from fusepy import FUSE, FuseOSError, Operations

_libfuse = fusepy._libfuse
_libfuse.fuse_interrupted.restype = ctypes.c_int

F_OFD_GETLK = getattr(fcntl, "F_OFD_GETLK", 36)
F_OFD_SETLK = getattr(fcntl, "F_OFD_SETLK", 37)
F_OFD_SETLKW = getattr(fcntl, "F_OFD_SETLKW", 38)


class Flock(ctypes.Structure):
    """struct flock of Linux with a 64-bit off_t."""
    _fields_ = [("l_type", ctypes.c_short), ("l_whence", ctypes.c_short),
                ("l_start", ctypes.c_int64), ("l_len", ctypes.c_int64),
                ("l_pid", ctypes.c_int32)]


def log(text):
    stamp = time.strftime("%H:%M:%S") + ".%03d" % (int(time.time() * 1000) % 1000)
    print("flakyfs %s %s" % (stamp, text), file=sys.stderr, flush=True)


class Gate:
    """The mode every request passes through before it is carried out."""

    def __init__(self):
        self.cond = threading.Condition()
        self.mode = ("pass",)
        self.since = time.monotonic()
        self.counts = {"answered": 0, "failed": 0, "held": 0, "interrupted": 0}

    @staticmethod
    def parse(text):
        words = text.split()
        if words == ["pass"] or words == ["fail"] or words == ["hang"]:
            return (words[0],)
        if len(words) == 3 and words[0] == "flap":
            period, failing = int(words[1]), int(words[2])
            if period > 0 and 0 <= failing <= period:
                return ("flap", period, failing)
        raise ValueError("not a mode: %r" % text)

    def switch(self, mode):
        with self.cond:
            log("%s -> %s (%s)" % (" ".join(map(str, self.mode)), " ".join(map(str, mode)),
                                   ", ".join("%s %d" % kv for kv in self.counts.items())))
            self.mode = mode
            self.since = time.monotonic()
            self.counts = dict.fromkeys(self.counts, 0)
            self.cond.notify_all()

    def failing_now(self):
        """True when a request arriving now is to fail (the lock held)."""
        if self.mode[0] == "fail":
            return True
        if self.mode[0] == "flap":
            phase = (time.monotonic() - self.since) * 1000.0 % self.mode[1]
            return phase < self.mode[2]
        return False

    def enter(self):
        """Returns when the request may be carried out; raises EIO or EINTR."""
        with self.cond:
            held = False
            while self.mode[0] == "hang":
                if not held:
                    held = True
                    self.counts["held"] += 1
                self.cond.wait(0.05)
                if _libfuse.fuse_interrupted():
                    self.counts["interrupted"] += 1
                    raise FuseOSError(errno.EINTR)
            if self.failing_now():
                self.counts["failed"] += 1
                raise FuseOSError(errno.EIO)
            self.counts["answered"] += 1


class Control(threading.Thread):
    """Watches the control file and switches the gate."""

    def __init__(self, gate, path):
        super().__init__(daemon=True)
        self.gate, self.path, self.last = gate, path, "pass"

    def acknowledge(self, text):
        tmp = self.path + ".applied.tmp"
        with open(tmp, "w") as f:
            f.write(text + "\n")
        os.replace(tmp, self.path + ".applied")

    def run(self):
        while True:
            try:
                with open(self.path) as f:
                    text = " ".join(f.read().split())
            except OSError:
                text = self.last
            if text and text != self.last:
                self.last = text
                try:
                    self.gate.switch(Gate.parse(text))
                    self.acknowledge(text)
                except ValueError as e:
                    log(str(e))
            time.sleep(0.02)


class FlakyShare(Operations):
    use_ns = True

    def __init__(self, source, control):
        self.source = os.path.realpath(source)
        self.gate = Gate()
        self.control = Control(self.gate, control)
        # (device, inode, lock owner) -> the descriptor holding that owner's locks
        self.lockers = {}
        self.lockers_guard = threading.Lock()

    def _src(self, path):
        return os.path.join(self.source, path.lstrip("/"))

    def init(self, path):
        self.control.acknowledge("pass")
        self.control.start()
        log("mounted %s" % self.source)

    def destroy(self, path):
        with self.lockers_guard:
            for fd in self.lockers.values():
                os.close(fd)
            self.lockers.clear()

    # -- names and attributes ---------------------------------------------------------
    def getattr(self, path, fi=None):
        self.gate.enter()
        st = os.fstat(fi.fh) if fi is not None else os.lstat(self._src(path))
        attrs = {k: getattr(st, k) for k in ("st_mode", "st_ino", "st_nlink", "st_uid", "st_gid",
                                             "st_size", "st_blocks", "st_blksize", "st_rdev")}
        for k in ("st_atime", "st_mtime", "st_ctime"):
            attrs[k] = getattr(st, k + "_ns")
        return attrs

    def access(self, path, amode):
        self.gate.enter()
        if not os.access(self._src(path), amode):
            raise FuseOSError(errno.EACCES)

    def readdir(self, path, fh):
        self.gate.enter()
        return [".", ".."] + os.listdir(self._src(path))

    def readlink(self, path):
        self.gate.enter()
        return os.readlink(self._src(path))

    def statfs(self, path):
        self.gate.enter()
        sv = os.statvfs(self._src(path))
        return {k: getattr(sv, k) for k in ("f_bavail", "f_bfree", "f_blocks", "f_bsize", "f_favail",
                                            "f_ffree", "f_files", "f_flag", "f_frsize", "f_namemax")}

    def mkdir(self, path, mode):
        self.gate.enter()
        os.mkdir(self._src(path), mode)

    def rmdir(self, path):
        self.gate.enter()
        os.rmdir(self._src(path))

    def unlink(self, path):
        self.gate.enter()
        os.unlink(self._src(path))

    def rename(self, old, new):
        self.gate.enter()
        os.rename(self._src(old), self._src(new))

    def link(self, target, source):
        self.gate.enter()
        os.link(self._src(source), self._src(target))

    def symlink(self, target, source):
        self.gate.enter()
        os.symlink(source, self._src(target))

    def chmod(self, path, mode):
        self.gate.enter()
        os.chmod(self._src(path), mode)

    def chown(self, path, uid, gid):
        self.gate.enter()
        os.chown(self._src(path), uid, gid)

    def utimens(self, path, times=None):
        self.gate.enter()
        if times is None:
            os.utime(self._src(path))
        else:
            os.utime(self._src(path), ns=times)

    # -- files ------------------------------------------------------------------------------
    def open(self, path, fi):
        self.gate.enter()
        fi.fh = os.open(self._src(path), fi.flags & ~os.O_CREAT)
        fi.direct_io = 1
        return 0

    def create(self, path, mode, fi):
        self.gate.enter()
        fi.fh = os.open(self._src(path), fi.flags | os.O_CREAT, mode)
        fi.direct_io = 1
        return 0

    def read(self, path, size, offset, fi):
        self.gate.enter()
        return os.pread(fi.fh, size, offset)

    def write(self, path, data, offset, fi):
        self.gate.enter()
        return os.pwrite(fi.fh, data, offset)

    def truncate(self, path, length, fi=None):
        self.gate.enter()
        if fi is not None:
            os.ftruncate(fi.fh, length)
        else:
            os.truncate(self._src(path), length)

    def fsync(self, path, datasync, fi):
        self.gate.enter()
        (os.fdatasync if datasync else os.fsync)(fi.fh)

    def flush(self, path, fi):
        self.gate.enter()

    def release(self, path, fi):
        # The descriptor is closed whatever the mode: the kernel does not
        # wait for this answer, and a failed share must not leak it.
        os.close(fi.fh)
        self.gate.enter()

    # -- record locks -----------------------------------------------------------------
    def lock(self, path, fi, cmd, lock):
        request = ctypes.cast(ctypes.c_void_p(lock), ctypes.POINTER(Flock)).contents
        unlocking = cmd in (fcntl.F_SETLK, fcntl.F_SETLKW) and request.l_type == fcntl.F_UNLCK
        if unlocking and self.gate.failing_now():
            self._apply(fi, cmd, request)
        self.gate.enter()
        return self._apply(fi, cmd, request)

    def _apply(self, fi, cmd, request):
        st = os.fstat(fi.fh)
        key = (st.st_dev, st.st_ino, fi.lock_owner)
        with self.lockers_guard:
            fd = self.lockers.get(key)
            if fd is None:
                if request.l_type == fcntl.F_UNLCK and cmd != fcntl.F_GETLK:
                    return 0  # this owner holds nothing here
                try:
                    fd = os.open("/proc/self/fd/%d" % fi.fh, os.O_RDWR)
                except OSError:
                    fd = os.open("/proc/self/fd/%d" % fi.fh, os.O_RDONLY)
                self.lockers[key] = fd
        ofd = Flock(request.l_type, request.l_whence, request.l_start, request.l_len, 0)
        ofd_cmd = {fcntl.F_GETLK: F_OFD_GETLK, fcntl.F_SETLK: F_OFD_SETLK, fcntl.F_SETLKW: F_OFD_SETLKW}[cmd]
        try:
            answer = Flock.from_buffer_copy(fcntl.fcntl(fd, ofd_cmd, bytes(ofd)))
        except OSError as e:
            raise FuseOSError(e.errno)
        if cmd == fcntl.F_GETLK:
            request.l_type, request.l_whence = answer.l_type, answer.l_whence
            request.l_start, request.l_len = answer.l_start, answer.l_len
            request.l_pid = max(answer.l_pid, 0)  # an open-file-description lock has no process
        elif request.l_type == fcntl.F_UNLCK and request.l_start == 0 and request.l_len == 0:
            # Everything of this owner released (also on every close): the
            # description holds nothing more.
            with self.lockers_guard:
                if self.lockers.get(key) == fd:
                    del self.lockers[key]
                    os.close(fd)
        return 0


def main(argv):
    if len(argv) != 4:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    source, mountpoint, control = argv[1:]
    with open(control, "w") as f:
        f.write("pass\n")
    FUSE(FlakyShare(source, os.path.abspath(control)), mountpoint, raw_fi=True, foreground=True,
         fsname="flakyfs", subtype="flakyfs", use_ino=True, direct_io=True,
         attr_timeout=0, entry_timeout=0, negative_timeout=0)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
