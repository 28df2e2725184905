// The pools' out-of-line parts: the polymorphic root, the counter pool's instance and the
// first-fit MemPool.
#include <vimu/pool.h>

#include <algorithm>

namespace Vimu {

AbstaractPool::~AbstaractPool() = default;

template class SegregatedPool<volatile int>;

namespace {

// Blocks start on 16-byte boundaries (chunks come from operator new[], which aligns that
// far), so block headers and the data handed out stay aligned whatever sizes are asked.
constexpr std::uint64_t kBlockAlign = 16;

} // namespace

MemPool::MemPool(std::size_t chunkSize) : zChunkSize(chunkSize), zFirst(nullptr)
{
    // Smaller chunks could not hold a header and a block worth splitting off.
    if (chunkSize < 47)
        throw Error(Error::codeInvalidArgument, "Initial MemPool size too small");
    zFirst = newChunk();
}

MemPool::~MemPool()
{
    for (char* chunk : zChunks)
        kill(chunk);
    zChunks.clear();
    zFirst = nullptr;
}

void MemPool::kill(char* chunk) noexcept { delete[] chunk; }

MemPool::Block* MemPool::newChunk()
{
    char* chunk = new (std::nothrow) char[zChunkSize];
    if (!chunk)
        throw errMemAllocFailed();
    try {
        zChunks.push_back(chunk);
    } catch (...) {
        kill(chunk);
        throw errMemAllocFailed();
    }
    Block* block = reinterpret_cast<Block*>(chunk);
    block->prev = nullptr;
    block->next = nullptr;
    block->size = zChunkSize - headerBytes;
    block->free = 1;
    return block;
}

MemPool::Block* MemPool::grow(Block* last)
{
    Block* block = newChunk();
    block->prev = last;
    last->next = block;
    return block;
}

void* MemPool::allocate(std::size_t n)
{
    const std::uint64_t room = zChunkSize - headerBytes;
    if (n > room)
        throw errMemAllocFailed();
    // Rounded up to keep the next header aligned, but never beyond what one chunk holds, so
    // every request that passed the check above fits a fresh chunk.
    std::uint64_t want = (static_cast<std::uint64_t>(n) + kBlockAlign - 1) / kBlockAlign * kBlockAlign;
    if (want > room)
        want = room;

    Block* block = zFirst;
    while (!block->free || block->size < want) {
        block = block->next ? block->next : grow(block);
    }
    if (block->size - want >= 64) {
        Block* rest = reinterpret_cast<Block*>(reinterpret_cast<char*>(block) + headerBytes + want);
        rest->prev = block;
        rest->next = block->next;
        rest->size = block->size - want - headerBytes;
        rest->free = 1;
        if (block->next)
            block->next->prev = rest;
        block->next = rest;
        block->size = want;
    }
    block->free = 0;
    return reinterpret_cast<char*>(block) + headerBytes;
}

void MemPool::deallocate(void* p, std::size_t)
{
    if (!p)
        return;
    Block* block = reinterpret_cast<Block*>(static_cast<char*>(p) - headerBytes);
    // A neighbour joins only when it lies directly against the block inside the same chunk.
    // Two chunks may happen to lie back to back in memory, so the later block must also not
    // open a chunk: the first block of a chunk never joins the last one of the chunk before.
    auto touches = [this](const Block* before, const Block* after) {
        const char* start = reinterpret_cast<const char*>(after);
        return reinterpret_cast<const char*>(before) + headerBytes + before->size == start &&
               std::find(zChunks.begin(), zChunks.end(), start) == zChunks.end();
    };
    Block* prev = block->prev && block->prev->free && touches(block->prev, block) ? block->prev : nullptr;
    Block* next = block->next && block->next->free && touches(block, block->next) ? block->next : nullptr;

    if (prev && next) {
        prev->size += block->size + next->size + 2 * headerBytes;
        prev->next = next->next;
        if (next->next)
            next->next->prev = prev;
    } else if (prev) {
        prev->size += block->size + headerBytes;
        prev->next = block->next;
        if (block->next)
            block->next->prev = prev;
    } else if (next) {
        block->size += next->size + headerBytes;
        block->next = next->next;
        if (next->next)
            next->next->prev = block;
        block->free = 1;
    } else {
        block->free = 1;
    }
}

} // namespace Vimu
