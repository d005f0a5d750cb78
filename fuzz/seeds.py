#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into fuzz/corpus/.

  fuzz/seeds.py BUILD_FUZZ_DIR

source/  the inputs of the golden cases (for lexer_fuzz, derive_fuzz and file_fuzz)
wire/    the same items in the wire form the crate sends (for wire_fuzz),
         written by BUILD_FUZZ_DIR/fuzz/wire_seed, each also with the flag a
         crate built with panic = "abort" sets
tree/    programs of tree_fuzz that build deep items of every shape
"""
import hashlib
import pathlib
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
CORPUS = ROOT / "fuzz" / "corpus"
# engine/boundary/wire.h: Flag::kAbortsAsErrors
ABORTS_AS_ERRORS = 1


def golden_inputs():
    for path in sorted((ROOT / "tests" / "golden").glob("*.golden")):
        section, lines = None, []
        for line in path.read_text(encoding="utf-8").splitlines() + ["=== end"]:
            if line.startswith("=== ") or line.startswith("--- "):
                if section == "input":
                    yield "\n".join(lines).rstrip("\n") + "\n"
                section = line[4:].strip() if line.startswith("--- ") else None
                lines = []
            elif section is not None:
                lines.append(line)


def write(directory, data):
    directory.mkdir(parents=True, exist_ok=True)
    name = hashlib.sha1(data).hexdigest()[:16]
    (directory / name).write_bytes(data)


# tree_fuzz instructions: the low four bits the operation, the high four
# its operand (see fuzz/tree_fuzz.cpp).
def ident(i): return bytes([0x00 | i << 4])
def punct(i, joint=False): return bytes([(3 if joint else 2) | i << 4])
def literal(i): return bytes([0x04 | i << 4])
def open_group(d): return bytes([0x05 | d << 4])
def close(): return bytes([0x06])
def repeat(width, power): return bytes([0x07 | ((power << 2) | (width - 1)) << 4])
def wrap(d, power): return bytes([0x08 | ((power << 2) | d) << 4])


TREE_SEEDS = [
    # struct S(Vec<Vec<…u8…>>): `Vec <` 4096 times, u8, `>` 4096 times
    bytes([0]) + ident(0) + punct(0) + repeat(2, 3) + ident(1) + punct(1, True) + repeat(1, 3),
    # struct S(((…u8…))): 4096 parentheses
    bytes([0]) + ident(1) + wrap(0, 3),
    # struct S(⟦⟦…u8…⟧⟧)
    bytes([0]) + ident(1) + wrap(3, 2),
    # struct S(&&…u8)
    bytes([0]) + punct(2) + repeat(1, 3) + ident(1),
    # struct S<T: for<'a> dyn Fn(&'a u8) + Send>;
    bytes([1]) + ident(2) + punct(4) + ident(4) + punct(0) + punct(8, True) + ident(15)
    + punct(1) + ident(3) + ident(5) + open_group(0) + punct(2) + punct(8, True) + ident(15)
    + ident(1) + close() + punct(6) + ident(9),
    # where dyn T + Send: Send
    bytes([2]) + ident(3) + ident(2) + punct(6) + ident(9) + punct(4) + ident(9),
    # #[x::<A<A<…>>>] on a field
    bytes([3]) + ident(8) + punct(4, True) + punct(4) + punct(0) + ident(2) + repeat(2, 3)
    + punct(1, True) + repeat(1, 3),
    # enum E { A = ((…1…)) }
    bytes([4]) + literal(0) + wrap(0, 3),
    # deep braces alone
    bytes([5]) + wrap(1, 3) + wrap(2, 2),
]


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    wire_seed = pathlib.Path(sys.argv[1]) / "fuzz" / "wire_seed"
    tmp = CORPUS / ".item.rs"
    for source in golden_inputs():
        data = source.encode("utf-8")
        write(CORPUS / "source", data)
        tmp.write_bytes(data)
        out = CORPUS / ".item.wire"
        if subprocess.run([str(wire_seed), str(tmp), str(out)]).returncode == 0:
            request = out.read_bytes()
            write(CORPUS / "wire", request)
            # The flags byte follows the four-byte header.
            write(CORPUS / "wire", request[:4] + bytes([request[4] | ABORTS_AS_ERRORS]) + request[5:])
            out.unlink()
    tmp.unlink(missing_ok=True)
    for seed in TREE_SEEDS:
        write(CORPUS / "tree", seed)


if __name__ == "__main__":
    main()
