"""Fails when a folder of src/ includes a header of a layer it must not see.

Layers, lowest first; a folder may include its own headers and those of lower layers,
never those of its own layer's other folders or of a higher one:

  0  resources, platform    the string table; the only code that asks the OS or the FPU
  1  value                  the value record, conversions, text forms, failure kinds
  2  symbols                hash table, symbol table, routine descriptors, token codes
  3  eval                   instruction lists, the stack machine, operators
  4  compiler, functions    tokenizer and parser; the built-ins
  5  api                    exports, handles, the boundary, the expression object

Leaf headers include no project header at all, so any layer can take them.
A subfolder belongs to its top folder's layer (api/expression is api). The public header
kxeval.h may be included anywhere. Usage: python3 check_layers.py SOURCE_ROOT/src
"""
import pathlib
import re
import sys

LAYERS = {
    "resources": 0, "platform": 0,
    "value": 1,
    "symbols": 2,
    "eval": 3,
    "compiler": 4, "functions": 4,
    "api": 5,
}
LEAVES = {"symbols/token_codes.h"}
PUBLIC = {"kxeval.h"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def main(source_root):
    root = pathlib.Path(source_root)
    faults = []
    files = sorted(p for p in root.rglob("*") if p.suffix in (".h", ".cpp"))
    if not files:
        faults.append(f"{root}: no sources found")
    for path in files:
        relative = path.relative_to(root).as_posix()
        folder = relative.split("/")[0]
        if folder not in LAYERS:
            faults.append(f"{relative}: folder {folder} has no layer (add it to {__file__})")
            continue
        for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            target = match.group(1)
            where = f"{relative}:{number}: includes {target}"
            if target in PUBLIC:
                continue
            if relative in LEAVES:
                faults.append(f"{where}, but it is a leaf header")
                continue
            if target in LEAVES:
                continue
            target_folder = target.split("/")[0]
            if target_folder not in LAYERS:
                faults.append(f"{where}: no such layer")
            elif target_folder != folder and LAYERS[target_folder] >= LAYERS[folder]:
                faults.append(f"{where}: {folder} (layer {LAYERS[folder]}) must not see "
                              f"{target_folder} (layer {LAYERS[target_folder]})")
    for fault in faults:
        print(fault)
    print(f"{len(files)} files, {len(faults)} layering faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
