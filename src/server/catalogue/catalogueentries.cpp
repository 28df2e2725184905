// The entries of the query catalogue, one call each: id, kind, routing rule, parameter types
// (Vimu::Variant's type codes) in placeholder order, the SQL text exactly as the server
// expects it (double spaces included), then the object types of parameters and of result
// columns as {index, type} pairs, and whether the values must stay out of logs.
#include "catalogue/querycatalogue.h"

#include <vimu/variant.h>

#include <initializer_list>
#include <utility>

namespace {

using Entry = QueryCatalogueEntry;
using Pairs = std::initializer_list<std::pair<int, int>>;

enum Values : bool {
    Shown = false,
    // Passwords, keys or certificates.
    Hidden = true
};

QMap<int, int> toMap(Pairs pairs)
{
    QMap<int, int> map;
    for (const auto& [key, value] : pairs)
        map.insert(key, value);
    return map;
}

QString fromTemplate(const char* text, const char* name)
{
    return QString::fromLatin1(text).arg(QLatin1String(name));
}

} // namespace

void QueryCatalogue::addEntries()
{
    using enum QueryCatalogueEntry::Kind;
    using enum QueryCatalogueEntry::ObjectType;
    using enum Vimu::Variant::Type;
    const auto add = [this](int id, int kind, int flags, std::initializer_list<int> types, const QString& text,
                            Pairs params = {}, Pairs columns = {}, Values values = Shown) {
        Entry e;
        e.kind = kind;
        e.flags = flags;
        e.paramObjects = toMap(params);
        e.columnObjects = toMap(columns);
        e.text = text;
        e.paramTypes = QList<int>(types);
        e.hidesValues = values == Hidden;
        insert(id, e);
    };

    // ==== Session start, users and languages ====

    // Session start and server checks
    // Writes on the server: a change, never sent to a replica nor repeated.
    add(1, Change, 1, {tpInt32, tpInt32, tpString, tpString},
        R"sql(select "atLogon_01"(?::integer,?::integer,?,?))sql");
    add(3, Read, 1, {}, R"sql(select "getBaseMTM"())sql");
    add(4, Read, 1, {}, R"sql(select now())sql");
    add(5, Read, 4, {tpInt32, tpTimeStamp}, R"sql(select * from "_release_latest"(?::integer,?))sql");
    add(9, Read, 2, {}, R"sql(select "adAccessConfig"())sql");
    add(10, Change, 2, {tpString}, R"sql(select "adAccessConfigSet"(?))sql");
    add(11, Change, 0, {tpInt32, tpInt32},
        R"sql(select "userFakeLogin"(?::integer,?::integer))sql", {{0, User}, {1, Universe}}, {{0, User}});
    add(13, Read, 1, {}, fromTemplate(R"sql(select "%1"())sql", "versionApi"));
    add(14, Read, 1, {}, fromTemplate(R"sql(select "%1"())sql", "isServerPrimary"));
    add(15, Read, 1, {}, fromTemplate(R"sql(select "%1"(0))sql", "getBrandCustomization_json"));

    // The logged-in user
    add(100, Read, 1, {},
        R"sql(select u.mtm, u.uid, u.del, u.name, u.login, u.email, u.icq, u.phone, "userGetFirstName"(u.uid), "userGetLastName"(u.uid), "userGetFlags"(u.uid), "userLang"(u.uid), "userInterestLiveAge"(u.uid), "unwatchEmailQueryUserStartTime"(u.uid), "unwatchEmailQueryUserInterestTimer"(u.uid), "unwatchEmailQueryUserAssignTimer"(u.uid), "unwatchEmailQueryUserScheduleTimer"(u.uid), "unwatchEmailQueryUserCando"(u.uid), "userRandGet"(), "userFakeLoginIsActive"(), "isUserShepherd_bySession"() from "queryUser_00"(get_usid()) as u)sql",
        {}, {{1, User}});
    add(101, Read, 1, {}, R"sql(select "userRandRegen"())sql");
    add(102, Read, 1, {},
        R"sql(select uid, "perm_Root"(uid) as perms from "uniUserList_00"(get_usid()))sql", {}, {{0, Universe}});
    add(145, Change, 1, {}, R"sql(select "userRandRegen"())sql");

    // Reading and changing users
    add(103, Read, 0, {tpInt32}, R"sql(select "userGetFirstName"(?::integer))sql", {{0, User}}, {});
    add(104, Read, 0, {tpInt32}, R"sql(select "userGetLastName"(?::integer))sql", {{0, User}}, {});
    add(105, Read, 0, {tpInt32}, R"sql(select "userGetFlags"(?::integer))sql", {{0, User}}, {});
    add(106, Read, 0, {tpInt32}, R"sql(select "userLang"(?::integer))sql", {{0, User}}, {});
    add(107, Read, 0, {tpInt32}, R"sql(select "userLocalTimeOffset"(?::integer))sql", {{0, User}}, {});
    add(122, Change, 0, {tpInt32, tpInt64, tpString},
        R"sql(select "userPropSet"(?::integer,?::bigint,?))sql", {{0, User}, {1, UserProperty}}, {{0, User}});
    add(123, Change, 0, {tpInt32, tpString, tpString, tpString, tpString, tpString, tpString},
        R"sql(select "_user_update"(?::integer,?,?,?,?,?,?))sql", {{0, User}}, {{0, User}});
    add(124, Change, 0, {tpInt32, tpString, tpString},
        R"sql(select "userNameUpdate"(?::integer,?,?))sql", {{0, User}}, {{0, User}});
    add(125, Change, 0, {tpInt32, tpInt32},
        R"sql(select "userUpdateFlags"(?::integer,?::integer))sql", {{0, User}}, {{0, User}});
    add(126, Change, 0, {tpInt32, tpInt32},
        R"sql(select "_user_set_lang"(?::integer,?::integer))sql", {{0, User}}, {{0, User}});
    add(127, Change, 0, {tpInt32, tpDouble}, R"sql(select "userSetLocalTimeOffset"(?::integer,?))sql", {{0, User}}, {});
    add(128, Change, 0, {tpInt32, tpInt32},
        R"sql(select "userSetInterestLiveAge"(?::integer,?::integer))sql", {{0, User}}, {{0, User}});
    add(129, Change, 0, {tpInt32, tpTimeStamp, tpInt32, tpInt32},
        R"sql(select "_unwatch_email_update_user"(?::integer,?,?::integer,?::integer))sql", {{0, User}}, {{0, User}});
    add(130, Change, 0, {tpInt32, tpInt32},
        R"sql(select "userSetUnwatchSchedule"(?::integer,?::integer))sql", {{0, User}}, {{0, User}});
    add(131, Change, 0, {tpInt32, tpInt32},
        R"sql(select "userSetUnwatchCanDo"(?::integer,?::integer))sql", {{0, User}}, {{0, User}});
    add(132, Change, 0, {tpInt32, tpString, tpString, tpString, tpString},
        R"sql(select "userSetAccount"(?::integer,?,?,?,?))sql", {{0, User}}, {{0, User}}, Hidden);
    add(150, Read, 0, {tpStringList}, R"sql(select * from "usersAvatars"(?::integer[]))sql", {{0, User}}, {{0, User}});
    add(151, Change, 0, {tpInt32, tpString}, R"sql(select "userSetAvatar"(?::integer,?))sql", {{0, User}}, {{0, User}});

    // User management
    add(115, Create, 0, {tpString, tpString, tpString, tpString, tpInt32},
        R"sql(select "userGiveBirth_01"(?,?,?,?,?::integer))sql", {{4, Universe}}, {{0, User}});
    add(116, Create, 0, {tpString, tpInt32},
        R"sql(select "userGiveBirth_Lumpen"(?,?::integer))sql", {{1, Universe}}, {{0, User}});
    add(117, Change, 0, {tpInt32, tpInt32, tpInt32},
        R"sql(select "adUserActivate"(?::integer,?::integer,?::integer))sql",
        {{0, User}, {1, Universe}, {2, User}}, {{0, User}});
    add(118, Change, 0, {tpInt32}, R"sql(select "adUserConvertToBasic"(?::integer,null))sql", {{0, User}}, {{0, User}});
    add(119, Change, 0, {tpInt32, tpInt32},
        R"sql(select "userConvert_User2Lumpen"(?::integer,?::integer))sql", {{0, User}, {1, Universe}}, {{0, User}});
    add(120, Change, 0, {tpInt32, tpString},
        R"sql(select "userConvert_Lumpen2User"(?::integer,?))sql", {{0, User}}, {{0, User}});
    add(121, Change, 5, {tpString}, R"sql(select "userResetPassword"(?))sql");
    add(133, Delete, 0, {tpInt32, tpInt32},
        R"sql(select "userKill"(?::integer,?::integer))sql", {{0, User}, {1, Universe}}, {});
    add(148, Change, 0, {tpString, tpString, tpInt32},
        R"sql(select "userResurrect"(?,?,?::integer))sql", {{2, Universe}}, {{0, User}});
    add(149, Change, 0, {tpString, tpInt32},
        R"sql(select "userResurrectLumpen"(?,?::integer))sql", {{1, Universe}}, {{0, User}});
    add(162, Change, 0, {tpInt32, tpInt32, tpInt32},
        R"sql(select "userSetType"(?::integer,?::integer,?::integer))sql", {{0, User}, {1, Universe}}, {});
    add(163, Create, 0, {tpInt32, tpInt32, tpInt32, tpInt32, tpInt64},
        R"sql(select "botUserAdd"(?::integer,?::integer,?::integer,?::integer,?::bigint))sql",
        {{0, User}, {2, ChatType}, {4, BotChat}}, {});
    add(164, Change, 0, {tpInt32, tpInt32}, R"sql(select "botUserRemove"(?::integer,?::integer))sql", {{0, User}}, {});

    // Unread marks, subscriptions and assignments of users on tasks
    add(134, Create, 0, {tpStringList, tpStringList, tpInt32},
        R"sql(select "userSetTaskInterrest_a"(?,?,?::integer))sql", {{0, Task}, {1, User}}, {});
    add(135, Create, 0, {tpStringList, tpInt32, tpInt32, tpInt32},
        R"sql(select "userSetUserTaskFlags_a"(?,?::integer,?::integer,?::integer))sql", {{0, Task}, {1, User}}, {});
    add(136, Create, 0, {tpStringList, tpStringList, tpInt32},
        R"sql(select "userAssignmentTask_a"(?,?,?::integer))sql", {{0, Task}, {1, User}}, {{0, Task}});
    add(137, Change, 0, {tpInt32, tpStringList},
        R"sql(select "unwatchResetDeep_a"(?::integer,?))sql", {{0, User}, {1, Task}}, {});
    add(138, Change, 0, {tpInt32, tpInt64},
        R"sql(select "unwatchReset"(?::integer,?::bigint))sql", {{0, User}, {1, Task}}, {});
    add(139, Change, 0, {tpStringList}, R"sql(select "unwatchReset_a"(?::bigint[]))sql", {{0, Task}}, {});
    add(140, Change, 1, {}, R"sql(select "unwatchResetAllTasks"(get_usid()))sql");
    add(141, Change, 0, {tpStringList}, R"sql(select "unwatchAppendToList_a"(?))sql", {{0, Task}}, {});
    add(142, Change, 0, {tpStringList}, R"sql(select "unwatchTaskSet_a"(?))sql", {{0, Task}}, {});
    add(143, Change, 0, {tpStringList, tpString, tpInt64, tpInt64},
        R"sql(select "notifyEventUsers_forced"(?::integer[],?,?::bigint,?::bigint))sql",
        {{0, User}, {2, Task}, {3, Message}}, {});

    // Groups, activities and visibility
    add(146, Change, 0, {tpStringList, tpStringList, tpInt32},
        R"sql(select "userSetGroup_a"(?,?,?::integer))sql", {{0, Group}, {1, User}}, {});
    add(147, Change, 0, {tpStringList, tpStringList, tpInt32},
        R"sql(select "userSetActivity_a"(?,?,?::integer))sql", {{0, Activity}, {1, User}}, {});
    add(152, Change, 0, {tpStringList, tpInt32, tpInt32},
        R"sql(select "userSetVisibilityAllUsers_a"(?,?::integer,?::integer))sql", {{0, User}, {1, Universe}}, {});
    add(153, Change, 0, {tpStringList, tpStringList, tpInt32},
        R"sql(select "userSetVisibilityGroup_a"(?,?,?::integer))sql", {{0, User}, {1, Group}}, {});

    // Man-hour rates and reports
    add(154, Read, 0, {tpInt32, tpInt32},
        R"sql(select * from "salaryUser"(?::integer) where unid=?::integer order by "projectName", "effectTime")sql",
        {{0, User}, {1, Universe}}, {{1, Project}, {2, User}, {6, Universe}});
    add(155, Create, 0, {tpInt64, tpInt32, tpTimeStamp, tpDouble, tpInt32},
        R"sql(select * from "salaryUserNew"(?::bigint,?::integer,?,?,?::integer))sql",
        {{0, Project}, {1, User}, {4, Universe}}, {});
    add(156, Delete, 0, {tpInt64, tpInt32, tpTimeStamp, tpInt32},
        R"sql(select * from "salaryUserDelete"(?::bigint,?::integer,?,?::integer))sql",
        {{0, Project}, {1, User}, {3, Universe}}, {});
    add(157, Read, 0, {tpInt32, tpTimeStamp, tpTimeStamp},
        R"sql(select * from "dumpReportsByUser_00"(?::integer,?::timestamp with time zone,?::timestamp with time zone))sql",
        {{0, User}}, {{0, Message}, {1, Task}, {2, Project}, {3, User}});

    // Personal pages
    add(158, Create, 0, {tpInt32, tpString, tpString, tpString},
        R"sql(select * from "pageUserAdd"(?::integer,?::text,?::text,?::text))sql", {{0, User}}, {{0, Page}});
    add(159, Create, 0, {tpInt32, tpInt64},
        R"sql(select * from "pageUserInstance"(?::integer,?::bigint))sql", {{0, User}, {1, Page}}, {{0, Page}});
    add(160, Create, 1, {tpInt64},
        R"sql(select * from "pageResolveUserInstance"(?::bigint))sql", {{0, Page}}, {{0, Page}});
    add(161, Create, 0, {tpInt64, tpInt32, tpString, tpString},
        R"sql(select * from "pageUserMoveToUniverse"(?::bigint,?::integer,?::text,?::text))sql",
        {{0, Page}, {1, Universe}}, {{0, Page}});

    // Languages
    add(300, Read, 3, {}, R"sql(select * from "langList"())sql");
    add(301, Read, 3, {}, R"sql(select * from "langList_00"())sql");

    // ==== Universe lists, attributes, plug-ins and pages ====

    // Universes, tags and file-storage sites
    add(400, Read, 1, {},
        R"sql(select *, "uniFlags"(uid) as flags, "attributeUniverse"(uid, 110::integer) as brisal from "uniUserList_00"(get_usid()))sql",
        {}, {{1, Universe}});
    add(401, Read, 1, {},
        R"sql(select * from "tagSchemaList_01"(false) order by name)sql", {}, {{1, TagSchema}, {4, Universe}});
    add(402, Read, 0, {tpInt64},
        R"sql(select * from "siteDownloadList_00"(?::bigint))sql", {{0, Project}}, {{1, Site}});
    add(403, Read, 0, {tpInt64}, R"sql(select * from "siteUploadList_00"(?::bigint))sql", {{0, Project}}, {{1, Site}});
    add(412, Read, 0, {tpInt64},
        R"sql(select * from "tagEnumList"(?::bigint, false) order by name)sql",
        {{0, TagSchema}}, {{1, TagValue}, {2, TagSchema}});
    add(417, Read, 1, {}, R"sql(select * from "siteList"())sql", {}, {{1, User}, {2, Site}, {5, Universe}});
    add(418, Read, 0, {tpInt32},
        R"sql(select * from "siteList"() where unid=?::integer)sql",
        {{0, Universe}}, {{1, User}, {2, Site}, {5, Universe}});
    add(419, Read, 0, {tpInt32},
        R"sql(select * from "tagSchemaList_01"(false) where unid=?::integer)sql",
        {{0, Universe}}, {{1, TagSchema}, {4, Universe}});

    // Activities, groups and projects
    add(404, Read, 1, {},
        R"sql(select * from "listActivities"(false))sql", {}, {{1, Activity}, {2, User}, {5, Universe}});
    add(405, Read, 0, {tpInt32},
        R"sql(select * from "listActivities"(false) where unid=?::integer or unid=0)sql",
        {{0, Universe}}, {{1, Activity}, {2, User}, {5, Universe}});
    add(406, Read, 1, {}, R"sql(select * from "listGroups_00"())sql", {}, {{1, Group}, {2, User}, {4, Universe}});
    add(407, Read, 0, {tpInt32},
        R"sql(select * from "listGroups_00"() where unid=?::integer)sql",
        {{0, Universe}}, {{1, Group}, {2, User}, {4, Universe}});
    add(408, Read, 1, {},
        R"sql(select * from "listProjects_04"(false))sql", {}, {{1, Project}, {2, Task}, {9, Universe}});
    add(409, Read, 0, {tpInt32},
        R"sql(select * from "listProjects_04"(false) where unid=?::integer)sql",
        {{0, Universe}}, {{1, Project}, {2, Task}, {9, Universe}});
    add(410, Read, 1, {},
        R"sql(select * from "listProjects_04"(true))sql", {}, {{1, Project}, {2, Task}, {9, Universe}});
    add(411, Read, 0, {tpInt32},
        R"sql(select * from "listProjects_04"(true) where unid=?::integer)sql",
        {{0, Universe}}, {{1, Project}, {2, Task}, {9, Universe}});

    // Working-schedule plans
    add(413, Read, 1, {},
        R"sql(select * from "ggSched_PlanList"() where (flags&1)=0)sql",
        {}, {{1, User}, {2, SchedulePlan}, {3, Universe}});
    add(414, Read, 0, {tpInt32},
        R"sql(select * from "ggSched_PlanList"() where unid=?::integer and (flags&1)=0)sql",
        {{0, Universe}}, {{1, User}, {2, SchedulePlan}, {3, Universe}});
    add(415, Read, 1, {},
        R"sql(select * from "ggSched_PlanList"())sql", {}, {{1, User}, {2, SchedulePlan}, {3, Universe}});
    add(416, Read, 0, {tpInt32},
        R"sql(select * from "ggSched_PlanList"() where unid=?::integer)sql",
        {{0, Universe}}, {{1, User}, {2, SchedulePlan}, {3, Universe}});

    // Roles, rights, statuses and status rules
    add(420, Read, 0, {tpInt32},
        R"sql(select * from "roleList"() where unid=?::integer or unid is null order by ascii(name), name)sql",
        {{0, Universe}}, {{0, Role}, {3, Universe}});
    add(421, Read, 0, {tpInt64},
        R"sql(select * from "statusListByTask_01"(?::bigint) order by order_no)sql",
        {{0, Task}}, {{0, Status}, {7, Universe}});
    add(422, Read, 0, {tpInt64},
        R"sql(select * from "perm_ListInherited"(?::bigint))sql", {{0, Task}}, {{0, Task}, {1, User}, {2, Group}});
    add(423, Read, 0, {tpInt32},
        R"sql(select * from "perm_ListUniverse"(?::integer))sql", {{0, Universe}}, {{0, Task}, {1, User}, {2, Group}});
    add(425, Read, 1, {},
        R"sql(select * from "statusList_01"() order by order_no)sql", {}, {{0, Status}, {7, Universe}});
    add(426, Read, 0, {tpInt32},
        R"sql(select * from "statusList_01"() where unid=?::integer order by order_no)sql",
        {{0, Universe}}, {{0, Status}, {7, Universe}});
    add(427, Read, 1, {},
        R"sql(select * from "statusList_02"(true) order by order_no)sql", {}, {{0, Status}, {7, Universe}});
    add(428, Read, 0, {tpInt32},
        R"sql(select * from "statusList_02"(true) where unid=?::integer order by order_no)sql",
        {{0, Universe}}, {{0, Status}, {7, Universe}});
    add(429, Read, 1, {}, R"sql(select * from "statusRuleList"())sql", {}, {{0, StatusRule}, {2, Status}});
    add(430, Read, 0, {tpInt32},
        R"sql(select * from "statusRuleList"() where unid=?::integer)sql",
        {{0, Universe}}, {{0, StatusRule}, {2, Status}});

    // Attributes of universes, projects and users
    add(431, Read, 0, {tpInt32},
        R"sql(select * from "attributeUniverse"(?::integer,100::integer))sql", {{0, Universe}}, {});
    add(432, Read, 0, {tpInt32},
        R"sql(select * from "attributeUniverse"(?::integer,101::integer))sql", {{0, Universe}}, {});
    add(433, Read, 0, {tpInt32},
        R"sql(select * from "attributeUniverse"(?::integer,110::integer))sql", {{0, Universe}}, {});
    add(434, Read, 0, {tpInt32},
        R"sql(select * from "attributeUniverse"(?::integer,500::integer))sql", {{0, Universe}}, {});
    add(435, Read, 0, {tpInt32},
        R"sql(select * from "attributeUniverse"(?::integer,510::integer))sql", {{0, Universe}}, {});
    add(436, Read, 0, {tpInt32},
        R"sql(select * from "attributeUniverse"(?::integer,550::integer))sql", {{0, Universe}}, {});
    add(437, Read, 0, {tpInt32},
        R"sql(select * from "attributeUniverse"(?::integer,560::integer))sql", {{0, Universe}}, {});
    add(438, Read, 0, {tpInt32},
        R"sql(select * from "attributeUniverse"(?::integer,561::integer))sql", {{0, Universe}}, {});
    add(439, Read, 0, {tpInt32},
        R"sql(select * from "attributeUniverse"(?::integer,562::integer))sql", {{0, Universe}}, {});
    add(440, Read, 0, {tpInt32},
        R"sql(select * from "attributeUniverse"(?::integer,563::integer))sql", {{0, Universe}}, {});
    add(441, Change, 0, {tpInt32, tpString},
        R"sql(select "attributeUniverseSet"(?::integer,100::integer,?))sql", {{0, Universe}}, {});
    add(442, Change, 0, {tpInt32, tpString},
        R"sql(select "attributeUniverseSet"(?::integer,101::integer,?))sql", {{0, Universe}}, {});
    // Writes on the server: a change, never sent to a replica nor repeated.
    add(443, Change, 0, {tpInt32, tpString},
        R"sql(select "attributeUniverseSet"(?::integer,110::integer,?))sql", {{0, Universe}}, {});
    add(444, Change, 0, {tpInt32, tpString},
        R"sql(select "attributeUniverseSet"(?::integer, 500::integer,?))sql", {{0, Universe}}, {});
    add(445, Change, 0, {tpInt32, tpString},
        R"sql(select "attributeUniverseSet"(?::integer, 510::integer,?))sql", {{0, Universe}}, {});
    add(446, Change, 0, {tpInt32, tpString},
        R"sql(select "attributeUniverseSet"(?::integer, 550::integer,?))sql", {{0, Universe}}, {});
    add(447, Change, 0, {tpInt32, tpString},
        R"sql(select "attributeUniverseSet"(?::integer, 560::integer,?))sql", {{0, Universe}}, {});
    add(448, Change, 0, {tpInt32, tpString},
        R"sql(select "attributeUniverseSet"(?::integer, 561::integer,?))sql", {{0, Universe}}, {});
    add(449, Change, 0, {tpInt32, tpString},
        R"sql(select "attributeUniverseSet"(?::integer, 562::integer,?))sql", {{0, Universe}}, {});
    add(450, Change, 0, {tpInt32, tpString},
        R"sql(select "attributeUniverseSet"(?::integer, 563::integer,?))sql", {{0, Universe}}, {});
    add(451, Read, 0, {tpInt64},
        R"sql(select * from "attributeProject"(?::bigint,100::integer))sql", {{0, Project}}, {});
    add(452, Read, 0, {tpInt64},
        R"sql(select * from "attributeProject"(?::bigint,101::integer))sql", {{0, Project}}, {});
    add(453, Change, 0, {tpInt64, tpString},
        R"sql(select "attributeProjectSet"(?::bigint,100::integer,?))sql", {{0, Project}}, {});
    add(454, Change, 0, {tpInt64, tpString},
        R"sql(select "attributeProjectSet"(?::bigint,101::integer,?))sql", {{0, Project}}, {});
    add(455, Read, 0, {tpInt32}, R"sql(select * from "attributeUser"(?::integer,100::integer))sql", {{0, User}}, {});
    add(456, Read, 0, {tpInt32}, R"sql(select * from "attributeUser"(?::integer,101::integer))sql", {{0, User}}, {});
    add(457, Read, 0, {tpInt32}, R"sql(select * from "attributeUser"(?::integer,500::integer))sql", {{0, User}}, {});
    add(458, Read, 0, {tpInt32}, R"sql(select * from "attributeUser"(?::integer,501::integer))sql", {{0, User}}, {});
    add(459, Change, 0, {tpInt32, tpString},
        R"sql(select "attributeUserSet"(?::integer,100::integer,?))sql", {{0, User}}, {});
    add(460, Change, 0, {tpInt32, tpString},
        R"sql(select "attributeUserSet"(?::integer,101::integer,?))sql", {{0, User}}, {});
    add(461, Change, 0, {tpInt32, tpString},
        R"sql(select "attributeUserSet"(?::integer,500::integer,?))sql", {{0, User}}, {});
    add(462, Change, 0, {tpInt32, tpString},
        R"sql(select "attributeUserSet"(?::integer,501::integer,?))sql", {{0, User}}, {});

    // Hashtags and plug-ins
    add(463, Read, 1, {}, R"sql(select * from "htSchemaList"())sql", {}, {{1, Hashtag}, {4, Universe}});
    add(464, Read, 1, {}, R"sql(select * from "pluginList"())sql", {}, {{1, Plugin}, {5, Universe}});
    add(465, Read, 0, {tpInt32},
        R"sql(select * from "pluginList"() where unid=?::integer)sql", {{0, Universe}}, {{1, Plugin}, {5, Universe}});
    add(466, Read, 1, {},
        R"sql(select * from "pluginsActive_01"())sql", {}, {{0, Plugin}, {4, Universe}, {6, PluginVersion}});
    add(467, Read, 0, {tpInt64},
        R"sql(select * from "pluginVersions"(?::bigint))sql", {{0, Plugin}}, {{1, PluginVersion}, {2, Plugin}});

    // Pages and their queries
    add(468, Read, 3, {}, R"sql(select * from "pagesConfig"())sql");
    add(469, Read, 0, {tpInt64}, R"sql(select * from "pagesProp"(?::bigint))sql", {{0, Page}}, {});
    add(470, ListRead, 0, {tpInt64, tpString, tpString, tpString, tpInt32},
        R"sql(select * from "pagesPropQueryExec"(?::bigint, ?::text, 'tasks', ?::text, ?::text, ?::integer))sql",
        {{0, Page}}, {{1, Task}});
    add(471, ListRead, 0, {tpInt64, tpString, tpString, tpString, tpInt32},
        R"sql(select * from "pagesPropQueryExec"(?::bigint, ?::text, 'events', ?::text, ?::text, ?::integer))sql",
        {{0, Page}}, {{1, Message}});
    add(472, ListRead, 0, {tpInt64, tpString, tpString, tpString, tpInt32},
        R"sql(select * from "pagesPropQueryExec"(?::bigint, ?::text, 'attachments', ?::text, ?::text, ?::integer))sql",
        {{0, Page}}, {{1, Attachment}});
    add(473, Read, 0, {tpInt32},
        R"sql(select * from "pageUniverseList"(?::integer, 'myspace', 0::integer))sql",
        {{0, Universe}}, {{0, Page}, {3, User}, {4, Page}});
    add(474, Read, 0, {tpInt32},
        R"sql(select * from "pageUniverseList"(?::integer, 'plan', 0::integer))sql",
        {{0, Universe}}, {{0, Page}, {3, User}, {4, Page}});
    add(475, Read, 0, {tpInt32},
        R"sql(select * from "pageUniverseList"(?::integer, 'canban', 0::integer))sql",
        {{0, Universe}}, {{0, Page}, {3, User}, {4, Page}});
    add(476, ListRead, 0, {tpInt64, tpString, tpStringList, tpDate, tpDate, tpInt32},
        R"sql(select * from "pagesPlanQueryExec"(?::bigint, ?::text, ?::bigint[], ?, ?, ?::integer))sql",
        {{0, Page}}, {{1, Task}});
    add(477, ListRead, 0, {tpInt64, tpString, tpStringList, tpInt32},
        R"sql(select * from "pagesCanbanQueryExec"(?::bigint, ?::text, ?::bigint[], ?::integer))sql",
        {{0, Page}}, {{1, Task}});

    // Check lists, chat types and user property schemes
    add(478, Read, 1, {},
        R"sql(select * from "checkList"())sql", {}, {{0, Check}, {1, Universe}, {3, User}, {5, User}});
    add(479, Read, 0, {tpInt32},
        R"sql(select * from "checkList"(?::integer))sql",
        {{0, Universe}}, {{0, Check}, {1, Universe}, {3, User}, {5, User}});
    add(480, Read, 1, {}, R"sql(select ("chatBots"(uid)).* from "chatTypes"())sql", {}, {{0, ChatType}});
    add(481, Read, 1, {}, R"sql(select * from "userPropsScheme"())sql", {}, {{1, UserProperty}, {2, Universe}});
    add(482, Read, 0, {tpInt32},
        R"sql(select * from "userPropsScheme"() where unid=?::integer)sql",
        {{0, Universe}}, {{1, UserProperty}, {2, Universe}});

    // ==== Tasks ====

    // Task rows and task lists
    add(500, ListRead, 0, {tpInt64, tpInt32},
        R"sql(select * from "taskQuery_13"(('{' || ?::text || '}')::bigint[]) as q where (q.uid = 0 or (?::integer & 1)!=0 or (q.flags & 0000001)=0))sql",
        {{0, Task}}, {{1, Task}, {2, Task}, {7, Activity}, {18, User}, {19, User}, {21, UserList}, {24, Project}, {36, Status}, {37, Status}});
    add(501, ListRead, 1, {tpInt32}, R"sql(select * from "_task_list_00"(0,?::integer))sql", {}, {{1, Task}});
    add(502, ListRead, 0, {tpInt64, tpInt32},
        R"sql(select * from "_task_list_00"(?::bigint,?::integer))sql", {{0, Task}}, {{1, Task}});
    add(503, ListRead, 1, {tpInt32}, R"sql(select * from "_task_list_interest_00"(?::integer))sql", {}, {{1, Task}});
    add(504, ListRead, 0, {tpStringList, tpInt32},
        R"sql(select * from "taskAssigned_byUsers_01"(?,?::integer))sql", {{0, User}}, {{1, Task}});
    add(505, ListRead, 0, {tpStringList, tpStringList},
        R"sql(select * from "statsStatusDigestByUser"(?::integer[],?::bigint[]) order by userid, status_set_time desc)sql",
        {{0, User}, {1, Status}}, {{0, User}, {1, Task}});
    add(506, ListRead, 0, {tpStringList, tpStringList, tpStringList, tpDate, tpDate, tpInt32},
        R"sql(select * from "taskUserPlan"(?::integer[],?::bigint[],?::bigint[],?,?,?::integer))sql",
        {{0, User}, {1, Project}, {2, Activity}}, {{1, Task}, {2, User}});
    add(507, Read, 0, {tpStringList},
        R"sql(select * from "taskQuery_13"(?))sql",
        {{0, Task}}, {{1, Task}, {2, Task}, {7, Activity}, {18, User}, {19, User}, {21, UserList}, {24, Project}, {36, Status}, {37, Status}});
    add(534, ListRead, 0, {tpStringList}, R"sql(select "refResolve"(?::bigint[]))sql", {{0, Reference}}, {{0, Task}});
    add(535, ListRead, 0, {tpInt64, tpInt32},
        R"sql(select * from "taskQuery_13"(('{' || "refResolve"(?::bigint)::text || '}')::bigint[]) as q where (q.uid = 0 or (?::integer & 1)!=0 or (q.flags & 0000001)=0))sql",
        {{0, Reference}}, {{1, Task}, {2, Task}, {7, Activity}, {18, User}, {19, User}, {21, UserList}, {24, Project}, {36, Status}, {37, Status}});
    add(542, ListRead, 0, {tpInt64}, R"sql(select * from "taskParentList"(?::bigint))sql", {{0, Task}}, {{0, Task}});
    add(543, ListRead, 0, {tpInt64, tpString},
        R"sql(select "getTaskByName"(?::bigint,?))sql", {{0, Task}}, {{0, Task}});
    add(544, ListRead, 1, {tpTimeStamp},
        R"sql(select * from "notifyList"(100, "get_usid"(), ?::timestamp with time zone))sql",
        {}, {{0, Notification}, {6, User}, {7, Task}, {8, Message}});
    add(545, ListRead, 1, {}, R"sql(select * from "interrestUsersTasks"())sql", {}, {{0, Task}});
    add(555, ListRead, 0, {tpStringList, tpStringList, tpInt64, tpStringList, tpInt32},
        R"sql(select * from "taskList_byStatus_02"(?::bigint[],?::text[],?::bigint,?::bigint[], ?::integer))sql",
        {{0, Project}, {2, Status}, {3, Activity}}, {{1, Task}});
    add(557, ListRead, 0, {tpStringList, tpStringList, tpInt32},
        R"sql(select * from "taskList_byParents_01"(?::bigint[],?::bigint[],?::integer))sql",
        {{0, Task}, {1, Activity}}, {{1, Task}, {2, Task}});
    add(558, ListRead, 0, {tpStringList},
        R"sql(select * from "taskParents_a"(?::bigint[]))sql", {{0, Task}}, {{1, Task}});
    add(561, Read, 0, {tpStringList},
        R"sql(select * from "taskQuery_13"(?))sql",
        {{0, Task}}, {{1, Task}, {2, Task}, {7, Activity}, {18, User}, {19, User}, {21, UserList}, {24, Project}, {36, Status}, {37, Status}});

    // Columns and details of tasks
    add(508, Read, 0, {tpInt64, tpStringList},
        R"sql(select * from "taskTagColumn"(?::bigint,?::bigint[]))sql", {{0, TagSchema}, {1, Task}}, {{0, Task}});
    add(509, Read, 0, {tpInt64, tpStringList},
        R"sql(select * from "taskTagColumn"(?::bigint,?::bigint[]))sql",
        {{0, TagSchema}, {1, Task}}, {{0, Task}, {1, User}});
    add(510, Read, 0, {tpInt64, tpStringList},
        R"sql(select * from "taskTagColumn"(?::bigint,?::bigint[]))sql", {{0, TagSchema}, {1, Task}}, {{0, Task}});
    add(511, Read, 0, {tpStringList},
        R"sql(select * from "taskEventDesc"(?))sql", {{0, Task}}, {{0, Task}, {1, Message}});
    add(514, Read, 0, {tpInt64},
        R"sql(select * from "tagTaskList"(?::bigint) order by name)sql", {{0, Task}}, {{0, Task}, {1, TagSchema}});
    add(515, Read, 0, {tpInt64}, R"sql(select "getUrlBody_byTaskId_00"(?::bigint))sql", {{0, Task}}, {});
    add(516, Read, 1, {tpString}, R"sql(select "getTaskID_byURL"(?))sql", {}, {{0, Task}});
    add(517, Read, 0, {tpInt64}, R"sql(select "getUnid"(?::bigint))sql", {{0, Task}}, {{0, Universe}});
    add(547, Read, 0, {tpInt64},
        R"sql(select mtm, "userNameDisplay"(muid) as user, uid, taskid, flags, money, "commit", "comment"  from "payTaskList"(?::bigint))sql",
        {{0, Task}}, {{2, Payment}, {3, Task}});
    add(551, Read, 0, {tpStringList, tpBool},
        R"sql(select * from "ggLinkSum_byTasks"(?,?))sql", {{0, Task}}, {{0, Task}});
    add(556, Read, 0, {tpStringList},
        R"sql(select * from "taskStatusModified"(?::bigint[]))sql", {{0, Task}}, {{0, Task}, {2, User}, {3, Status}});
    add(559, ListRead, 0, {tpStringList},
        R"sql(select * from "taskLinkColumn"(?::bigint[]))sql", {{0, Task}}, {{1, Link}, {3, Task}, {4, Task}});
    add(560, ListRead, 0, {tpStringList},
        R"sql(select * from "taskRefColumn"(?::bigint[]))sql", {{0, Task}}, {{0, Reference}, {1, Task}, {2, Task}});
    add(562, Read, 0, {tpStringList}, R"sql(select * from "taskUserNote"(?::bigint[]))sql", {{0, Task}}, {{0, Task}});
    add(563, ListRead, 0, {tpStringList},
        R"sql(select * from "taskChecksColumn"(?::bigint[]))sql", {{0, Task}}, {{2, Task}, {3, Check}});

    // Statistics and dumps
    add(512, Read, 0, {tpStringList, tpTimeStamp, tpTimeStamp, tpInt32},
        R"sql(select * from "statsTasks_02"(?,?,?,?::integer))sql", {{0, Task}}, {{0, Task}});
    add(513, Read, 0, {tpInt32, tpTimeStamp, tpTimeStamp},
        R"sql(select * from "dumpReportsByUser_00"(?::integer,?::timestamp with time zone,?::timestamp with time zone))sql",
        {{0, User}}, {{0, Message}, {1, Task}, {2, Project}, {3, User}});
    add(530, Read, 0, {tpInt64, tpTimeStamp},
        R"sql(select * from "dumpProject"(?::bigint, ?::timestamp with time zone))sql",
        {{0, Project}}, {{0, Task}, {1, Task}});
    add(531, Read, 0, {tpInt64, tpTimeStamp},
        R"sql(select * from "dumpProjectStatus"(?::bigint, ?::timestamp with time zone))sql",
        {{0, Project}}, {{1, Task}, {2, Status}, {3, User}});
    add(532, ListRead, 2, {tpTimeStamp},
        R"sql(select * from "dumpProjects"(?::timestamp with time zone))sql", {}, {{0, Task}, {1, Task}});
    add(533, Read, 0, {tpStringList, tpTimeStamp},
        R"sql(select * from "ggLinksList_00"(?, ?))sql", {{0, Project}}, {{1, Link}, {3, Task}, {4, Task}});
    add(536, Read, 0, {tpInt64},
        R"sql(select * from "ggLinks_byTask"(?::bigint))sql", {{0, Task}}, {{1, Link}, {3, Task}, {4, Task}});

    // Changes of task properties
    add(518, Change, 0, {tpStringList, tpInt32},
        R"sql(select "taskSetProgress_a"(?,?::smallint))sql", {{0, Task}}, {{0, Task}});
    add(519, Change, 0, {tpStringList, tpInt32},
        R"sql(select "taskSetPriority_a"(?,?::smallint))sql", {{0, Task}}, {{0, Task}});
    add(520, Change, 0, {tpStringList, tpDouble}, R"sql(select "taskSetPlanned_a"(?,?))sql", {{0, Task}}, {{0, Task}});
    add(521, Change, 0, {tpStringList, tpInt32, tpInt32},
        R"sql(select "taskSetFlagsMulti"(?::bigint[],?::integer,?::integer))sql", {{0, Task}}, {});
    add(522, Change, 0, {tpInt64, tpString, tpInt32},
        R"sql(select "taskSetName_00"(?::bigint,?,?::integer))sql", {{0, Task}}, {{0, Task}});
    add(523, Change, 0, {tpStringList}, R"sql(select "unwatchClear"(?::bigint[]))sql", {{0, Task}}, {});
    add(537, Change, 0, {tpStringList, tpDouble}, R"sql(select "ggSetTaskOffset_a"(?,?))sql", {{0, Task}}, {{0, Task}});
    add(538, Change, 0, {tpStringList, tpDouble}, R"sql(select "ggSetTaskStop_a"(?,?))sql", {{0, Task}}, {{0, Task}});
    add(539, Change, 0, {tpStringList, tpDouble},
        R"sql(select "ggSetTaskDuration_a"(?,?))sql", {{0, Task}}, {{0, Task}});
    add(546, Change, 0, {tpStringList, tpDouble}, R"sql(select "taskSetCosts_a"(?,?))sql", {{0, Task}}, {{0, Task}});
    add(552, Change, 0, {tpStringList, tpInt64},
        R"sql(select "taskSetActivity_a"(?,?::bigint))sql", {{0, Task}, {1, Activity}}, {{0, Task}});
    add(553, Change, 0, {tpStringList, tpInt64},
        R"sql(select "taskSetStatus_a"(?,?::bigint))sql", {{0, Task}, {1, Status}}, {{0, Task}});
    add(554, Change, 0, {tpStringList, tpStringList, tpBool},
        R"sql(select "htSetTask"(?,?,?))sql", {{0, Task}}, {{0, Hashtag}});
    add(564, Change, 0, {tpStringList, tpString},
        R"sql(select "taskSetUserNote_a"(?::bigint[],?::text))sql", {{0, Task}}, {});
    add(565, Change, 0, {tpStringList, tpStringList, tpBool},
        R"sql(select "checkTaskSet"(?::bigint[],?::text[],?::boolean))sql", {{0, Task}}, {{0, Check}});
    add(566, Change, 0, {tpStringList, tpStringList, tpInt32},
        R"sql(select "checkTaskSetValue"(?::bigint[],?::bigint[],?::integer))sql", {{0, Task}, {1, Check}}, {});
    add(567, Change, 0, {tpInt64, tpStringList, tpStringList},
        R"sql(select "checkTaskSetOrder"(?::bigint,?::bigint[],?::integer[]))sql", {{0, Task}, {1, Check}}, {});
    add(568, Change, 0, {tpStringList, tpString},
        R"sql(select "taskSetThumb_a"(?::bigint[],?::text))sql", {{0, Task}}, {});

    // Creation, copying, moving, references, links and payments
    add(524, Create, 0, {tpInt64, tpString, tpInt64, tpInt32},
        R"sql(select "taskNew_00"(?::bigint,?,?::bigint,true,?::integer))sql", {{0, Task}, {2, Activity}}, {{0, Task}});
    add(525, Create, 0, {tpStringList, tpStringList, tpInt64, tpInt32, tpStringList},
        R"sql(select "dupVTask"(?,?,?::bigint,?::integer,?))sql", {{0, Task}, {2, Task}}, {{0, Task}});
    add(526, Create, 0, {tpStringList, tpInt64, tpInt32},
        R"sql(select "taskRelinkMulti"(?,?::bigint,?::integer))sql", {{0, Task}, {1, Task}}, {});
    add(527, Create, 0, {tpInt64, tpStringList},
        R"sql(select "refNew"(?::bigint,?))sql", {{0, Task}, {1, Task}}, {{0, Reference}});
    add(528, Create, 0, {tpStringList, tpInt32},
        R"sql(select "refConvertTask"(?::bigint[],?::integer))sql", {{0, Reference}}, {});
    add(529, Create, 0, {tpStringList, tpInt64, tpBool},
        R"sql(select "taskSetOrder"(?::bigint[],?::bigint,?::boolean))sql", {{0, Task}, {1, Task}}, {{0, Task}});
    add(540, Create, 0, {tpStringList, tpStringList, tpInt32},
        R"sql(select "ggLinkAdd_a"(?,?,?::integer))sql", {{0, Task}, {1, Task}}, {{0, Link}});
    add(541, Change, 0, {tpStringList, tpBool}, R"sql(select "ggLinkDel_a"(?,?))sql", {{0, Link}}, {{0, Link}});
    add(548, Create, 0, {tpStringList, tpDouble, tpTimeStamp, tpString},
        R"sql(select "payTaskNew_a"(?,?,?,?))sql", {{0, Task}}, {{0, Payment}});
    add(549, Change, 0, {tpStringList, tpInt32},
        R"sql(select "payTaskSetFlags_a"(?,?::integer))sql", {{0, Payment}}, {{0, Payment}});
    add(550, Change, 0, {tpStringList, tpString},
        R"sql(select "payTaskSetComment_a"(?,?))sql", {{0, Payment}}, {{0, Payment}});

    // ==== Messages, attachments and project lookups ====

    // Messages
    add(600, ListRead, 0, {tpInt64, tpBool},
        R"sql(select * from "eventList"(?::bigint,?))sql", {{0, Task}}, {{1, Message}});
    add(601, ListRead, 0, {tpInt64, tpBool},
        R"sql(select * from "eventListChildrenTasks"(?::bigint,?))sql", {{0, Task}}, {{1, Message}});
    add(602, ListRead, 0, {tpInt64, tpBool},
        R"sql(select * from "eventListLinkTasks"(?::bigint,?))sql", {{0, Task}}, {{1, Message}});
    add(603, Read, 0, {tpStringList},
        R"sql(select * from "eventQuery_11"(?))sql",
        {{0, Message}}, {{1, Message}, {2, Message}, {11, Task}, {13, User}, {14, User}, {15, Status}});
    add(604, Create, 0, {tpInt32, tpInt64, tpString, tpInt32, tpInt64, tpInt32, tpInt32},
        R"sql(select "eventNew_00"(?::integer,?::bigint,?,?::integer,?::bigint,?::integer,?::integer))sql",
        {{0, User}, {1, Task}, {4, Message}}, {{0, Message}});
    add(605, Change, 0, {tpInt64, tpInt32, tpInt32, tpInt32},
        R"sql(select "_event_update"(?::bigint,?::smallint,?::integer,?::integer))sql", {{0, Message}}, {{0, Message}});
    add(606, Change, 0, {tpInt64, tpString, tpInt32},
        R"sql(select "eventSetText"(?::bigint,?,?::integer))sql", {{0, Message}}, {{0, Message}});
    add(607, Change, 0, {tpInt64, tpInt32, tpInt32},
        R"sql(select "eventSetFlags"(?::bigint,?::integer,?::integer))sql", {{0, Message}}, {{0, Message}});
    add(608, Create, 0, {tpInt64, tpInt64, tpInt64},
        R"sql(select "eventMove_01"(?::bigint,?::bigint,?::bigint))sql", {{0, Message}, {1, Task}, {2, Message}}, {});
    add(609, Create, 0, {tpInt64, tpInt64, tpInt64, tpInt32},
        R"sql(select "eventCopy"(?::bigint,?::bigint,?::bigint,?::integer))sql",
        {{0, Message}, {1, Task}, {2, Message}}, {});
    add(610, Change, 0, {tpStringList, tpStringList, tpBool},
        R"sql(select "htSetEvent"(?,?,?))sql", {{0, Message}}, {{0, Hashtag}});
    add(611, Change, 0, {tpStringList, tpBool},
        R"sql(select "eventSetLike_a"(?,?))sql", {{0, Message}}, {{0, Message}});
    add(612, Change, 0, {tpStringList, tpBool},
        R"sql(select "eventSetDislike_a"(?,?))sql", {{0, Message}}, {{0, Message}});
    add(613, Change, 0, {tpStringList, tpDouble},
        R"sql(select "eventSetRating_a"(?,?))sql", {{0, Message}}, {{0, Message}});
    add(614, Read, 0, {tpStringList}, R"sql(select * from "eventLikes"(?))sql", {{0, Message}}, {{0, Message}});

    // Attachments
    add(700, Read, 0, {tpStringList, tpBool},
        R"sql(select *, "htAggregateAttachment"(uid) as extended from "listAttachmentsArray"(?,?))sql",
        {{0, Message}}, {{1, Message}, {10, Attachment}});
    add(701, Read, 0, {tpStringList},
        R"sql(select *, "htAggregateAttachment"(uid) as extended from "attachQuery"(?))sql",
        {{0, Attachment}}, {{1, Message}, {10, Attachment}});
    add(702, Read, 0, {tpStringList, tpStringList},
        R"sql(select *, "htAggregateAttachment"(uid) as extended from "listAttachmentsArrayGroupSecurity"(?,?))sql",
        {{0, Message}}, {{1, Message}, {10, Attachment}});
    add(703, Read, 2, {}, R"sql(select "getNewAttachmentGroupID"())sql");
    add(704, Create, 0, {tpInt64, tpInt32, tpString, tpInt32, tpInt64, tpString, tpString, tpInt32},
        R"sql(select "attachNew_01"(?::bigint,?::integer,?::character varying,?::integer,?::bigint,?::character varying,?::character varying,?::integer))sql",
        {{0, Message}}, {{0, Attachment}});
    add(705, Change, 0, {tpInt64, tpInt32, tpInt32, tpInt32, tpString, tpInt64, tpString, tpString},
        R"sql(select "updateAttachment_00"(?::bigint,?::integer,?::integer,?::smallint,?::character varying,?::bigint,?::character varying,?::character varying))sql",
        {{0, Message}}, {});
    add(706, Change, 0, {tpInt64, tpInt32, tpInt32},
        R"sql(select "attachRemove"(?::bigint,?::integer,?::integer))sql", {{0, Message}}, {});
    add(707, Change, 0, {tpStringList, tpStringList, tpBool},
        R"sql(select "htSetAttachment"(?,?,?))sql", {{0, Attachment}}, {{0, Hashtag}});
    add(708, Change, 0, {tpStringList, tpInt32, tpInt32},
        R"sql(select "attachSetFlagsMulti"(?::bigint[],?::integer,?::integer))sql", {{0, Attachment}}, {});

    // Project and task lookups
    add(800, Read, 0, {tpInt64}, R"sql(select "getProjectID_byTaskID"(?::bigint))sql", {{0, Task}}, {{0, Project}});
    add(801, Read, 0, {tpInt64}, R"sql(select "getUnid_byPrj"(?::bigint))sql", {{0, Project}}, {{0, Universe}});
    add(802, Read, 0, {tpInt64}, R"sql(select "getDefaultTaskID_byPrjID"(?::bigint))sql", {{0, Project}}, {{0, Task}});

    // ==== Task tags, searches, invitations, working schedules and name checks ====

    // Task tags
    add(1000, Change, 0, {tpInt64, tpStringList},
        R"sql(select "tagTaskReset_a"(?::bigint,?))sql", {{0, TagSchema}, {1, Task}}, {{0, Task}});
    add(1001, Change, 0, {tpStringList, tpStringList, tpBool},
        R"sql(select "tagTaskSetEnum_a"(?,?,?))sql", {{0, TagValue}, {1, Task}}, {{0, Task}});
    add(1002, Change, 0, {tpInt64, tpStringList, tpInt32},
        R"sql(select "tagTaskSetInt_a"(?::bigint,?,?::integer))sql", {{0, TagSchema}, {1, Task}}, {{0, Task}});
    add(1003, Change, 0, {tpInt64, tpStringList, tpDouble},
        R"sql(select "tagTaskSetReal_a"(?::bigint,?,?))sql", {{0, TagSchema}, {1, Task}}, {{0, Task}});
    add(1004, Change, 0, {tpInt64, tpStringList, tpString},
        R"sql(select "tagTaskSetStr_a"(?::bigint,?,?))sql", {{0, TagSchema}, {1, Task}}, {{0, Task}});
    add(1005, Change, 0, {tpInt64, tpStringList, tpStringList, tpBool},
        R"sql(select "tagTaskSetUser_a"(?::bigint,?,?,?))sql", {{0, TagSchema}, {1, User}, {2, Task}}, {{0, Task}});
    add(1006, Read, 0, {tpInt64, tpInt64},
        R"sql(select "subjectID" as uid, name from "tagTaskEnums"(?::bigint,?::bigint) order by name)sql",
        {{0, Task}, {1, TagSchema}}, {{0, TagValue}});

    // Search
    add(9000, ListRead, 1, {}, R"sql(EMPTY)sql", {}, {{1, Task}});
    add(9001, ListRead, 1, {}, R"sql(EMPTY)sql", {}, {{1, Message}});
    add(9002, ListRead, 1, {}, R"sql(EMPTY)sql", {}, {{1, Attachment}});
    add(9003, Read, 1, {tpString, tpInt32, tpInt32},
        R"sql(select * from "ftsSearch"(?,?::integer,?::integer))sql", {}, {{3, Task}, {6, Message}});

    // Invitations
    add(10000, Read, 1, {}, R"sql(select * from "inviteIncomes"())sql", {}, {{1, User}, {2, Universe}});
    add(10001, Read, 1, {}, R"sql(select * from "inviteOutgones"())sql", {}, {{1, User}, {2, Universe}});
    add(10002, Change, 0, {tpInt32, tpInt32, tpInt32},
        R"sql(select "inviteReply"(?::integer,?::integer,?::integer))sql", {{0, User}, {1, Universe}}, {});
    add(10003, Change, 0, {tpInt32, tpInt32},
        R"sql(select "inviteMarkReported"(?::integer,?::integer))sql", {{0, User}, {1, Universe}}, {});
    add(10004, Change, 0, {tpInt32, tpInt32, tpString},
        R"sql(select "inviteSend"(?::integer,?::integer,?))sql", {{0, User}, {1, Universe}}, {});

    // Working schedules
    add(10100, Read, 0, {tpInt64},
        R"sql(select * from "ggSched_WeekList"(?::bigint))sql",
        {{0, SchedulePlan}}, {{1, User}, {2, ScheduleWeek}, {3, SchedulePlan}});
    add(10102, Read, 0, {tpInt32, tpInt32},
        R"sql(select * from "ggSched_PlanAssignedList"(?::integer,?::integer))sql",
        {{0, User}, {1, Universe}}, {{1, SchedulePlan}});
    add(10103, Read, 0, {tpInt32},
        R"sql(select * from "ggSched_PlanAssignedList"(?::integer))sql",
        {{0, Universe}}, {{0, User}, {1, SchedulePlan}});
    add(10104, Read, 0, {tpStringList},
        R"sql(select * from "ggSched_WeekList"(?::bigint[]))sql",
        {{0, SchedulePlan}}, {{1, User}, {2, ScheduleWeek}, {3, SchedulePlan}});
    add(10105, Create, 0, {tpInt32},
        R"sql(select "ggSched_PlanCreate"(?::integer))sql", {{0, Universe}}, {{0, SchedulePlan}});
    add(10106, Change, 0, {tpInt64, tpString},
        R"sql(select  "ggSched_PlanSetName"(?::bigint,?))sql", {{0, SchedulePlan}}, {{0, SchedulePlan}});
    add(10107, Change, 0, {tpInt64, tpInt32},
        R"sql(select  "ggSched_PlanSetFlags"(?::bigint,?::integer))sql", {{0, SchedulePlan}}, {{0, SchedulePlan}});
    add(10108, Create, 0, {tpInt32, tpInt64, tpDate},
        R"sql(select  "ggSched_UserAssignedAdd"(?::integer,?::bigint,?))sql", {{0, User}, {1, SchedulePlan}}, {});
    add(10109, Create, 0, {tpInt64},
        R"sql(select "ggSched_WeekCreate"(?::bigint))sql", {{0, SchedulePlan}}, {{0, ScheduleWeek}});
    add(10110, Change, 0, {tpInt64, tpInt32},
        R"sql(select "ggSched_WeekSetFlags"(?::bigint,?::integer))sql", {{0, ScheduleWeek}}, {{0, ScheduleWeek}});
    add(10111, Change, 0, {tpInt64, tpDate, tpDouble},
        R"sql(select "ggSched_WeekSetStartDate"(?::bigint,?,?))sql", {{0, ScheduleWeek}}, {{0, ScheduleWeek}});
    add(10112, Change, 0, {tpInt64, tpInt32, tpInt32, tpInt64},
        R"sql(select "ggSched_WeekSetDay"(?::bigint,?::integer,?::integer,?::bigint))sql",
        {{0, ScheduleWeek}}, {{0, ScheduleWeek}});
    add(10200, Change, 0, {tpInt32}, R"sql(select "ggSolveUniverse"(?::integer))sql", {{0, Universe}}, {});

    // Name checks (each answers true when the name is taken)
    add(10300, Read, 0, {tpInt64, tpString}, R"sql(select "isExistsTaskName"(?::bigint,?))sql", {{0, Task}}, {});
    add(10301, Read, 0, {tpInt32, tpString},
        R"sql(select "isExistsProjectName"(?::integer,?))sql", {{0, Universe}}, {});
    add(10302, Read, 0, {tpInt32, tpString}, R"sql(select "isExistsSite"(?::integer,?))sql", {{0, Universe}}, {});
    add(10303, Read, 0, {tpInt32, tpString}, R"sql(select "isExistsGroup"(?::integer,?))sql", {{0, Universe}}, {});
    add(10304, Read, 0, {tpInt32, tpString}, R"sql(select "isExistsActivity"(?::integer,?))sql", {{0, Universe}}, {});
    add(10305, Read, 0, {tpInt32, tpString}, R"sql(select "isExistsPlugin"(?::integer,?))sql", {{0, Universe}}, {});
    add(10306, Read, 0, {tpInt32, tpString}, R"sql(select "isExistsTag"(?::integer,?))sql", {{0, Universe}}, {});
    add(10307, Read, 4, {tpString}, R"sql(select "isExistsLogin"(?))sql");
    add(10308, Read, 4, {tpString}, R"sql(select "isExistsEmail"(?))sql");
    add(10309, Read, 0, {tpInt32, tpString},
        R"sql(select "isExistsUserByEmail"(?::integer,?))sql", {{0, Universe}}, {});
    add(10310, Read, 4, {tpString}, R"sql(select "isExistsUniverse"(?))sql");

    // ==== Creating, removing and archiving universe objects ====

    // Creating objects
    add(10400, Create, 0, {tpString, tpInt32},
        R"sql(select "newActivity"(?,?::integer))sql", {{1, Universe}}, {{0, Activity}});
    add(10401, Create, 0, {tpString, tpInt32},
        R"sql(select "newGroup"(?,?::integer))sql", {{1, Universe}}, {{0, Group}});
    add(10402, Create, 0, {tpString, tpInt32},
        R"sql(select "newProject_00"(?,?::integer))sql", {{1, Universe}}, {{0, Project}});
    add(10403, Create, 0, {tpString, tpInt32, tpString},
        R"sql(select "resourceNew"(?,?::integer,?))sql", {{1, Universe}}, {{0, User}});
    add(10404, Create, 0, {tpString, tpString, tpInt32},
        R"sql(select "siteNew"(?,?,?::integer))sql", {{2, Universe}}, {{0, Site}});
    add(10405, Create, 0, {tpString, tpInt32, tpInt32, tpInt32, tpString, tpInt32},
        R"sql(select "tagSchemaNew_01"(?,?::integer,?::integer,?::integer,?,?::integer))sql",
        {{5, Universe}}, {{0, TagSchema}});
    add(10406, Create, 0, {tpInt64, tpString},
        R"sql(select "tagEnumAdd"(?::bigint,?))sql", {{0, TagSchema}}, {{0, TagValue}});
    add(10407, Create, 0, {tpInt64, tpInt32, tpString},
        R"sql(select "roleNew"(?::bigint,?::integer,?))sql", {{1, Universe}}, {{0, Role}});
    add(10408, Create, 0, {tpInt64, tpInt64, tpString, tpInt32},
        R"sql(select "dupProject"(?::bigint,?::bigint,?,?::integer))sql", {{0, Project}, {1, Task}}, {{0, Project}});
    add(10409, Create, 0, {tpInt32}, R"sql(select "statusNew"(?::integer))sql", {{0, Universe}}, {{0, Status}});
    add(10410, Create, 0, {tpInt32}, R"sql(select "statusRuleNew"(?::integer))sql", {{0, Universe}}, {{0, StatusRule}});
    add(10411, Create, 0, {tpInt64}, R"sql(select "statusCondNew"(?::bigint))sql", {{0, StatusRule}}, {});
    add(10412, Create, 0, {tpString, tpString, tpString, tpInt32, tpInt32},
        R"sql(select "pluginNew_01"(?,?,?,?::integer,?::integer))sql", {{4, Universe}}, {{0, Plugin}});
    add(10413, Create, 0, {tpInt64, tpString, tpString, tpString},
        R"sql(select "pluginNewVersion"(?::bigint,?,?,?))sql", {{0, Plugin}}, {{0, PluginVersion}});
    add(10414, Create, 0, {tpInt32, tpString, tpString, tpInt32},
        R"sql(select "uniUserPropNew"(?::integer,?,?,?::integer))sql", {{0, Universe}}, {{0, UserProperty}});

    // Removing, archiving and restoring
    add(10500, Change, 0, {tpInt64}, R"sql(select "deleteActivity"(?::bigint))sql", {{0, Activity}}, {});
    add(10501, Change, 0, {tpInt64}, R"sql(select "deleteGroup"(?::bigint))sql", {{0, Group}}, {});
    add(10502, Change, 0, {tpInt64}, R"sql(select "archiveProject"(?::bigint))sql", {{0, Project}}, {});
    add(10503, Change, 0, {tpInt32, tpInt32},
        R"sql(select "resourceDel"(?::integer,?::integer))sql", {{0, User}, {1, Universe}}, {});
    add(10504, Change, 0, {tpInt64}, R"sql(select "deleteSite"(?::bigint))sql", {{0, Site}}, {});
    add(10505, Change, 0, {tpInt64},
        R"sql(select "tagSchemaUpdate_01"(?::bigint, 1::smallint, NULL,NULL,NULL,NULL))sql", {{0, TagSchema}}, {});
    add(10506, Change, 0, {tpInt64}, R"sql(select "roleDelete"(?::bigint))sql", {{0, Role}}, {});
    add(10507, Change, 0, {tpInt64}, R"sql(select "archiveRestore"(?::bigint))sql", {{0, Project}}, {});
    add(10508, Change, 0, {tpInt64},
        R"sql(select "tagEnumUpdate"(?::bigint,1::smallint,NULL))sql", {{0, TagValue}}, {});
    add(10509, Change, 0, {tpInt64}, R"sql(select "statusRuleDel"(?::bigint))sql", {{0, StatusRule}}, {});
    add(10510, Change, 0, {tpInt64}, R"sql(select "pluginDelete"(?::bigint))sql", {{0, Plugin}}, {});
    add(10511, Change, 0, {tpInt64, tpInt32},
        R"sql(select "statusCondDel"(?::bigint,?::integer))sql", {{0, StatusRule}}, {});
    add(10512, Delete, 0, {tpInt64}, R"sql(select "uniUserPropRemove"(?::bigint))sql", {{0, UserProperty}}, {});
    add(10513, Change, 0, {tpInt64}, R"sql(select "projectMarkToDelete"(?::bigint))sql", {{0, Project}}, {});
    add(10514, Change, 0, {tpInt64}, R"sql(select "projectFilesMarkToDelete"(?::bigint))sql", {{0, Project}}, {});
    add(10515, Change, 0, {tpInt64}, R"sql(select "projectDeleteCancel"(?::bigint))sql", {{0, Project}}, {});
    add(10516, Change, 0, {tpInt64}, R"sql(select "projectFilesDeleteCancel"(?::bigint))sql", {{0, Project}}, {});

    // Rights on tasks
    add(10600, Change, 0, {tpInt64, tpInt32, tpInt64, tpInt32},
        R"sql(select "perm_GrantToUser"(?::bigint,?::integer,?::bigint,?::integer))sql", {{0, Task}, {1, User}}, {});
    add(10601, Change, 0, {tpInt64, tpInt64, tpInt64, tpInt32},
        R"sql(select "perm_GrantToGroup"(?::bigint,?::bigint,?::bigint,?::integer))sql", {{0, Task}, {1, Group}}, {});

    // ==== Changing universe objects ====

    // Groups and projects
    add(10700, Change, 0, {tpInt64, tpInt32},
        R"sql(select "groupSetFlags"(?::bigint,?::integer))sql", {{0, Group}}, {});
    add(10701, Change, 0, {tpBool, tpStringList, tpStringList},
        R"sql(select "projectSetSite_a"(?,?,?))sql", {{1, Site}, {2, Project}}, {});
    add(10702, Change, 0, {tpStringList, tpStringList, tpBool},
        R"sql(select "tagSchemaBind_a"(?,?,?))sql", {{0, TagSchema}, {1, Project}}, {});
    add(10703, Change, 0, {tpInt64, tpInt32},
        R"sql(select "updateProjectApproveMode"(?::bigint,?::integer))sql", {{0, Project}}, {});
    add(10704, Change, 0, {tpInt64, tpInt32, tpInt32},
        R"sql(select "projectSetFlags"(?::bigint,?::integer,?::integer))sql", {{0, Project}}, {{0, Project}});
    add(10705, Change, 0, {tpInt64, tpDouble},
        R"sql(select "projectSetDefaultTaskDuration"(?::bigint,?))sql", {{0, Project}}, {{0, Project}});
    add(10706, Change, 0, {tpBool, tpInt32, tpInt64, tpInt64},
        R"sql(select "aintSet"(?,?::integer,?::bigint,?::bigint))sql", {{1, User}, {2, Project}, {3, Activity}}, {});

    // Roles
    add(10707, Change, 0, {tpInt64, tpString}, R"sql(select "roleSetName"(?::bigint,?))sql", {{0, Role}}, {{0, Role}});
    add(10708, Change, 0, {tpInt64, tpInt64},
        R"sql(select "roleSetPrivileg"(?::bigint,?::bigint))sql", {{0, Role}}, {{0, Role}});

    // The universe
    add(10709, Change, 0, {tpInt32, tpString}, R"sql(select "uniUpdate"(?::integer,?,null))sql", {{0, Universe}}, {});
    add(10710, Change, 0, {tpInt32, tpString},
        R"sql(select "uniSetDescription"(?::integer,?))sql", {{0, Universe}}, {});
    add(10711, Change, 0, {tpInt32, tpInt32},
        R"sql(select "uniSetLang"(?::integer,?::integer))sql", {{0, Universe}}, {});
    add(10712, Change, 0, {tpInt32, tpInt32, tpInt32},
        R"sql(select "uniSetFlags"(?::integer,?::integer,?::integer))sql", {{0, Universe}}, {});

    // Groups, activities, tag schemas and sites
    add(10713, Change, 0, {tpInt64, tpString}, R"sql(select "updateGroup"(?::bigint,?))sql", {{0, Group}}, {});
    add(10714, Change, 0, {tpInt64, tpString}, R"sql(select "updateActivity"(?::bigint,?))sql", {{0, Activity}}, {});
    add(10715, Change, 0, {tpInt64, tpInt32},
        R"sql(select "activitySetColor"(?::bigint,?::integer))sql", {{0, Activity}}, {{0, Activity}});
    add(10716, Change, 0, {tpInt64, tpString},
        R"sql(select "tagSchemaUpdate_01"(?::bigint,0::smallint,?,NULL,NULL,NULL))sql", {{0, TagSchema}}, {});
    add(10717, Change, 0, {tpInt64, tpInt32},
        R"sql(select "tagSchemaUpdate_01"(?::bigint,0::smallint,NULL,NULL,?::integer,NULL))sql", {{0, TagSchema}}, {});
    add(10718, Change, 0, {tpInt64, tpString},
        R"sql(select "tagSchemaUpdate_01"(?::bigint,0::smallint,NULL,NULL,NULL,?))sql", {{0, TagSchema}}, {});
    add(10719, Change, 0, {tpInt64, tpInt32},
        R"sql(select "tagSchemaUpdate_01"(?::bigint,0::smallint,NULL,?::integer,NULL,NULL))sql", {{0, TagSchema}}, {});
    add(10720, Change, 0, {tpInt64, tpString}, R"sql(select "updateSite"(?::bigint,?,NULL))sql", {{0, Site}}, {});
    add(10721, Change, 0, {tpInt64, tpString}, R"sql(select "updateSite"(?::bigint,NULL,?))sql", {{0, Site}}, {});
    add(10722, Change, 0, {tpInt64, tpString},
        R"sql(select "siteSetLocalAddr"(?::bigint,?))sql", {{0, Site}}, {{0, Site}});
    add(10723, Change, 0, {tpInt64, tpString},
        R"sql(select "siteSetClientCert"(?::bigint,?))sql", {{0, Site}}, {{0, Site}}, Hidden);
    add(10724, Change, 0, {tpInt64, tpString},
        R"sql(select "tagEnumUpdate"(?::bigint,NULL,?))sql", {{0, TagValue}}, {});

    // Statuses and status rules
    add(10725, Change, 0, {tpInt64, tpString},
        R"sql(select "statusSetName"(?::bigint,?))sql", {{0, Status}}, {{0, Status}});
    add(10726, Change, 0, {tpInt64, tpInt32},
        R"sql(select "statusSetColor"(?::bigint,?::integer))sql", {{0, Status}}, {{0, Status}});
    add(10727, Change, 0, {tpInt64, tpString},
        R"sql(select "statusSetDescription"(?::bigint,?))sql", {{0, Status}}, {{0, Status}});
    add(10728, Change, 0, {tpInt64, tpInt32},
        R"sql(select "statusSetFlags"(?::bigint,?::integer))sql", {{0, Status}}, {{0, Status}});
    add(10729, Change, 0, {tpInt64, tpString},
        R"sql(select "statusSetIcon_02"(?::bigint,?))sql", {{0, Status}}, {{0, Status}});
    add(10730, Change, 0, {tpStringList, tpStringList}, R"sql(select "statusSetOrder"(?,?))sql", {{0, Status}}, {});
    add(10731, Change, 0, {tpInt64, tpInt32, tpInt32},
        R"sql(select "statusSetPerms"(?::bigint,?::integer,?::integer))sql", {{0, Status}}, {{0, Status}});
    add(10732, Change, 0, {tpInt32, tpInt32, tpInt32},
        R"sql(select "statusSetPermsNull"(?::integer,?::integer,?::integer))sql", {{0, Universe}}, {});
    add(10733, Change, 0, {tpStringList, tpStringList, tpBool},
        R"sql(select "activitySetStatus_a"(?::bigint[],?::bigint[],?::boolean))sql", {{0, Activity}, {1, Status}}, {});
    add(10734, Read, 0, {tpStringList},
        R"sql(select * from "statusIconHashs"(?::bigint[]))sql", {{0, Status}}, {{0, Status}});
    add(10735, Change, 0, {tpInt64, tpString},
        R"sql(select "statusSetIcon_01"(?::bigint,?))sql", {{0, Status}}, {{0, Status}});
    add(10736, Change, 0, {tpInt32}, R"sql(select "statusResetIcon"(?::integer))sql", {{0, Universe}}, {});
    add(10737, Change, 0, {tpInt64, tpInt64},
        R"sql(select "statusRuleSetResult"(?::bigint,?::bigint))sql",
        {{0, StatusRule}, {1, Status}}, {{0, StatusRule}});
    add(10738, Change, 0, {tpStringList, tpStringList},
        R"sql(select "statusRuleSetOrder"(?,?))sql", {{0, StatusRule}}, {});
    add(10739, Change, 0, {tpInt64, tpInt32, tpInt32, tpInt32, tpInt64},
        R"sql(select "statusCondSet"(?::bigint,?::integer,?::integer,?::integer,?::bigint))sql", {{0, StatusRule}}, {});

    // Plug-ins
    add(10740, Change, 0, {tpInt64, tpInt64},
        R"sql(select "pluginSetCurrentVersion"(?::bigint,?::bigint))sql",
        {{0, Plugin}, {1, PluginVersion}}, {{0, PluginVersion}});
    add(10741, Change, 0, {tpInt64, tpInt32},
        R"sql(select "pluginSetFlags"(?::bigint,?::integer))sql", {{0, Plugin}}, {{0, Plugin}});
    add(10742, Change, 0, {tpInt64, tpString},
        R"sql(select "pluginSetName"(?::bigint,?))sql", {{0, Plugin}}, {{0, Plugin}});
    add(10743, Change, 0, {tpInt64, tpString},
        R"sql(select "pluginSetTitle"(?::bigint,?))sql", {{0, Plugin}}, {{0, Plugin}});
    add(10744, Change, 0, {tpInt64, tpString},
        R"sql(select "pluginSetDescription"(?::bigint,?))sql", {{0, Plugin}}, {{0, Plugin}});

    // Pages
    add(10745, Create, 0, {tpInt32, tpString, tpString, tpString},
        R"sql(select * from "pageUniverseAdd"(?::integer,?::text,?::text,?::text))sql", {{0, Universe}}, {{0, Page}});
    add(10746, Change, 0, {tpInt64, tpString},
        R"sql(select * from "pagesSetName"(?::bigint,?::text))sql", {{0, Page}}, {});
    add(10747, Change, 0, {tpInt64, tpString},
        R"sql(select * from "pagesSetDescription"(?::bigint,?::text))sql", {{0, Page}}, {});
    add(10748, Change, 0, {tpInt64, tpString},
        R"sql(select * from "pagesSetProp"(?::bigint,?::text))sql", {{0, Page}}, {});
    add(10749, Change, 0, {tpInt64, tpInt32},
        R"sql(select * from "pagesSetFlags"(?::bigint,?::integer))sql", {{0, Page}}, {});
    add(10750, Change, 0, {tpStringList, tpStringList},
        R"sql(select * from "pagesSetOrder"(?::bigint[],?::integer[]))sql", {{0, Page}}, {});

    // User properties
    add(10751, Change, 0, {tpInt64, tpString, tpInt32, tpInt32},
        R"sql(select * from "uniUserPropSet"(?::bigint,?,?::integer,?::integer))sql",
        {{0, UserProperty}}, {{0, UserProperty}});

    // ==== Administration lists, user lists and user searches ====

    // Lists that bind the objects of a universe
    add(10800, Read, 0, {tpInt64},
        R"sql(select * from "tagSchemaList_byPrj"(?::bigint) order by name)sql",
        {{0, Project}}, {{1, TagSchema}, {2, Project}});
    add(10801, Read, 0, {tpInt64},
        R"sql(select "subjectID" as uid, name from "siteListSites"(?::bigint) order by name)sql",
        {{0, Project}}, {{0, Site}});
    add(10802, Read, 0, {tpInt64},
        R"sql(select * from "aintList"(?::bigint))sql",
        {{0, Project}}, {{1, User}, {3, Activity}, {4, Project}, {5, User}});
    add(10803, Read, 0, {tpInt64},
        R"sql(select "subjectID" as uid, name from "siteListProjects"(?::bigint) order by name)sql",
        {{0, Site}}, {{0, Project}});
    add(10804, Read, 0, {tpInt64},
        R"sql(select "subjectID" as uid, name from "tagListProjects"(?::bigint) order by name)sql",
        {{0, TagSchema}}, {{0, Project}});
    add(10805, Read, 0, {tpInt64},
        R"sql(select "subjectID" as uid, name from "statusActivites"(?::bigint) order by name)sql",
        {{0, Status}}, {{0, Activity}});
    add(10806, Read, 0, {tpInt32, tpInt32},
        R"sql(select "subjectID" as uid, name from "listUserActivities_00"(?::integer) where unid=?::integer)sql",
        {{0, User}}, {{0, Activity}});
    add(10807, Read, 0, {tpInt32, tpInt32},
        R"sql(select "subjectID" as uid, name from "listUserGroups_00"(?::integer) where unid=?::integer)sql",
        {{0, User}}, {{0, Group}});
    add(10808, Read, 0, {tpInt32, tpInt32},
        R"sql(select "subjectID" as uid, name from "listUserVisibleGroups"(?::integer) where unid=?::integer)sql",
        {{0, User}}, {{0, Group}});
    add(10809, Read, 0, {tpInt32, tpInt32},
        R"sql(select uid, "userNameDisplay"(uid) as name, "userGetFlags"(uid) as flags from "userList"(?::integer,0::integer) where "isUserInUniverse"(uid,?::integer) order by name)sql",
        {{0, User}, {1, Universe}}, {{0, User}});
    add(10810, Read, 0, {tpInt64},
        R"sql(select uid, "userNameDisplay"(uid) as name, "userGetFlags"(uid) as flags from "userList"() where "perm_IsGroupVisible"(uid,?::bigint)=true order by name)sql",
        {{0, Group}}, {{0, User}});
    add(10811, Read, 0, {tpInt32, tpInt32},
        R"sql(select * from "userProps"(?::integer) where unid = ?::integer)sql",
        {{0, User}, {1, Universe}}, {{1, User}, {2, Universe}, {3, UserProperty}});
    add(10812, Read, 0, {tpInt64},
        R"sql(select * from "statusCondList"(?::bigint) order by order_no)sql",
        {{0, StatusRule}}, {{0, StatusRule}, {5, Status}});

    // Users and pages
    add(10900, Read, 1, {},
        R"sql(select uid, "userNameDisplay"(uid) as name, "userGetFlags"(uid) as flags, "userGetLogin"(uid) as lid, "userGetFirstName"(uid) as firstname, "userGetLastName"(uid) as lastname, "userGetEmail"(uid) as email, "userGetPhone"(uid) as phone, "userGetIcq"(uid) as icq from "userList"() order by name)sql",
        {}, {{0, User}});
    add(10901, Read, 0, {tpInt32},
        R"sql(select name, uid, del, flags, login, email, dn from "adUserList"(?::integer) order by name)sql",
        {{0, Universe}}, {{1, User}});
    add(10902, Read, 0, {tpInt32},
        R"sql(select uid, "userNameDisplay"(uid) as name, "userGetFlags"(uid) as flags, "userGetLogin"(uid) as lid, "userGetFirstName"(uid) as firstname, "userGetLastName"(uid) as lastname, "userGetEmail"(uid) as email, "userGetPhone"(uid) as phone, "userGetIcq"(uid) as icq from "userListByUniverse"(?::integer,0::integer) order by name)sql",
        {{0, Universe}}, {{0, User}});
    add(10903, Read, 0, {tpInt32},
        R"sql(select uid, "userNameDisplay"(uid) as name, "userGetFlags"(uid) as flags, "userGetLogin"(uid) as lid, "userGetFirstName"(uid) as firstname, "userGetLastName"(uid) as lastname, "userGetEmail"(uid) as email, "userGetPhone"(uid) as phone, "userGetIcq"(uid) as icq, state from "userListByUniverse"(?::integer,1::integer) order by name)sql",
        {{0, Universe}}, {{0, User}});
    add(10904, Read, 0, {tpInt32},
        R"sql(select uid, "uniUserFlags"(uid,?::integer) as flags from "userList"())sql", {{0, Universe}}, {{0, User}});
    add(10905, Read, 0, {tpInt64},
        R"sql(select uid, "userNameDisplay"(uid) as name, "userGetFlags"(uid) as flags from "groupUsers"(?::bigint) as uid order by name)sql",
        {{0, Group}}, {{0, User}});
    add(10906, Read, 0, {tpInt64},
        R"sql(select uid, "userNameDisplay"(uid) as name, "userGetFlags"(uid) as flags from "activityUsers"(?::bigint) as uid order by name)sql",
        {{0, Activity}}, {{0, User}});
    add(10907, Read, 0, {tpInt64, tpInt32},
        R"sql(select uid, "userNameDisplay"(uid) as name, "userGetFlags"(uid) as flags from "activityUsers"(?::bigint) as uid where "isUserInUniverse"(uid,?::integer) order by name)sql",
        {{0, Activity}, {1, Universe}}, {{0, User}});
    add(10908, Read, 0, {tpInt64, tpInt64},
        R"sql(select uid, "userNameDisplay"(uid) as name, "userGetFlags"(uid) as flags from "groupUsers"(?::bigint) as uid inner join "activityUsers"(?::bigint) as au on au=uid order by name)sql",
        {{0, Group}, {1, Activity}}, {{0, User}});
    add(10909, Read, 0, {tpInt64, tpDate},
        R"sql(select uid, "userNameDisplay"(uid) as name, "userGetFlags"(uid) as flags from "ggSched_UserListOfDate"(?::bigint,?) order by name)sql",
        {{0, SchedulePlan}}, {{0, User}});
    add(10910, Read, 0, {tpInt64},
        R"sql(select uid, "userNameDisplay"(uid) as name, "userGetFlags"(uid) as flags from "interrestUsersTask"(?::bigint) as uid order by name)sql",
        {{0, Task}}, {{0, User}});
    add(10911, Read, 4, {tpString}, R"sql(select * from "inviteSearch_Email"(?))sql", {}, {{1, User}});
    add(10912, Read, 4, {tpString}, R"sql(select * from "inviteSearch_FullName"(?))sql", {}, {{1, User}});
    add(10913, Read, 4, {tpString}, R"sql(select * from "inviteSearch_Login"(?))sql", {}, {{1, User}});
    add(10914, Read, 1, {},
        R"sql(select * from "pageUserList"("get_usid"(), 'myspace', 0::integer))sql",
        {}, {{0, Page}, {3, User}, {4, Page}});
    add(10915, Read, 1, {},
        R"sql(select * from "pageUserList"("get_usid"(), 'plan', 0::integer))sql",
        {}, {{0, Page}, {3, User}, {4, Page}});
    add(10916, Read, 1, {},
        R"sql(select * from "pageUserList"("get_usid"(), 'canban', 0::integer))sql",
        {}, {{0, Page}, {3, User}, {4, Page}});
    add(10917, Read, 1, {}, R"sql(select uid, ("userIntegrations"(uid)).* from "userList"())sql", {}, {{0, User}});
    add(10918, Read, 1, {}, R"sql(select * from "usersProps"())sql", {}, {{1, User}, {2, Universe}, {3, UserProperty}});
    add(10919, Read, 0, {tpInt32},
        R"sql(select * from "usersProps"() where unid = ?::integer)sql",
        {{0, Universe}}, {{1, User}, {2, Universe}, {3, UserProperty}});
}
