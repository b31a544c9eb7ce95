"""Turns a manual page written with the man macros into an HTML fragment.

It knows the requests the project's pages use: .TH .SH .SS .PP .LP .P .TP
.IP .RS .RE .nf .fi .br and the font macros .B .I .BI .BR .IB .IR .RB .RI,
with the escapes \\fB \\fI \\fR \\fP \\- \\e \\(em \\(en \\& and \\(aq. A
request it does not know stops the conversion, so a page that starts using
one cannot turn silently into wrong HTML.
"""

import html
import re

FONT_MACROS = {"B": "b", "I": "i", "BI": "bi", "BR": "br", "IB": "ib", "IR": "ir", "RB": "rb", "RI": "ri"}
TAGS = {"b": ("<b>", "</b>"), "i": ("<i>", "</i>"), "r": ("", "")}
NAMED = {"em": "—", "en": "–", "aq": "'", "dq": '"', "bu": "•", "co": "©", "lq": "“", "rq": "”"}


def _escapes(text):
    """Text with its roff escapes applied, HTML-escaped, font changes as tags."""
    out = []
    font = "r"
    i = 0
    while i < len(text):
        c = text[i]
        if c != "\\" or i + 1 == len(text):
            out.append(html.escape(c, quote=False))
            i += 1
            continue
        e = text[i + 1]
        if e == "f" and i + 2 < len(text):
            new = {"B": "b", "I": "i", "R": "r", "P": "r"}.get(text[i + 2])
            if new is None:
                raise ValueError("unknown font escape \\f" + text[i + 2])
            out.append(TAGS[font][1] + TAGS[new][0])
            font = new
            i += 3
        elif e == "(" and i + 3 < len(text) + 1:
            name = text[i + 2:i + 4]
            if name not in NAMED:
                raise ValueError("unknown character escape \\(" + name)
            out.append(NAMED[name])
            i += 4
        elif e in "-e&":
            out.append({"-": "-", "e": "\\", "&": ""}[e])
            i += 2
        elif e == " ":
            out.append("&nbsp;")
            i += 2
        else:
            raise ValueError("unknown escape \\" + e)
    out.append(TAGS[font][1])
    return "".join(out)


def _font_macro(macro, args):
    """.BR a b c: the words in alternating fonts, run together."""
    fonts = FONT_MACROS[macro]
    if len(fonts) == 1:
        return TAGS[fonts][0] + _escapes(" ".join(args)) + TAGS[fonts][1]
    pieces = []
    for n, word in enumerate(args):
        font = fonts[n % 2]
        pieces.append(TAGS[font][0] + _escapes(word) + TAGS[font][1])
    return "".join(pieces)


def _arguments(rest):
    """A request's arguments as roff splits them: at spaces, with double
    quotes grouping words ("" inside them stands for one quote)."""
    args, current, quoted, i = [], None, False, 0
    while i < len(rest):
        c = rest[i]
        if quoted:
            if c == '"' and rest[i + 1:i + 2] == '"':
                current += '"'
                i += 1
            elif c == '"':
                quoted = False
            else:
                current += c
        elif c == '"':
            current = current or ""
            quoted = True
        elif c == " ":
            if current is not None:
                args.append(current)
                current = None
        else:
            current = (current or "") + c
        i += 1
    if current is not None:
        args.append(current)
    return args


def to_html(source):
    """The page as HTML: its title, sections, paragraphs and tagged paragraphs."""
    out = []
    paragraph = []
    state = {"pre": False, "tagged": None, "dl": False}

    def flush():
        if paragraph:
            text = " ".join(paragraph)
            if state["tagged"] is not None:
                out.append(f"<dt>{state['tagged']}</dt><dd>{text}</dd>")
                state["tagged"] = None
            else:
                close_list()
                out.append(f"<p>{text}</p>")
            paragraph.clear()

    def close_list():
        if state["dl"]:
            out.append("</dl>")
            state["dl"] = False

    lines = source.splitlines()
    i = 0
    while i < len(lines):
        line = lines[i]
        i += 1
        if line.startswith(".\\\"") or line.strip() == ".":
            continue
        if state["pre"] and not line.startswith(".fi"):
            out.append(_escapes(line) + "\n")
            continue
        if not line.startswith("."):
            if line.strip():
                paragraph.append(_escapes(line))
            continue
        macro, _, rest = line[1:].partition(" ")
        args = _arguments(rest)
        if macro == "TH":
            name = args[0].lower() if args else ""
            out.append(f"<h2 class=\"manual-title\">{html.escape(name)}({html.escape(args[1] if len(args) > 1 else '')})</h2>")
        elif macro in ("SH", "SS"):
            flush()
            close_list()
            level = "h3" if macro == "SH" else "h4"
            out.append(f"<{level}>{_escapes(' '.join(args))}</{level}>")
        elif macro in ("PP", "LP", "P"):
            flush()
            close_list()
        elif macro in ("TP", "IP"):
            flush()
            if not state["dl"]:
                out.append("<dl>")
                state["dl"] = True
            if macro == "IP":
                state["tagged"] = _escapes(args[0]) if args else ""
            else:
                tag = lines[i]
                i += 1
                state["tagged"] = _line_html(tag)
        elif macro in ("RS", "RE"):
            flush()
            out.append("<div class=\"indent\">" if macro == "RS" else "</div>")
        elif macro == "nf":
            flush()
            out.append("<pre>")
            state["pre"] = True
        elif macro == "fi":
            out.append("</pre>")
            state["pre"] = False
        elif macro == "br":
            paragraph.append("<br>")
        elif macro in FONT_MACROS:
            paragraph.append(_font_macro(macro, args))
        else:
            raise ValueError(f"unknown request .{macro}")
    flush()
    close_list()
    return "\n".join(out)


def _line_html(line):
    if line.startswith("."):
        macro, _, rest = line[1:].partition(" ")
        if macro not in FONT_MACROS:
            raise ValueError(f"unknown request .{macro} in a tag line")
        return _font_macro(macro, _arguments(rest))
    return _escapes(line)
