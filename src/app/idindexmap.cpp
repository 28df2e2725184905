#include "idindexmap.h"

#include <vimu/error.h>
#include <vimu/string.h>

void IdIndexMap::rebind(const QList<int>& indexes, const QList<qint64>& ids)
{
    if (indexes.size() != ids.size())
        throw Vimu::Error(Vimu::Error::codeInvalidArgument, Vimu::String("IdIndexMap::rebind: list lengths differ"));
    for (qsizetype i = 0; i < indexes.size(); ++i) {
        const int index = indexes[i];
        const qint64 id = ids[i];
        // The index's old id no longer has an index.
        const auto oldId = zIdOfIndex.constFind(index);
        if (oldId != zIdOfIndex.constEnd() && oldId.value() != id)
            zIndexOfId.remove(oldId.value());
        // The id's old index no longer has an id: without this the old index would still
        // name the id and the two hashes would disagree.
        const auto oldIndex = zIndexOfId.constFind(id);
        if (oldIndex != zIndexOfId.constEnd() && oldIndex.value() != index)
            zIdOfIndex.remove(oldIndex.value());
        zIdOfIndex.insert(index, id);
        zIndexOfId.insert(id, index);
    }
}

void IdIndexMap::clear()
{
    zIdOfIndex.clear();
    zIndexOfId.clear();
}
