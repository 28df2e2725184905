// The surroundings of the server road's tests: the base library started (requests read
// the module log's debug level and log through it) and the program's one query catalogue
// installed, as the application does before the first login; and short builders of
// parameters.
//
//     class QueryTest : public CatalogueTest {};
//     TEST_F(QueryTest, Dump) { debugLevel(3); LogWatch log; ...; EXPECT_EQ(log.lines(), ...); }
//     q.addProcedure(103, paramsOf({value(5), Param::putoff()}));
#pragma once

#include "catalogue/querycatalogue.h"
#include "engine/param.h"

#include <vimu/log.h>
#include <vimu/outlog.h>
#include <vimu/vimu.h>

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

inline Param value(const Vimu::Variant& v)
{
    return Param(v);
}

// Appended one by one, so the block's flags come out as builders set them.
inline ParamList paramsOf(std::initializer_list<Param> list)
{
    ParamList block;
    for (const Param& p : list)
        block << p;
    return block;
}

inline Vimu::Variant stringList(std::initializer_list<const char*> items)
{
    Vimu::Variant::StringList list;
    for (const char* s : items)
        list.push_back(Vimu::String(s));
    return Vimu::Variant(list);
}

class CatalogueTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        Vimu::init(true);
        Vimu::out().setHistoryLimit(1000000);
        catalogue = new QueryCatalogue;
        queryCatalogue = catalogue;
    }
    static void TearDownTestSuite()
    {
        queryCatalogue = nullptr;
        delete catalogue;
        catalogue = nullptr;
        Vimu::done();
    }
    void TearDown() override { Vimu::out().setDebugLevel(0); }

    static void debugLevel(int level) { Vimu::out().setDebugLevel(level); }

    static inline QueryCatalogue* catalogue = nullptr;
};

// The texts of the log lines written since it was made.
class LogWatch {
public:
    LogWatch() : zStart(all().size()) {}

    std::vector<std::string> lines() const
    {
        std::vector<std::string> out;
        const Vimu::OutLog::History history = all();
        for (size_t i = zStart; i < history.size(); ++i)
            out.push_back(history[i].text.isEmpty() ? std::string() : std::string(history[i].text.utf8()));
        return out;
    }
    // Whether some new line ends with `tail`.
    bool has(const std::string& tail) const
    {
        for (const std::string& line : lines()) {
            if (line.size() >= tail.size() && line.compare(line.size() - tail.size(), tail.size(), tail) == 0)
                return true;
        }
        return false;
    }

private:
    static Vimu::OutLog::History all()
    {
        Vimu::OutLog::History history;
        Vimu::out().fetchHistory(history, 0, -1);
        return history;
    }

    size_t zStart;
};
