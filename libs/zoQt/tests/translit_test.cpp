// Search across Cyrillic and Latin spellings and the layout mapping of shortcuts.
#include "support/zotest.h"

#include "zotranslit.h"

#include <gtest/gtest.h>

TEST(Transliteration, Matches)
{
    struct Case {
        const char* text;
        const char* pattern;
        Qt::CaseSensitivity cs;
        bool matches;
    };
    const Case cases[] = {
        {"", "", Qt::CaseSensitive, false},
        {"text", "", Qt::CaseSensitive, false},
        {"", "a", Qt::CaseSensitive, false},
        {"Проект", "ект", Qt::CaseSensitive, true},
        // The multi-letter table: ж is "zh"; the other way round is letter by letter.
        {"zhuk", "ж", Qt::CaseSensitive, true},
        {"жук", "zh", Qt::CaseSensitive, false},
        {"зхук", "zh", Qt::CaseSensitive, true},
        {"Привет мир", "ghbdtn", Qt::CaseInsensitive, true},
        {"Привет мир", "ghbdtn", Qt::CaseSensitive, false},
        {"hello", "руддщ", Qt::CaseSensitive, true},
        {"monkey", "ьщтлун", Qt::CaseSensitive, true},
        {"Home", "рщьу", Qt::CaseInsensitive, true},
        {"Home", "рщьу", Qt::CaseSensitive, false},
        {"Москва", "moskva", Qt::CaseInsensitive, true},
        {"Shhuka", "щука", Qt::CaseInsensitive, true},
        // A text shorter than the pattern never matches, whatever the forms.
        {"zh", "жж", Qt::CaseSensitive, false},
        {"ab", "abc", Qt::CaseInsensitive, false},
        // Punctuation keys map only toward Cyrillic.
        {"жук", ";uk", Qt::CaseSensitive, false},
        {"жук", ";er", Qt::CaseSensitive, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(matchesWithTransliteration(QString::fromUtf8(c.text), QString::fromUtf8(c.pattern), c.cs), c.matches)
            << c.text << " / " << c.pattern;
}

namespace {

int combined(Qt::KeyboardModifiers modifiers, int key) { return modifiers.toInt() | key; }

} // namespace

TEST(Transliteration, ShortcutsOfTheRussianLayout)
{
    struct Case {
        Qt::KeyboardModifiers modifiers;
        int key;
        int expected;
    };
    const Case cases[] = {
        {Qt::ControlModifier, 0x0424, Qt::Key_A},                                 // Ф
        {Qt::ControlModifier, 0x0444, Qt::Key_A},                                 // ф, upper-cased
        {Qt::ControlModifier | Qt::ShiftModifier, 0x0425, Qt::Key_BracketLeft},  // Х
        {Qt::AltModifier, 0x0401, Qt::Key_AsciiTilde},                            // Ё
        {Qt::ControlModifier, Qt::Key_1, Qt::Key_1},
        {Qt::ControlModifier, Qt::Key_Escape, Qt::Key_Escape},
        {Qt::ControlModifier, 0x1F600, 0x1F600},
    };
    for (const Case& c : cases) {
        const QKeySequence sequence = keySequenceForLayout(combined(c.modifiers, c.key));
        ASSERT_EQ(sequence.count(), 1);
        EXPECT_EQ(sequence[0].toCombined(), combined(c.modifiers, c.expected)) << std::hex << c.key;
    }
}
