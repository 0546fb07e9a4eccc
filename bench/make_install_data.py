#!/usr/bin/env python3
"""Writes the install benchmark's file set and manifests under <www>.

  <www>/large/files/big.bin             one 512 MiB file
  <www>/small/files/dNN/fNNNN.bin       3,000 files of 4-200 KiB (fixed seed)
  <www>/small/files/bin/java            a stand-in "java" for the runtime manager's probe
  <www>/{large,small}/v1/game/current and v1/manifest/game/<version>
  <www>/small/v1/manifest/runtime/java17/linux/x64
  <www>/lists/*.txt                     curl configuration files (url + output per file)
"""
import hashlib
import json
import os
import random
import sys

www = sys.argv[1]
large_mib = int(os.environ.get("TESSORA_BENCH_LARGE_MIB", "512"))
small_count = int(os.environ.get("TESSORA_BENCH_SMALL_COUNT", "3000"))


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def entry(root, rel):
    path = os.path.join(root, "files", rel)
    digest = hashlib.sha256()
    size = 0
    with open(path, "rb") as f:
        while True:
            block = f.read(1 << 20)
            if not block:
                break
            digest.update(block)
            size += len(block)
    return {"path": rel, "size": size, "sha256": digest.hexdigest(), "download_url": "files/" + rel}


def manifests(name, files, entry_jar):
    root = os.path.join(www, name)
    game = {"target": "game/" + name, "metadata": {"entrypoint": {"jar": entry_jar}},
            "total_size": sum(f["size"] for f in files), "files": files}
    write(os.path.join(root, "v1/game/current"), json.dumps({"current_version": name}).encode())
    write(os.path.join(root, "v1/manifest/game", name), json.dumps(game).encode())


large_root = os.path.join(www, "large")
big = os.path.join(large_root, "files/big.bin")
if not os.path.exists(big) or os.path.getsize(big) != large_mib << 20:
    os.makedirs(os.path.dirname(big), exist_ok=True)
    with open(big, "wb") as f:
        for _ in range(large_mib):
            f.write(os.urandom(1 << 20))
large_files = [entry(large_root, "big.bin")]
manifests("large", large_files, "big.bin")

small_root = os.path.join(www, "small")
rng = random.Random(17)
small_files = []
for i in range(small_count):
    rel = "d%02d/f%04d.bin" % (i % 60, i)
    size = rng.randint(4, 200) * 1024
    path = os.path.join(small_root, "files", rel)
    if not os.path.exists(path) or os.path.getsize(path) != size:
        write(path, rng.randbytes(size))
    else:
        rng.randbytes(size)
    small_files.append(entry(small_root, rel))
write(os.path.join(small_root, "files/bin/java"),
      b"#!/bin/sh\necho 'openjdk version \"17.0.9\" 2023-10-17' >&2\n")
manifests("small", small_files, small_files[0]["path"])
runtime = {"target": "java17", "metadata": {"runtime": {"executable": "bin/java"}},
           "files": small_files + [entry(small_root, "bin/java")]}
runtime["total_size"] = sum(f["size"] for f in runtime["files"])
write(os.path.join(small_root, "v1/manifest/runtime/java17/linux/x64"), json.dumps(runtime).encode())

# curl configuration: one url/output pair per file, addresses relative to {base}.
lists = os.path.join(www, "lists")
os.makedirs(lists, exist_ok=True)
with open(os.path.join(lists, "small.txt"), "w") as f:
    for item in small_files:
        f.write('url = "{base}/small/files/%s"\noutput = "%s"\n' % (item["path"], item["path"]))
print("files: 1 x %d MiB, %d small files of %.1f MiB in all" %
      (large_mib, small_count, sum(f["size"] for f in small_files) / 1048576.0))
