// Transliteration search and the layout mapping of shortcuts.
#include "zotranslit.h"

#include <QHash>

namespace {

using CharMap = QHash<QChar, QChar>;

struct Tables {
    CharMap keyboard;
    CharMap phonetic;
    QHash<QChar, QString> multiLetter;
    CharMap shortcut;
};

const Tables& tables()
{
    static const Tables t = [] {
        Tables built;
        // Cyrillic, Latin, and whether the Cyrillic letter maps back.
        struct Key {
            const char16_t* cyrillic;
            const char16_t* latin;
            bool both;
        };
        static const Key kKeys[] = {
            {u"Йй", u"Qq", true},  {u"Цц", u"Ww", true},  {u"Уу", u"Ee", true},  {u"Кк", u"Rr", true},
            {u"Ее", u"Tt", true},  {u"Нн", u"Yy", true},  {u"Гг", u"Uu", true},  {u"Шш", u"Ii", true},
            {u"Щщ", u"Oo", true},  {u"Зз", u"Pp", true},  {u"Хх", u"{[", false}, {u"Ъъ", u"}]", false},
            {u"Фф", u"Aa", true},  {u"Ыы", u"Ss", true},  {u"Вв", u"Dd", true},  {u"Аа", u"Ff", true},
            {u"Пп", u"Gg", true},  {u"Рр", u"Hh", true},  {u"Оо", u"Jj", true},  {u"Лл", u"Kk", true},
            {u"Дд", u"Ll", true},  {u"Жж", u":;", false}, {u"Ээ", u"\"'", false}, {u"Яя", u"Zz", true},
            {u"Чч", u"Xx", true},  {u"Сс", u"Cc", true},  {u"Мм", u"Vv", true},  {u"Ии", u"Bb", true},
            {u"Тт", u"Nn", true},  {u"Ьь", u"Mm", true},  {u"Бб", u"<,", false}, {u"Юю", u">.", false},
            {u"Ёё", u"~`", false},
        };
        for (const Key& key : kKeys) {
            for (int i = 0; i < 2; ++i) {
                const QChar cyrillic(key.cyrillic[i]);
                const QChar latin(key.latin[i]);
                built.keyboard.insert(latin, cyrillic);
                if (key.both)
                    built.keyboard.insert(cyrillic, latin);
            }
            built.shortcut.insert(QChar(key.cyrillic[0]), QChar(key.latin[0]));
        }
        // The shortcut table follows the lower-case row of the punctuation keys.
        built.shortcut.insert(QChar(u'Х'), QChar(u'['));
        built.shortcut.insert(QChar(u'Ъ'), QChar(u']'));
        built.shortcut.insert(QChar(u'Ж'), QChar(u';'));
        built.shortcut.insert(QChar(u'Э'), QChar(u'\''));
        built.shortcut.insert(QChar(u'Б'), QChar(u','));
        built.shortcut.insert(QChar(u'Ю'), QChar(u'.'));

        const char16_t* latinToCyrillic[][2] = {
            {u"A", u"А"}, {u"B", u"Б"}, {u"C", u"Ц"}, {u"D", u"Д"}, {u"E", u"Е"}, {u"F", u"Ф"},
            {u"G", u"Г"}, {u"H", u"Х"}, {u"I", u"И"}, {u"K", u"К"}, {u"L", u"Л"}, {u"M", u"М"},
            {u"N", u"Н"}, {u"O", u"О"}, {u"P", u"П"}, {u"R", u"Р"}, {u"S", u"С"}, {u"T", u"Т"},
            {u"U", u"У"}, {u"V", u"В"}, {u"Y", u"Ы"}, {u"Z", u"З"}};
        const char16_t* cyrillicToLatin[][2] = {
            {u"А", u"A"}, {u"Б", u"B"}, {u"В", u"V"}, {u"Г", u"G"}, {u"Д", u"D"}, {u"Е", u"E"},
            {u"З", u"Z"}, {u"И", u"I"}, {u"Й", u"J"}, {u"К", u"K"}, {u"Л", u"L"}, {u"М", u"M"},
            {u"Н", u"N"}, {u"О", u"O"}, {u"П", u"P"}, {u"Р", u"R"}, {u"С", u"S"}, {u"Т", u"T"},
            {u"У", u"U"}, {u"Ф", u"F"}, {u"Х", u"H"}, {u"Ц", u"C"}, {u"Ы", u"Y"}};
        for (const auto& pair : latinToCyrillic) {
            const QChar from(pair[0][0]), to(pair[1][0]);
            built.phonetic.insert(from, to);
            built.phonetic.insert(from.toLower(), to.toLower());
        }
        for (const auto& pair : cyrillicToLatin) {
            const QChar from(pair[0][0]), to(pair[1][0]);
            built.phonetic.insert(from, to);
            built.phonetic.insert(from.toLower(), to.toLower());
        }

        const char16_t* multi[][2] = {{u"Ё", u"YO"}, {u"Ж", u"ZH"}, {u"Ч", u"CH"}, {u"Ш", u"SH"},
                                      {u"Щ", u"SHH"}, {u"Э", u"EH"}, {u"Ю", u"YU"}, {u"Я", u"YA"}};
        for (const auto& pair : multi) {
            const QChar letter(pair[0][0]);
            const QString text = QString::fromUtf16(pair[1]);
            built.multiLetter.insert(letter, text);
            built.multiLetter.insert(letter.toLower(), text.toLower());
        }
        return built;
    }();
    return t;
}

QString phoneticForm(const QString& pattern, const Tables& t)
{
    QString form;
    form.reserve(pattern.size() * 2);
    for (const QChar ch : pattern) {
        const auto multi = t.multiLetter.constFind(ch);
        if (multi != t.multiLetter.constEnd())
            form += *multi;
        else
            form += t.phonetic.value(ch, ch);
    }
    return form;
}

QString layoutForm(const QString& pattern, const Tables& t)
{
    QString form = pattern;
    for (QChar& ch : form)
        ch = t.keyboard.value(ch, ch);
    return form;
}

} // namespace

namespace {

// The transliterated forms of the last pattern of this thread: a filter asks with one
// pattern for every row of a list.
struct PatternForms {
    QString pattern;
    QString phonetic;
    QString layout;
    QString layoutPhonetic;
};

const PatternForms& formsOf(const QString& pattern)
{
    thread_local PatternForms forms;
    if (forms.pattern != pattern || forms.phonetic.isEmpty()) {
        const Tables& t = tables();
        forms.pattern = pattern;
        forms.phonetic = phoneticForm(pattern, t);
        forms.layout = layoutForm(pattern, t);
        forms.layoutPhonetic = phoneticForm(forms.layout, t);
    }
    return forms;
}

} // namespace

bool matchesWithTransliteration(const QString& text, const QString& pattern, Qt::CaseSensitivity cs)
{
    if (pattern.isEmpty() || text.isEmpty() || text.size() < pattern.size())
        return false;
    if (text.contains(pattern, cs))
        return true;
    const PatternForms& forms = formsOf(pattern);
    return text.contains(forms.phonetic, cs) || text.contains(forms.layout, cs) || text.contains(forms.layoutPhonetic, cs);
}

QKeySequence keySequenceForLayout(int keyCombination)
{
    const int modifierMask = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier
                             | Qt::KeypadModifier;
    const int modifiers = keyCombination & modifierMask;
    const int key = keyCombination & ~modifierMask;
    if (key > 0xFFFF)
        return QKeySequence(keyCombination);
    const QChar upper = QChar(static_cast<char16_t>(key)).toUpper();
    const auto found = tables().shortcut.constFind(upper);
    if (found == tables().shortcut.constEnd())
        return QKeySequence(keyCombination);
    return QKeySequence(modifiers | found->unicode());
}
