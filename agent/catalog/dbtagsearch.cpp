// The search text of the tag store's assets and the word search over their locations.
#include "catalog/dbtags.h"

#include "catalog/tagschema.h"

#include <vimu/itstringwords.h>

namespace Durnavel {

using Vimu::String;
using Vimu::Table;
using Vimu::Variant;

String DBTags::buildSearchText(const tcrypt::Hash& aid)
{
    String text("");
    const Table::Row params{aid.asVariant()};
    Vimu::TableRef ints = run(zSearchText, 1, params, 2);
    for (int i = 0; i < ints->size(); ++i) {
        const Variant& value = ints[i][0];
        // A null value has no text.
        if (value.isNull())
            continue;
        const TagInfo* tag = zSchema->findTag(ints[i][1].asInt32());
        if (tag && tag->type == TagSchema::tagEnum) {
            if (const EnumInfo* entry = zSchema->findEnum(value.asInt32()))
                text << entry->value << ' ';
        } else {
            text << value.asInt64() << ' ';
        }
    }
    for (int index = 2; index < zSearchText.size(); ++index) {
        Vimu::TableRef texts = run(zSearchText, index, params, 1);
        for (int i = 0; i < texts->size(); ++i)
            text << texts[i][0].asString() << ' ';
    }
    return text.asLower();
}

void DBTags::refreshSearchText(const tcrypt::Hash& aid)
{
    run(zXmlUpdate, 2, {aid.asVariant()});
    run(zSearchText, 0, {Variant(buildSearchText(aid)), aid.asVariant()});
}

std::vector<String> DBTags::searchWords(const String& text)
{
    std::vector<String> words;
    const auto split = Vimu::ItStringWords::splitToWords(text.asLower(), "\"", Vimu::ItStringWords::SkipEmpty);
    for (String word : split) {
        word.trim();
        if (!word.isEmpty())
            words.push_back(word);
    }
    return words;
}

String DBTags::likePattern(const String& word)
{
    String pattern("%");
    pattern << String(word).replace(String("\\"), String("\\\\"))
                   .replace(String("%"), String("\\%"))
                   .replace(String("_"), String("\\_"))
            << '%';
    return pattern;
}

DBTags::SearchCursorRef DBTags::search(const String& text)
{
    const std::vector<String> words = searchWords(text);
    SearchCursorRef cursor(new SearchCursor());
    cursor->zTransaction = beginTransaction(false);
    // The words travel as values, never as SQL text.
    String sql("SELECT rpath, flags, hash, aid FROM node_location");
    Table::Row params;
    if (!words.empty()) {
        sql << " WHERE (not rpath LIKE '%/.%')";
        for (const String& word : words) {
            params.push_back(Variant(likePattern(word)));
            const String n = String::number(static_cast<int>(params.size()));
            sql << " AND (fts LIKE ?" << n << " ESCAPE '\\' OR rpath LIKE ?" << n << " ESCAPE '\\')";
        }
    }
    cursor->zStatements = prepare(sql);
    cursor->zQuery = cursor->zStatements[0]->open(params);
    return cursor;
}

} // namespace Durnavel
