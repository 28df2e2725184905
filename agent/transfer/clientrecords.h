// The records that the program's storage client and the agent exchange, named once for
// both ends: the control link of the local gate (LocalControl here, IDurno::Client in the
// program) and the import link over which an export brings one file (ImportIncome here,
// IDurno::Export in the program).
//
// Control link, after the hellos of records.h (the client's pc_hello carries kind
// akLocalControl, protocol 8, minor 1 and its name; the agent answers pc_hubHello):
//   agent:  pc_startReply   export port, exports allowed at once, 128 zero bytes, welcome text
//   client: pc_query        query head (kind, request id, unid, 16 zero bytes), query body
//   agent:  pc_queryResult  result head (kind, request id, unid, status, tag, 12 zero
//                           bytes), then the error text (status not 0) or the result body
//   client: pc_downloadTask / pc_uploadTask   a task request (taskrequest.h)
//   client: pc_queryTable   since (u64), table mask (u16), row flags (u16), 32 zero bytes
//   agent:  pc_taskTable    (taskdef.h) tick, kind, 32 zero bytes, rows
//   client: pc_taskAction   manager (1 downloads, 2 uploads), action, hash, argument, 32 zero bytes
//   client: pc_dropClientTasks
//   agent:  pc_taskComply   hash, flags (bit 1 download, bit 0 the client's own queue),
//                           30 zero bytes, the stored path
//   either: pc_error        code, text
//
// Import link (agent kind akImport, protocol 0, minor PROTO_UP_VERSION_minor_data2):
//   client: pc_fileIncome   112-byte head (size, time, upload id, flags, unid, zeros),
//                           source path, name, client name
//   agent:  pc_startReply   resume offset (i64), hash flag (i32), hash state (32 bytes),
//                           20 zero bytes; or at once pc_fileStored
//   client: pc_data / pc_data2 blocks, then pc_fileEnd with 32 zero bytes
//   agent:  pc_fileStored   content hash, 32 zero bytes, stored path
#pragma once

#include <cstdint>

namespace Durnavel {

// Record types of a control connection.
enum ControlRecord : std::uint32_t {
    pc_query = 1,
    pc_downloadTask = 2,
    pc_uploadTask = 3,
    pc_queryTable = 4,
    pc_taskAction = 5,
    pc_dropClientTasks = 7,
    pc_queryResult = 102,
    pc_taskComply = 207
};

// Query kinds of pc_query.
enum QueryKind : std::uint32_t {
    qk_resolve = 1,
    qk_checkExists = 2,
    qk_instantFile = 3,
    qk_stat = 5,
    qk_delete = 6,
    qk_setLimit = 7,
    qk_universeSize = 8,
    qk_clientConf = 9
};

// Record types of an incoming transfer.
enum IncomeRecord : std::uint32_t {
    pc_fileIncome = 1,
    pc_fileEnd = 3,
    pc_fileStored = 102
};

// Fixed parts, in bytes after the record type.
inline constexpr int controlStartReplySize = 136;
inline constexpr int queryHeadSize = 28;
inline constexpr int queryResultHeadSize = 32;
inline constexpr int tableQuerySize = 44;
inline constexpr int tableHeadSize = 44;
inline constexpr int tableRowHeadSize = 40;
inline constexpr int taskActionSize = 76;
inline constexpr int taskComplySize = 66;
inline constexpr int fileIncomeHeadSize = 112;
inline constexpr int importStartReplySize = 64;
inline constexpr int fileStoredSize = 64;

// Bits of pc_taskComply's flags.
enum TaskComplyFlags : std::uint32_t { tcOwnQueue = 1, tcDownload = 2 };
// Bit 0 of pc_fileIncome's flags: file the upload by the thumbnail template.
inline constexpr std::uint32_t fileIncomeThumbnail = 1;

} // namespace Durnavel
