// The Markdown editor page: a text area whose text is Markdown, driven by the program over
// the WebSocket named in the query item "webChannelBaseUrl". Every message either way is one
// JSON object {"method": name, "params": [..]}.
"use strict";

(function () {
    var area = null;
    var socket = null;
    var palette = {};
    var fontStep = 0;
    var lastFormat = "";
    var lastLink = "";
    var placeholders = { en_US: "Write a message\u2026", ru_RU: "\u041d\u0430\u043f\u0438\u0448\u0438\u0442\u0435 \u0441\u043e\u043e\u0431\u0449\u0435\u043d\u0438\u0435\u2026" };

    function send(method, params) {
        if (socket && socket.readyState === WebSocket.OPEN)
            socket.send(JSON.stringify({ method: method, params: params }));
    }

    // ---- HTML to Markdown, on an inert document: nothing of the HTML runs or loads ----

    function htmlToMarkdown(html) {
        var doc = new DOMParser().parseFromString(String(html), "text/html");
        var out = blocks(doc.body, "").replace(/\n{3,}/g, "\n\n");
        return out.replace(/^\n+|\s+$/g, "");
    }

    function escapeText(text) { return text.replace(/([\\`*_~\[\]])/g, "\\$1"); }

    function inline(node) {
        var result = "";
        node.childNodes.forEach(function (child) {
            if (child.nodeType === Node.TEXT_NODE) {
                result += escapeText(child.textContent.replace(/\s+/g, " "));
                return;
            }
            if (child.nodeType !== Node.ELEMENT_NODE) return;
            var tag = child.tagName.toLowerCase();
            var inner = inline(child);
            switch (tag) {
            case "b": case "strong": result += inner.trim() ? "**" + inner + "**" : inner; break;
            case "i": case "em": result += inner.trim() ? "*" + inner + "*" : inner; break;
            case "s": case "del": case "strike": result += inner.trim() ? "~~" + inner + "~~" : inner; break;
            case "code": result += "`" + child.textContent + "`"; break;
            case "br": result += "\n"; break;
            case "a": {
                var href = child.getAttribute("href") || "";
                result += href ? "[" + inner + "](" + href.replace(/[\s()]/g, encodeURIComponent) + ")" : inner;
                break;
            }
            case "img": {
                var src = child.getAttribute("src") || "";
                if (src) result += "![" + escapeText(child.getAttribute("alt") || "") + "](" + src.replace(/[\s()]/g, encodeURIComponent) + ")";
                break;
            }
            case "script": case "style": case "template": break;
            default: result += inner;
            }
        });
        return result;
    }

    function isBlock(tag) {
        return /^(p|div|h[1-6]|ul|ol|li|blockquote|pre|hr|table|tr|section|article|header|footer)$/.test(tag);
    }

    function blocks(node, indent) {
        var result = "";
        var pending = "";
        function flush() {
            if (pending.trim()) result += pending.trim() + "\n\n";
            pending = "";
        }
        node.childNodes.forEach(function (child) {
            if (child.nodeType !== Node.ELEMENT_NODE || !isBlock(child.tagName.toLowerCase())) {
                pending += inline({ childNodes: [child] });
                return;
            }
            flush();
            var tag = child.tagName.toLowerCase();
            var m = /^h([1-6])$/.exec(tag);
            if (m) result += "######".substring(0, Number(m[1])) + " " + inline(child).trim() + "\n\n";
            else if (tag === "hr") result += "---\n\n";
            else if (tag === "pre") result += "```\n" + child.textContent.replace(/\n$/, "") + "\n```\n\n";
            else if (tag === "blockquote") result += MdText.quoteBlock(blocks(child, "")) + "\n\n";
            else if (tag === "ul" || tag === "ol") {
                var n = 0;
                child.childNodes.forEach(function (item) {
                    if (item.nodeType !== Node.ELEMENT_NODE || item.tagName.toLowerCase() !== "li") return;
                    ++n;
                    var mark = tag === "ol" ? n + ". " : "- ";
                    var body = blocks(item, indent + "  ").trim().split("\n").join("\n" + indent + "  ");
                    result += indent + mark + body + "\n";
                });
                result += "\n";
            } else if (tag === "tr") {
                var cells = [];
                child.childNodes.forEach(function (cell) {
                    if (cell.nodeType === Node.ELEMENT_NODE) cells.push(inline(cell).trim());
                });
                result += cells.join(" | ") + "\n";
            } else result += blocks(child, indent);
        });
        flush();
        return result;
    }

    // ---- Editing ----

    function applyEdit(edit) {
        if (!edit) return;
        area.focus();
        area.setSelectionRange(edit.from, edit.to);
        // Through the editing commands the change lands in the undo history (and the input
        // event reports it); the fallback reports it itself.
        if (!document.execCommand("insertText", false, edit.insert)) {
            area.setRangeText(edit.insert, edit.from, edit.to, "end");
            changed();
        }
        area.setSelectionRange(edit.selStart, edit.selEnd);
        report(true);
    }

    function setText(text) {
        area.value = text;
        area.setSelectionRange(text.length, text.length);
        report(true);
    }

    function changed() { send("updateMarkdown", []); }

    // ---- Reports ----

    function caretPosition() {
        // A copy of the area, laid out the same, measured up to the caret.
        var style = getComputedStyle(area);
        var mirror = document.createElement("div");
        ["boxSizing", "width", "paddingTop", "paddingRight", "paddingBottom", "paddingLeft", "borderTopWidth",
         "borderLeftWidth", "fontFamily", "fontSize", "fontWeight", "lineHeight", "letterSpacing", "tabSize",
         "whiteSpace", "overflowWrap"].forEach(function (p) { mirror.style[p] = style[p]; });
        mirror.style.position = "absolute";
        mirror.style.visibility = "hidden";
        mirror.style.top = "0";
        mirror.style.left = "0";
        mirror.textContent = area.value.substring(0, area.selectionEnd);
        var mark = document.createElement("span");
        mark.textContent = "\u200b";
        mirror.appendChild(mark);
        document.body.appendChild(mirror);
        var rect = area.getBoundingClientRect();
        var left = Math.round(rect.left + mark.offsetLeft - area.scrollLeft);
        var top = Math.round(rect.top + mark.offsetTop + mark.offsetHeight - area.scrollTop);
        document.body.removeChild(mirror);
        return { left: left, top: top };
    }

    function report(force) {
        var format = MdText.formatAt(area.value, area.selectionStart);
        var text = JSON.stringify(format);
        if (force || text !== lastFormat) {
            lastFormat = text;
            send("setFormatting", [format]);
        }
        var link = MdText.linkAt(area.value, area.selectionStart);
        var current = JSON.stringify(link ? { caption: link.caption, link: link.link } : { caption: "", link: "" });
        if (force || current !== lastLink) {
            lastLink = current;
            send("setLink", [JSON.parse(current)]);
        }
    }

    // ---- Commands of the program ----

    function applyPalette() {
        var root = document.documentElement.style;
        if (palette.colorBase) root.setProperty("--base", palette.colorBase);
        if (palette.colorText) root.setProperty("--text", palette.colorText);
        if (palette.colorHighlight) root.setProperty("--highlight", palette.colorHighlight);
        if (palette.colorActiveForeground) root.setProperty("--highlight-text", palette.colorActiveForeground);
        if (palette.colorDefinition) root.setProperty("--shady", palette.colorDefinition);
        var scale = Number(palette.applicationScale) > 0 ? Number(palette.applicationScale) : 1;
        var multiplier = Number(palette.fontMultiplier) > 0 ? Number(palette.fontMultiplier) : 1;
        var size = Math.max(6, Math.round(14 * scale * multiplier) + fontStep);
        root.setProperty("--font-size", size + "px");
    }

    var commands = {
        setPalette: function (p) { palette = p[0] || {}; applyPalette(); },
        setLocale: function (p) {
            var locale = String(p[0] || "en_US");
            area.lang = locale.replace("_", "-");
            area.placeholder = placeholders[locale] || placeholders.en_US;
        },
        setFontSize: function (p) { fontStep = Number(p[0]) || 0; applyPalette(); },
        setMarkdown: function (p) { setText(String(p[0] === undefined ? "" : p[0])); },
        setHtml: function (p) { setText(htmlToMarkdown(p[0] || "")); },
        getMarkdown: function () { send("setMarkdown", [area.value]); },
        getCaretPosition: function () { send("setCaretPosition", [caretPosition()]); },
        formatMarkdown: function (p) {
            applyEdit(MdText.format(area.value, area.selectionStart, area.selectionEnd, p, htmlToMarkdown));
        },
        paste: function (p) {
            var text = htmlToMarkdown(p[0] || "");
            applyEdit({ from: area.selectionStart, to: area.selectionEnd, insert: text,
                        selStart: area.selectionStart + text.length, selEnd: area.selectionStart + text.length });
        }
    };

    function onMessage(event) {
        var message;
        try { message = JSON.parse(event.data); } catch (e) { return; }
        if (!message || typeof message.method !== "string" || !commands.hasOwnProperty(message.method)) return;
        commands[message.method](Array.isArray(message.params) ? message.params : []);
    }

    function connect() {
        var address = new URLSearchParams(window.location.search).get("webChannelBaseUrl");
        if (!address) return;
        socket = new WebSocket(address);
        socket.onmessage = onMessage;
    }

    function onPaste(event) {
        var data = event.clipboardData;
        if (!data) return;
        var html = data.getData("text/html");
        if (html) {
            event.preventDefault();
            send("willPaste", [html]);
            return;
        }
        // A picture alone: the program makes it a file.
        for (var i = 0; i < data.items.length; ++i) {
            var item = data.items[i];
            if (item.kind === "file" && /^image\//.test(item.type)) {
                event.preventDefault();
                var reader = new FileReader();
                reader.onload = function () { send("willPaste", ['<img src="' + reader.result + '">']); };
                reader.readAsDataURL(item.getAsFile());
                return;
            }
        }
    }

    document.addEventListener("DOMContentLoaded", function () {
        area = document.getElementById("editor");
        area.placeholder = placeholders.en_US;
        area.addEventListener("input", function (event) {
            changed();
            report(false);
            if (event.inputType === "insertText" && event.data === "@") {
                var before = area.value.substring(0, area.selectionStart - 1);
                if (before.length === 0 || /\s$/.test(before))
                    send("openMention", [caretPosition()]);
            }
        });
        area.addEventListener("keyup", function () { report(false); });
        area.addEventListener("mouseup", function () { report(false); });
        document.addEventListener("selectionchange", function () { report(false); });
        area.addEventListener("paste", onPaste);
        area.addEventListener("keydown", function (event) {
            // Tab indents a list line instead of leaving the page.
            if (event.key === "Tab" && !event.shiftKey && !event.ctrlKey && !event.altKey) {
                event.preventDefault();
                var format = MdText.formatAt(area.value, area.selectionStart);
                if (format.list || format.orderedList)
                    applyEdit(MdText.format(area.value, area.selectionStart, area.selectionEnd, ["indent_inc"]));
                else
                    applyEdit({ from: area.selectionStart, to: area.selectionEnd, insert: "\t",
                                selStart: area.selectionStart + 1, selEnd: area.selectionStart + 1 });
            }
        });
        connect();
    });
})();
