// Plain text out of an HTML page, for showing a page's words where no browser is at hand.
//
// Only the page body counts, scripts are left out, paragraph, block and table-row ends give
// an empty line, line breaks and list items a line feed, and the common named entities
// become plain characters. It is a rough cut, not an HTML parser: numeric entities and
// "&nbsp;" stay as they are, and only a bare "<script>" tag starts a script.
//
//     Vimu::String text = Vimu::htmlStrip(page);
#pragma once

#include <vimu/global.h>
#include <vimu/string.h>

namespace Vimu {

VIMU_EXPORT String htmlStrip(const String& html);

} // namespace Vimu
