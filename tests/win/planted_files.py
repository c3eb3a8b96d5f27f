#!/usr/bin/env python3
"""Planted files of known content for the Wine fault tests, and where each
one is after a clean, restore or purge was cut short.

  plant DIR COUNT LIST SEED [FOLDERS]
      COUNT files of random content and size in FOLDERS subfolders of DIR,
      named after DIR (so that files of two plants differ in name),
      dated three days back (old enough for the Temp rule); LIST gets one
      "relative-path sha256" line each.
  state DIR LIST JOBDIR [REWRITTEN]
      Where each file of LIST is: at its own path (DIR) or as its stored copy
      in the job (below JOBDIR\\files, named "<8 digits>_<file name>"), each checked
      against its sha256. Writes LIST.state ("relative-path state" lines) and
      prints the count of each state on one line, then the bytes of the
      copies held. States:
        back      at its path, intact; no copy in the job
        held      the copy in the job intact; nothing at its path
        gone      in neither place
        both      intact at its path and in the job
        damaged   something else at its path, or a changed copy in the job
      A file of REWRITTEN (a list made by "rewrite": its program wrote it
      again) must hold the new content at its path: rewritten-held with its
      copy intact in the job, rewritten-gone without one, else damaged.
  rewrite DIR LIST STATE COUNT SEED REWRITTEN
      Plays the program that writes its file again: up to COUNT files in
      STATE (held or gone after a cut) get new content at their path;
      REWRITTEN lists them with their new sha256.
  answer ANSWER DIR LIST [REWRITTEN]
      Reads one line-mode answer of a restore: prints
      "restored=N false=M before=B", M counting the actions said "Geri
      alındı." for a file of LIST not back intact at its path, or for a
      rewritten one, B those said to have come back in an earlier restore
      (counted in M too when such a file is not back intact).
"""
import hashlib
import json
import os
import random
import sys
import time

THREE_DAYS = 3 * 24 * 3600
BACK_BEFORE = "Önceki, yarıda kalan geri almada özgün konumuna dönmüştü."


def read_list(path):
    entries = {}
    with open(path) as f:
        for line in f:
            rel, digest = line.rstrip("\n").rsplit(" ", 1)
            entries[rel] = digest
    return entries


def digest_of(path):
    try:
        with open(path, "rb") as f:
            return hashlib.sha256(f.read()).hexdigest()
    except OSError:
        return None


def plant(folder, count, list_path, seed, folders=10):
    rng = random.Random(seed)
    # Named after their folder, so that two plants never share a file name in one job.
    tag = os.path.basename(os.path.normpath(folder))
    when = time.time() - THREE_DAYS
    lines = []
    for i in range(count):
        rel = "d%02d/%s-%05d.tmp" % (i % folders, tag, i)
        path = os.path.join(folder, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        data = rng.randbytes(rng.randint(1, 6000))
        with open(path, "wb") as f:
            f.write(data)
        os.utime(path, (when, when))
        lines.append("%s %s\n" % (rel, hashlib.sha256(data).hexdigest()))
    with open(list_path, "w") as f:
        f.writelines(lines)


def stored_copies(job_dir):
    """File name → path of each stored copy in the job: in its files folder,
    or in the numbered folders below it that newer jobs spread them over."""
    copies = {}
    files = os.path.join(job_dir, "files")
    folders = [files]
    if os.path.isdir(files):
        folders += [os.path.join(files, n) for n in sorted(os.listdir(files))
                    if n.isdigit() and os.path.isdir(os.path.join(files, n))]
    for folder in folders:
        if not os.path.isdir(folder):
            continue
        for name in os.listdir(folder):
            if len(name) > 9 and name[8] == "_" and name[:8].isdigit():
                copies[name[9:]] = os.path.join(folder, name)
    return copies


def state(folder, list_path, job_dir, rewritten_path=None):
    planted = read_list(list_path)
    rewritten = read_list(rewritten_path) if rewritten_path else {}
    copies = stored_copies(job_dir) if job_dir else {}
    counts = {}
    held_bytes = 0
    lines = []
    for rel, digest in planted.items():
        here = digest_of(os.path.join(folder, rel))
        copy_path = copies.get(os.path.basename(rel))
        copy = digest_of(copy_path) if copy_path else None
        if copy is not None and copy != digest:
            kind = "damaged"
        elif rel in rewritten:
            kind = "damaged" if here != rewritten[rel] else ("rewritten-held" if copy else "rewritten-gone")
        elif here is not None and here != digest:
            kind = "damaged"
        elif here and copy:
            kind = "both"
        elif here:
            kind = "back"
        elif copy:
            kind = "held"
            held_bytes += os.path.getsize(copy_path)
        else:
            kind = "gone"
        counts[kind] = counts.get(kind, 0) + 1
        lines.append("%s %s\n" % (rel, kind))
    with open(list_path + ".state", "w") as f:
        f.writelines(lines)
    kinds = ["back", "held", "gone", "both", "damaged", "rewritten-held", "rewritten-gone"]
    print(" ".join("%s=%d" % (k, counts.get(k, 0)) for k in kinds) + " held-bytes=%d" % held_bytes)


def rewrite(folder, list_path, state_path, count, seed, rewritten_path):
    rng = random.Random(seed)
    with open(state_path) as f:
        states = [line.split() for line in f]
    lines = []
    for kind in ("held", "gone"):
        chosen = [rel for rel, k in states if k == kind]
        for rel in rng.sample(chosen, min(count, len(chosen))):
            data = ("rewritten by its program: %s\n" % rel).encode()
            path = os.path.join(folder, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(data)
            lines.append("%s %s\n" % (rel, hashlib.sha256(data).hexdigest()))
    with open(rewritten_path, "w") as f:
        f.writelines(lines)


def answer(answer_path, folder, list_path, rewritten_path=None):
    planted = read_list(list_path)
    rewritten = read_list(rewritten_path) if rewritten_path else {}
    by_name = {os.path.basename(rel): rel for rel in planted}
    with open(answer_path) as f:
        reply = json.loads(f.read())
    restored = false = before = 0
    for action in (reply.get("result") or {}).get("actions") or []:
        if action.get("ok") is not True:
            continue
        message = action.get("message")
        if message == "Geri alındı.":
            restored += 1
        elif message == BACK_BEFORE:
            before += 1
        else:
            continue
        rel = by_name.get(action.get("name"))
        if rel is None or rel in rewritten or digest_of(os.path.join(folder, rel)) != planted[rel]:
            false += 1
    print("restored=%d false=%d before=%d" % (restored, false, before))


def main(argv):
    command, args = argv[1], argv[2:]
    if command == "plant":
        plant(args[0], int(args[1]), args[2], int(args[3]), *(int(a) for a in args[4:5]))
    elif command == "state":
        state(args[0], args[1], args[2], *args[3:4])
    elif command == "rewrite":
        rewrite(args[0], args[1], args[2], int(args[3]), int(args[4]), args[5])
    elif command == "answer":
        answer(args[0], args[1], args[2], *args[3:4])
    else:
        sys.exit("unknown command: " + command)


if __name__ == "__main__":
    main(sys.argv)
