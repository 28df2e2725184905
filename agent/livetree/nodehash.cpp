// Node fingerprints: a cheap content hash from what a scan sees (name, time, size, and a
// folder's entries), recomputed for the nodes marked dirty.
#include "livetree/livetree.h"
#include "livetree/seqnames.h"
#include "media/mediaman.h"
#include "media/reconqueue.h"

#include <vimu/error.h>
#include <vimu/file.h>
#include <vimu/log.h>
#include <vimu/timer.h>

#include <cstring>

namespace Durnavel {

using Vimu::String;

namespace {

// Queues a live probe of the file when the media-information queue wants one; true when it
// looked. The probe is the media side's business: its failures never stop a rehash.
bool testRecon(LiveTree& tree, const LTNode& node, const Vimu::Path& file)
{
    MediaMan* media = tree.owner().mediaMan();
    if (!media)
        return false;
    ReconQueue& recon = media->reconQueue();
    const String rpath = node.rootQualifiedPath();
    const auto fileTime = static_cast<std::uint64_t>(node.mtm);
    try {
        if (recon.reconNeededOnLive(tree.store(), node.aid, file, rpath, fileTime))
            recon.queueLive(file, rpath, fileTime);
    } catch (const Vimu::Error& e) {
        Vimu::printDebug(1, String("queueLive"), e.msg());
    }
    return true;
}


void putInt64(unsigned char* at, std::int64_t value)
{
    const auto bits = static_cast<std::uint64_t>(value);
    for (int i = 0; i < 8; ++i)
        at[i] = static_cast<unsigned char>(bits >> (8 * i));
}

// The name's bytes: the first `head` go into the record, the rest into the tail.
void splitName(const String& name, std::size_t head, unsigned char* record, const unsigned char*& tail,
               std::size_t& tailSize)
{
    const unsigned char* bytes = name.constData();
    const std::size_t size = bytes ? static_cast<std::size_t>(name.size().bytes()) : 0;
    const std::size_t inRecord = size < head ? size : head;
    if (inRecord)
        std::memcpy(record, bytes, inRecord);
    tail = bytes ? bytes + inRecord : nullptr;
    tailSize = size - inRecord;
}

std::int64_t unixTime(std::int64_t fileTime) { return Vimu::File::fromFTime(static_cast<std::uint64_t>(fileTime)); }

tcrypt::Hash fingerprint(const LTNode& node)
{
    tcrypt::GostHash engine;
    std::uint32_t out[8];
    switch (node.kind()) {
    case LTNode::kindFile: {
        unsigned char record[32] = {};
        const unsigned char* tail;
        std::size_t tailSize;
        splitName(node.name, 16, record, tail, tailSize);
        putInt64(record + 16, unixTime(node.mtm));
        putInt64(record + 24, node.size);
        engine.go(record, 1);
        engine.finish(tail, tailSize, out);
        break;
    }
    case LTNode::kindSeq: {
        const LTSeq& seq = node.asSeq();
        unsigned char record[96] = {};
        const unsigned char* tail;
        std::size_t tailSize;
        splitName(node.name, 64, record, tail, tailSize);
        putInt64(record + 64, unixTime(node.mtm));
        putInt64(record + 72, node.size);
        putInt64(record + 80, seq.first);
        putInt64(record + 88, seq.last);
        engine.go(record, 3);
        engine.finish(tail, tailSize, out);
        break;
    }
    default: {
        const LTDir& folder = node.asDir();
        for (const LTNode* child : folder.children) {
            if (!child->isHidden())
                engine.go(child->hash.words, 1);
        }
        std::uint32_t state[8];
        engine.get(state);
        if (tcrypt::Hash(state).isNull()) {
            unsigned char block[32] = {};
            putInt64(block, folder.mtm);
            engine.go(block, 1);
        }
        const unsigned char* bytes = node.name.constData();
        engine.finish(bytes, bytes ? static_cast<std::uint64_t>(node.name.size().bytes()) : 0, out);
        break;
    }
    }
    return tcrypt::Hash(out);
}

} // namespace

void LiveTree::rehashDirty(LTNode& node)
{
    if (!(node.flags & LTNode::flagDirty))
        return;
    if (node.isDir()) {
        if (isStopRequested())
            throw Vimu::errInterrupted();
        // A child's follow-ups may remove nodes (a relocation never does, a removal is a
        // scan's): the children are walked by name, finding the next one afresh.
        LTDir& folder = node.asDir();
        Vimu::String last;
        bool first = true;
        for (;;) {
            auto at = first ? folder.children.begin() : folder.children.upper_bound(last);
            if (at == folder.children.end())
                break;
            first = false;
            last = (*at)->name;
            rehashDirty(**at);
        }
    }
    node.rehash(*this);
}

void LTNode::rehash(LiveTree& tree)
{
    flags &= ~flagDirty;
    if (isHidden())
        return;
    const tcrypt::Hash previous = hash;
    const Vimu::Timer total;
    hash = fingerprint(*this);
    if (isSeq() && hash != previous && parent) {
        // A sequence is probed through its first frame.
        const LTSeq& seq = asSeq();
        testRecon(tree, *this, parent->absolutePath() / formatFrameName(name, seq.first));
    }
    const double hashing = total.elapsedSec() * 1000.0;
    if (hash == previous)
        return;
    const Vimu::Timer changed;
    hashChanged(tree, previous);
    const double changedMs = changed.elapsedSec() * 1000.0;
    const Vimu::Timer probing;
    if (isFile())
        testRecon(tree, *this, absolutePath());
    const double probingMs = probing.elapsedSec() * 1000.0;
    if (!previous.isNull()) {
        Vimu::printDebug(3, String(".. updated HASH %2 - %1. times: hash: %3, nodeChanged: %4, testRecon: %5, total %6")
                                .a(*absolutePath())
                                .a(hash.asStr(Vimu::Base64Alt))
                                .a(hashing, ".6g")
                                .a(changedMs, ".6g")
                                .a(probingMs, ".6g")
                                .a(total.elapsedSec() * 1000.0, ".6g"));
    }
}

} // namespace Durnavel
