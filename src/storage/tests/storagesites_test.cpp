// Storage site texts from site tables, the storage paths read from status reports, the
// health check of a storage folder, and the directory map of the common network storage.
#include "support/requesttest.h"
#include "support/storagetest.h"

#include <ifaceDurno/externalviewers.h>
#include <ifaceDurno/storagesites.h>

#include "ifacesqltable.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

using AgentTest::text;

namespace {

class SiteTexts : public AgentTest::Fixture {
protected:
    void SetUp() override
    {
        AgentTest::Fixture::SetUp();
        RequestTest::app();
    }

    // A site table with the columns the client reads, as the server's site list gives them.
    std::vector<std::string> sitesOf(const QList<QList<QVariant>>& rows)
    {
        SqlTableModel model(QStringLiteral("sites"), nullptr);
        SqlTableRef table(new SqlTable);
        table->columns = QStringList{"project_id", "uid", "name", "dns", "localaddr", "storage_key", "ssl_client_cert"};
        for (const QList<QVariant>& r : rows)
            table->rows.append(SqlTable::RowRef(new SqlTable::Row(r)));
        model.result(1, table, 402, PSql::Params());
        std::vector<std::string> out;
        for (const Vimu::String& s : storageUrl(&model))
            out.push_back(text(s));
        return out;
    }
};

QList<QVariant> site(const char* name, const char* dns, const char* lan = "", const char* key = "",
                     const char* cert = "")
{
    return {7, 11, name, dns, lan, key, cert};
}

TEST_F(SiteTexts, RowsGiveSiteTextsAndLanTexts)
{
    EXPECT_EQ(sitesOf({site("main", "host:7000")}), std::vector<std::string>{"host:7000?main"});
    EXPECT_EQ(sitesOf({site("main", "host:7000", "", "42", "c.pem")}),
              std::vector<std::string>{"host:7000?main&cert=c.pem&skey=42"});
    EXPECT_EQ(sitesOf({site("main", "host:7000", "10.0.0.5:8000"), site("b", "b.test:45431")}),
              (std::vector<std::string>{"host:7000?main", "10.0.0.5:7000?LAN - main", "b.test:45431?b"}));
    // A LAN address that is no host and port gives no LAN text.
    for (const char* lan : {"10.0.0.5", ":8000", "10.0.0.5:", "a:b:c"})
        EXPECT_EQ(sitesOf({site("main", "host:7000", lan)}), std::vector<std::string>{"host:7000?main"}) << lan;
    EXPECT_TRUE(sitesOf({}).empty());
}

TEST_F(SiteTexts, ValuesThatWouldCutTheTextLeaveTheirRowOut)
{
    // Each would add a site, or put a certificate or key of its own into the agent's parse.
    const QList<QList<QVariant>> hostile{
        site("evil;other:1?x", "host:7000"),
        site("evil&skey=1", "host:7000"),
        site("a?b", "host:7000"),
        site("line\nbreak", "host:7000"),
        site("ok", "host:7000;x:1"),
        site("ok", "host"),
        site("ok", "host:7000", "", "1&cert=x"),
        site("ok", "host:7000", "", "", "c;d:1"),
    };
    for (const QList<QVariant>& row : hostile)
        EXPECT_EQ(sitesOf({row, site("good", "g:1")}), std::vector<std::string>{"g:1?good"}) << row[2].toString().toStdString();
    // The log names the rows without their certificate or key.
    EXPECT_FALSE(logHas("skey=1")) << log();
    EXPECT_EQ(siteLogText(Vimu::String("h:1?name&cert=secret&skey=9")), QString("h:1?name"));
}

TEST_F(SiteTexts, HostAndPortTexts)
{
    struct Case {
        const char* text;
        bool ok;
    };
    for (const Case& c : {Case{"a:1", true}, Case{"", false}, Case{"a", false}, Case{":1", false}, Case{"a:", false},
                          Case{"a:1:2", false}})
        EXPECT_EQ(isHostPort(QString::fromLatin1(c.text)), c.ok) << c.text;
}

TEST_F(SiteTexts, StatusReportsGiveTheirPaths)
{
    const QString report = "Catalog running on h\n... local path /srv/root\n... network path /mnt/store \n";
    EXPECT_EQ(pathFromStatus(report, true), QString("/srv/root"));
    EXPECT_EQ(pathFromStatus(report, false), QString("/mnt/store"));
    EXPECT_EQ(pathFromStatus("x\n... network path /mnt/store", false), QString());
    EXPECT_EQ(pathFromStatus("/bare/path", false), QString("/bare/path"));
    EXPECT_EQ(pathFromStatus(QString(), true), QString());
    EXPECT_TRUE(logHas("durnavel - queryStatusInfo. Path is empty!"));
}

TEST_F(SiteTexts, PathHealth)
{
    std::filesystem::create_directories(file("empty"));
    std::filesystem::create_directories(file("full/sub"));
    write("plain", "x");
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(checkPathHealth(path("empty")));
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_GE(took, 1.1);
    EXPECT_EQ(logCount("Try "), 5);
    EXPECT_TRUE(logHas("directory does not have elements"));
    EXPECT_TRUE(checkPathHealth(path("full")));
    EXPECT_FALSE(checkPathHealth(path("plain")));
    EXPECT_TRUE(logHas("path is not directory"));
    EXPECT_TRUE(logHas("path by Qt is false"));
}

TEST_F(SiteTexts, DirectoryMapAndViewers)
{
    MapsDb maps;
    EXPECT_EQ(maps.mapDirectoryPath("/net/store/a"), QString("/net/store/a"));
    maps.addDirectoryMap("/net/store", "/mnt/store");
    EXPECT_TRUE(maps.inUse());
    EXPECT_EQ(maps.mapDirectoryPath("/net/store/a"), QString("/mnt/store/a"));
    EXPECT_EQ(maps.directoryMapLookup("/net/storex/a"), QString());
    EXPECT_TRUE(logHas("Directory /net/store map to /mnt/store"));

    const QList<ViewerEntry> viewers{{"vlc", "vlc $(file)"}, {"LUN", "/opt/lun \"$(file)\" $(mode) $(PELLORA_HOME)"}};
    const FoundViewer found = findViewerByName(viewers, "lunvex");
    EXPECT_EQ(found.name, QString("LUN"));
    EXPECT_EQ(found.variables, (QStringList{"file", "mode"}));
    EXPECT_TRUE(findViewerByName(viewers, "other").commandTemplate.isEmpty());
    EXPECT_EQ(findViewerByName({{"Lunvex", ""}}, "lunvex").variables, (QStringList{"file", "hide", "userconf"}));
}

} // namespace
