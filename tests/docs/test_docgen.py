#!/usr/bin/env python3
"""The reference generator's check on a small source tree of its own: a
member without an entry, an entry without a member, a missing example and
an example no page shows must each fail the check, naming what is wrong."""

import os
import subprocess
import sys
import tempfile
import unittest

DOCGEN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "docgen", "docgen.py")

IDL = """
[object, uuid(11111111-2222-3333-4444-555555555555), dual, helpstring("IThing Interface")]
interface IThing : IDispatch
{
  [propget, id(1), helpstring("property Size")] HRESULT Size([out, retval] long *pVal);
  [propput, id(1), helpstring("property Size")] HRESULT Size([in] long newVal);
  [id(2), helpstring("method Load")] HRESULT Load([in] BSTR name, [in] long flags, [out, retval] long *ok);
};
[uuid(99999999-8888-7777-6666-555555555555), version(1.0), helpstring("Things 1.0")]
library THINGSLib
{
  [uuid(AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE), helpstring("Thing Class")]
  coclass Thing { [default] interface IThing; };
};
"""
CLASS_TABLE = '{&CLSID_Thing, L"Things.Thing.1", L"Things.Thing", 101},\n'
GOOD_PROSE = "A thing.\n\n== Size\nIts size.\n\n== Load\nLoads it.\n\n== example Thing.vbs\n"


def tree(prose=GOOD_PROSE, examples=("Thing.vbs",)):
    root = tempfile.mkdtemp(prefix="qv-docgen-")
    files = {
        "src/com/QuorvelUtil.idl": IDL,
        "src/com/ClassTable.cpp": CLASS_TABLE,
        "docs/reference/Thing.txt": prose,
        "docs/reference/overview.txt": "== What it is\nThings.\n",
        "docs/reference/style.css": "body {}\n",
        "tools/thing/thing.1": ".TH THING 1\n.SH NAME\nthing \\- does things\n",
    }
    for name in examples:
        files["docs/examples/" + name] = 'WScript.Echo "END"\n'
        files["docs/examples/" + name + ".expected"] = "END\n"
    for path, text in files.items():
        os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
        with open(os.path.join(root, path), "w", encoding="utf-8") as f:
            f.write(text)
    return root


def run(root, *args):
    return subprocess.run([sys.executable, DOCGEN, "--source", root, *args], capture_output=True, text=True)


class CheckTest(unittest.TestCase):
    def test_a_complete_tree_passes_and_builds_its_pages(self):
        root = tree()
        self.assertEqual(run(root, "--check").returncode, 0)
        out = os.path.join(root, "out")
        done = run(root, "--out", out)
        self.assertEqual(done.returncode, 0, done.stderr)
        with open(os.path.join(out, "Thing.html"), encoding="utf-8") as f:
            page = f.read()
        self.assertIn("Load(name As String, flags As Long) → Long", page)
        self.assertIn("Size As Long (read / write)", page)
        self.assertIn("Things.Thing.1", page)
        self.assertIn("{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE}", page)
        with open(os.path.join(out, "tools.html"), encoding="utf-8") as f:
            self.assertIn("does things", f.read())

    def test_each_fault_fails_the_check_and_is_named(self):
        cases = [
            ("a member without an entry", GOOD_PROSE.replace("== Load\nLoads it.\n", ""), ("Thing.vbs",),
             "no entry for the member Load"),
            ("an entry that names no member", GOOD_PROSE + "== Save\nSaves it.\n", ("Thing.vbs",),
             "the entry Save names no member"),
            ("an empty entry", GOOD_PROSE.replace("Its size.", ""), ("Thing.vbs",), "the entry Size is empty"),
            ("a missing example", GOOD_PROSE, (), "Thing.vbs is named by a page but does not exist"),
            ("an example no page shows", GOOD_PROSE, ("Thing.vbs", "Other.js"), "Other.js is shown on no page"),
        ]
        for title, prose, examples, message in cases:
            with self.subTest(title):
                done = run(tree(prose, examples), "--check")
                self.assertEqual(done.returncode, 1)
                self.assertIn(message, done.stderr)


if __name__ == "__main__":
    unittest.main()
