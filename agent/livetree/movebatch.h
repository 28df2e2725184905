// Move batches: the file operations of one change (an asset, its sequence frames, its
// version copies, its element folder) carried out as one unit. When a step fails, the
// steps done before it are undone, the last first, and the failure is raised.
//
//     MoveBatch batch;
//     batch.add(folder / "a.mov", folder / "b.mov", node);
//     batch.add(Vimu::Path(), folder / "b.mov", other);    // no file work, a node to rename
//     batch.doMoveBatch(MoveBatch::opMove, &stopAsked, tree);
//
// Moves never replace what is at the destination (183), so an undo always finds its way
// back free. The interrupt test is asked before every step of a run; taking a run back is
// never interrupted, so a stopping tree leaves no asset half moved.
#pragma once

#include <vimu/path.h>

#include <vector>

namespace Durnavel {

class LTNode;

class MoveBatch {
public:
    enum Operation : int { opMove = 0, opCopy = 1, opDelete = 2 };
    // True when the work must stop.
    using Interrupt = bool (*)(void* arg);

    struct Entry {
        // Empty: the entry takes part in no file work.
        Vimu::Path source;
        Vimu::Path destination;
        // For the caller; the batch never uses it.
        LTNode* node = nullptr;
    };

    void add(const Vimu::Path& source, const Vimu::Path& destination, LTNode* node);
    // Every entry from the first to the last.
    void doMoveBatch(int operation, Interrupt interrupt, void* arg);
    // Every entry from the last to the first.
    void undoMoveBatch(int operation, Interrupt interrupt, void* arg);
    // One step; an undo is not interrupted.
    static void runEntry(const Entry& entry, int operation, bool undo, Interrupt interrupt, void* arg);

    std::vector<Entry> entries;
};

} // namespace Durnavel
