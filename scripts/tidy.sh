#!/usr/bin/env bash
# clang-tidy (.clang-tidy) over the program's own sources: the libraries and
# programs, not the tests, benchmarks and fuzz targets.
#
#   scripts/tidy.sh [FILE...]
#   scripts/tidy.sh --changed-since REV    # the sources changed since REV (git)
#
# With FILE only those sources are looked at. A whole run costs about 20 s
# of processor time per file, so each source that passes leaves a stamp
# keyed by what clang-tidy would read: the preprocessed source (its headers
# included), its compile flags, .clang-tidy and clang-tidy's version. The
# next run looks again only at sources whose key changed. The stamps live in
# TARN_TIDY_CACHE (default ~/.cache/tarn-tidy), shared by every clone, as
# ccache's objects are. A finding fails the run and leaves no stamp.
#
# The compile commands are build/compile_commands.json when that build is
# not a unity build; otherwise a configuration file by file is written to
# build/tidy (configured only, nothing compiled).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TARN_BUILD_DIR:-$here/build}"
cache="${TARN_TIDY_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tarn-tidy}"
tidy="${CLANG_TIDY:-clang-tidy}"
jobs="${TARN_TIDY_JOBS:-$(nproc)}"

bash "$here/scripts/install-deps.sh" >/dev/null
if [ "${1:-}" = "--changed-since" ]; then
  rev="$2"
  shift 2
  mapfile -t changed < <(git -C "$here" diff --name-only "$rev" -- '*.cpp' | sed "s|^|$here/|")
  present=()
  for f in "${changed[@]}"; do [ -f "$f" ] && present+=("$f"); done
  if [ "${#present[@]}" = 0 ]; then
    echo "tidy: no source changed since $rev"
    exit 0
  fi
  set -- "${present[@]}"
  export TARN_TIDY_CHANGED=1 # changed tests and benchmarks only: nothing to look at
fi
db="$build"
if [ ! -f "$db/compile_commands.json" ] || grep -q '/Unity/unity_' "$db/compile_commands.json"; then
  db="$build/tidy"
  # Configured again only when a CMake file is newer than its commands.
  if [ ! -f "$db/compile_commands.json" ] \
     || [ -n "$(find "$here" -path "$here/build*" -prune -o \( -name CMakeLists.txt -o -name '*.cmake' \) \
                  -newer "$db/compile_commands.json" -print -quit)" ]; then
    cmake -S "$here" -B "$db" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_UNITY_BUILD=OFF \
      -DTARN_BENCH=OFF -DTARN_FUZZ=OFF -DTARN_SANITIZE=OFF >/dev/null
  fi
fi
mkdir -p "$cache"

# The program's own sources in the compile commands (under the clone,
# outside any build folder, tests left out), each looked at unless its
# stamp is there, a few at a time.
python3 - "$here" "$db" "$cache" "$tidy" "$jobs" "$@" <<'EOF'
import concurrent.futures, hashlib, json, os, re, shlex, subprocess, sys

root, db, cache, tidy, jobs, wanted = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4], int(sys.argv[5]), sys.argv[6:]
wanted = {os.path.realpath(w) for w in wanted}
skip = {"tests", "bench", "fuzz"}
version = subprocess.run([tidy, "--version"], capture_output=True, text=True, check=True).stdout
with open(os.path.join(root, ".clang-tidy"), "rb") as f:
    config = f.read()

sources, seen = [], set()
for entry in json.load(open(os.path.join(db, "compile_commands.json"))):
    path = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
    rel = os.path.relpath(path, root)
    parts = rel.split(os.sep)
    if rel.startswith("..") or any(p in skip or p.startswith("build") or p.endswith("_autogen") for p in parts):
        continue
    if (wanted and path not in wanted) or path in seen:
        continue
    seen.add(path)
    sources.append((path, rel, entry["directory"], entry.get("arguments") or shlex.split(entry["command"])))
if not sources:
    print("tidy: no source to look at", file=sys.stderr)
    sys.exit(2 if wanted and not os.environ.get("TARN_TIDY_CHANGED") else 0)


def key(directory, args):
    # What clang-tidy reads: the preprocessed source with every header (no
    # line markers, so the clone's path does not count) and the flags.
    pre, i = ["clang++"], 1
    while i < len(args):
        if args[i] == "-o":
            i += 2
            continue
        if args[i] not in ("-c", "-Wno-subobject-linkage"):
            pre.append(args[i])
        i += 1
    h = hashlib.sha256()
    h.update(version.encode())
    h.update(config)
    h.update("\0".join(a.replace(root, "@") for a in pre).encode())
    run = subprocess.run(pre + ["-E", "-P", "-o", "-"], cwd=directory, capture_output=True)
    if run.returncode != 0:
        return None
    h.update(run.stdout)
    return h.hexdigest()[:40]


def check(source):
    path, rel, directory, args = source
    k = key(directory, args)
    if k and os.path.exists(os.path.join(cache, k)):
        return rel, True, ""
    run = subprocess.run([tidy, "-p", db, "--quiet", path], capture_output=True, text=True)
    out = "\n".join(l for l in (run.stdout + run.stderr).splitlines() if not re.fullmatch(r"\d+ warnings? generated\.", l))
    clean = run.returncode == 0 and not re.search(r": (warning|error):", out)
    if clean and k:
        with open(os.path.join(cache, k), "w") as f:
            f.write(rel + "\n")
    return rel, clean, out


print(f"tidy: {len(sources)} sources (stamps in {cache})", flush=True)
failed = []
with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
    for rel, clean, out in pool.map(check, sources):
        if not clean:
            failed.append(rel)
            print(out, file=sys.stderr, flush=True)
if failed:
    print("tidy: findings in " + " ".join(failed), file=sys.stderr)
    sys.exit(1)
print("tidy: clean")
EOF
