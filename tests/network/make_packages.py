#!/usr/bin/env python3
"""The update packages the network tests download, written with Python's
zipfile into the folder of the path given (which names the first):
  pkg.zip        nested folders, a deflated and a stored entry
  big_entry.zip  a 256 MiB entry between small ones, so a test can stop the
                 updater while that entry is being written
  climb.zip      an entry that climbs out of the target "Cura" and back in
  links.zip      entries below names that a test makes links
"""
import os
import sys
import zipfile

first = sys.argv[1]
folder = os.path.dirname(first)

with zipfile.ZipFile(first, "w") as z:
    z.writestr("readme.txt", "norbeck update\n", zipfile.ZIP_DEFLATED)
    z.writestr("sub/", "")
    z.writestr("sub/deeper/data.bin", bytes(range(256)) * 64, zipfile.ZIP_STORED)

with zipfile.ZipFile(os.path.join(folder, "big_entry.zip"), "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("a.txt", b"new a")
    with z.open("sub/big.bin", "w") as big:
        for _ in range(256):
            big.write(b"\x01" * (1 << 20))
    z.writestr("sub/c.txt", b"new c")

with zipfile.ZipFile(os.path.join(folder, "climb.zip"), "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("../x/../Cura/b.txt", b"B")
    z.writestr("a.txt", b"A")

with zipfile.ZipFile(os.path.join(folder, "links.zip"), "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("linked/x.txt", b"evil")
    z.writestr("file.txt", b"evil")
    z.writestr("ok.txt", b"ok")
