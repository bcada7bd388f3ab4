#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""A file system for power-cut tests, mounted through FUSE.

It keeps only what fsync made durable, as the strictest disk would: an fsync
of a file keeps its data and times, an fsync of a folder keeps its entries
(names and the files they point to). Everything else lives in memory only and
is dropped when the power fails. After that every call fails with EIO, like a
disk that is gone, until the test has read what survived.

    power_cut_fs.py MOUNTPOINT

Commands, one a line on standard input:
    arm KIND N before|after   the power fails at the Nth call of KIND (write,
                              fsync, fsyncdir, rename, create, mkdir, unlink)
                              from now on, before it is done or at the next
                              call after it
    sync                      makes everything durable (setting up a test)
    cut                       the power fails now (if it has not already)
    dump                      lists what survived: one line a file,
                              "PATH<TAB>SIZE<TAB>SHA-256<TAB>MTIME-NS", then "end"
Standard output says "ready" once mounted and answers each command with a
line: "ok", "reached" or "unreached" (to cut: whether the armed call came).
"""

import errno
import hashlib
import os
import stat
import sys
import threading
import time

try:
    from fusepy import FUSE, FuseOSError, Operations  # Debian's python3-fusepy
except ImportError:
    from fuse import FUSE, FuseOSError, Operations


def now_ns():
    return time.time_ns()


class Node:
    def __init__(self, is_dir, mode):
        self.is_dir = is_dir
        self.mode = mode
        self.data = bytearray()
        self.entries = {}  # name -> Node
        self.atime = self.mtime = self.ctime = now_ns()
        # What survives a power cut: nothing of a new file's data, no entry
        # of a new folder.
        self.durable_data = b""
        self.durable_times = (self.atime, self.mtime)
        self.durable_entries = {}

    def keep(self):
        if self.is_dir:
            self.durable_entries = dict(self.entries)
        else:
            self.durable_data = bytes(self.data)
            self.durable_times = (self.atime, self.mtime)

    def drop(self, seen):
        if id(self) in seen:
            return
        seen.add(id(self))
        if self.is_dir:
            self.entries = dict(self.durable_entries)
            for child in self.entries.values():
                child.drop(seen)
        else:
            self.data = bytearray(self.durable_data)
            self.atime, self.mtime = self.durable_times


class PowerCutFs(Operations):
    use_ns = True

    def __init__(self):
        self.mutex = threading.Condition(threading.RLock())
        self.root = Node(True, stat.S_IFDIR | 0o755)
        self.handles = {}
        self.next_handle = 1
        self.counts = {}
        self.armed = None  # (kind, n, after)
        self.reached = False
        self.cut_at_next = False
        self.dead = False

    # --- the power ---

    def cut(self):
        with self.mutex:
            if not self.dead:
                self.root.drop(set())
                self.dead = True
                self.handles.clear()

    def gate(self, kind=None):
        """Every call passes here first: counts it and cuts the power where armed."""
        if self.dead:
            raise FuseOSError(errno.EIO)
        if self.cut_at_next:
            self.cut()
            raise FuseOSError(errno.EIO)
        if kind is None:
            return
        self.counts[kind] = self.counts.get(kind, 0) + 1
        if self.armed and self.armed[0] == kind and self.armed[1] == self.counts[kind]:
            self.reached = True
            if self.armed[2]:
                self.cut_at_next = True
            else:
                self.cut()
                raise FuseOSError(errno.EIO)

    # --- paths ---

    def find(self, path):
        node = self.root
        for part in path.strip("/").split("/"):
            if not part:
                continue
            if not node.is_dir:
                raise FuseOSError(errno.ENOTDIR)
            node = node.entries.get(part)
            if node is None:
                raise FuseOSError(errno.ENOENT)
        return node

    def parent(self, path):
        head, name = os.path.split(path.rstrip("/"))
        folder = self.find(head)
        if not folder.is_dir:
            raise FuseOSError(errno.ENOTDIR)
        return folder, name

    def handle(self, node):
        fh = self.next_handle
        self.next_handle += 1
        self.handles[fh] = node
        return fh

    def node_of(self, path, fh):
        node = self.handles.get(fh) if fh else None
        return node if node is not None else self.find(path)

    # --- operations ---

    def getattr(self, path, fh=None):
        with self.mutex:
            self.gate()
            node = self.node_of(path, fh)
            return {
                "st_mode": node.mode,
                "st_nlink": 2 if node.is_dir else 1,
                "st_size": len(node.data),
                "st_atime": node.atime,
                "st_mtime": node.mtime,
                "st_ctime": node.ctime,
                "st_uid": os.getuid(),
                "st_gid": os.getgid(),
            }

    def readdir(self, path, fh):
        with self.mutex:
            self.gate()
            return [".", ".."] + list(self.find(path).entries)

    def opendir(self, path):
        with self.mutex:
            self.gate()
            if not self.find(path).is_dir:
                raise FuseOSError(errno.ENOTDIR)
            return 0

    def fsyncdir(self, path, datasync, fh):
        with self.mutex:
            self.gate("fsyncdir")
            self.find(path).keep()
            return 0

    def mkdir(self, path, mode):
        with self.mutex:
            self.gate("mkdir")
            folder, name = self.parent(path)
            if name in folder.entries:
                raise FuseOSError(errno.EEXIST)
            folder.entries[name] = Node(True, stat.S_IFDIR | mode)
            folder.mtime = now_ns()

    def create(self, path, mode, fi=None):
        with self.mutex:
            self.gate("create")
            folder, name = self.parent(path)
            if name in folder.entries:
                raise FuseOSError(errno.EEXIST)
            node = Node(False, stat.S_IFREG | mode)
            folder.entries[name] = node
            folder.mtime = now_ns()
            return self.handle(node)

    def open(self, path, flags):
        with self.mutex:
            self.gate()
            node = self.find(path)
            if node.is_dir:
                raise FuseOSError(errno.EISDIR)
            if flags & os.O_TRUNC:
                node.data = bytearray()
            return self.handle(node)

    def read(self, path, size, offset, fh):
        with self.mutex:
            self.gate()
            return bytes(self.node_of(path, fh).data[offset : offset + size])

    def write(self, path, data, offset, fh):
        with self.mutex:
            self.gate("write")
            node = self.node_of(path, fh)
            if len(node.data) < offset:
                node.data.extend(b"\0" * (offset - len(node.data)))
            node.data[offset : offset + len(data)] = data
            node.mtime = node.ctime = now_ns()
            return len(data)

    def truncate(self, path, length, fh=None):
        with self.mutex:
            self.gate("write")
            node = self.node_of(path, fh)
            del node.data[length:]
            node.data.extend(b"\0" * (length - len(node.data)))
            node.mtime = now_ns()

    def fsync(self, path, datasync, fh):
        with self.mutex:
            self.gate("fsync")
            self.node_of(path, fh).keep()
            return 0

    def flush(self, path, fh):
        with self.mutex:
            self.gate()
            return 0

    def release(self, path, fh):
        with self.mutex:
            self.handles.pop(fh, None)
            return 0

    def utimens(self, path, times=None):
        with self.mutex:
            self.gate()
            node = self.find(path)
            node.atime, node.mtime = times if times else (now_ns(), now_ns())

    def chmod(self, path, mode):
        with self.mutex:
            self.gate()
            node = self.find(path)
            node.mode = (node.mode & ~0o7777) | (mode & 0o7777)

    def chown(self, path, uid, gid):
        with self.mutex:
            self.gate()

    def rename(self, old, new):
        with self.mutex:
            self.gate("rename")
            source, old_name = self.parent(old)
            target, new_name = self.parent(new)
            node = source.entries.get(old_name)
            if node is None:
                raise FuseOSError(errno.ENOENT)
            there = target.entries.get(new_name)
            if there is not None and there.is_dir:
                raise FuseOSError(errno.EISDIR)
            del source.entries[old_name]
            target.entries[new_name] = node
            source.mtime = target.mtime = now_ns()

    def unlink(self, path):
        with self.mutex:
            self.gate("unlink")
            folder, name = self.parent(path)
            node = folder.entries.get(name)
            if node is None:
                raise FuseOSError(errno.ENOENT)
            if node.is_dir:
                raise FuseOSError(errno.EISDIR)
            del folder.entries[name]
            folder.mtime = now_ns()

    def rmdir(self, path):
        with self.mutex:
            self.gate("unlink")
            folder, name = self.parent(path)
            node = folder.entries.get(name)
            if node is None:
                raise FuseOSError(errno.ENOENT)
            if node.entries:
                raise FuseOSError(errno.ENOTEMPTY)
            del folder.entries[name]

    def statfs(self, path):
        return {"f_bsize": 4096, "f_frsize": 4096, "f_blocks": 1 << 20, "f_bfree": 1 << 19,
                "f_bavail": 1 << 19, "f_files": 1 << 16, "f_ffree": 1 << 15, "f_namemax": 255}

    def init(self, path):
        print("ready", flush=True)

    # --- the test's commands ---

    def command(self, words):
        with self.mutex:
            if words[0] == "arm":
                self.armed = (words[1], int(words[2]), words[3] == "after")
                self.counts = {}
                return "ok"
            if words[0] == "sync":
                def keep_all(node):
                    node.keep()
                    for child in node.entries.values():
                        keep_all(child)
                keep_all(self.root)
                return "ok"
            if words[0] == "cut":
                self.cut()
                return "reached" if self.reached else "unreached"
            if words[0] == "dump":
                lines = []

                def walk(node, prefix):
                    for name, child in sorted(node.entries.items()):
                        if child.is_dir:
                            walk(child, prefix + name + "/")
                        else:
                            digest = hashlib.sha256(bytes(child.data)).hexdigest()
                            lines.append("%s%s\t%d\t%s\t%d" % (prefix, name, len(child.data), digest,
                                                              child.mtime))
                walk(self.root, "")
                return "\n".join(lines + ["end"])
        return "unknown command"


def main():
    fs = PowerCutFs()

    def listen():
        for line in sys.stdin:
            words = line.split()
            if words:
                print(fs.command(words), flush=True)

    threading.Thread(target=listen, daemon=True).start()
    # direct_io: every read and write reaches the file system, none is kept
    # by the kernel; no attribute or entry caching either.
    FUSE(fs, sys.argv[1], foreground=True, direct_io=True, big_writes=True, hard_remove=True,
         attr_timeout=0, entry_timeout=0, negative_timeout=0, subtype="powercut", fsname="powercut")


if __name__ == "__main__":
    main()
