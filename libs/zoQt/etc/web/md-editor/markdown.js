// The editor's Markdown text operations, free of the page: each takes the text and the
// selection and answers one edit {from, to, insert, selStart, selEnd} (the span replaced,
// its replacement and the selection after it), or null when nothing changes. formatAt gives
// the formatting at a position as the program reads it.
"use strict";

var MdText = (function () {
    var inlineMarks = { strong: "**", emph: "*", strike: "~~", code: "`" };

    function lineStart(text, pos) { return text.lastIndexOf("\n", pos - 1) + 1; }
    function lineEnd(text, pos) {
        var end = text.indexOf("\n", pos);
        return end < 0 ? text.length : end;
    }

    // The runs of a mark on one line, as [open, close] index pairs (positions of the marks).
    function spans(line, mark) {
        var result = [];
        var open = -1;
        for (var i = 0; i < line.length;) {
            if (mark !== "`" && line[i] === "`") {           // code spans hide other marks
                var close = line.indexOf("`", i + 1);
                if (close < 0) break;
                i = close + 1;
                continue;
            }
            var hit = line.substr(i, mark.length) === mark;
            if (hit && mark === "*") {
                // A single star: not part of "**".
                var run = 0;
                while (line[i + run] === "*") ++run;
                hit = run % 2 === 1;
                if (!hit) { i += run; continue; }
                if (run > 1) i += run - 1;
            }
            if (hit) {
                if (open < 0) open = i;
                else { result.push([open, i]); open = -1; }
                i += mark.length;
            } else {
                ++i;
            }
        }
        return result;
    }

    function spanAround(text, pos, mark) {
        var start = lineStart(text, pos);
        var line = text.substring(start, lineEnd(text, pos));
        var at = pos - start;
        var found = spans(line, mark);
        for (var i = 0; i < found.length; ++i)
            if (at >= found[i][0] + mark.length && at <= found[i][1])
                return [found[i][0] + start, found[i][1] + start];
        return null;
    }

    function fenceDepth(text, pos) {
        var before = text.substring(0, lineStart(text, pos)).split("\n");
        var open = false;
        for (var i = 0; i < before.length; ++i)
            if (/^\s*```/.test(before[i])) open = !open;
        return open;
    }

    function linkAt(text, pos) {
        var start = lineStart(text, pos);
        var line = text.substring(start, lineEnd(text, pos));
        var re = /!?\[([^\]]*)\]\(([^)\s]*)\)/g;
        var m;
        while ((m = re.exec(line)) !== null) {
            if (m[0][0] === "!") continue;
            if (pos - start >= m.index && pos - start <= m.index + m[0].length)
                return { caption: m[1], link: m[2], from: start + m.index, to: start + m.index + m[0].length };
        }
        return null;
    }

    function formatAt(text, pos) {
        var line = text.substring(lineStart(text, pos), lineEnd(text, pos));
        var inBlock = fenceDepth(text, pos) || /^\s*```/.test(line);
        var heading = /^(#{1,6})\s/.exec(line);
        var result = {
            strong: !inBlock && spanAround(text, pos, "**") !== null,
            emph: !inBlock && spanAround(text, pos, "*") !== null,
            strike: !inBlock && spanAround(text, pos, "~~") !== null,
            code: !inBlock && spanAround(text, pos, "`") !== null,
            codeBlock: inBlock,
            blockQuote: !inBlock && /^\s*>/.test(line),
            list: !inBlock && /^\s*[-*+]\s/.test(line) && !/^\s*([-*_])\s*\1\s*\1[\s\1]*$/.test(line),
            orderedList: !inBlock && /^\s*\d+[.)]\s/.test(line),
            heading: !inBlock && heading ? heading[1].length : 0
        };
        return result;
    }

    function toggleInline(text, start, end, kind) {
        var mark = inlineMarks[kind];
        var around = spanAround(text, start, mark);
        if (around && end <= around[1]) {
            // Inside a span: the span loses its marks.
            var inner = text.substring(around[0] + mark.length, around[1]);
            return { from: around[0], to: around[1] + mark.length, insert: inner,
                     selStart: start - mark.length, selEnd: end - mark.length };
        }
        var chosen = text.substring(start, end);
        return { from: start, to: end, insert: mark + chosen + mark,
                 selStart: start + mark.length, selEnd: end + mark.length };
    }

    // The whole lines the selection touches, changed one by one.
    function mapLines(text, start, end, change) {
        var from = lineStart(text, start);
        var to = lineEnd(text, end > start && text[end - 1] === "\n" ? end - 1 : end);
        var lines = text.substring(from, to).split("\n");
        var changed = lines.map(change);
        var insert = changed.join("\n");
        if (insert === text.substring(from, to)) return null;
        var shift = changed[0].length - lines[0].length;
        return { from: from, to: to, insert: insert,
                 selStart: Math.max(from, start + shift), selEnd: Math.max(from, end + insert.length - (to - from)) };
    }

    function togglePrefix(text, start, end, test, strip, add) {
        var first = text.substring(lineStart(text, start), lineEnd(text, start));
        var on = test.test(first);
        var number = 0;
        return mapLines(text, start, end, function (line) {
            if (on) return line.replace(strip, "$1");
            ++number;
            return add(line.replace(strip, "$1"), number);
        });
    }

    function toggleCodeBlock(text, start, end) {
        var from = lineStart(text, start);
        var to = lineEnd(text, end);
        if (fenceDepth(text, start)) {
            // Inside a block: its fences go.
            var open = text.lastIndexOf("```", from);
            var openLine = lineStart(text, open);
            var close = text.indexOf("```", to);
            var closeEnd = close < 0 ? text.length : lineEnd(text, close);
            var body = text.substring(lineEnd(text, openLine) + 1, close < 0 ? text.length : lineStart(text, close));
            body = body.replace(/\n$/, "");
            var removed = lineEnd(text, openLine) + 1 - openLine;
            return { from: openLine, to: closeEnd, insert: body,
                     selStart: start - removed, selEnd: end - removed };
        }
        var inner = text.substring(from, to);
        return { from: from, to: to, insert: "```\n" + inner + "\n```",
                 selStart: start + 4, selEnd: end + 4 };
    }

    function indent(text, start, end, more) {
        return mapLines(text, start, end, function (line) {
            if (!/^\s*([-*+]|\d+[.)])\s/.test(line)) return line;
            if (more) return "  " + line;
            return line.replace(/^( {1,2}|\t)/, "");
        });
    }

    function setHeading(text, start, end, level) {
        return mapLines(text, start, start, function (line) {
            var bare = line.replace(/^#{1,6}\s+/, "");
            return level > 0 ? "######".substring(0, level) + " " + bare : bare;
        });
    }

    function insertBlock(text, start, end, block) {
        var before = start > 0 && text[start - 1] !== "\n" ? "\n" : "";
        var after = end < text.length && text[end] !== "\n" ? "\n" : "";
        var insert = before + block + after;
        var caret = start + before.length + block.length + after.length;
        return { from: start, to: end, insert: insert, selStart: caret, selEnd: caret };
    }

    function insertInline(start, end, piece) {
        return { from: start, to: end, insert: piece, selStart: start + piece.length, selEnd: start + piece.length };
    }

    function escapeCaption(text) { return String(text).replace(/([\[\]\\])/g, "\\$1"); }
    function escapeLink(link) {
        link = String(link);
        return /[\s()<>]/.test(link) ? "<" + link.replace(/[<>]/g, encodeURIComponent) + ">" : link;
    }

    function quoteBlock(markdown) {
        return markdown.replace(/\n+$/, "").split("\n").map(function (line) {
            return line.length ? "> " + line : ">";
        }).join("\n");
    }

    // One "formatMarkdown" command. `convert` turns HTML into Markdown (the page's DOM does it).
    function format(text, start, end, params, convert) {
        var op = params[0];
        switch (op) {
        case "strong": case "emph": case "strike": case "code":
            return toggleInline(text, start, end, op);
        case "codeBlock":
            return toggleCodeBlock(text, start, end);
        case "quote":
            if (params.length > 1)
                return insertBlock(text, start, end, quoteBlock(convert(String(params[1]))) + "\n");
            return togglePrefix(text, start, end, /^\s*>/, /^(\s*)>\s?/, function (l) { return "> " + l; });
        case "list":
            return togglePrefix(text, start, end, /^\s*[-*+]\s/, /^(\s*)(?:[-*+]|\d+[.)])\s+/,
                                function (l) { return l.replace(/^(\s*)/, "$1- "); });
        case "orderedList":
            return togglePrefix(text, start, end, /^\s*\d+[.)]\s/, /^(\s*)(?:[-*+]|\d+[.)])\s+/,
                                function (l, n) { return l.replace(/^(\s*)/, "$1" + n + ". "); });
        case "indent_inc": return indent(text, start, end, true);
        case "indent_dec": return indent(text, start, end, false);
        case "divider": return insertBlock(text, start, end, "\n---\n");
        case "heading": return setHeading(text, start, end, Math.max(0, Math.min(6, Number(params[1]) || 0)));
        case "link": {
            var link = params[1] || {};
            var piece = "[" + escapeCaption(link.caption || link.link || "") + "](" + escapeLink(link.link || "") + ")";
            var current = linkAt(text, start);
            if (current && start === end)
                return { from: current.from, to: current.to, insert: piece,
                         selStart: current.from + piece.length, selEnd: current.from + piece.length };
            return insertInline(start, end, piece);
        }
        case "image": {
            var images = (params[1] || []).map(function (image) {
                return "![" + escapeCaption(image.caption || "") + "](" + escapeLink(image.link || "") + ")";
            });
            return images.length ? insertBlock(text, start, end, images.join("\n")) : null;
        }
        case "mention": {
            var people = (params[1] || []).map(function (p) {
                return "[@" + escapeCaption(p.name || "") + "](mailto:" + escapeLink(p.email || "") + ")";
            });
            if (!people.length) return null;
            // The "@" that asked for the list is replaced by the mention.
            var from = start > 0 && text[start - 1] === "@" && start === end ? start - 1 : start;
            return insertInline(from, end, people.join(" ") + " ");
        }
        case "text":
            return insertInline(start, end, String(params[1] === undefined ? "" : params[1]));
        }
        return null;
    }

    function apply(text, edit) { return text.substring(0, edit.from) + edit.insert + text.substring(edit.to); }

    return { formatAt: formatAt, linkAt: linkAt, format: format, apply: apply, quoteBlock: quoteBlock };
})();

if (typeof module !== "undefined") module.exports = MdText;
