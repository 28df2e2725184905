// The IO table and the tasks archive: connections sharing an entry, end codes, hidden and
// invisible entries, table records only when something changed, the archive's file with
// its magic, and a refused archive kept aside.
#include "transfer/iotable.h"

#include "config/durnaconfig.h"
#include "endpoints/archivist.h"

#include "support/agenttest.h"
#include "support/transferrig.h"

#include <cstring>
#include <filesystem>

using Vimu::String;

namespace {

class IOTableTest : public AgentTest::Fixture {};

Durnavel::IOTable::TaskKey key(int n, const char* user = "origin")
{
    return Durnavel::IOTable::TaskKey{AgentTest::numberedHash(n), String(user), String("proj/a.mov")};
}

TEST_F(IOTableTest, EntriesTablesAndTheArchive)
{
    std::filesystem::create_directories(file("sys"));
    Durnavel::xDurnaConfig conf(true, String("durnavel"));
    conf.xLoad();
    {
        Durnavel::Archivist archive(path("sys"), conf.archivist);
        Durnavel::IOTable table(&archive);
        table.addIO(5, key(1), String("/x/proj/a.mov"), 100, String("peer"), false, true);
        table.addIO(5, key(1), String("/x/proj/a.mov"), 100, String("peer"), false, true);
        table.addIO(6, key(2), String("b.jpg"), 10, String("peer"), false, false);
        table.addIO(7, key(3, "DURNAVEL.SYSTEM"), String("c"), 10, String("peer"), true, true);
        table.setProgress(5, 60);
        table.setProgress(5, 40);

        std::vector<std::string> sent;
        const Durnavel::PacketSink send = [&](const Durnavel::RecordPacket& p) {
            sent.emplace_back(p.buffer().constData() + 8, p.buffer().length() - 8);
        };
        Durnavel::RecordPacket packet;
        table.writeTable(packet, 0, true, 0, send);
        ASSERT_EQ(sent.size(), 1u);
        // One visible arrival: head (48) + row head (40) + definition + progress.
        const std::string& record = sent[0];
        std::int64_t offset = 0;
        std::memcpy(&offset, record.data() + record.size() - 16, 8);
        EXPECT_EQ(offset, 60);
        std::uint64_t tick = 0;
        std::memcpy(&tick, record.data() + 4, 8);
        // Nothing changed since: nothing is sent; the hidden departure only with row flag 2.
        table.writeTable(packet, tick + 1, true, 0, send);
        EXPECT_EQ(sent.size(), 1u);
        table.writeTable(packet, 0, false, 0, send);
        EXPECT_EQ(sent.back().size(), 48u);
        table.writeTable(packet, 0, false, 2, send);
        EXPECT_GT(sent.back().size(), 48u);

        table.releaseIO(5, 1);
        EXPECT_EQ(table.size(), 3);
        table.releaseIO(5, 0);
        table.releaseIO(6, 1);
        EXPECT_EQ(table.size(), 1);
        // The last nonzero end code counts; the invisible entry leaves no trace.
        EXPECT_EQ(archive.size(4), 1);
        Vimu::Table rows(Durnavel::TaskDef::taskTableColumns);
        archive.fillTables(0x40, rows, 0);
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows.row(0)[2].asInt32(), Durnavel::tsCompleted);
    }
    const std::string saved = file("sys/tasks.archive");
    const std::string bytes = AgentTest::shell("od -An -tx1 -N4 " + AgentTest::quoted(saved)).output;
    EXPECT_EQ(bytes, " 03 03 87 3d\n");
    {
        Durnavel::Archivist again(path("sys"), conf.archivist);
        EXPECT_EQ(again.size(4), 1);
    }
    // An archive whose save was cut short is refused and kept aside.
    AgentTest::shell("printf '\\0\\0\\0\\0' | dd of=" + AgentTest::quoted(saved) + " conv=notrunc 2>/dev/null");
    Durnavel::Archivist refused(path("sys"), conf.archivist);
    EXPECT_EQ(refused.size(4), 0);
    EXPECT_TRUE(std::filesystem::exists(saved + ".bad"));
    EXPECT_TRUE(logHas("File was unfinished or corrupted"));
}

} // namespace
