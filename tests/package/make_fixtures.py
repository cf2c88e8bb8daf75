#!/usr/bin/env python3
"""Writes the package fixtures into the folder given as the only argument.

Every fixture is built from scratch on each run, so no binary lives in the
source tree and the bytes of each fault are visible here.
"""
import os
import random
import shutil
import stat
import subprocess
import sys
import zipfile

out = sys.argv[1]
shutil.rmtree(out, ignore_errors=True)
os.makedirs(out)


def path(name):
    return os.path.join(out, name)


def write_zip(name, entries, method=zipfile.ZIP_DEFLATED):
    """entries: (name, bytes or None for a folder entry)."""
    with zipfile.ZipFile(path(name), "w", method) as z:
        for entry_name, data in entries:
            if data is None:
                info = zipfile.ZipInfo(entry_name)
                info.external_attr = (stat.S_IFDIR | 0o755) << 16 | 0x10
                z.writestr(info, b"")
            else:
                z.writestr(zipfile.ZipInfo(entry_name), data, compress_type=method)


def noisy_text(seed, size):
    """Compressible but not trivially repetitive, so deflate output is long."""
    rnd = random.Random(seed)
    words = [b"alpha", b"beta", b"gamma", b"delta", b"layer", b"gcode", b"\n"]
    parts, total = [], 0
    while total < size:
        w = rnd.choice(words) + b" "
        parts.append(w)
        total += len(w)
    return b"".join(parts)[:size]


write_zip("basic.zip", [("a.txt", b"A"), ("sub/", None), ("sub/b.txt", b"B")])
write_zip("empty_file.zip", [("e.txt", b""), ("f.txt", b"F")])
write_zip("only_folders.zip", [("d1/", None), ("d1/d2/", None), ("d3/", None)])
import warnings
with warnings.catch_warnings():
    warnings.simplefilter("ignore")  # the duplicate name is the point
    write_zip("duplicate.zip", [("a.txt", b"first"), ("a.txt", b"second")])
with open(path("not_a_zip.zip"), "wb") as f:
    f.write(b"<html><body>502 Bad Gateway</body></html>\n")

# One hostile entry followed by a harmless one, per package.
hostile = {
    "dotdot_slash": "../x",
    "dotdot_backslash": "..\\x",
    "sub_climb": "sub/../../x",
    "drive": "C:/x",
    "rooted": "/x",
    "unc": "\\\\server\\share\\x",
    "stream": "x:stream",
    "device": "CON",
    "device_in_folder": "sub/nul.txt",
    "sub_up": "sub/../a.txt",
    # Out and back in: the file lands inside, and no folder may appear beside
    # the target on the way.
    "climb_back": "../x/../T/x.txt",
    "climb_back_deep": "sub/../../x/y/../../T/x.txt",
}
for slug, name in hostile.items():
    write_zip(f"hostile_{slug}.zip", [(name, b"evil"), ("ok.txt", b"ok")])
with zipfile.ZipFile(path("hostile_link.zip"), "w") as z:
    info = zipfile.ZipInfo("lnk")
    info.create_system = 3
    info.external_attr = (stat.S_IFLNK | 0o777) << 16
    z.writestr(info, b"../x")
    z.writestr("ok.txt", b"ok")

# Three entries; the middle one is larger than the 2 MiB copy buffer, so a
# part of it has been written before the fault is met.
big = noisy_text(7, 3 * 1024 * 1024 + 123)
three = [("a.txt", b"new a"), ("big.bin", big), ("c.txt", b"new c")]

write_zip("truncated_source.zip", three, zipfile.ZIP_STORED)
with zipfile.ZipFile(path("truncated_source.zip")) as z:
    big_info = z.getinfo("big.bin")
data_start = big_info.header_offset + 30 + len("big.bin")
with open(path("truncated_source.zip"), "rb") as f:
    whole = f.read()
with open(path("truncated.zip"), "wb") as f:
    f.write(whole[: data_start + 2 * 1024 * 1024 + 4096])
os.remove(path("truncated_source.zip"))

write_zip("corrupt.zip", three, zipfile.ZIP_DEFLATED)
with zipfile.ZipFile(path("corrupt.zip")) as z:
    big_info = z.getinfo("big.bin")
data_start = big_info.header_offset + 30 + len("big.bin")
middle = data_start + big_info.compress_size // 2
with open(path("corrupt.zip"), "r+b") as f:
    f.seek(middle)
    f.write(bytes(random.Random(3).randrange(256) for _ in range(64)))

# The same tree packed by three different ZIP writers.
tree = path("tree")
os.makedirs(os.path.join(tree, "sub", "deeper"))
os.makedirs(os.path.join(tree, "emptydir"))
files = {
    "top.txt": b"top\r\n",
    "empty.dat": b"",
    "sub/mid.txt": b"middle",
    "sub/deeper/leaf.bin": noisy_text(11, 2 * 1024 * 1024 + 777),
}
for rel, data in files.items():
    with open(os.path.join(tree, rel), "wb") as f:
        f.write(data)
subprocess.run(["zip", "-q", "-r", path("tool_infozip.zip"), "."], cwd=tree, check=True)
subprocess.run(["bsdtar", "--format", "zip", "-cf", path("tool_bsdtar.zip"), "."],
               cwd=tree, check=True)
with zipfile.ZipFile(path("tool_python.zip"), "w", zipfile.ZIP_DEFLATED) as z:
    for folder, dirs, names in os.walk(tree):
        for d in sorted(dirs):
            z.write(os.path.join(folder, d), os.path.relpath(os.path.join(folder, d), tree))
        for n in sorted(names):
            z.write(os.path.join(folder, n), os.path.relpath(os.path.join(folder, n), tree))

# Deflate turns 64 MiB of zeros into about 64 KiB: a small package that
# unpacks to far more than it weighs. Then an ordinary file.
with zipfile.ZipFile(path("inflating.zip"), "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("first.txt", b"first")
    with z.open("zeros.bin", "w") as zeros:
        for _ in range(64):
            zeros.write(bytes(1 << 20))
    z.writestr("after.txt", b"after")

# The same, but both headers of zeros.bin claim 5 bytes: only the bytes that
# come out of the archive tell its real size.
shutil.copy(path("inflating.zip"), path("inflating_lie.zip"))
with zipfile.ZipFile(path("inflating_lie.zip")) as z:
    zeros_info = z.getinfo("zeros.bin")
with open(path("inflating_lie.zip"), "r+b") as f:
    whole = f.read()
    f.seek(zeros_info.header_offset + 22)
    f.write((5).to_bytes(4, "little"))
    central = whole.find(b"PK\x01\x02")
    while whole[central + 46:central + 46 + 9] != b"zeros.bin":
        central = whole.find(b"PK\x01\x02", central + 4)
    f.seek(central + 24)
    f.write((5).to_bytes(4, "little"))

# A large entry two folders down, so a test can act while it is written.
with zipfile.ZipFile(path("deep_big.zip"), "w", zipfile.ZIP_DEFLATED) as z:
    with z.open("deep/er/zeros.bin", "w") as zeros:
        for _ in range(128):
            zeros.write(bytes(1 << 20))
    z.writestr("deep/er/after.txt", b"after")

# Entries below folders that the tests replace with links.
write_zip("through_links.zip", [("linked/x.txt", b"evil"), ("linked/sub/y.txt", b"evil"),
                                ("file.txt", b"evil"), ("ok.txt", b"ok")])

with open(path("stamp"), "w") as f:
    f.write("ok\n")
