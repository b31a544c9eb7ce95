#!/usr/bin/env python3
"""The COM registration of QuorvelUtil.dll, read from a Wine prefix's registry.

The installer writes exactly what the DLLs' own DllRegisterServer writes. To
get it, scripts/package registers the 32-bit and the 64-bit DLL with regsvr32
in a scratch 64-bit prefix and hands this script the prefix's system.reg from
before and after; `harvest` turns the difference under Software\\Classes into
the installer's registry rows. `compare` and `leftovers` are the package
check's: the registration an installed package wrote against the one regsvr32
writes, and what an uninstall left behind.

system.reg, as Wine writes it (once the wineserver has exited):
    WINE REGISTRY Version 2
    ;; comment lines, #option lines
    [Software\\\\Classes\\\\CLSID\\\\{...}] 1798250373     one key, relative to HKLM
    #time=1dd94dcc03f375a                                     (ignored)
    @="QvData Class"                                          the default value
    "ThreadingModel"="Apartment"                              a named value
Key names and strings escape a backslash and a quote with a backslash, and
other characters as \\xNNNN. Values of other types (dword:, hex:, str(2):)
are read as their raw text: the DLLs register strings only, and `harvest`
refuses anything else.

A 64-bit prefix keeps the 32-bit registry view's redirected keys under
Software\\Classes\\Wow6432Node; everything else under Software\\Classes is
seen by both kinds of process (ProgIDs, TypeLib) or by 64-bit ones only
(CLSID, Interface). So a key's place decides which of the installer's
components writes it: one under Wow6432Node belongs to the 32-bit component
(which reaches it through the 32-bit view), any other to the 64-bit one.
"""

import argparse
import hashlib
import re
import sys
from xml.sax.saxutils import quoteattr

CLASSES = "software\\classes\\"
WOW = "wow6432node\\"
# Keys that hold every server's entries: created on first use, never removed.
CONTAINERS = {"clsid", "interface", "typelib"}


def unescape(text):
    out, i = [], 0
    while i < len(text):
        c = text[i]
        if c != "\\":
            out.append(c)
            i += 1
            continue
        n = text[i + 1]
        if n == "x":
            m = re.match(r"[0-9a-fA-F]{1,4}", text[i + 2:])
            out.append(chr(int(m.group(0), 16)))
            i += 2 + len(m.group(0))
        else:
            out.append({"n": "\n", "r": "\r", "t": "\t", "0": "\0"}.get(n, n))
            i += 2
    return "".join(out)


def read_reg(path):
    """{key path: {value name ('' = default): raw value text}}; a value in
    quotes is unescaped, any other kept as written (e.g. 'dword:00000001')."""
    keys, current, pending = {}, None, ""
    with open(path, encoding="utf-8", errors="surrogateescape") as f:
        for line in f:
            line = pending + line.rstrip("\n")
            if line.endswith("\\") and current is not None and not line.startswith("["):
                pending = line[:-1]  # a long hex value goes on over lines
                continue
            pending = ""
            if line.startswith("["):
                m = re.match(r"\[(.*)\](?: \d+)?$", line)
                current = unescape(m.group(1))
                keys[current] = {}
            elif current is None or not line or line[0] in ";#":
                continue
            else:
                m = re.match(r'(@|"((?:[^"\\]|\\.)*)")=(.*)$', line)
                if m is None:
                    raise ValueError(f"{path}: cannot read {line!r}")
                name = "" if m.group(1) == "@" else unescape(m.group(2))
                value = m.group(3)
                if value.startswith('"') and value.endswith('"'):
                    value = '"' + unescape(value[1:-1])
                keys[current][name] = value
    return keys


def classes_of(keys):
    """The keys under Software\\Classes: {(wow, relative path in lower case,
    for matching): (path as spelt, values)}. Wine saves only keys that hold
    values or nothing below them, so the keys between are added here."""
    out = {}
    for key, values in keys.items():
        if not key.lower().startswith(CLASSES):
            continue
        rest = key[len(CLASSES):]
        wow = rest.lower().startswith(WOW)
        if wow:
            rest = rest[len(WOW):]
        if rest.lower() in ("wow6432node", ""):
            continue
        out[(wow, rest.lower())] = (rest, values)
        while "\\" in rest:
            rest = rest.rpartition("\\")[0]
            out.setdefault((wow, rest.lower()), (rest, {}))
    return out


def registration(before, after):
    """The keys and values that registering added: {(wow, lower path): (path,
    {name: value}, created)}, values new or changed only."""
    old, new = classes_of(read_reg(before)), classes_of(read_reg(after))
    out = {}
    for place, (path, values) in new.items():
        was = old.get(place, (path, {}))[1]
        added = {n: v for n, v in values.items() if was.get(n) != v}
        created = place not in old
        if added or created:
            out[place] = (path, added, created)
    return out


def view(wow):
    return "32-bit" if wow else "64-bit"


# ---- harvest ----

def msi_formatted(text, start=True):
    """Text as the Registry table's Formatted column keeps it literally: [ and
    ] escaped, and a leading # (which would make a number) doubled."""
    text = re.sub(r"[\[\]]", lambda m: "[\\" + m.group(0) + "]", text)
    return "#" + text if start and text.startswith("#") else text


def substitute(value, modules):
    """The harvested DLL paths and folders replaced by the installed ones'
    references ([#File], and [Directory], which ends with a backslash)."""
    for module, file_ref, folder_ref in modules:
        if value.lower() == module.rsplit("\\", 1)[0].lower():
            return folder_ref
        pieces = re.split(re.escape(module), value, flags=re.IGNORECASE)
        if len(pieces) > 1:
            return file_ref.join(msi_formatted(p, i == 0) for i, p in enumerate(pieces))
    return msi_formatted(value)


def row_id(*parts):
    return "qvreg" + hashlib.sha1("\0".join(parts).encode("utf-8")).hexdigest()[:24]


class HarvestError(Exception):
    pass


def harvest_rows(found, modules):
    """The installer's rows for a registration: the values, (wow, id, key,
    name, value) each, and the key rows, (wow, id, key, '*' or '+') each.
    `modules` are (harvested DLL path, its [#File], its [Directory])."""
    parents = {(wow, lower.rpartition("\\")[0]) for wow, lower in found}

    def created_below(wow, lower):
        """Whether the key's parent is one the registration created itself."""
        parent = lower.rpartition("\\")[0]
        return parent not in CONTAINERS and found.get((wow, parent), (None, None, False))[2]

    values_rows, key_rows = [], []
    for (wow, lower), (path, values, created) in sorted(found.items()):
        for name in sorted(values):
            value = values[name]
            if not value.startswith('"'):
                raise HarvestError(f"{view(wow)} {path} {name or '(default)'} is not a string: {value}")
            values_rows.append((wow, row_id(str(wow), lower, name.lower()), path, name,
                                substitute(value[1:], modules)))
        if not created or lower in CONTAINERS:
            continue  # the shared containers are never removed
        # '*' on the topmost key the registration created makes it and removes
        # it, with all below it, on uninstall; '+' makes a key that holds nothing.
        if not created_below(wow, lower):
            key_rows.append((wow, row_id(str(wow), lower, "*"), path, "*"))
        elif not values and (wow, lower) not in parents:
            key_rows.append((wow, row_id(str(wow), lower, "+"), path, "+"))
    return values_rows, key_rows


def harvest(args):
    found = registration(args.before, args.after)
    if not found:
        sys.exit("harvest: registering the DLLs added nothing under Software\\Classes")
    modules = []
    for spec in args.module:
        module, refs = spec.rsplit("=", 1)
        file_id, dir_id = refs.split(",")
        modules.append((module, f"[#{file_id}]", f"[{dir_id}]"))
    try:
        values_rows, key_rows = harvest_rows(found, modules)
    except HarvestError as e:
        sys.exit(f"harvest: {e}")
    for wow, file_name in ((True, args.wxi32), (False, args.wxi64)):
        with open(file_name, "w", encoding="utf-8") as f:
            f.write('<?xml version="1.0" encoding="utf-8"?>\n<!-- Generated by packaging/registration.py '
                    f"from regsvr32 in a scratch prefix: the {view(wow)} view's entries. -->\n<Include>\n")
            for row_wow, row, key, name, value in values_rows:
                if row_wow == wow:
                    name_attr = f" Name={quoteattr(name)}" if name else ""
                    f.write(f'  <RegistryValue Id="{row}" Root="HKCR" Key={quoteattr(key)}{name_attr} '
                            f'Type="string" Value={quoteattr(value)}/>\n')
            f.write("</Include>\n")
    with open(args.sql, "w", encoding="utf-8") as f:
        for wow, row, key, special in key_rows:
            component = args.component32 if wow else args.component64
            quoted = key.replace("'", "''")
            f.write("INSERT INTO `Registry` (`Registry`, `Root`, `Key`, `Name`, `Component_`) "
                    f"VALUES ('{row}', 0, '{quoted}', '{special}', '{component}')\n")


# ---- the package check ----

def normalized(found):
    """{(view, path, name): value} of a registration, for comparing two;
    without Windows Installer's own record of the product (Classes\\Installer),
    which is not the servers' registration."""
    out = {}
    for (wow, lower), (path, values, created) in found.items():
        if lower == "installer" or lower.startswith("installer\\"):
            continue
        out[(view(wow), lower, None)] = "key"
        for name, value in values.items():
            out[(view(wow), lower, name.lower())] = value
    return out


def compare(args):
    """The installed package's registration against regsvr32's, the same
    but for HELPDIR, which the installer writes as its folder with the
    trailing backslash (Windows Installer's folder form)."""
    expected = normalized(registration(args.before, args.registered))
    actual = normalized(registration(args.before, args.installed))
    for key, value in list(actual.items()):
        if key[1].endswith("\\helpdir") and value.endswith("\\"):
            actual[key] = value[:-1]
    problems = [f"missing: {k} = {v}" for k, v in sorted(expected.items(), key=str) if k not in actual]
    problems += [f"extra: {k} = {v}" for k, v in sorted(actual.items(), key=str) if k not in expected]
    problems += [f"differs: {k}: regsvr32 {expected[k]}, package {actual[k]}"
                 for k in sorted(expected.keys() & actual.keys(), key=str) if expected[k] != actual[k]]
    classes = {p for (v, p, n) in expected if n is None and re.fullmatch(r"clsid\\\{[^\\]*\}", p)}
    progids = {p for (v, p, n) in expected if n is None and "\\" not in p and p.startswith("quorvelutil.")}
    for v in ("32-bit", "64-bit"):
        count = sum(1 for (w, p, n) in expected if w == v and n is None and p in classes)
        print(f"regsvr32 registered {count} classes in the {v} view")
    print(f"regsvr32 registered {len(progids)} ProgIDs")
    if len(classes) != args.classes or len(progids) != 2 * args.classes:
        problems.append(f"expected {args.classes} classes and {2 * args.classes} ProgIDs")
    for p in problems:
        print(p)
    print(f"{len(expected)} keys and values compared")
    sys.exit(1 if problems else 0)


def leftovers(args):
    """Every key and value the registration made must be gone again."""
    made = registration(args.before, args.registered)
    left = classes_of(read_reg(args.after))
    problems = []
    for place, (path, values, created) in sorted(made.items()):
        if place not in left:
            continue
        if created and place[1] not in CONTAINERS:
            problems.append(f"{view(place[0])} key left: {path}")
            continue
        remaining = left[place][1]
        problems += [f"{view(place[0])} value left: {path} {n or '(default)'}" for n in values if n in remaining]
    for p in problems:
        print(p)
    print(f"{len(made)} registered keys checked after the uninstall")
    sys.exit(1 if problems else 0)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    sub = parser.add_subparsers(dest="command", required=True)
    h = sub.add_parser("harvest", help="the installer's registry rows from a regsvr32 run")
    h.add_argument("--before", required=True)
    h.add_argument("--after", required=True)
    h.add_argument("--module", action="append", required=True,
                   help="PATH=FILEID,DIRID: a registered DLL's path and its File and Directory ids")
    h.add_argument("--component32", required=True)
    h.add_argument("--component64", required=True)
    h.add_argument("--wxi32", required=True)
    h.add_argument("--wxi64", required=True)
    h.add_argument("--sql", required=True, help="msibuild queries adding the key rows")
    h.set_defaults(run=harvest)
    c = sub.add_parser("compare", help="a package's registration against regsvr32's")
    c.add_argument("--before", required=True)
    c.add_argument("--registered", required=True)
    c.add_argument("--installed", required=True)
    c.add_argument("--classes", type=int, required=True)
    c.set_defaults(run=compare)
    l = sub.add_parser("leftovers", help="what an uninstall left of a registration")
    l.add_argument("--before", required=True)
    l.add_argument("--registered", required=True)
    l.add_argument("--after", required=True)
    l.set_defaults(run=leftovers)
    args = parser.parse_args()
    args.run(args)


if __name__ == "__main__":
    main()
