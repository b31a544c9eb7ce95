#!/usr/bin/env python3
"""Checks that a 32-bit x86 binary names vector registers (xmm, ymm, zmm) only
inside the engine's kernels, so that it runs on a CPU without SSE2: only the
functions declared with a QV_KERNEL_* attribute in the sources are compiled
for a vector level, and the dispatch calls them only on a CPU that has it.

    vector_registers.py OBJDUMP BINARY SOURCE-DIR

Reads the binary's disassembly with its symbols (objdump -d -C) and the
kernel names from the sources; prints every other function that uses a
vector register, and exits 1 when there is one (or when the check would
prove nothing: no kernel found in the sources, or none using a vector
register in the binary).
"""
import pathlib
import re
import subprocess
import sys

KERNEL = re.compile(r"\bQV_KERNEL_[A-Z0-9]+\s+(?:QV_FLATTEN\s+)?[^;{(]*?\b(\w+)\s*\(")
FUNCTION_START = re.compile(r"^[0-9a-f]+ <(.*)>:$")
VECTOR_REGISTER = re.compile(r"%[xyz]mm[0-9]+")


def kernel_names(source_dir):
    names = set()
    for path in pathlib.Path(source_dir).rglob("*"):
        if path.suffix in (".cpp", ".h", ".inc"):
            text = path.read_text(encoding="utf-8", errors="replace")
            # Not the macros' own definitions, nor comments that name them.
            code = re.sub(r"^\s*#\s*define\b.*$|//.*$", "", text, flags=re.M)
            names.update(KERNEL.findall(code))
    return names


def unqualified(symbol):
    """The function's own name: 'ns::Block::Widen(unsigned char const*) [clone .isra.0]' gives 'Widen'."""
    symbol = symbol.replace("(anonymous namespace)", "")
    symbol = symbol.split("(", 1)[0]
    while re.search(r"<[^<>]*>", symbol):
        symbol = re.sub(r"<[^<>]*>", "", symbol)
    return symbol.rsplit("::", 1)[-1].strip()


def functions_using_vector_registers(objdump, binary):
    listing = subprocess.run([objdump, "-d", "-C", "--no-show-raw-insn", binary], check=True,
                             capture_output=True, text=True).stdout
    users, current = {}, None
    for line in listing.splitlines():
        start = FUNCTION_START.match(line)
        if start:
            current = start[1]
        elif current and VECTOR_REGISTER.search(line):
            users[current] = users.get(current, 0) + 1
    # Labels named after a section (".gcc_except_table") mark data that the
    # linker placed in the code section: what objdump makes of it is no code.
    return {symbol: count for symbol, count in users.items() if not symbol.startswith(".")}


def main(objdump, binary, source_dir):
    kernels = kernel_names(source_dir)
    users = functions_using_vector_registers(objdump, binary)
    outside = sorted(symbol for symbol in users if unqualified(symbol) not in kernels)
    inside = [symbol for symbol in users if unqualified(symbol) in kernels]
    for symbol in outside:
        print(f"vector registers outside a kernel ({users[symbol]} instructions): {symbol}")
    if not kernels:
        print(f"no QV_KERNEL_* function found under {source_dir}")
    if not inside:
        print(f"no kernel in {binary} uses a vector register: nothing was checked")
    print(f"{len(inside)} kernel(s) use vector registers, {len(outside)} other function(s)")
    return 1 if outside or not kernels or not inside else 0


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    sys.exit(main(*sys.argv[1:]))
