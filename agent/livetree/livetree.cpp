// The live tree's thread: creation and start, the initial scan, the loop over messages and
// disk changes, the housekeeping, and the creation and disposal of nodes.
#include "livetree/livetree.h"

#include "catalog/tagschema.h"
#include "config/durnaconfig.h"
#include "livetree/treelocal.h"
#include "livetree/treemsgs.h"

#include <vimu/error.h>
#include <vimu/log.h>
#include <vimu/vimu.h>

namespace Durnavel {

using Vimu::Error;
using Vimu::String;
using Vimu::Timer;

namespace {

// Work that runs once per root is spread by a factor between 1 and 1.3, drawn once.
Timer spreadTimer(double seconds) { return Timer(seconds * (1.0 + 0.3 * Vimu::randf())); }

String hashText(const tcrypt::Hash& hash) { return hash.asStr(Vimu::Base64Alt); }

// The tag loader of the initial scan: inherited values go to the folders that hold them.
class TagLoader : public DBTagsMaster::InheritedTagLoader {
public:
    explicit TagLoader(LiveTree& tree) : zTree(tree) {}
    void onTagValue(std::int32_t tagId, const tcrypt::Hash& aid, const Vimu::Variant& value) override
    {
        if (++zCount % 1024 == 0 && zTree.isStopRequested())
            throw Vimu::errInterrupted();
        LTNode* node = zTree.findAid(aid);
        if (node && node->isDir())
            node->asDir().setTagValue(1, tagId, value);
    }

private:
    LiveTree& zTree;
    std::int32_t zCount = 0;
};

} // namespace

// ---- Creation ----

LiveTree::LiveTree(LiveTreeOwner& owner, const Vimu::Path& root, const String& name, const DBTagsMasterRef& store,
                   const LiveTreeTiming& timing)
    : Vimu::Thread(String("LT.") << name), zQueue(-1),
      zRehashTimer(spreadTimer(owner.mosaicConfig().rehashTimer.xGet())),
      zTagSweepTimer(spreadTimer(owner.mosaicConfig().tagSweepTimer.xGet())), zSweepStartDelay(Vimu::Infinity),
      zXmlSaveTimer(spreadTimer(owner.mosaicConfig().saveXmlInfoTimer.xGet())),
      zFullRescanTimer(owner.mosaicConfig().fullRescanTimer.xGet()), zOwner(owner), zName(name), zStore(store),
      zRootPath(root), zTiming(timing), zRoot(*this, root)
{
    if (!root.isDir())
        throw Error(String("LiveTree: Path is not a directory : ") << *root);
    MosaicPools::treeBorn();
}

LiveTree::~LiveTree()
{
    // The nodes go without a word to the store; the lists own them.
    zRoot.tags.clear();
    zRoot.children.clear();
    zAidIndex.clear();
    zSequences.clear();
    zFolders.clear();
    zFiles.clear();
    MosaicPools::treeGone();
}

void LiveTree::stopBeforeDestruction()
{
    if (isRunning() || zLiveTreeStarted.wait(Timer(0.0)))
        stopAndWait();
}

Vimu::Ref<LiveTree> LiveTree::create(int kind, LiveTreeOwner& owner, const Vimu::Path& root, const String& name,
                                     const DBTagsMasterRef& store, const LiveTreeTiming& timing)
{
    if (kind != kindLocal)
        throw Vimu::errNotSupported("LiveTree::create");
    Vimu::Ref<LiveTree> tree(new TreeInternalLocal(owner, root, name, store, timing));
    tree->run();
    return tree;
}

void LiveTree::run()
{
    if (zLiveTreeStarted.wait(Timer(0.0)))
        throw Vimu::errLogicAlgorithm("LiveTree::run() zLiveTreeStarted.wait");
    Vimu::Thread::run();
    if (!zLiveTreeStarted.wait(Timer(zTiming.start))) {
        requestStop();
        throw Vimu::errTimeout(String("LiveTree::run() watch did not start: ") << zName);
    }
    if (zStartError.code() != 0)
        throw zStartError;
}

void LiveTree::stopAndWait()
{
    requestStop();
    for (;;) {
        try {
            waitExit(Timer(zTiming.stop));
            return;
        } catch (const Error& e) {
            // The thread holds the nodes and the store until it ends; nothing may go before.
            Vimu::printError(String("LiveTree"), e, String("still waiting for the end of ") << threadName());
        }
    }
}

// ---- Messages from other threads ----

void LiveTree::send(LiveTree& tree, const Vimu::ObjectQueue::MsgRef& msg, const Timer& timeout)
{
    const Error result = tree.zQueue.send(msg, tree.stopEvent(), timeout, &tree);
    if (result.code() != 0)
        throw Error(result);
}

Error LiveTree::multiSend(const std::vector<LiveTree*>& trees, const Vimu::ObjectQueue::MsgRef& msg,
                          const Timer& timeout)
{
    std::vector<Vimu::ObjectQueue*> queues;
    std::vector<const Vimu::Thread*> threads;
    for (LiveTree* tree : trees) {
        queues.push_back(&tree->zQueue);
        threads.push_back(tree);
    }
    // No tree's stop ends the send of all: a stopping tree is caught as a thread that ends.
    const Vimu::SyncEvent never;
    return Vimu::ObjectQueue::multiSend(static_cast<int>(queues.size()), queues.data(), msg, never, timeout,
                                        threads.data());
}

void LiveTree::post(LiveTree& tree, const Vimu::ObjectQueue::MsgRef& msg)
{
    tree.zQueue.post(msg, tree.stopEvent(), Timer(tree.zTiming.stop));
}

void LiveTree::postRestoreAid(const tcrypt::Hash& oldAid, const tcrypt::Hash& newAid)
{
    post(*this, Vimu::ObjectQueue::MsgRef(new MsgRestoreAid(oldAid, newAid)));
}

// ---- Accessors ----

const xMosaic& LiveTree::config() const { return zOwner.mosaicConfig(); }

const TagSchema& LiveTree::schema() const { return zOwner.tagSchema(); }

bool LiveTree::isSequenceExtension(const String& extension) const { return schema().isSequenceExtension(extension); }

Vimu::Path LiveTree::absolutePath(const String& rpath) const { return zRootPath / rpath; }

LTNode* LiveTree::findAid(const tcrypt::Hash& aid) const
{
    const auto at = zAidIndex.find(aid);
    return at == zAidIndex.end() ? nullptr : *at;
}

LTNode* LiveTree::findRPath(const String& rpath, bool mustExist)
{
    const auto [node, found] = zRoot.resolve(rpath);
    if (found)
        return node;
    if (mustExist)
        throw Vimu::errFileNotFound(String("LiveTree::findRPath ") << rpath);
    return nullptr;
}

// ---- Nodes ----

bool LiveTree::zRecoverAid(const String& rpath, tcrypt::Hash& aid, tcrypt::Hash& hash)
{
    Vimu::TableRef rows = zStore->nodeByRpath(rpath);
    String line;
    bool taken = false;
    if (rows->size() > 0) {
        const tcrypt::Hash stored(rows[0][0]);
        if (const LTNode* other = findAid(stored)) {
            line << "[recover conflict]: " << other->relativePath() << " AID:" << hashText(stored);
        } else {
            aid = stored;
            hash = tcrypt::Hash(rows[0][2]);
            taken = true;
            line << "[recovered]: AID: " << hashText(aid) << ", Hash " << hashText(hash);
        }
    }
    if (!taken) {
        aid = tcrypt::Hash::fromRand();
        hash = tcrypt::Hash();
        line << "[newBorn]: " << hashText(aid);
    }
    if (zInitialScanDone)
        Vimu::printDebug(3, String("(+) ") << zName << ':' << rpath << ' ' << line);
    return rows->size() > 0;
}

template <class Node>
Node& LiveTree::zNewNode(typename Node::List& list, std::uint32_t kind, const String& childName, LTDir& parent)
{
    // An entry of another kind that held the name (a file that a folder replaced) goes
    // first, or the new node could not enter the children and would be lost.
    if (LTNode* old = parent.findChild(childName))
        old->remove(*this);

    String rpath = parent.relativePath();
    if (!rpath.endsWith(String("/")))
        rpath << '/';
    rpath << childName;
    tcrypt::Hash aid, hash;
    const bool found = zRecoverAid(rpath, aid, hash);
    const std::uint32_t flags = kind | (found ? 0 : LTNode::flagNewborn);

    list.emplace_back(aid, hash, flags, childName, &parent);
    Node& node = list.back();
    node.position = std::prev(list.end());
    parent.children.insert(&node);
    zAidIndex.insert(&node);

    if (found)
        zStore->undeleteNode(rpath);
    else
        zStore->putNodeLocation(rpath, hash, aid, static_cast<std::int32_t>(kind));
    return node;
}

LTDir& LiveTree::newFolder(const String& childName, LTDir& parent)
{
    return zNewNode<LTDir>(zFolders, LTNode::kindDir, childName, parent);
}

LTFile& LiveTree::newFile(const String& childName, LTDir& parent)
{
    return zNewNode<LTFile>(zFiles, LTNode::kindFile, childName, parent);
}

LTSeq& LiveTree::newSequence(const String& childName, LTDir& parent)
{
    return zNewNode<LTSeq>(zSequences, LTNode::kindSeq, childName, parent);
}

void LiveTree::dispose(LTNode& node)
{
    const auto at = zAidIndex.find(node.aid);
    if (at != zAidIndex.end() && *at == &node)
        zAidIndex.erase(at);
    switch (node.kind()) {
    case LTNode::kindDir:
        zFolders.erase(static_cast<LTDir&>(node).position);
        break;
    case LTNode::kindFile:
        if (zIndexedFolder == node.parent) {
            for (auto it = zFilesBySizeTime.begin(); it != zFilesBySizeTime.end(); ++it) {
                if (it->second == &node) {
                    zFilesBySizeTime.erase(it);
                    break;
                }
            }
        }
        zFiles.erase(static_cast<LTFile&>(node).position);
        break;
    case LTNode::kindSeq:
        zSequences.erase(static_cast<LTSeq&>(node).position);
        break;
    default:
        break;
    }
}

void LiveTree::changeAid(LTNode& node, const tcrypt::Hash& aid)
{
    const auto at = zAidIndex.find(node.aid);
    if (at != zAidIndex.end() && *at == &node)
        zAidIndex.erase(at);
    node.aid = aid;
    zAidIndex.insert(&node);
}

// ---- The thread ----

int LiveTree::main()
{
    int result = 0;
    try {
        try {
            watchStart();
        } catch (const Error& e) {
            // create raises what kept the watch from starting.
            zStartError = e;
            zLiveTreeStarted.set();
            throw;
        }
        zLiveTreeStarted.set();
        zInitialScan();
        zLoop();
    } catch (const Error& e) {
        Vimu::printError(String(threadName()), e, String("main()"));
        result = e.code();
    }
    try {
        if (zStartError.code() == 0) {
            watchStop();
            saveXmlBackups();
        }
    } catch (const Error& e) {
        Vimu::printWarning(String(threadName()), String("LiveTree::main() exiting ") << e.formatMsg());
    }
    return result;
}

void LiveTree::zInitialScan()
{
    Vimu::printDebug(4, String("Initial scan begin : ") << *zRootPath);
    DbTransaction tr(*zStore, true);
    zStore->markAllNodesDeleted();
    scanFolder(zRoot, 0, -2);
    // A scan that a stop cut short is no initial scan: nothing of it is kept.
    if (isStopRequested())
        throw Vimu::errInterrupted();
    rehashDirty(zRoot);
    detectRelocations();
    TagLoader loader(*this);
    zStore->loadInheritedTags(loader);
    Vimu::printInfo(String("Initial scan completed : ") << *zRootPath);
    zInitialScanDone = true;
    // No sweep until the delay after the tree was built has passed.
    const double delay = config().tagSweepStartTimer.xGet() - zBuilt.elapsedSec();
    zSweepStartDelay = Timer(delay > 0 ? delay : 0.0);
    tr.commit();
    zInitialScanEvent.set();
}

void LiveTree::zLoop()
{
    std::int32_t batch = 0;
    Timer lastProcessing;
    Timer tickTimer(zTiming.tick);
    Timer rootTimer(zTiming.rootRescan);
    for (;;) {
        int events = 0;
        try {
            events = waitEvents(Timer(zTiming.wait));
        } catch (const Error& e) {
            Vimu::printWarning(String(threadName()), e, String("main() batch.select()"));
            throw;
        }
        if (events < 0)
            return;
        if (events == 0) {
            zProcessMessages();
        } else {
            try {
                collectChanges(zChanges);
            } catch (const Error& e) {
                Vimu::printWarning(String(threadName()), e, String("main() queueEvents()"));
                throw;
            }
            zChangeReceived.mark();
        }
        if (!zRootMissing && rootTimer.isTime()) {
            try {
                DbTransaction tr(*zStore, true);
                scanFolder(zRoot, 10000, 1000);
                tr.commit();
            } catch (const Error& e) {
                Vimu::printWarning(String(threadName()), e, String("main() root().scan()"));
            }
        }
        if (!zRootMissing && zFullRescanTimer.isTime()) {
            Vimu::printDebug(3, String("Full root rescan..."));
            try {
                DbTransaction tr(*zStore, true);
                scanFolder(zRoot, 0, -2);
                tr.commit();
            } catch (const Error& e) {
                Vimu::printWarning(String(threadName()), e, String("main() root().scan()"));
            }
        }
        if (!zChanges.empty()) {
            const double received = zChangeReceived.elapsedSec();
            if (received >= zTiming.quiet ||
                (received >= zTiming.shortQuiet && lastProcessing.elapsedSec() >= zTiming.idle)) {
                Vimu::printDebug(5, String("...  EVENT Process: received %1 ago, proceed %2 ago, size = %3")
                                        .a(received < 0.01 ? 0.0 : received, ".6g")
                                        .a(lastProcessing.elapsedSec(), ".6g")
                                        .a(static_cast<int>(zChanges.size())));
                ++batch;
                TreeChangeSet changes;
                changes.swap(zChanges);
                // One commit for the whole batch: a moved folder of many files is one write.
                DbTransaction tr(*zStore, true);
                for (const auto& [path, deep] : changes) {
                    Vimu::printDebug(5, String(".....  event! %1. %2").a(*Vimu::Path(path)).a(String(deep ? "*DEEP*" : ".")));
                    zApplyChange(zRoot, *Vimu::Path(path), deep, batch);
                }
                tr.commit();
                lastProcessing.mark();
            }
        }
        if (tickTimer.isTime())
            tick();
    }
}

void LiveTree::zProcessMessages()
{
    const int depth = zQueue.estimateDeep();
    if (depth <= 0)
        return;
    const bool deep = depth > 100;
    Timer batchTime;
    int handled = 0;
    DbTransactionRef transaction;
    if (deep) {
        Vimu::printDebug(4, String("msgQueue: Start processing: deep: %1... ").a(depth));
        transaction = zStore->beginTransaction(true);
        zInBatch = true;
    }
    const Timer limit(zTiming.messageBatch);
    while (!limit.expired()) {
        Vimu::ObjectQueue::MsgRef msg = zQueue.peekMsg();
        if (!msg)
            break;
        doTreeMsg(msg);
        ++handled;
    }
    if (deep) {
        Vimu::printDebug(4, String("... msgQueue: Give-Up: deep %1, processed %2, time %3 msec")
                                .a(zQueue.estimateDeep())
                                .a(handled)
                                .a(static_cast<int>(batchTime.elapsedMiliSec())));
        zInBatch = false;
        transaction.drop();
    }
}

void LiveTree::zApplyChange(LTDir& folder, const String& path, bool deep, std::int32_t batch)
{
    if (path.isEmpty()) {
        // The root itself: a watch that lost changes, or a root that came back.
        scanFolder(folder, 0, deep ? -1 : 0);
        return;
    }
    if (folder.changeBatch != batch)
        scanFolder(folder, 0, 0);
    folder.changeBatch = batch;
    const auto slash = path.indexOf(Vimu::Char('/'));
    const String first = slash.is() ? path.part(Vimu::StrCur(), slash) : path;
    LTDir* child = folder.findDir(first);
    if (!child)
        return;
    if (!slash.is()) {
        scanFolder(*child, 0, deep ? -1 : 0);
        return;
    }
    zApplyChange(*child, path.mid(slash.chars() + 1), deep, batch);
}

bool LiveTree::scanBreak()
{
    if (!inHomeThread())
        return isStopRequested();
    const int events = waitEvents(Timer(0.0));
    if (events < 0)
        return true;
    if (events > 0) {
        collectChanges(zChanges);
        zChangeReceived.mark();
    }
    return false;
}

// ---- Housekeeping ----

void LiveTree::tick()
{
    try {
        if (!zRehashTimer.isTime())
            return;
        {
            DbTransaction tr(*zStore, true);
            applyExternalRenames();
            rehashDirty(zRoot);
            detectRelocations();
            tr.commit();
        }
        if (zSweepStartDelay.expired() && zTagSweepTimer.isTime()) {
            Vimu::printDebug(4, String("... sweeping"));
            zStore->sweepZombies(config().tagZombieKillAge.xGet());
        }
        if (zXmlSaveTimer.isTime()) {
            Vimu::printDebug(4, String("... saving XML backups"));
            saveXmlBackups();
        }
    } catch (const Error& e) {
        // A store that another process holds is tried again at the next turn.
        if (e.code() != Error::codeTimeout)
            throw;
    }
}

void LiveTree::saveXmlBackups()
{
    Vimu::TableRef pending = zStore->takePendingXmlUpdates();
    for (int i = 0; i < pending->size(); ++i) {
        if (LTNode* node = findAid(tcrypt::Hash(pending[i][0])))
            node->updateAssXml(*this);
    }
}

} // namespace Durnavel
