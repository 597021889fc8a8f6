#!/usr/bin/env python3
"""Reads a symbol cache file on its own (none of the program's code) and prints it: a line
"version <v> <last file id>", then per file "file", its path, id, "time" or "other-time" (whether
the stored time is the file's modification time to the nanosecond) and its top-level symbol
names joined by commas, separated by tabs.

The format: u32 version, i32 last file id, u16 file count, then per file a u64 time (seconds in
the low 34 bits, nanoseconds above), an i32 id, the globals record and the token record. A record
is three strings (u16 length and the bytes), a u8 count of class-name strings, i32 position, i32
length, u16 type bits, u16 flags, u16 child count and the children. Integers are little-endian and
nothing follows the last file. Usage: symbol_cache_dump.py <cache file>
"""
import os
import struct
import sys


class Reader:
    def __init__(self, data):
        self.data = data
        self.at = 0

    def take(self, fmt):
        size = struct.calcsize(fmt)
        if self.at + size > len(self.data):
            raise ValueError("file ends inside a value at byte %d" % self.at)
        value = struct.unpack_from(fmt, self.data, self.at)[0]
        self.at += size
        return value

    def string(self):
        length = self.take("<H")
        if self.at + length > len(self.data):
            raise ValueError("file ends inside a string at byte %d" % self.at)
        text = self.data[self.at:self.at + length].decode("utf-8")
        self.at += length
        return text

    def record(self):
        name = self.string()
        self.string()  # description
        self.string()  # category
        classes = [self.string() for _ in range(self.take("<B"))]
        self.take("<i")  # position
        self.take("<i")  # length
        self.take("<H")  # type bits
        flags = self.take("<H")
        children = [self.record() for _ in range(self.take("<H"))]
        return {"name": name, "classes": classes, "flags": flags, "children": children}


def main():
    with open(sys.argv[1], "rb") as f:
        reader = Reader(f.read())
    version = reader.take("<I")
    last_id = reader.take("<i")
    files = []
    for _ in range(reader.take("<H")):
        time = reader.take("<Q")
        file_id = reader.take("<i")
        globals_root = reader.record()
        reader.record()  # tokens
        path = globals_root["name"]
        seconds, nanos = time & ((1 << 34) - 1), time >> 34
        try:
            stat_ns = os.stat(path).st_mtime_ns
        except OSError:
            stat_ns = None
        same = stat_ns is not None and stat_ns == seconds * 1000000000 + nanos
        files.append("\t".join(["file", path, str(file_id), "time" if same else "other-time",
                                 ",".join(c["name"] for c in globals_root["children"])]))
    if reader.at != len(reader.data):
        raise ValueError("%d bytes after the last file" % (len(reader.data) - reader.at))
    print("version %d %d" % (version, last_id))
    for line in files:
        print(line)


if __name__ == "__main__":
    main()
