// The program-wide table of file types by extension: what the viewers, the file lists and their
// format icons decide by. An extension is looked up lower-case and without its dot.
//
//     fileTypeOf("mov")   // 2 (a video)
//     fileTypeOf("xyz")   // 1 (unknown)
#pragma once

#include <QHash>
#include <QString>

// The table, filled once on first use; the empty extension has type 0.
const QHash<QString, int>& fileTypeByExtension();
// The type of a lower-case extension, 1 when the table has none.
int fileTypeOf(const QString& extension);
