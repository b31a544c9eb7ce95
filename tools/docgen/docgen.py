#!/usr/bin/env python3
"""Builds the HTML reference of QuorvelUtil from its sources.

    docgen.py --source DIR --out DIR [--qvconv PATH]   writes the pages
    docgen.py --source DIR --check                     checks the prose only

The member names, dispatch identifiers, parameters and help strings come
from the IDL (src/com/QuorvelUtil.idl), the ProgIDs from the class table
(src/com/ClassTable.cpp), the tools' pages from their manual pages
(tools/*/*.1) and the code page list from `qvconv --list`, so the reference
cannot drift from the DLL and the tools. The prose lives beside them in
docs/reference/, one plain text file per class (see docs/reference/README)
and one for the overview; the examples are the scripts in docs/examples/
with the output their .expected files hold, which the test suites check
under Wine.

The check fails when a member of the IDL has no entry in its class's prose,
when an entry names no member, when an example that the prose names is
missing (or has no expected output) and when an example is named by no page.
"""

import argparse
import html
import os
import re
import shutil
import subprocess
import sys

import roff

# ---------------------------------------------------------------------------
# The IDL


class Member:
    """One member of an interface: a method, or a property's get and put."""

    def __init__(self, name, dispid):
        self.name = name
        self.dispid = dispid
        self.kinds = []     # "method", "get", "put"
        self.params = []    # (direction, type, name) of the method or get
        self.result = None  # type of the [out, retval] parameter
        self.put_type = None
        self.help = ""


class Interface:
    def __init__(self, name, iid, help_text):
        self.name = name
        self.iid = iid
        self.help = help_text
        self.members = []

    def member(self, name):
        return next((m for m in self.members if m.name == name), None)


class CoClass:
    def __init__(self, name, clsid, help_text, interface):
        self.name = name
        self.clsid = clsid
        self.help = help_text
        self.interface = interface
        self.progid = ""
        self.version_independent_progid = ""


ATTRIBUTES = r"\[(?P<attrs>[^\]]*)\]"
MEMBER_LINE = re.compile(
    ATTRIBUTES + r"\s*HRESULT\s+(?P<name>\w+)\s*\((?P<params>[^)]*)\)\s*;")
PARAMETER = re.compile(r"\[(?P<dir>[^\]]*)\]\s*(?P<type>[\w\s]+?\**)\s*(?P<name>\w+)$")


def _attribute(attrs, key):
    match = re.search(key + r'\(\s*("(?:[^"\\]|\\.)*"|[^)]*)\s*\)', attrs)
    if not match:
        return None
    value = match.group(1).strip()
    return value[1:-1] if value.startswith('"') else value


def _split_params(text):
    text = text.strip()
    if not text:
        return []
    params = []
    for piece in text.split(","):
        piece = " ".join(piece.split())
        # The direction list holds commas of its own ("[out, retval]").
        if params and not piece.startswith("["):
            params[-1] += ", " + piece
        else:
            params.append(piece)
    parsed = []
    for piece in params:
        match = PARAMETER.match(piece)
        if not match:
            raise ValueError("unreadable parameter: " + piece)
        direction = [d.strip() for d in match.group("dir").split(",")]
        parsed.append((direction, " ".join(match.group("type").split()), match.group("name")))
    return parsed


def parse_idl(path):
    """The interfaces (by name, in file order) and coclasses of an IDL file."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    text = re.sub(r"//[^\n]*", "", text)
    interfaces = {}
    block = re.compile(ATTRIBUTES + r"\s*interface\s+(?P<name>\w+)\s*:\s*IDispatch\s*\{(?P<body>.*?)\};",
                       re.S)
    for match in block.finditer(text):
        attrs = match.group("attrs")
        interface = Interface(match.group("name"), _attribute(attrs, "uuid"), _attribute(attrs, "helpstring"))
        for line in MEMBER_LINE.finditer(match.group("body")):
            _add_member(interface, line)
        interfaces[interface.name] = interface
    coclasses = []
    coclass = re.compile(ATTRIBUTES + r"\s*coclass\s+(?P<name>\w+)\s*\{\s*\[default\]\s*interface\s+(?P<iface>\w+)",
                         re.S)
    for match in coclass.finditer(text):
        attrs = match.group("attrs")
        coclasses.append(CoClass(match.group("name"), _attribute(attrs, "uuid"), _attribute(attrs, "helpstring"),
                                 interfaces[match.group("iface")]))
    library = re.search(ATTRIBUTES + r"\s*library\s+(?P<name>\w+)", text, re.S)
    library_info = {
        "name": library.group("name"),
        "libid": _attribute(library.group("attrs"), "uuid"),
        "version": _attribute(library.group("attrs"), "version"),
        "help": _attribute(library.group("attrs"), "helpstring"),
    }
    return interfaces, coclasses, library_info


def _add_member(interface, line):
    attrs = line.group("attrs")
    name = line.group("name")
    dispid = _attribute(attrs, "id")
    kind = "get" if "propget" in attrs else "put" if "propput" in attrs else "method"
    member = interface.member(name)
    if member is None:
        member = Member(name, int(dispid, 0))
        member.help = _attribute(attrs, "helpstring") or ""
        interface.members.append(member)
    member.kinds.append(kind)
    params = _split_params(line.group("params"))
    if kind == "put":
        member.put_type = params[-1][1]
        return
    member.params = [p for p in params if "retval" not in p[0]]
    member.result = next((p[1] for p in params if "retval" in p[0]), None)


def read_progids(class_table, coclasses):
    """Fills each coclass's ProgIDs from the module's class table."""
    with open(class_table, encoding="utf-8") as f:
        text = f.read()
    for coclass in coclasses:
        match = re.search(r"&CLSID_" + coclass.name + r'\s*,\s*L"([^"]+)"\s*,\s*L"([^"]+)"', text)
        if not match:
            raise ValueError(f"the class table has no row for {coclass.name}")
        coclass.progid, coclass.version_independent_progid = match.groups()


# ---------------------------------------------------------------------------
# The prose


class Prose:
    """A class page's text: its introduction, an entry per member, its examples."""

    def __init__(self, path):
        self.path = path
        self.intro = []
        self.entries = {}   # member name -> lines
        self.order = []
        self.examples = []
        current = self.intro
        with open(path, encoding="utf-8") as f:
            for number, line in enumerate(f, 1):
                line = line.rstrip("\n")
                if line.startswith("== example "):
                    self.examples.append(line[len("== example "):].strip())
                    current = []
                elif line.startswith("== "):
                    name = line[3:].strip()
                    if name in self.entries:
                        raise ValueError(f"{path}:{number}: a second entry for {name}")
                    current = self.entries[name] = []
                    self.order.append(name)
                else:
                    current.append(line)


def render_text(lines):
    """Paragraphs (blank-line separated), "- " lists and ``` blocks, with `code` spans."""
    out = []
    paragraph = []
    items = []

    def flush():
        if paragraph:
            out.append("<p>" + inline(" ".join(paragraph)) + "</p>")
            paragraph.clear()
        if items:
            out.append("<ul>" + "".join("<li>" + inline(i) + "</li>" for i in items) + "</ul>")
            items.clear()

    code = None
    for line in lines:
        stripped = line.strip()
        if stripped == "```":
            if code is None:
                flush()
                code = []
            else:
                out.append("<pre><code>" + html.escape("\n".join(code), quote=False) + "</code></pre>")
                code = None
            continue
        if code is not None:
            code.append(line)
        elif not stripped:
            flush()
        elif stripped.startswith("- "):
            if paragraph:
                flush()
            items.append(stripped[2:])
        elif items and line.startswith("  "):
            items[-1] += " " + stripped
        else:
            paragraph.append(stripped)
    flush()
    return "\n".join(out)


def inline(text):
    """`code` spans and [text](page.html) links; everything else escaped."""
    out = []
    for i, part in enumerate(re.split(r"`([^`]*)`", text)):
        if i % 2:
            out.append("<code>" + html.escape(part, quote=False) + "</code>")
            continue
        for j, piece in enumerate(re.split(r"\[([^\]]+)\]\(([^)\s]+)\)", part)):
            if j % 3 == 0:
                out.append(html.escape(piece, quote=False))
            elif j % 3 == 1:
                label = piece
            else:
                out.append(f'<a href="{html.escape(piece)}">{html.escape(label, quote=False)}</a>')
    return "".join(out)


# ---------------------------------------------------------------------------
# Checks


def check(coclasses, prose_by_class, examples_dir, overview):
    problems = []
    named = set(overview.examples)
    for coclass in coclasses:
        prose = prose_by_class.get(coclass.name)
        if prose is None:
            problems.append(f"{coclass.name}: no prose file docs/reference/{coclass.name}.txt")
            continue
        names = [m.name for m in coclass.interface.members]
        for name in names:
            if name not in prose.entries:
                problems.append(f"{prose.path}: no entry for the member {name} of {coclass.interface.name}")
        for name in prose.order:
            if name not in names:
                problems.append(f"{prose.path}: the entry {name} names no member of {coclass.interface.name}")
            elif not "".join(prose.entries[name]).strip():
                problems.append(f"{prose.path}: the entry {name} is empty")
        named.update(prose.examples)
    for example in sorted(named):
        path = os.path.join(examples_dir, example)
        if not os.path.isfile(path):
            problems.append(f"docs/examples/{example} is named by a page but does not exist")
        elif not os.path.isfile(path + ".expected"):
            problems.append(f"docs/examples/{example} has no {example}.expected")
    for name in sorted(os.listdir(examples_dir) if os.path.isdir(examples_dir) else []):
        if name.endswith((".vbs", ".js")) and name not in named:
            problems.append(f"docs/examples/{name} is shown on no page")
    return problems


# ---------------------------------------------------------------------------
# The pages

TYPE_NAMES = {
    "BSTR": "String",
    "long": "Long",
    "VARIANT": "Variant",
    "IUnknown *": "Object",
    "IQvData *": "QvData",
    "IQvStringArray *": "QvStringArray",
    "IQvData **": "QvData",
    "IQvStringArray **": "QvStringArray",
}


def type_name(idl_type):
    return TYPE_NAMES.get(idl_type, idl_type)


def page(title, body, nav):
    return f"""<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>{html.escape(title)}</title>
<link rel="stylesheet" href="style.css">
</head>
<body>
<nav>{nav}</nav>
<main>
{body}
</main>
</body>
</html>
"""


def navigation(coclasses, current):
    links = [("index.html", "Overview")] + [(c.name + ".html", c.name) for c in coclasses] + [("tools.html", "Linux tools")]
    here = ' class="here"'
    return " ".join(f'<a href="{href}"{here if href == current else ""}>{html.escape(label)}</a>'
                    for href, label in links)


def signature(member):
    params = ", ".join(f"{name} As {type_name(t)}" for _, t, name in member.params)
    kinds = member.kinds
    if kinds == ["method"]:
        text = f"{member.name}({params})"
        return text + (f" → {type_name(member.result[:-1].strip())}" if member.result else "")
    access = " / ".join("read" if k == "get" else "write" for k in kinds)
    value = member.result[:-1].strip() if member.result else member.put_type
    return f"{member.name} As {type_name(value)} ({access})"


def dispid_text(dispid):
    """Decimal as scripts and object browsers show it; the reserved range in hex."""
    return f"{dispid:#x}" if dispid >= 0x10000 else str(dispid)


def example_block(examples_dir, name):
    with open(os.path.join(examples_dir, name), encoding="utf-8") as f:
        source = f.read()
    with open(os.path.join(examples_dir, name + ".expected"), encoding="utf-8") as f:
        output = f.read()
    return (f'<section class="example" id="example-{html.escape(name)}">\n'
            f'<h3>Example: <a href="examples/{html.escape(name)}">{html.escape(name)}</a></h3>\n'
            f"<pre><code>{html.escape(source)}</code></pre>\n"
            f"<p>It prints:</p>\n<pre class=\"output\"><code>{html.escape(output)}</code></pre>\n</section>")


def class_page(coclass, prose, coclasses, examples_dir):
    interface = coclass.interface
    body = [f"<h1>{coclass.name}</h1>", render_text(prose.intro)]
    body.append("<table class=\"facts\">"
                f"<tr><th>ProgID</th><td><code>{coclass.progid}</code> "
                f"(version-independent: <code>{coclass.version_independent_progid}</code>)</td></tr>"
                f"<tr><th>CLSID</th><td><code>{{{coclass.clsid}}}</code></td></tr>"
                f"<tr><th>Default interface</th><td><code>{interface.name}</code> "
                f"<code>{{{interface.iid}}}</code>, dual</td></tr>"
                f"<tr><th>Help string</th><td>{html.escape(coclass.help)}</td></tr></table>")
    body.append("<h2>Members</h2>\n<table class=\"members\"><tr><th>DISPID</th><th>Member</th><th>Help string</th></tr>")
    for member in interface.members:
        body.append(f"<tr><td>{dispid_text(member.dispid)}</td><td><a href=\"#{member.name}\"><code>{html.escape(signature(member))}"
                    f"</code></a></td><td>{html.escape(member.help)}</td></tr>")
    body.append("</table>")
    for member in interface.members:
        body.append(f'<section class="member" id="{member.name}">\n<h3><code>{html.escape(signature(member))}</code></h3>\n'
                    f'<p class="dispid">DISPID {dispid_text(member.dispid)} · {html.escape(member.help)}</p>\n'
                    + render_text(prose.entries[member.name]) + "\n</section>")
    if prose.examples:
        body.append("<h2>Examples</h2>")
        body.extend(example_block(examples_dir, name) for name in prose.examples)
    return page(f"{coclass.name} — QuorvelUtil reference", "\n".join(body),
                navigation(coclasses, coclass.name + ".html"))


def code_pages(qvconv):
    listing = subprocess.run([qvconv, "--list"], check=True, capture_output=True, text=True).stdout
    rows = []
    for line in listing.splitlines():
        number, _, name = line.strip().partition(" ")
        rows.append(f"<tr><td>{html.escape(number)}</td><td>{html.escape(name.strip())}</td></tr>")
    return (f"<p>{len(rows)} code pages, by their Windows numbers (as <code>qvconv --list</code> prints them):</p>\n"
            "<table class=\"codepages\"><tr><th>Number</th><th>Name</th></tr>" + "".join(rows) + "</table>")


def overview_page(overview, coclasses, library, qvconv, examples_dir):
    classes = "".join(
        f"<tr><td><a href=\"{c.name}.html\">{c.name}</a></td><td><code>{c.version_independent_progid}</code></td>"
        f"<td>{html.escape(c.first_sentence)}</td></tr>" for c in coclasses)
    body = ["<h1>QuorvelUtil reference</h1>",
            f"<p class=\"dispid\">Type library <code>{library['name']}</code> "
            f"<code>{{{library['libid']}}}</code>, version {library['version']}.</p>",
            "<h2>Classes</h2>",
            "<table class=\"members\"><tr><th>Class</th><th>ProgID</th><th>What it is for</th></tr>" + classes + "</table>"]
    for heading, lines in overview.sections:
        body.append(f"<h2>{html.escape(heading)}</h2>")
        body.append(render_text(lines))
        if heading == "Code pages":
            body.append(code_pages(qvconv) if qvconv else "<p>(Built without qvconv: no code page list.)</p>")
    if overview.examples:
        body.append("<h2>Examples</h2>")
        body.extend(example_block(examples_dir, name) for name in overview.examples)
    return page("QuorvelUtil reference", "\n".join(body), navigation(coclasses, "index.html"))


class Overview:
    """The overview's text: "== Heading" sections and "== example NAME" lines."""

    def __init__(self, path):
        self.sections = []
        self.examples = []
        lines = None
        with open(path, encoding="utf-8") as f:
            for line in f:
                line = line.rstrip("\n")
                if line.startswith("== example "):
                    self.examples.append(line[len("== example "):].strip())
                elif line.startswith("== "):
                    lines = []
                    self.sections.append((line[3:].strip(), lines))
                elif lines is not None:
                    lines.append(line)


def tools_page(source, coclasses):
    pages = sorted(p for p in (os.path.join(source, "tools", d, d + ".1") for d in os.listdir(os.path.join(source, "tools")))
                   if os.path.isfile(p))
    body = ["<h1>Linux tools</h1>",
            "<p>The Debian package <code>quorvel-tools</code> installs these programs (as does <code>cmake --install</code> "
            "of a Linux build); each section below is its manual page "
            "(<code>man " + "</code>, <code>man ".join(os.path.basename(p)[:-2] for p in pages) + "</code>).</p>"]
    body.append("<ul>" + "".join(f"<li><a href=\"#{os.path.basename(p)[:-2]}\">{os.path.basename(p)[:-2]}</a></li>"
                                 for p in pages) + "</ul>")
    for path in pages:
        with open(path, encoding="utf-8") as f:
            body.append(f'<section class="manual" id="{os.path.basename(path)[:-2]}">\n{roff.to_html(f.read())}\n</section>')
    return page("Linux tools — QuorvelUtil reference", "\n".join(body), navigation(coclasses, "tools.html"))


def load(source):
    interfaces, coclasses, library = parse_idl(os.path.join(source, "src", "com", "QuorvelUtil.idl"))
    read_progids(os.path.join(source, "src", "com", "ClassTable.cpp"), coclasses)
    reference = os.path.join(source, "docs", "reference")
    prose = {}
    for coclass in coclasses:
        path = os.path.join(reference, coclass.name + ".txt")
        if os.path.isfile(path):
            prose[coclass.name] = Prose(path)
            intro = " ".join(l.strip() for l in prose[coclass.name].intro if l.strip())
            coclass.first_sentence = re.split(r"(?<=\.)\s", re.sub(r"`", "", intro), maxsplit=1)[0]
    overview = Overview(os.path.join(reference, "overview.txt"))
    return coclasses, library, prose, overview


def main():
    parser = argparse.ArgumentParser(description="Builds the HTML reference.")
    parser.add_argument("--source", required=True, help="the source tree")
    parser.add_argument("--out", help="where the pages go")
    parser.add_argument("--qvconv", help="the qvconv program, for the code page list")
    parser.add_argument("--check", action="store_true", help="check the prose against the IDL and write nothing")
    args = parser.parse_args()

    coclasses, library, prose, overview = load(args.source)
    examples_dir = os.path.join(args.source, "docs", "examples")
    problems = check(coclasses, prose, examples_dir, overview)
    if problems:
        for problem in problems:
            print("docgen: " + problem, file=sys.stderr)
        return 1
    if args.check:
        print(f"docgen: {sum(len(c.interface.members) for c in coclasses)} members of {len(coclasses)} classes "
              "documented; every example present")
        return 0
    if not args.out:
        parser.error("--out is needed unless --check is given")

    os.makedirs(os.path.join(args.out, "examples"), exist_ok=True)
    shutil.copyfile(os.path.join(args.source, "docs", "reference", "style.css"), os.path.join(args.out, "style.css"))
    for name in os.listdir(examples_dir):
        if name.endswith((".vbs", ".js")):
            shutil.copyfile(os.path.join(examples_dir, name), os.path.join(args.out, "examples", name))
    pages = {"index.html": overview_page(overview, coclasses, library, args.qvconv, examples_dir),
             "tools.html": tools_page(args.source, coclasses)}
    for coclass in coclasses:
        pages[coclass.name + ".html"] = class_page(coclass, prose[coclass.name], coclasses, examples_dir)
    for name, text in pages.items():
        with open(os.path.join(args.out, name), "w", encoding="utf-8") as f:
            f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
