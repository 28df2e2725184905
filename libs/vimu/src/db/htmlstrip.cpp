#include <vimu/htmlstrip.h>

#include <cstring>

namespace Vimu {

namespace {

struct StripState {
    String out;
    bool inBody = false;
    bool inScript = false;
};

bool tagIs(const String& tag, const char* name)
{
    return tag.compare(String(name), false) == 0;
}

bool tagStarts(const String& tag, const char* prefix)
{
    return tag.startsWith(String(prefix), false);
}

void handleTag(StripState& state, const String& tag)
{
    if (tagStarts(tag, "<body"))
        state.inBody = true;
    else if (tagIs(tag, "<script>"))
        state.inScript = true;
    else if (tagIs(tag, "</script>"))
        state.inScript = false;
    else if (tagIs(tag, "</p>") || tagIs(tag, "</div>") || tagIs(tag, "</tr>"))
        state.out << "\n\n";
    else if (tagStarts(tag, "<br") || tagStarts(tag, "<li"))
        state.out << "\n";
}

} // namespace

String htmlStrip(const String& html)
{
    StripState state;
    state.out = String("");
    const unsigned char* data = html.constData();
    const int length = html.isNull() ? 0 : html.size().bytes();
    int pos = 0;
    while (pos <= length) {
        // "<" and ">" are single bytes that never occur inside a multi-byte character, so
        // the pieces between them are whole UTF-8 texts.
        const void* open = pos < length ? std::memchr(data + pos, '<', static_cast<std::size_t>(length - pos)) : nullptr;
        const int textEnd = open ? static_cast<int>(static_cast<const unsigned char*>(open) - data) : length;
        if (state.inBody && !state.inScript && textEnd > pos) {
            String piece(data + pos, textEnd - pos);
            if (!piece.trim().isEmpty())
                state.out << piece << ' ';
        }
        if (!open)
            break;
        const void* close = std::memchr(data + textEnd, '>', static_cast<std::size_t>(length - textEnd));
        if (!close)
            break;
        const int tagEnd = static_cast<int>(static_cast<const unsigned char*>(close) - data) + 1;
        handleTag(state, String(data + textEnd, tagEnd - textEnd));
        pos = tagEnd;
    }

    static const char* const kEntities[][2] = {
        {"&lt;", "<"},     {"&gt;", ">"},      {"&bull;", " * "}, {"&lsaquo;", "<"}, {"&rsaquo;", ">"},
        {"&trade;", "(tm)"}, {"&frasl;", "/"}, {"&copy;", "(C)"}, {"&reg;", "(R)"},  {"&amp;", "&"},
    };
    for (const auto& entity : kEntities)
        state.out.replace(String(entity[0]), String(entity[1]), true);
    state.out.trimEOL();
    return state.out;
}

} // namespace Vimu
