#!/usr/bin/env python3
"""The small update package the network tests download, written with
Python's zipfile: nested folders, a deflated and a stored entry."""
import sys
import zipfile

with zipfile.ZipFile(sys.argv[1], "w") as z:
    z.writestr("readme.txt", "norbeck update\n", zipfile.ZIP_DEFLATED)
    z.writestr("sub/", "")
    z.writestr("sub/deeper/data.bin", bytes(range(256)) * 64, zipfile.ZIP_STORED)
