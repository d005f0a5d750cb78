#!/usr/bin/env python3
"""What zintel adds to the build of a crate that uses it.

    bench/compile/bench.py crates [--shape enums|generics|all] [--runs N] [--cores N]
    bench/compile/bench.py alone  [--runs N] [--cores N]
    bench/compile/bench.py engine [--opt [2 1 s 0]] [--unity N ...] [--as-built [--units N]] [--runs N]
    bench/compile/bench.py counts [--figures NAME ...] [--items N] [--jobs N] [--fuzz-seconds S]

`crates` generates one test crate per build (zintel, the same impls written
by hand, a derive that expands to nothing, and thiserror when Debian's
librust-thiserror-dev is installed) and times, alternating the builds in
every round, a cold build (`rm -rf target && cargo build`, wall and CPU) and
a rebuild of the final crate alone (`touch src/lib.rs && cargo build`). It
prints medians and each build's ratio to the hand-written one.

`alone` times the cold build of the zintel crate by itself (build script,
engine, src/lib.rs) against thiserror with its dependencies, and splits
zintel's wall time per unit from cargo's timing report.

`engine` compiles the engine's sources one by one at each optimisation level
and as jumbo units, and prints the CPU seconds of each compile; `--as-built`
adds the units build.rs compiles when `--units N` compiles can run at once
(default 2), read from its unit list, for this checkout and every `--base`,
alternated, with the ratio of the totals (`--opt` with no level compiles
only those).

`counts` counts instructions with valgrind, which repeats to a few hundredths
of a percent where time on a shared machine does not, and prints one table
(markdown), then the instructions of every kind of process it counted. Each
figure, by its `--figures` name (default: all of them, in this order):

  alone   The zintel crate alone, cold, in a fresh clone of the checkout's
          HEAD: `valgrind --tool=cachegrind --cache-sim=no
          --trace-children=yes cargo build`, every process but cargo's own,
          split into cc1plus + as (the engine compile, and the build
          script's `-E` probe), the build script's rustc, the crate's rustc,
          the linker and the rest. Then again with `cargo build -j1`, where
          build.rs compiles the engine as one unit.
  serde   A crate that builds serde with its derive (Debian's
          librust-serde-derive-dev, through the crate's own
          .cargo/config.toml) is built; then the dependency and one derive
          are added, zintel in one copy and thiserror (librust-thiserror-dev)
          in another, and the rebuild is counted as `alone` counts; and the
          ratio.
  final   The final crate of the `enums` and `generics` shapes (`--items`,
          default 1,000), for hand, zintel, pasted (zintel's expansion as
          source, printed by the checkout's `zintel-expand`), noop and
          thiserror: the crate's own rustc command, taken from `cargo build
          -v` after `touch src/lib.rs`, run once to warm up and then counted
          under cachegrind; the same for `cargo check` (incremental) on the
          enums crate. Each is given as a ratio to hand.
  split   callgrind on zintel's enums command: the engine (zintel_v1_expand
          and zintel_v1_free, inclusive), and the self cost of the Rust code
          in the macro's library by its mangled names (`symbol_class`):
          src/*.rs, the std generics it instantiates at the user's
          opt-level, the proc_macro client and prebuilt std code. Per 1,000
          items.
  abi     One 6-variant enum through the C ABI: the derive input rustc hands
          over (doc comments as `#[doc = r"…"]`) is written in the wire form
          by `encode_request`, as src/encode.rs writes it, and
          bench/engine/abi_count.cpp, linked against the libzintel_engine.a
          that build.rs made, passes it to `zintel_v1_expand`; callgrind
          counts that call and `zintel_v1_free`, and memcheck's heap
          summary the allocations (see abi_count.cpp for why the second
          call is the one counted). The driver has glibc's malloc; rustc
          has its own allocator, so the same call counts a little less
          there (`split`'s engine row, per 1,000).
  wall    Cold builds of the enums crate, zintel, hand and noop rotated,
          `--runs` rounds on `--cores` CPUs (default: all), medians and the
          ratios to hand; noop is the floor of any derive crate. Wall time, not a count: on a shared machine it is noisy.
  ccache  `CXX="ccache c++"` with a fresh cache: a cold build in one target
          directory, then in a second one; the engine units the cache
          served in the second (ccache's hit and miss counters).
  fuzz    `tree_fuzz` built as the README's Fuzzing section builds it
          (clang), run with two workers (`-fork=2`) for `--fuzz-seconds`
          from its seeds: the executions of the whole run over its seconds,
          from its last status line (each line's own exec/s is the rate of
          one job, and is shown as a range).

cargo and rustc are the toolchain's own binaries (`rustc --print sysroot`),
not rustup's proxies, so that the proxies are not counted; `--jobs` valgrind
runs go at once. A figure this machine cannot produce (valgrind, ccache,
clang, a Debian crate or the engine's archive missing, or a request the
engine does not expand) says so in its row instead of a number.

The machine is usually shared: read ratios from one run, not absolute
figures across runs. `--cores N` pins every process to the first N CPUs
(taskset) and gives cargo N jobs.
"""

import argparse
import json
import os
import re
import shlex
import shutil
import statistics
import subprocess
import sys
import time
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
DEBIAN_REGISTRY = Path("/usr/share/cargo/registry")

# --------------------------------------------------------------------------
# The test crates

# One enum of the `enums` shape: (variant declaration, message, match pattern,
# write! arguments).
ENUM_VARIANTS = [
    ("Unit", "the operation was cancelled", "Unit", ""),
    ("One(u32)", "cannot open file number {0}", "One(a)", ", a"),
    ("Two(u32, u64)", "offset {0} is past the end at {1}", "Two(a, b)", ", a, b"),
    (
        "Named { line: u32, column: u32 }",
        "syntax error at {line}:{column}",
        "Named { line, column }",
        ", line, column",
    ),
    ("Quoted { s: String }", "unexpected token {s:?}", "Quoted { s }", ", s"),
    ("Last", "no more input", "Last", ""),
]


def positional(message):
    """The message with its named and numbered placeholders made positional."""
    return re.sub(r"\{[a-z0-9_]+(:[^}]*)?\}", lambda m: "{" + (m.group(1) or "") + "}", message)


def enums_crate(build, count):
    out = [header(build)]
    for i in range(count):
        name = "Error{}".format(i)
        out.append("/// Errors of stage {}\n".format(i))
        out.append("#[derive(Debug{})]\n".format(derive(build)))
        out.append("pub enum {} {{\n".format(name))
        for decl, message, _, _ in ENUM_VARIANTS:
            out.append("    /// {}\n".format(message))
            if build == "thiserror":
                out.append('    #[error("{}")]\n'.format(message))
            out.append("    {},\n".format(decl))
        out.append("}\n")
        if build in ("hand", "noop"):
            out.append(
                "impl ::core::fmt::Display for {} {{\n"
                "    fn fmt(&self, f: &mut ::core::fmt::Formatter) -> ::core::fmt::Result {{\n"
                "        match self {{\n".format(name)
            )
            for _, message, pattern, args in ENUM_VARIANTS:
                out.append(
                    '            Self::{} => write!(f, "{}"{}),\n'.format(
                        pattern, positional(message), args
                    )
                )
            out.append("        }\n    }\n}\n")
        out.append("\n")
    return "".join(out)


def struct_attributes(build, message):
    """The doc comment holding `message`, the derive and, for thiserror, the
    same message in `#[error]`."""
    lines = "/// {}\n#[derive(Debug{})]\n".format(message, derive(build))
    if build == "thiserror":
        lines += '#[error("{}")]\n'.format(message)
    return lines


def generics_crate(build, count):
    out = [header(build)]
    for i in range(count):
        pair = "Pair{}".format(i)
        message = "{left} and {right:?} ({count} times)"
        out.append(struct_attributes(build, message))
        out.append(
            "pub struct {}<A, B>\nwhere\n    A: ::core::fmt::Display,\n"
            "    B: ::core::fmt::Debug + Clone,\n"
            "{{\n    pub left: A,\n    pub right: B,\n    pub count: usize,\n}}\n".format(pair)
        )
        if build in ("hand", "noop"):
            out.append(
                "impl<A, B> ::core::fmt::Display for {}<A, B>\nwhere\n"
                "    A: ::core::fmt::Display,\n    B: ::core::fmt::Debug + Clone,\n{{\n"
                "    fn fmt(&self, f: &mut ::core::fmt::Formatter) -> ::core::fmt::Result {{\n"
                '        write!(f, "{}", self.left, self.right, self.count)\n'
                "    }}\n}}\n".format(pair, positional(message))
            )
        wrap = "Wrap{}".format(i)
        message = "{1} items of {0:?}"
        out.append(struct_attributes(build, message))
        out.append(
            "pub struct {}<'a, T, const N: usize>(pub &'a [T; N], pub usize)\n"
            "where\n    T: ::core::fmt::Debug + 'a;\n".format(wrap)
        )
        if build in ("hand", "noop"):
            out.append(
                "impl<'a, T, const N: usize> ::core::fmt::Display for {}<'a, T, N>\n"
                "where\n    T: ::core::fmt::Debug + 'a,\n{{\n"
                "    fn fmt(&self, f: &mut ::core::fmt::Formatter) -> ::core::fmt::Result {{\n"
                '        write!(f, "{{}} items of {{:?}}", self.1, self.0)\n'
                "    }}\n}}\n".format(wrap)
            )
        out.append("\n")
    return "".join(out)


SHAPES = {"enums": enums_crate, "generics": generics_crate}


def header(build):
    lines = ["// Generated by bench/compile/bench.py.\n#![allow(dead_code)]\n"]
    if build.startswith("zintel"):
        lines.append("use zintel::Display;\n")
    elif build == "noop":
        lines.append("use noop_derive::Nothing;\n")
    lines.append("\n")
    return "".join(lines)


def derive(build):
    return {"noop": ", Nothing", "thiserror": ", thiserror::Error"}.get(
        build, ", Display" if build.startswith("zintel") else ""
    )


NOOP_LIB = """\
// A derive that expands to nothing: what any derive costs at the least.
extern crate proc_macro;
use proc_macro::TokenStream;

#[proc_macro_derive(Nothing)]
pub fn derive(_: TokenStream) -> TokenStream {
    TokenStream::new()
}
"""


def thiserror_dir():
    """The crate directory librust-thiserror-dev installs, if any."""
    if not DEBIAN_REGISTRY.is_dir():
        return None
    found = sorted(DEBIAN_REGISTRY.glob("thiserror-1.*"))
    return found[-1] if found else None


def write(path, text):
    path.parent.mkdir(parents=True, exist_ok=True)
    if not path.exists() or path.read_text() != text:
        path.write_text(text)


def manifest(name, dependencies, derive_crate=None):
    """A test crate's manifest. `derive_crate`, a path dependency, is built
    without incremental compilation, as cargo builds a crate from a registry:
    users get the derive from crates.io, and its peers here (thiserror, syn,
    quote, proc-macro2) come from a directory source, so they are built that
    way too."""
    text = (
        '[package]\nname = "{}"\nversion = "0.0.0"\nedition = "2021"\npublish = false\n\n'
        "[workspace]\n\n[dependencies]\n{}\n"
        "[profile.dev]\ndebug = 0\n".format(name, dependencies)
    )
    if derive_crate:
        text += "\n[profile.dev.package.{}]\nincremental = false\n".format(derive_crate)
    return text


def generate(work, shape, build, count, zintel):
    """Writes the crate of one shape and build; returns its directory.
    `zintel` maps each zintel build to its checkout."""
    crate = work / "{}-{}".format(shape, build)
    derive_crate = None
    if build in zintel:
        derive_crate = "zintel"
        deps = 'zintel = {{ path = "{}" }}\n'.format(zintel[build])
    elif build == "noop":
        noop = work / "noop-derive"
        write(
            noop / "Cargo.toml",
            '[package]\nname = "noop-derive"\nversion = "0.0.0"\nedition = "2021"\n'
            "publish = false\n\n[workspace]\n\n[lib]\nproc-macro = true\n",
        )
        write(noop / "src/lib.rs", NOOP_LIB)
        deps = 'noop-derive = {{ path = "{}" }}\n'.format(noop)
        derive_crate = "noop-derive"
    elif build == "thiserror":
        deps = 'thiserror = "1"\n'
        # Cargo resolves against the packaged crates only, offline.
        write(
            crate / ".cargo/config.toml",
            '[source.crates-io]\nreplace-with = "debian"\n\n'
            '[source.debian]\ndirectory = "{}"\n\n[net]\noffline = true\n'.format(DEBIAN_REGISTRY),
        )
    else:
        deps = ""
    write(crate / "Cargo.toml", manifest("bench-{}-{}".format(shape, build).lower(), deps, derive_crate))
    write(crate / "src/lib.rs", SHAPES[shape](build, count))
    # Resolve once, so that no timed build pays for it.
    run(["cargo", "generate-lockfile", "--offline"], crate, quiet=True)
    return crate


# --------------------------------------------------------------------------
# Timing


class Runner:
    def __init__(self, cores):
        self.cores = cores

    def command(self, args):
        if self.cores:
            return ["taskset", "-c", "0-{}".format(self.cores - 1)] + args
        return args

    def cargo_build(self, crate, extra=()):
        args = ["cargo", "build", "--quiet"] + list(extra)
        if self.cores:
            args += ["-j", str(self.cores)]
        return timed(self.command(args), crate)


def timed(args, cwd, env=None):
    """Runs `args` to completion; returns (wall s, CPU s of it and its children)."""
    start = time.monotonic()
    process = subprocess.Popen(args, cwd=cwd, env=env)
    _, status, usage = os.wait4(process.pid, 0)
    wall = time.monotonic() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("bench: `{}` failed in {}".format(" ".join(map(str, args)), cwd))
    return wall, usage.ru_utime + usage.ru_stime


def run(args, cwd, quiet=False):
    result = subprocess.run(args, cwd=cwd, capture_output=quiet, text=True)
    if result.returncode != 0:
        sys.exit(
            "bench: `{}` failed in {}\n{}".format(
                " ".join(map(str, args)), cwd, (result.stderr or "") if quiet else ""
            )
        )
    return result


def cold(runner, crate, extra=()):
    shutil.rmtree(crate / "target", ignore_errors=True)
    return runner.cargo_build(crate, extra)


def rebuild(runner, crate):
    (crate / "src/lib.rs").touch()
    return runner.cargo_build(crate)


def median(values):
    return statistics.median(values) if values else float("nan")


def print_table(title, builds, columns, results, base="hand"):
    """`results[build][column]` is a list of samples."""
    print("\n" + title)
    widths = [max(11, len(c) + 2) for c in columns]
    print("{:<22}".format("build") + "".join("{:>{}}".format(c, w) for c, w in zip(columns, widths)))
    for build in builds:
        cells = []
        for column, width in zip(columns, widths):
            value = median(results[build][column])
            cells.append("{:>{}}".format("{:.2f}s".format(value), width))
        print("{:<22}".format(build) + "".join(cells))
    for build in builds:
        if build == base:
            continue
        cells = []
        for column, width in zip(columns, widths):
            ratio = median(results[build][column]) / median(results[base][column])
            cells.append("{:>{}}".format("{:.2f}x".format(ratio), width))
        print("{:<22}".format(build + "/" + base) + "".join(cells))


# --------------------------------------------------------------------------
# Commands


def checkouts(args):
    """The zintel builds: this checkout (or --zintel), and each --base DIR as
    zintel-DIR."""
    found = {"zintel": Path(args.zintel).resolve()}
    for base in args.base:
        path = Path(base).resolve()
        found["zintel-" + path.name] = path
    return found


def cmd_crates(args):
    zintel = checkouts(args)
    builds = ["hand"] + list(zintel) + ["noop"]
    if thiserror_dir():
        builds.append("thiserror")
    else:
        print("bench: librust-thiserror-dev is not installed; thiserror left out", file=sys.stderr)
    if args.builds:
        builds = [b for b in builds if b in args.builds.split(",")]
    shapes = list(SHAPES) if args.shape == "all" else [args.shape]
    runner = Runner(args.cores)
    work = Path(args.work).resolve()
    print(
        "{}; {} items per crate; {} rounds; {}".format(
            ", ".join("{} at {}".format(b, p) for b, p in zintel.items()),
            args.items,
            args.runs,
            "{} cores (taskset, cargo -j)".format(args.cores) if args.cores else "all cores",
        )
    )
    for shape in shapes:
        crates = {b: generate(work, shape, b, args.items, zintel) for b in builds}
        columns = ["cold wall", "cold CPU", "final wall", "final CPU"]
        results = {b: {c: [] for c in columns} for b in builds}
        if args.final_only:
            columns = columns[2:]
            for build in builds:
                cold(runner, crates[build])
        for round_ in range(args.runs):
            # Rotate the order so that no build always follows the same one.
            order = builds[round_ % len(builds):] + builds[: round_ % len(builds)]
            for build in order:
                if not args.final_only:
                    wall, cpu = cold(runner, crates[build])
                    results[build]["cold wall"].append(wall)
                    results[build]["cold CPU"].append(cpu)
                for _ in range(args.rebuilds):
                    wall, cpu = rebuild(runner, crates[build])
                    results[build]["final wall"].append(wall)
                    results[build]["final CPU"].append(cpu)
            print("  {} round {}/{} done".format(shape, round_ + 1, args.runs), file=sys.stderr)
        print_table("{} (medians; ratios to hand-written)".format(shape), builds, columns, results)
        if "thiserror" in builds:
            ours = [b for b in builds if b in zintel]
            print_table("", ["thiserror"] + ours, columns, results, base="thiserror")


def timing_units(crate):
    """(name, target, seconds) per unit from cargo's last --timings report."""
    reports = sorted((crate / "target/cargo-timings").glob("cargo-timing-*.html"))
    if not reports:
        return []
    text = reports[-1].read_text()
    match = re.search(r"const UNIT_DATA = (\[.*?\]);\n", text, re.S)
    if not match:
        return []
    return [(u["name"], u["target"].strip(), u["duration"]) for u in json.loads(match.group(1))]


def cmd_alone(args):
    runner = Runner(args.cores)
    work = Path(args.work).resolve()
    zintel = checkouts(args)
    work = work / "alone"
    crates = {b: (generate(work, "enums", b, 1, zintel), "zintel") for b in zintel}
    if thiserror_dir():
        crates["thiserror"] = (generate(work, "enums", "thiserror", 1, zintel), "thiserror")
    results = {b: {"cold wall": [], "cold CPU": []} for b in crates}
    units = {}
    for round_ in range(args.runs):
        for build, (crate, package) in crates.items():
            wall, cpu = cold(runner, crate, ["-p", package, "--lib", "--timings"])
            results[build]["cold wall"].append(wall)
            results[build]["cold CPU"].append(cpu)
            for name, target, seconds in timing_units(crate):
                units.setdefault((build, name, target), []).append(seconds)
    print(
        "the crate alone, cold ({}; medians of {})".format(
            "{} cores".format(args.cores) if args.cores else "all cores", args.runs
        )
    )
    for build in crates:
        print(
            "  {:<10} wall {:.2f}s  CPU {:.2f}s".format(
                build, median(results[build]["cold wall"]), median(results[build]["cold CPU"])
            )
        )
    print("wall per unit (cargo --timings):")
    for (build, name, target), seconds in sorted(units.items()):
        print("  {:<10} {:<16} {:<14} {:.2f}s".format(build, name, target or "lib", median(seconds)))


def engine_sources():
    root = REPO / "engine"
    return sorted(p.relative_to(root).as_posix() for p in root.rglob("*.cpp"))


def layout_tables(text):
    """The groupings in the LAYOUTS of a toolchain/layout.rs, as lists (one
    per number of units, from two) of lists of source names."""
    body = re.search(r"pub const LAYOUTS: [^=]*= (&\[.*?\]);\n", text, re.S)
    if not body:
        return None
    # The nested slices as nested lists: tables, units, names.
    stack = [[]]
    for token in re.findall(r'&\[|\]|"[^"]*"', body.group(1)):
        if token == "&[":
            stack.append([])
        elif token == "]":
            done = stack.pop()
            stack[-1].append(done)
        else:
            stack[-1].append(token.strip('"'))
    if len(stack) != 1 or len(stack[0]) != 1:
        return None
    tables = stack[0][0]
    if not all(isinstance(u, list) for t in tables for u in t):
        return None
    return tables


def as_built(root, units=2):
    """The jumbo units the build.rs of checkout `root` compiles when `units`
    compiles can run at once, as (name, sources, -O flag), read from its
    toolchain/layout.rs (or, in older checkouts, its PARSER_SOURCES and unit
    list) and the flags of its toolchain/plan.rs."""
    engine = root / "engine"
    sources = sorted(p.relative_to(engine).as_posix() for p in engine.rglob("*.cpp"))
    layout = root / "toolchain" / "layout.rs"
    if layout.exists():
        tables = layout_tables(layout.read_text())
        if tables is None:
            sys.exit("bench: cannot read the engine's units from {}".format(layout))
        flag = light_flag(root)
        if units < 2:
            return [("engine0", sources, flag)]
        table = tables[min(units, len(tables) + 1) - 2]
        groups = [[s for s in sources if s in names] for names in table]
        # As build.rs does: a source the table does not name goes last.
        groups[-1] += [s for s in sources if not any(s in names for names in table)]
        return [("engine{}".format(i), g, flag) for i, g in enumerate(groups) if g]
    text = (root / "build.rs").read_text()
    listed = re.search(r"const PARSER_SOURCES: &\[&str\] = &\[(.*?)\];", text, re.S)
    efforts = re.findall(r'\((parser|rest), "(\w+)", Effort::(Full|Light)\)', text)
    if not efforts:
        # Later checkouts make every jumbo unit through one function, at the
        # engine's light effort.
        units = re.findall(r'jumbo_unit\(&dir, &(parser|rest), "(\w+)"\)', text)
        efforts = [(side, name, "Light") for side, name in units]
    if not listed or not efforts:
        sys.exit("bench: cannot read the engine's units from {}/build.rs".format(root))
    flags = {}
    plan = (root / "toolchain" / "plan.rs").read_text()
    for effort in ("Full", "Light"):
        flag = re.search(r"\(Syntax::Gnu, false, Effort::{}\) => &\[\"(-O\w+)\"\]".format(effort), plan)
        if not flag:
            sys.exit("bench: cannot read the {} flag from {}/toolchain/plan.rs".format(effort, root))
        flags[effort] = flag.group(1)
    parser = re.findall(r'"([^"]+)"', listed.group(1))
    share = {
        "parser": [s for s in sources if s in parser],
        "rest": [s for s in sources if s not in parser],
    }
    return [
        (name, share[side], flags[effort])
        for side, name, effort in efforts
        if share[side]
    ]


def light_flag(root):
    """The -O flag of the engine's light effort in checkout `root`."""
    plan = (root / "toolchain" / "plan.rs").read_text()
    flag = re.search(r"\(Syntax::Gnu, false, Effort::Light\) => &\[\"(-O\w+)\"\]", plan)
    if not flag:
        sys.exit("bench: cannot read the Light flag from {}/toolchain/plan.rs".format(root))
    return flag.group(1)


def balanced(sources, n):
    """`sources` in `n` groups of about equal size (largest first)."""
    sizes = {s: (REPO / "engine" / s).stat().st_size for s in sources}
    groups = [[] for _ in range(n)]
    totals = [0] * n
    for source in sorted(sources, key=lambda s: -sizes[s]):
        i = totals.index(min(totals))
        groups[i].append(source)
        totals[i] += sizes[source]
    return [sorted(g) for g in groups if g]


def cmd_engine(args):
    cxx = os.environ.get("CXX", "g++").split()
    work = Path(args.work).resolve() / "engine"
    work.mkdir(parents=True, exist_ok=True)
    sources = engine_sources()
    units = {s: REPO / "engine" / s for s in sources}
    for n in args.unity:
        for i, group in enumerate(balanced(sources, n)):
            path = work / "jumbo{}_{}.cpp".format(n, i)
            write(path, "".join('#include "{}"\n'.format(REPO / "engine" / s) for s in group))
            units["jumbo{}/{}".format(n, i)] = path
    # The units each checkout's build.rs compiles: this one's, and those of
    # every --base, alternated in every round.
    checkouts = [REPO] + [Path(b).resolve() for b in args.base] if args.as_built else []
    built = []
    for root in checkouts:
        for name, group, opt in as_built(root, args.units):
            path = work / "built_{}_{}.cpp".format(len(built), name)
            write(path, "".join('#include "{}"\n'.format(root / "engine" / s) for s in group))
            built.append((root, "{} {}".format(name, opt), path, opt))
    runner = Runner(args.cores)
    results = {}
    args.opt = ["-O" + level.lstrip("-O") for level in args.opt]

    def compile_cpu(path, opt, root=REPO):
        flags = ["-std=c++17", opt, "-fPIC", "-fvisibility=hidden", "-I", str(root / "engine")]
        out = work / "out.o"
        return timed(runner.command(cxx + flags + ["-c", str(path), "-o", str(out)]), work)[1]

    for round_ in range(args.runs):
        for opt in args.opt:
            for name, path in units.items():
                results.setdefault((opt, name), []).append(compile_cpu(path, opt))
        for root, name, path, opt in built:
            results.setdefault(("built", root, name), []).append(compile_cpu(path, opt, root))
    if args.opt:
        print("CPU seconds per compile unit ({}; medians of {})".format(" ".join(cxx), args.runs))
        print("{:<28}".format("unit") + "".join("{:>8}".format(o) for o in args.opt))
        for name in units:
            print(
                "{:<28}".format(name)
                + "".join("{:>8.2f}".format(median(results[(o, name)])) for o in args.opt)
            )
        groups = [("all units", sources)] + [
            ("jumbo x{}".format(n), [k for k in units if k.startswith("jumbo{}/".format(n))])
            for n in args.unity
        ]
        for label, names in groups:
            print(
                "{:<28}".format("total, " + label)
                + "".join(
                    "{:>8.2f}".format(sum(median(results[(o, n)]) for n in names)) for o in args.opt
                )
            )
    totals = {}
    for root in checkouts:
        print("as {}/build.rs compiles it (CPU seconds, medians of {}):".format(root, args.runs))
        for r, name, _, _ in built:
            if r == root:
                seconds = median(results[("built", root, name)])
                totals[root] = totals.get(root, 0.0) + seconds
                print("  {:<26}{:>8.2f}".format(name, seconds))
        print("  {:<26}{:>8.2f}".format("total", totals[root]))
    for root in checkouts[1:]:
        print("{} / {}: {:.2f}x".format(REPO.name, root.name, totals[REPO] / totals[root]))


# --------------------------------------------------------------------------
# Instruction counts (`counts`)
#
# valgrind counts instructions exactly and repeatably, where wall and CPU
# time on a shared machine are noisy: cachegrind (`--cache-sim=no`) for
# totals, callgrind for the splits inside one process.

COUNT_FIGURES = ["alone", "serde", "final", "split", "abi", "wall", "ccache", "fuzz"]


class Unavailable(Exception):
    """A figure this machine cannot produce; the text says why."""


def toolchain():
    """The real cargo and rustc of the toolchain `rustc` on PATH runs.
    rustup's proxies in front of them would be counted as processes of
    their own (and their exec would write over the count of the process
    they replace), so they are bypassed: cargo runs with RUSTC set to the
    real rustc."""
    sysroot = subprocess.run(
        ["rustc", "--print", "sysroot"], capture_output=True, text=True, check=True
    ).stdout.strip()
    found = []
    for name in ("cargo", "rustc"):
        path = Path(sysroot) / "bin" / name
        found.append(str(path) if path.exists() else shutil.which(name))
    return found


def tool_env(rustc, extra=None):
    env = dict(os.environ)
    env["RUSTC"] = rustc
    # The user's CXX and flags would change what is measured.
    for name in ("CXX", "CXXFLAGS", "CARGO_TARGET_DIR", "RUSTFLAGS", "CARGO_BUILD_JOBS"):
        env.pop(name, None)
    env.update(extra or {})
    return env


def need(program):
    if not shutil.which(program):
        raise Unavailable("`{}` is not installed".format(program))


def valgrind(tool, args, cwd, out, env=None, children=False, options=()):
    """Runs `args` under valgrind's `tool`, every output file in the fresh
    directory `out`; returns `out`."""
    need("valgrind")
    shutil.rmtree(out, ignore_errors=True)
    out.mkdir(parents=True)
    command = ["valgrind", "--tool=" + tool, "--log-file={}/log.%p".format(out)]
    if tool == "cachegrind":
        command += ["--cache-sim=no", "--cachegrind-out-file={}/out.%p".format(out)]
    elif tool == "callgrind":
        command += ["--callgrind-out-file={}/out.%p".format(out)]
    if children:
        command.append("--trace-children=yes")
    result = subprocess.run(
        command + list(options) + list(args), cwd=cwd, env=env, capture_output=True, text=True
    )
    if result.returncode != 0:
        logs = "".join(p.read_text(errors="replace")[-2000:] for p in sorted(out.glob("log.*")))
        raise Unavailable(
            "`{}` failed under valgrind in {}:\n{}{}".format(
                " ".join(map(str, args)), cwd, result.stderr[-3000:], logs
            )
        )
    return out


def processes(out):
    """(command line, instructions) of every process cachegrind counted in
    `out`."""
    found = []
    for path in sorted(out.glob("out.*")):
        cmd, total = "", None
        for line in path.read_text(errors="replace").splitlines():
            if line.startswith("cmd: "):
                cmd = line[5:]
            elif line.startswith("summary: "):
                total = int(line.split()[1])
        if total is not None:
            found.append((cmd, total))
    return found


LINKERS = {"rust-lld", "ld", "ld.lld", "ld.bfd", "ld.gold", "collect2", "lld", "mold"}


def crate_name(words):
    for i, word in enumerate(words[:-1]):
        if word == "--crate-name":
            return words[i + 1]
    return None


def classify(cmd, crate):
    """The row a process of a cargo build is counted in; None for cargo's
    own process. `crate` is the crate whose rustc has a row of its own."""
    words = cmd.split()
    exe = os.path.basename(words[0]) if words else ""
    if exe == "cargo":
        return None
    if exe in ("cc1plus", "cc1"):
        # The build script's `-E` probe of the compiler.
        return "probe" if "-E" in words else "cc1plus"
    if exe == "as":
        return "as"
    if exe == "rustc":
        name = crate_name(words)
        if name == "build_script_build":
            return "rustc, build script"
        if name == crate:
            return "rustc, crate"
        return "rustc, other ({})".format(name) if name else "rustc, cargo's queries"
    if exe in LINKERS:
        return "linker"
    return "rest ({})".format(exe)


def split_build(out, crate):
    """Instructions of a counted cargo build by row, cargo's own process
    left out."""
    rows = {}
    for cmd, total in processes(out):
        row = classify(cmd, crate)
        if row is not None:
            rows[row] = rows.get(row, 0) + total
    return rows


def giga(n):
    return "{:.2f} G".format(n / 1e9)


def fresh_clone(zintel, work, name):
    """A clone of the checkout's HEAD (what is committed is measured)."""
    clone = work / name
    shutil.rmtree(clone, ignore_errors=True)
    run(["git", "clone", "--quiet", "--no-hardlinks", str(zintel), str(clone)], work, quiet=True)
    return clone


def counted_cargo_build(cargo, rustc, crate, out, extra=(), env=None):
    shutil.rmtree(crate / "target", ignore_errors=True)
    valgrind(
        "cachegrind",
        [cargo, "build", "--quiet"] + list(extra),
        crate,
        out,
        env=tool_env(rustc, env),
        children=True,
    )


def figure_alone(ctx):
    """The zintel crate alone, cold, default jobs (two engine units) and -j1
    (one)."""
    cargo, rustc = ctx.tools
    rows = []
    layouts = {}
    for label, extra in (("two units", []), ("one unit", ["-j1"])):
        clone = fresh_clone(ctx.zintel, ctx.work, "alone-" + ("j1" if extra else "jn"))
        counted_cargo_build(cargo, rustc, clone, ctx.work / "cg-alone-{}".format(len(layouts)), extra)
        split = split_build(ctx.work / "cg-alone-{}".format(len(layouts)), "zintel")
        layouts[label] = split
        ctx.clone = clone
    split = layouts["two units"]
    total = sum(split.values())
    engine = split.get("cc1plus", 0) + split.get("as", 0) + split.get("probe", 0)
    linker = split.get("linker", 0)
    rest = total - engine - linker - split.get("rustc, build script", 0) - split.get("rustc, crate", 0)
    rows.append(("zintel crate alone, cold, every process but cargo's own", giga(total)))
    rows.append(
        (
            "… engine compile: cc1plus + as (two units; the -E probe {} of it)".format(
                giga(split.get("probe", 0))
            ),
            giga(engine),
        )
    )
    rows.append(("… rustc compiling the build script", giga(split.get("rustc, build script", 0))))
    rows.append(("… rustc compiling the crate", giga(split.get("rustc, crate", 0))))
    rows.append(("… linker", giga(linker)))
    rows.append(("… the rest (cc and ar drivers, the build script's run, cargo's rustc queries)", giga(rest)))
    one = layouts["one unit"]
    rows.append(
        (
            "engine compile as one unit (`cargo build -j1`), cc1plus + as",
            giga(one.get("cc1plus", 0) + one.get("as", 0) + one.get("probe", 0)),
        )
    )
    ctx.detail.append(("alone, default jobs", split))
    ctx.detail.append(("alone, -j1", one))
    return rows


SERDE_LIB = """\
// Generated by bench/compile/bench.py.
#[derive(serde::Serialize)]
pub struct Config {
    pub name: String,
    pub retries: u32,
}
"""

SERDE_ADDED = {
    "zintel": "/// config {name}\n#[derive(Debug, zintel::Display)]\n",
    "thiserror": '#[derive(Debug, thiserror::Error)]\n#[error("config {name}")]\n',
}


def serde_crate(work, build, zintel, with_derive):
    crate = work / "serde-{}".format(build)
    deps = 'serde = { version = "1", features = ["derive"] }\n'
    lib = SERDE_LIB
    derive_crate = None
    if with_derive:
        if build == "zintel":
            deps += 'zintel = {{ path = "{}" }}\n'.format(zintel)
            derive_crate = "zintel"
        else:
            deps += 'thiserror = "1"\n'
        lib += "\n" + SERDE_ADDED[build] + "pub struct Shown {\n    pub name: String,\n}\n"
    write(
        crate / ".cargo/config.toml",
        '[source.crates-io]\nreplace-with = "debian"\n\n'
        '[source.debian]\ndirectory = "{}"\n\n[net]\noffline = true\n'.format(DEBIAN_REGISTRY),
    )
    write(crate / "Cargo.toml", manifest("bench-serde-{}".format(build), deps, derive_crate))
    write(crate / "src/lib.rs", lib)
    return crate


def figure_serde(ctx):
    cargo, rustc = ctx.tools
    if not (DEBIAN_REGISTRY / "serde_derive-1.0.152").exists() and not list(DEBIAN_REGISTRY.glob("serde_derive-1.*")):
        raise Unavailable("Debian's librust-serde-derive-dev is not installed")
    if not thiserror_dir():
        raise Unavailable("Debian's librust-thiserror-dev is not installed")
    added = {}
    for build in ("zintel", "thiserror"):
        crate = serde_crate(ctx.work, build, ctx.zintel, False)
        shutil.rmtree(crate / "target", ignore_errors=True)
        (crate / "Cargo.lock").unlink(missing_ok=True)
        run([cargo, "build", "--quiet"], crate, quiet=True)
        serde_crate(ctx.work, build, ctx.zintel, True)
        out = ctx.work / "cg-serde-{}".format(build)
        valgrind("cachegrind", [cargo, "build", "--quiet"], crate, out, env=tool_env(rustc), children=True)
        split = split_build(out, "bench_serde_{}".format(build))
        added[build] = split
        ctx.detail.append(("serde crate, adding " + build, split))
    z, t = sum(added["zintel"].values()), sum(added["thiserror"].values())
    return [
        ("adding zintel to a crate that builds serde with its derive", giga(z)),
        ("adding thiserror to it", giga(t)),
        ("ratio zintel ÷ thiserror", "{:.2f}×".format(z / t)),
    ]


def pasted_source(work, shape, count, expand):
    """The zintel crate's source with every derive replaced by its
    expansion, as `zintel-expand` prints it: the same impls, as source."""
    source = work / "{}-zintel-source.rs".format(shape)
    write(source, SHAPES[shape]("zintel", count))
    result = subprocess.run([str(expand), str(source)], capture_output=True, text=True)
    if result.returncode != 0:
        raise Unavailable("zintel-expand failed: " + result.stderr[-500:])
    out = result.stdout.replace("use zintel::Display;\n", "")
    out = out.replace("#[derive(Debug, Display)]", "#[derive(Debug)]")
    return out


def host_binary(ctx):
    """`zintel-expand`, built from the measured checkout."""
    cargo, rustc = ctx.tools
    clone = ctx.work / "host"
    if not (clone / "target/debug/zintel-expand").exists():
        clone = fresh_clone(ctx.zintel, ctx.work, "host")
        run([cargo, "build", "--quiet", "--features", "cli", "--bin", "zintel-expand"], clone, quiet=True)
    return clone / "target/debug/zintel-expand"


def rustc_command(cargo, rustc, crate, subcommand, name):
    """The crate's own rustc command line, as `cargo SUBCOMMAND -v` runs it
    after `touch src/lib.rs`."""
    env = tool_env(rustc)
    subprocess.run([cargo, subcommand], cwd=crate, env=env, capture_output=True, check=True)
    (crate / "src/lib.rs").touch()
    result = subprocess.run(
        [cargo, subcommand, "-v"], cwd=crate, env=env, capture_output=True, text=True, check=True
    )
    for line in result.stderr.splitlines():
        match = re.match(r"\s*Running `(.*)`$", line)
        if match:
            words = shlex.split(match.group(1))
            if crate_name(words) == name:
                return words
    raise Unavailable("no rustc command for {} in `cargo {} -v`".format(name, subcommand))


def count_command(words, cwd, out, rustc):
    """Instructions of one run of `words` (a rustc command), after one
    warm-up run."""
    env = tool_env(rustc)
    subprocess.run(words, cwd=cwd, env=env, capture_output=True, check=True)
    valgrind("cachegrind", words, cwd, out, env=env)
    return sum(total for _, total in processes(out))


FINAL_BUILDS = ["hand", "zintel", "pasted", "noop", "thiserror"]


def final_crates(ctx):
    """The crates of the final-crate figures, generated once."""
    if getattr(ctx, "final", None):
        return ctx.final
    expand = host_binary(ctx)
    zintel = {"zintel": ctx.zintel}
    builds = [b for b in FINAL_BUILDS if b != "thiserror" or thiserror_dir()]
    work = ctx.work / "final"
    crates = {}
    for shape in SHAPES:
        for build in builds:
            if build == "pasted":
                crate = work / "{}-pasted".format(shape)
                write(crate / "Cargo.toml", manifest("bench-{}-pasted".format(shape), ""))
                write(crate / "src/lib.rs", pasted_source(work, shape, ctx.items, expand))
                run(["cargo", "generate-lockfile", "--offline"], crate, quiet=True)
            else:
                crate = generate(work, shape, build, ctx.items, zintel)
            crates[(shape, build)] = crate
    ctx.final = crates
    return crates


def figure_final(ctx):
    cargo, rustc = ctx.tools
    crates = final_crates(ctx)
    jobs = []
    for (shape, build), crate in crates.items():
        name = "bench_{}_{}".format(shape, build)
        kinds = ["build"] + (["check"] if shape == "enums" and build != "thiserror" else [])
        jobs.append((shape, build, crate, name, kinds))

    def measure(job):
        shape, build, crate, name, kinds = job
        counts = {}
        for kind in kinds:
            words = rustc_command(cargo, rustc, crate, kind, name)
            out = ctx.work / "cg-final-{}-{}-{}".format(shape, build, kind)
            counts[kind] = count_command(words, crate, out, rustc)
        return (shape, build), counts

    results = dict(parallel(ctx.jobs, measure, jobs))
    rows = []
    for shape in SHAPES:
        hand = results[(shape, "hand")]["build"]
        for build in FINAL_BUILDS:
            if (shape, build) in results:
                n = results[(shape, build)]["build"]
                rows.append(
                    (
                        "final crate, {} ×{}, {}: rustc instructions, ÷ hand".format(shape, ctx.items, build),
                        "{:.3f} G ({:.3f})".format(n / 1e9, n / hand),
                    )
                )
    hand = results[("enums", "hand")]["check"]
    for build in FINAL_BUILDS:
        counts = results.get(("enums", build), {})
        if "check" in counts:
            rows.append(
                (
                    "`cargo check` incremental, enums ×{}, {}, ÷ hand".format(ctx.items, build),
                    "{:.3f} G ({:.3f})".format(counts["check"] / 1e9, counts["check"] / hand),
                )
            )
    return rows


RUST_HASH = re.compile(r"17h[0-9a-f]{16}E$")
V0_CRATE = re.compile(r"C(?:s[0-9A-Za-z]*_)?(\d+)")


def symbol_class(symbol):
    """What a function in the macro's library is, by its mangled name.
    The crate's own code and the generics it instantiates carry legacy
    Rust names (`_ZN…17h<hash>E`); the code of the prebuilt std and
    proc_macro carries v0 names (`_R…`) on current toolchains; C++ names
    have no hash. So: `lib` (src/*.rs), `generics` (std generics the
    crate instantiates, compiled at the user's opt-level), `proc_macro`
    (its client side of the bridge, prebuilt or instantiated), `std`
    (prebuilt std code) and `engine` (C++: the engine and its runtime). On
    a toolchain whose std has legacy names, its prebuilt code counts as
    `generics`."""
    if symbol.startswith("_R"):
        match = V0_CRATE.search(symbol, 2)
        name = ""
        if match:
            name = symbol[match.end() : match.end() + int(match.group(1))]
        return {"zintel": "lib", "proc_macro": "proc_macro"}.get(name, "std")
    if not RUST_HASH.search(symbol):
        return "engine"
    # Legacy mangling: `_ZN`, then each path segment after its length; an
    # impl's first segment is `_$LT$Type$u20$as$u20$Trait$GT$`.
    match = re.match(r"_ZN(\d+)", symbol)
    first = symbol[match.end() : match.end() + int(match.group(1))] if match else ""
    if first.startswith("_$LT$"):
        first = first[len("_$LT$") :]
    first = first.split("..")[0].split("$")[0]
    return {"zintel": "lib", "proc_macro": "proc_macro"}.get(first, "generics")


def figure_split(ctx):
    """Where the instructions of zintel's final crate go, by callgrind: the
    engine's two C functions inclusive, and the self cost of the Rust code
    in the macro's library by crate."""
    cargo, rustc = ctx.tools
    need("callgrind_annotate")
    crate = final_crates(ctx)[("enums", "zintel")]
    words = rustc_command(cargo, rustc, crate, "build", "bench_enums_zintel")
    env = tool_env(rustc)
    subprocess.run(words, cwd=crate, env=env, capture_output=True, check=True)
    out = valgrind("callgrind", words, crate, ctx.work / "cgr-split", env=env, options=["--demangle=no"])
    files = sorted(out.glob("out.*"))
    inclusive = annotate(files[0], True)
    exclusive = annotate(files[0], False)
    engine = sum(n for fn, obj, n in inclusive if fn in ("zintel_v1_expand", "zintel_v1_free"))
    parts = {"lib": 0, "generics": 0, "proc_macro": 0, "std": 0, "engine": 0}
    for fn, obj, n in exclusive:
        if re.search(r"/libzintel-[0-9a-f]+\.so$", obj):
            parts[symbol_class(fn)] += n
    per = 1000.0 / ctx.items

    def mega(n):
        return "{:.0f} M".format(n * per / 1e6)

    return [
        ("engine, zintel_v1_expand + zintel_v1_free inclusive, per 1,000 enums", mega(engine)),
        (
            "src/*.rs + the std generics it instantiates, self, per 1,000 enums (lib {}, generics {})".format(
                mega(parts["lib"]), mega(parts["generics"])
            ),
            mega(parts["lib"] + parts["generics"]),
        ),
        ("proc_macro client code in the macro's library, self, per 1,000 enums", mega(parts["proc_macro"])),
        ("prebuilt std code in the macro's library, self, per 1,000 enums", mega(parts["std"])),
    ]


def annotate(path, inclusive):
    """(function, object, instructions) from callgrind_annotate."""
    result = subprocess.run(
        ["callgrind_annotate", "--inclusive={}".format("yes" if inclusive else "no"), "--threshold=100", str(path)],
        capture_output=True,
        text=True,
        check=True,
    )
    found = []
    for line in result.stdout.splitlines():
        match = re.match(r"\s*([\d,]+)\s+(?:\([^)]*\)\s+)?\S*?:(\S+)\s+\[(.*)\]\s*$", line)
        if match:
            # A function in a cycle of calls is listed once per depth, its
            # name followed by `'2` and so on.
            function = re.sub(r"'\d+$", "", match.group(2))
            found.append((function, match.group(3), int(match.group(1).replace(",", ""))))
    return found


# The derive input of one 6-variant enum (the `enums` shape), as rustc hands
# it to the derive: the `#[derive]` itself taken off, each doc comment a
# `#[doc = r"…"]` attribute.
ABI_ENUM = "/// Errors of stage 7\npub enum Error7 {\n" + "".join(
    "    /// {}\n    {},\n".format(message, decl) for decl, message, _, _ in ENUM_VARIANTS
) + "}\n"


def derive_trees(source):
    """The token trees of `source` (doc comments, identifiers, punctuation
    and groups: what ABI_ENUM holds), as nested lists of (kind, text) and
    ("group", delimiter, children)."""
    stack = [[]]
    closers = {")": "(", "]": "[", "}": "{"}
    i = 0
    while i < len(source):
        c = source[i]
        if source.startswith("///", i):
            end = source.index("\n", i)
            text = source[i + 3 : end]
            stack[-1].append(("punct", "#", False))
            stack[-1].append(("group", "[", [("ident", "doc"), ("punct", "=", False), ("literal", 'r"{}"'.format(text))]))
            i = end
        elif c.isspace():
            i += 1
        elif c.isalpha() or c == "_":
            j = i
            while j < len(source) and (source[j].isalnum() or source[j] == "_"):
                j += 1
            stack[-1].append(("ident", source[i:j]))
            i = j
        elif c in "([{":
            stack.append([])
            stack[-1].append(c)
            i += 1
        elif c in ")]}":
            children = stack.pop()
            opener = children.pop(0)
            if opener != closers[c]:
                raise ValueError("unbalanced " + c)
            stack[-1].append(("group", opener, children))
            i += 1
        elif c in ",:;=#<>&!?.+-*/'":
            joint = i + 1 < len(source) and source[i + 1] in ",:;=#<>&!?.+-*/"
            stack[-1].append(("punct", c, joint))
            i += 1
        else:
            raise ValueError("cannot lex {!r}".format(c))
    return stack[0]


def varint(n, width=0):
    out = bytearray()
    while True:
        byte = n & 0x7F
        n >>= 7
        if n or len(out) + 1 < width:
            out.append(byte | 0x80)
        else:
            out.append(byte)
            return bytes(out)


def encode_request(trees, version):
    """The request src/encode.rs writes for `trees`: every count padded to five
    bytes, as the crate fills them in after the walk."""
    out = bytearray(b"ZTL" + bytes([version, 0]))
    delimiters = {"(": 0, "{": 1, "[": 2}

    def stream(items):
        out.extend(varint(len(items), 5))
        for tree in items:
            kind = tree[0]
            if kind == "group":
                out.extend([6, delimiters[tree[1]]])
                stream(tree[2])
            elif kind == "punct":
                out.extend([4 if tree[2] else 3, ord(tree[1])])
            else:
                text = tree[1].encode()
                out.append(1 if kind == "ident" else 5)
                out.extend(varint(len(text)))
                out.extend(text)

    stream(trees)
    return bytes(out)


def engine_archive(ctx):
    """The engine's archive as build.rs made it, from a plain cargo build of
    the checkout."""
    cargo, rustc = ctx.tools
    clone = getattr(ctx, "clone", None)
    if clone is None or not list(clone.glob("target/debug/build/zintel-*/out/**/libzintel_engine.a")):
        clone = fresh_clone(ctx.zintel, ctx.work, "abi")
        subprocess.run([cargo, "build", "--quiet"], cwd=clone, env=tool_env(rustc), check=True)
    found = sorted(clone.glob("target/debug/build/zintel-*/out/**/libzintel_engine.a"))
    if not found:
        raise Unavailable("build.rs left no libzintel_engine.a")
    return found[0]


def figure_abi(ctx):
    need("g++")
    wire_h = (ctx.zintel / "engine/boundary/wire.h").read_text()
    version = re.search(r"kVersion = (\d+);", wire_h)
    if not version:
        raise Unavailable("no wire version in engine/boundary/wire.h")
    archive = engine_archive(ctx)
    work = ctx.work / "abi"
    work.mkdir(parents=True, exist_ok=True)
    driver = work / "abi_count"
    # The C++ runtime linked in statically, as build.rs links it into the
    # macro.
    run(
        ["g++", "-O1", "-pthread", str(REPO / "bench/engine/abi_count.cpp"), str(archive),
         "-static-libstdc++", "-static-libgcc", "-o", str(driver)],
        work,
    )
    trees = derive_trees(ABI_ENUM)
    request = work / "enum6.wire"
    request.write_bytes(encode_request(trees, int(version.group(1))))
    said = run([str(driver), str(request)], work, quiet=True).stdout.strip()
    if not said.startswith("status 0,"):
        raise Unavailable("the request does not expand: " + said)
    instructions, allocs = [], []
    for calls in ("1", "2"):
        out = valgrind(
            "callgrind",
            [str(driver), str(request), calls],
            work,
            work / ("callgrind-" + calls),
            options=["--toggle-collect=zintel_v1_expand", "--toggle-collect=zintel_v1_free"],
        )
        totals = [
            int(line.split()[1])
            for path in out.glob("out.*")
            for line in path.read_text().splitlines()
            if line.startswith("summary:")
        ]
        instructions.append(sum(totals))
        out = valgrind("memcheck", [str(driver), str(request), calls], work, work / ("memcheck-" + calls))
        log = "".join(p.read_text() for p in out.glob("log.*"))
        match = re.search(r"total heap usage: ([\d,]+) allocs", log)
        if not match:
            raise Unavailable("no heap summary from memcheck")
        allocs.append(int(match.group(1).replace(",", "")))
    count = sum(1 for _ in walk(trees))
    return [
        (
            "one 6-variant enum ({} input trees) through zintel_v1_expand, engine instructions, "
            "a call after the first, glibc's malloc ({})".format(count, said),
            "{:.0f} k".format((instructions[1] - instructions[0]) / 1e3),
        ),
        ("the same, heap allocations", str(allocs[1] - allocs[0])),
        ("the same, the first call of the process (binds symbols)", "{:.0f} k".format(instructions[0] / 1e3)),
    ]


def walk(trees):
    for tree in trees:
        yield tree
        if tree[0] == "group":
            yield from walk(tree[2])


def figure_wall(ctx):
    """Cold builds of the enums crate, zintel, hand and noop (a derive of
    plain Rust with no dependencies: what any derive crate adds to the cold
    path, its own compile and the macro calls) rotated, on `--cores` CPUs."""
    cores = ctx.cores or os.cpu_count()
    runner = Runner(cores)
    zintel = {"zintel": ctx.zintel}
    work = ctx.work / "wall"
    builds = ["hand", "zintel", "noop"]
    crates = {b: generate(work, "enums", b, ctx.items, zintel) for b in builds}
    walls = {b: [] for b in crates}
    for round_ in range(ctx.runs):
        shift = round_ % len(builds)
        for build in builds[shift:] + builds[:shift]:
            walls[build].append(cold(runner, crates[build])[0])
    hand = median(walls["hand"])
    return [
        (
            "cold build, enums ×{}, {} cores, {} ÷ hand (medians of {}: {} {:.2f} s, hand {:.2f} s)".format(
                ctx.items, cores, build, ctx.runs, build, median(walls[build]), hand
            ),
            "{:.2f}".format(median(walls[build]) / hand),
        )
        for build in ("zintel", "noop")
    ]


def ccache_stats(env):
    text = subprocess.run(["ccache", "--print-stats"], env=env, capture_output=True, text=True, check=True).stdout
    stats = {}
    for line in text.splitlines():
        parts = line.split("\t")
        if len(parts) == 2 and parts[1].isdigit():
            stats[parts[0]] = int(parts[1])
    return stats


def figure_ccache(ctx):
    need("ccache")
    cargo, rustc = ctx.tools
    cache = ctx.work / "ccache"
    shutil.rmtree(cache, ignore_errors=True)
    env = tool_env(rustc, {"CXX": "ccache c++", "CCACHE_DIR": str(cache)})
    clone = fresh_clone(ctx.zintel, ctx.work, "ccache")
    subprocess.run([cargo, "build", "--quiet", "--target-dir", "target/first"], cwd=clone, env=env, check=True)
    subprocess.run(["ccache", "--zero-stats"], env=env, capture_output=True, check=True)
    subprocess.run([cargo, "build", "--quiet", "--target-dir", "target/second"], cwd=clone, env=env, check=True)
    stats = ccache_stats(env)
    hits = stats.get("direct_cache_hit", 0) + stats.get("preprocessed_cache_hit", 0)
    units = hits + stats.get("cache_miss", 0)
    return [
        (
            '`CXX="ccache c++"`: engine units served from the cache in a second target dir',
            "{} of {}".format(hits, units),
        )
    ]


def figure_fuzz(ctx):
    """`tree_fuzz` with two workers (`-fork=2`), as the README's Fuzzing
    section runs it, for `--fuzz-seconds`."""
    need("clang++")
    need("cmake")
    build = ctx.work / "fuzz-build"
    configure = [
        "cmake", "-S", str(ctx.zintel), "-B", str(build), "-DCMAKE_CXX_COMPILER=clang++",
        "-DCMAKE_BUILD_TYPE=RelWithDebInfo", "-DZINTEL_FUZZ=ON", "-DZINTEL_TESTS=OFF",
    ]
    if run(configure, ctx.work, quiet=True).returncode != 0:
        raise Unavailable("the fuzz build does not configure")
    run(["cmake", "--build", str(build), "--target", "tree_fuzz", "-j", str(ctx.jobs)], ctx.work, quiet=True)
    corpus = ctx.work / "fuzz-tree"
    shutil.rmtree(corpus, ignore_errors=True)
    corpus.mkdir()
    result = subprocess.run(
        [
            str(build / "fuzz/tree_fuzz"), "-fork=2", "-max_total_time={}".format(ctx.fuzz_seconds),
            "-rss_limit_mb=4096", str(corpus), str(ctx.zintel / "fuzz/corpus/tree"),
        ],
        cwd=ctx.work,
        capture_output=True,
        text=True,
    )
    # The fork mode's status lines: one per job that ended, with the
    # executions and seconds of the run so far and the rate of that job.
    lines = re.findall(r"^#(\d+): .*?exec/s:? (\d+).*?time: (\d+)s", result.stderr, re.M)
    if not lines:
        raise Unavailable("tree_fuzz printed no status line:\n" + result.stderr[-1500:])
    executions, seconds = int(lines[-1][0]), int(lines[-1][2])
    jobs = [int(rate) for _, rate, _ in lines]
    return [
        (
            "`tree_fuzz` executions per second, 2 workers (`-fork=2`): {:,} in {} s (its jobs: {}–{}/s)".format(
                executions, seconds, min(jobs), max(jobs)
            ),
            "{:.0f}".format(executions / max(seconds, 1)),
        )
    ]


def parallel(jobs, function, items):
    """`function` over `items`, `jobs` at a time, in order."""
    from concurrent.futures import ThreadPoolExecutor

    with ThreadPoolExecutor(max_workers=max(1, jobs)) as pool:
        return list(pool.map(function, items))


class Context:
    def __init__(self, args):
        self.zintel = Path(args.zintel).resolve()
        self.work = Path(args.work).resolve() / "counts"
        self.work.mkdir(parents=True, exist_ok=True)
        self.items = args.items
        self.jobs = args.jobs
        self.cores = args.cores
        self.runs = args.runs
        self.fuzz_seconds = args.fuzz_seconds
        self.tools = toolchain()
        self.detail = []


def cmd_counts(args):
    ctx = Context(args)
    figures = args.figures or COUNT_FIGURES
    functions = {
        "alone": figure_alone, "serde": figure_serde, "final": figure_final, "split": figure_split,
        "abi": figure_abi, "wall": figure_wall, "ccache": figure_ccache, "fuzz": figure_fuzz,
    }
    version = subprocess.run([ctx.tools[1], "--version"], capture_output=True, text=True).stdout.strip()
    head = subprocess.run(["git", "rev-parse", "--short", "HEAD"], cwd=ctx.zintel, capture_output=True, text=True)
    print("zintel at {} ({}); {}; {}".format(ctx.zintel, head.stdout.strip(), version, ctx.tools[0]))
    print("\n| figure | value |\n|---|---|")
    for name in figures:
        try:
            rows = functions[name](ctx)
        except Unavailable as why:
            rows = [("{}: cannot be produced on this machine".format(name), str(why).replace("\n", " ")[:400])]
        for label, value in rows:
            print("| {} | {} |".format(label, value), flush=True)
    if ctx.detail:
        print("\nInstructions per process kind (cargo's own process left out):")
        for title, split in ctx.detail:
            print("  " + title)
            for row, n in sorted(split.items(), key=lambda kv: -kv[1]):
                print("    {:<44} {:>14,}".format(row, n))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--zintel", default=str(REPO), help="zintel checkout to measure (default: this one)")
    parser.add_argument(
        "--base", action="append", default=[], help="another zintel checkout, measured alongside as zintel-DIR"
    )
    parser.add_argument("--work", default=str(REPO / "target/bench-compile"), help="where the test crates go")
    parser.add_argument("--cores", type=int, default=0, help="pin to the first N CPUs (taskset), cargo -j N")
    parser.add_argument("--runs", type=int, default=5, help="rounds (medians are taken over them)")
    sub = parser.add_subparsers(dest="command", required=True)
    crates = sub.add_parser("crates", help="cold and final-crate builds of the test crates")
    crates.add_argument("--shape", choices=list(SHAPES) + ["all"], default="all")
    crates.add_argument("--items", type=int, default=1000, help="items per crate")
    crates.add_argument("--rebuilds", type=int, default=2, help="final-crate rebuilds per cold build")
    crates.add_argument("--final-only", action="store_true", help="time only the final-crate rebuilds")
    crates.add_argument("--builds", help="comma-separated subset of hand,zintel,noop,thiserror")
    sub.add_parser("alone", help="the zintel crate alone, cold, against thiserror and its dependencies")
    engine = sub.add_parser("engine", help="CPU per engine compile unit, per -O level and jumbo unit")
    engine.add_argument(
        "--opt", nargs="*", default=["2"], help="optimisation levels to compare (2 1 s 0; none: only --as-built)"
    )
    engine.add_argument("--unity", nargs="*", type=int, default=[1], help="jumbo builds of N units")
    engine.add_argument(
        "--as-built",
        action="store_true",
        help="also the units build.rs compiles, of this checkout and of every --base",
    )
    engine.add_argument(
        "--units", type=int, default=2, help="with --as-built: the units built when N compiles can run (default 2)"
    )
    counts = sub.add_parser("counts", help="instruction counts (valgrind) of every figure, as a table")
    counts.add_argument(
        "--figures", nargs="*", choices=COUNT_FIGURES, help="a subset of: " + " ".join(COUNT_FIGURES)
    )
    counts.add_argument("--items", type=int, default=1000, help="items per final crate")
    counts.add_argument("--jobs", type=int, default=3, help="valgrind runs at once (default 3)")
    counts.add_argument("--fuzz-seconds", type=int, default=60, help="how long tree_fuzz runs")
    args = parser.parse_args()
    # Subcommand options may come before or after the common ones.
    commands = {"crates": cmd_crates, "alone": cmd_alone, "engine": cmd_engine, "counts": cmd_counts}
    commands[args.command](args)


if __name__ == "__main__":
    main()
