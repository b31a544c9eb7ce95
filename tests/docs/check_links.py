#!/usr/bin/env python3
"""check_links.py DIR: every link and image of the HTML pages in DIR leads
somewhere.

A relative link must name a file of the reference, and its #fragment an
element id of that page; every page must be reachable from index.html. The
reference is read offline, so a link that leaves it (http:, https:, file:,
an absolute path) is an error too. Exit status 0 when all is well, 1 with
one line per broken link otherwise.
"""

import html.parser
import os
import sys
import urllib.parse


class Page(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.ids = set()
        self.links = []

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if "id" in attrs:
            self.ids.add(attrs["id"])
        for name in ("href", "src"):
            if attrs.get(name) is not None:
                self.links.append((tag, attrs[name], self.getpos()[0]))


def read_pages(root):
    pages = {}
    for folder, _, files in os.walk(root):
        for name in files:
            if name.endswith(".html"):
                path = os.path.relpath(os.path.join(folder, name), root)
                page = Page()
                with open(os.path.join(root, path), encoding="utf-8") as f:
                    page.feed(f.read())
                pages[path] = page
    return pages


def broken_links(root, pages):
    problems = []
    reached = {"index.html"}
    for path, page in sorted(pages.items()):
        for tag, link, line in page.links:
            where = f"{path}:{line}: <{tag}> {link}"
            parts = urllib.parse.urlsplit(link)
            if parts.scheme or parts.netloc or parts.path.startswith("/"):
                problems.append(f"{where} leaves the reference")
                continue
            target = os.path.normpath(os.path.join(os.path.dirname(path), urllib.parse.unquote(parts.path))) \
                if parts.path else path
            if not os.path.isfile(os.path.join(root, target)):
                problems.append(f"{where}: no file {target}")
                continue
            if target in pages:
                reached.add(target)
                if parts.fragment and parts.fragment not in pages[target].ids:
                    problems.append(f"{where}: {target} has no element with the id {parts.fragment}")
    for path in sorted(set(pages) - reached):
        problems.append(f"{path}: no page links to it")
    return problems


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: check_links.py DIR")
    root = sys.argv[1]
    pages = read_pages(root)
    if "index.html" not in pages:
        print(f"check_links: {root} holds no index.html")
        return 1
    problems = broken_links(root, pages)
    for problem in problems:
        print("check_links: " + problem)
    links = sum(len(p.links) for p in pages.values())
    print(f"check_links: {len(pages)} pages, {links} links, {len(problems)} broken")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
