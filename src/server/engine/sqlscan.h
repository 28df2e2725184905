// Where the "?" placeholders of an SQL text stand.
//
// The server road meets SQL text in two forms: Qt text (UTF-16) while a request's text is
// built and nested calls are put in place, and UTF-8 bytes while the driver puts the
// values' literals in. Both read the text with this one scanner, so they always agree on
// which "?" takes a value: every "?" outside string literals ('...' with '' for a quote,
// E'...' with backslash escapes as well), dollar quotes ($$...$$, $tag$...$tag$), quoted
// identifiers ("..." with "" for a quote) and comments (-- to the end of the line, nesting
// /* ... */). Something left open runs to the end of the text.
//
//     sqlPlaceholderOffsets(std::string_view("select '?', ?"));   // {12}
//
// Identifier characters follow PostgreSQL's lexer: ASCII letters, digits, "_", "$" and
// every code unit beyond ASCII. They decide whether "E'" opens an escape string (not inside
// a word such as "SOME'") and whether "$" opens a dollar quote (not inside a word such as
// "a$b"; "$1" is a parameter, never a quote).
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

// Offsets of the placeholders, in the text's code units, in text order.
std::vector<std::size_t> sqlPlaceholderOffsets(std::string_view text);
std::vector<std::size_t> sqlPlaceholderOffsets(std::u16string_view text);
