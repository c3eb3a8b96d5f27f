#!/usr/bin/env python3
"""Plants a large AppData profile for the inventory measure (not a test).

  bench/plant_appdata_profile.py <AppData folder> [folders] [files] [bytes]

Makes <folders> folders named BenchVendor000, BenchVendor001, ... spread in
turn over Local, Roaming and LocalLow under the AppData folder, with <files>
files in all (as even as the division allows) of <bytes> bytes each. Inside
each folder the files sit at four depths: the folder itself, cache\\,
logs\\ and data\\blobs\\v1\\. Four worker processes write the folders; prints
the number of files made and the seconds taken.
"""
import multiprocessing
import os
import sys
import time

ROOTS = ("Local", "Roaming", "LocalLow")
# (subfolder, share of the folder's files); the last takes the remainder.
LAYOUT = (("", 0.4), ("cache", 0.3), ("logs", 0.1), (os.path.join("data", "blobs", "v1"), None))


def plant_folder(job):
    folder, files, payload = job
    made = 0
    for sub, share in LAYOUT:
        count = files - made if share is None else int(files * share)
        target = os.path.join(folder, sub) if sub else folder
        os.makedirs(target, exist_ok=True)
        for i in range(count):
            fd = os.open(os.path.join(target, f"item{made + i:05d}.dat"), os.O_CREAT | os.O_WRONLY | os.O_TRUNC, 0o644)
            if payload:
                os.write(fd, payload)
            os.close(fd)
        made += count
    return made


def main():
    if not 2 <= len(sys.argv) <= 5:
        sys.exit(__doc__)
    appdata = sys.argv[1]
    folders = int(sys.argv[2]) if len(sys.argv) > 2 else 300
    files = int(sys.argv[3]) if len(sys.argv) > 3 else 1_000_000
    size = int(sys.argv[4]) if len(sys.argv) > 4 else 32
    payload = b"x" * size
    jobs = [(os.path.join(appdata, ROOTS[d % len(ROOTS)], f"BenchVendor{d:03d}"),
             files // folders + (1 if d < files % folders else 0), payload) for d in range(folders)]
    start = time.monotonic()
    with multiprocessing.Pool(4) as pool:
        made = sum(pool.imap_unordered(plant_folder, jobs, chunksize=4))
    print(f"planted_folders={folders} planted_files={made} plant_seconds={time.monotonic() - start:.1f}")


if __name__ == "__main__":
    main()
