#!/usr/bin/env python3
"""Packages for the full-disk update tests, written at build time.

  install.zip   stored (uncompressed) entries that replace the files of old/
                and add one, each large enough that a few of them fill the
                small volume; new/ holds what each entry unpacks to
  big.zip       one 2 MiB entry, for a download that cannot fit
  three.zip     "a.txt", "b.txt" and "sub/c.txt", each saying "new <name>"
"""
import os
import random
import sys
import zipfile

out = sys.argv[1]


def pattern(size, seed):
    return random.Random(seed).randbytes(size)


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


old = {
    "c.txt": b"old c\n",
    "a.bin": pattern(200 * 1024, 1),
    "b.bin": pattern(200 * 1024, 2),
    "sub/d.bin": pattern(200 * 1024, 3),
}
# Archive order: the small one first, so something always fits.
new = [
    ("c.txt", b"new c, a little longer than the old one\n"),
    ("a.bin", pattern(300 * 1024, 11)),
    ("b.bin", pattern(300 * 1024, 12)),
    ("sub/d.bin", pattern(300 * 1024, 13)),
    ("e.bin", pattern(300 * 1024, 14)),
]
for name, data in old.items():
    write(os.path.join(out, "old", name), data)
for name, data in new:
    write(os.path.join(out, "new", name), data)
with zipfile.ZipFile(os.path.join(out, "install.zip"), "w", zipfile.ZIP_STORED) as z:
    for name, data in new:
        z.writestr(name, data)
with zipfile.ZipFile(os.path.join(out, "big.zip"), "w", zipfile.ZIP_STORED) as z:
    z.writestr("big.bin", pattern(2 * 1024 * 1024, 21))
with zipfile.ZipFile(os.path.join(out, "three.zip"), "w", zipfile.ZIP_DEFLATED) as z:
    for name in ("a.txt", "b.txt", "sub/c.txt"):
        z.writestr(name, "new " + name)
open(os.path.join(out, "stamp"), "w").close()
