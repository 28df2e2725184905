// Search across Cyrillic and Latin spellings: a filter that finds "Привет" for "privet", and
// for "ghbdtn" (the word typed on the US layout while meaning the Russian one). Also maps a
// shortcut typed on the Russian layout to the key of the same place on the US layout.
//
//     matchesWithTransliteration(task.name, filter, Qt::CaseInsensitive);
//     keySequenceForLayout(Qt::CTRL | Qt::Key(0x0424));   // Ctrl+Ф gives Ctrl+A
//
// The tables are built once per process; both functions may run on any thread.
#pragma once

#include <QKeySequence>
#include <QString>

// The text contains the pattern as it is, in phonetic transliteration, as typed on the
// other keyboard layout, or both.
bool matchesWithTransliteration(const QString& text, const QString& pattern, Qt::CaseSensitivity cs);
// The combination with a Cyrillic key replaced by its US-layout key.
QKeySequence keySequenceForLayout(int keyCombination);
