#include "livetree/movebatch.h"

#include "platform/diskfiles.h"

#include <vimu/error.h>
#include <vimu/log.h>

namespace Durnavel {

using Vimu::String;

namespace {

void logFailure(const MoveBatch::Entry& entry, const Vimu::Error& e)
{
    Vimu::printDebug(1, String("doMoveBatch: %1 -> %2 : %3").a(*entry.source).a(*entry.destination).a(e.formatMsg()));
}

} // namespace

void MoveBatch::add(const Vimu::Path& source, const Vimu::Path& destination, LTNode* node)
{
    entries.push_back(Entry{source, destination, node});
}

void MoveBatch::runEntry(const Entry& entry, int operation, bool undo, Interrupt interrupt, void* arg)
{
    if (!undo && interrupt && interrupt(arg))
        throw Vimu::errInterrupted();
    const bool twoPaths = ~entry.source && ~entry.destination && *entry.source != *entry.destination;
    switch (operation) {
    case opMove:
        if (!twoPaths)
            return;
        if (undo)
            Disk::moveNoReplace(entry.destination, entry.source);
        else
            Disk::moveNoReplace(entry.source, entry.destination);
        return;
    case opCopy:
        if (!twoPaths)
            return;
        if (undo)
            entry.destination.delFile();
        else
            entry.source.copyFile(entry.destination, false, interrupt, arg);
        return;
    case opDelete:
        if (!undo)
            entry.source.delFile();
        return;
    default:
        return;
    }
}

void MoveBatch::doMoveBatch(int operation, Interrupt interrupt, void* arg)
{
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (!entries[i].source)
            continue;
        try {
            runEntry(entries[i], operation, false, interrupt, arg);
        } catch (const Vimu::Error& e) {
            logFailure(entries[i], e);
            for (std::size_t j = i; j-- > 0;) {
                if (!entries[j].source)
                    continue;
                try {
                    runEntry(entries[j], operation, true, interrupt, arg);
                } catch (const Vimu::Error& undoError) {
                    // The first failure is the one the caller hears of.
                    logFailure(entries[j], undoError);
                }
            }
            throw;
        }
    }
}

void MoveBatch::undoMoveBatch(int operation, Interrupt interrupt, void* arg)
{
    for (std::size_t j = entries.size(); j-- > 0;) {
        if (!entries[j].source)
            continue;
        try {
            runEntry(entries[j], operation, true, interrupt, arg);
        } catch (const Vimu::Error& e) {
            logFailure(entries[j], e);
            throw;
        }
    }
}

} // namespace Durnavel
