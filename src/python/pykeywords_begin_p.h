// Qt's keywords back for the headers of the libraries around the runtime (the data layer, the
// request engine, the widget library), which use them; the runtime takes them away for
// Python's headers. Pair every include of this file with pykeywords_end_p.h, after Python's
// headers:
//
//     #include "pykeywords_begin_p.h"
//     #include <zodatetime.h>
//     #include "pykeywords_end_p.h"
//
// No include guard: each use opens its own block.
#if !defined(signals) && !defined(slots) && !defined(emit)
#define signals Q_SIGNALS
#define slots Q_SLOTS
#define emit Q_EMIT
#define PELLORA_PY_KEYWORDS_BLOCK
#endif
