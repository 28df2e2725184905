// The usage-statistics document "statistics.personal.conf" (with an optional global
// "statistics.conf") and the operations that write into it.
//
// The document keeps facts about the installation, the versions it ran as, and one record
// per day and user of counters: query traffic, errors, searches, button presses, how long
// each named window part was shown. One instance per process is created and loaded on first
// use and stored at exit; while its switch "check_statistic" is on (the default) the
// collecting writers add to today's record:
//
//     Statistics::XmlStatistics& doc = *usageStatistics();
//     if (statisticsEnabled(doc)) {
//         Statistics::DayData& day = statisticsToday(doc);
//         Statistics::add(day.search.tasks, 1);
//         countSqlError(day.errors, 42);
//     }
//     saveUsageStatistics();                  // at exit: stored, then destroyed
//
// A new day record starts when the date changes or another known user writes on the same
// day; it carries the previous record's user data with the login count at 0. The
// file-storage client uploads a copy at most once per 7 days (isStatisticsSendDue), then
// restarts the day records.
//
// Qt Core only; the document is used by one thread, the GUI thread, and locks nothing.
#pragma once

#include <vimu/xmlarray.h>
#include <vimu/xmlroot.h>
#include <vimu/xmlvalue.h>

#include <QSet>

namespace Statistics {

// Adds to a counter of the document.
template <class V> void add(V& value, typename V::ValueType amount)
{
    value.xSet(value.xGet() + amount);
}

struct StaticData : Vimu::xmlStruct {
    StaticData(Vimu::xmlContainer* parent, const Vimu::String& name);
    ~StaticData() override;
    StaticData& operator=(const StaticData& other);

    int sendDay() const { return sendDayNumber.xGet(); }
    void setSendDayToday();

    Vimu::xmlInt sendDayNumber;         // "send_day": Julian day; -1 until first set
    Vimu::xmlString os;                 // "OS"
    Vimu::xmlString languageSystem;     // "language_system"
    Vimu::xmlString timeZone;           // "time_zone"
};

struct Version : Vimu::xmlStruct {
    Version(Vimu::xmlContainer* parent, const Vimu::String& name);
    ~Version() override;
    Version& operator=(const Version& other);

    Vimu::xmlString appVersion;         // "app_version"
    Vimu::xmlString appBuild;           // "app_build"
    Vimu::xmlInt dateUpdate;            // "date_update": Julian day; -1 before the first start
};

struct Style : Vimu::xmlStruct {
    Style(Vimu::xmlContainer* parent, const Vimu::String& name);
    ~Style() override;
    Style& operator=(const Style& other);

    Vimu::xmlString fontFamily;         // "font_family"
    Vimu::xmlDouble fontSize;           // "font_size"
    Vimu::xmlString styleName;          // "style_name"
    Vimu::xmlString iconStyles;         // "icon_styles"
};

struct UserData : Vimu::xmlStruct {
    UserData(Vimu::xmlContainer* parent, const Vimu::String& name);
    ~UserData() override;
    UserData& operator=(const UserData& other);

    Vimu::xmlString languagePellora;               // "language_pellora"
    Vimu::xmlInt userId;                           // "user_ID": 0 in a new record
    Vimu::xmlArray<Vimu::xmlInt> userUniverses;    // "user_universes/user_data"
    Vimu::xmlArray<Vimu::xmlInt64> roles;          // "roles/user_data"
    Style style;                                   // "style"
    Vimu::xmlBool isPrimaryServer;                 // "is_primary_server"
    Vimu::xmlInt tolvareApi;                       // "tolvare_API"
    Vimu::xmlBool durelLocal;                      // "durel_local"
    Vimu::xmlInt login;                            // "login"
};

// A named window part, in "widget_statistics" and, nested, in "subpanels".
struct Widget : Vimu::xmlStruct {
    Widget(Vimu::xmlContainer* parent, const Vimu::String& name);
    ~Widget() override;
    Widget& operator=(const Widget& other);

    // The sub-panel of that name, appended when there is none.
    Widget& subpanel(const Vimu::String& name);

    Vimu::xmlString nameWidget;                    // "name_widget"
    Vimu::xmlDouble showTimes;                     // "show_times"
    Vimu::xmlDouble hideTimes;                     // "hide_times"
    Vimu::xmlDouble detachmentTimes;               // "detachment_times"
    Vimu::xmlDouble focusTimes;                    // "focus_times"
    Vimu::xmlArray<Widget> subpanels;              // "subpanels/widget"
    Vimu::xmlInt show;                             // "show"
    Vimu::xmlBool writeDayInfo;                    // "write_day_info"
};

struct Button : Vimu::xmlStruct {
    Button(Vimu::xmlContainer* parent, const Vimu::String& name);
    ~Button() override;
    Button& operator=(const Button& other);

    Vimu::xmlString nameButton;                    // "name_button"
    Vimu::xmlInt triggered;                        // "triggered"
    Vimu::xmlBool isCheck;                         // "is_check"
};

// A value control ("button" in "thumbhale_statistics").
struct Thumbhale : Vimu::xmlStruct {
    Thumbhale(Vimu::xmlContainer* parent, const Vimu::String& name);
    ~Thumbhale() override;
    Thumbhale& operator=(const Thumbhale& other);

    Vimu::xmlString nameButton;                    // "name_button"
    Vimu::xmlInt value;                            // "value"
    Vimu::xmlInt changed;                          // "changed"
};

struct SqlQueries : Vimu::xmlStruct {
    SqlQueries(Vimu::xmlContainer* parent, const Vimu::String& name);
    ~SqlQueries() override;
    SqlQueries& operator=(const SqlQueries& other);

    Vimu::xmlDouble waitTimes;                     // "wait_times": seconds
    Vimu::xmlInt requests;                         // "requests"
    Vimu::xmlDouble dataSize;                      // "data_size": kilobytes
};

struct RpcQueries : Vimu::xmlStruct {
    RpcQueries(Vimu::xmlContainer* parent, const Vimu::String& name);
    ~RpcQueries() override;
    RpcQueries& operator=(const RpcQueries& other);

    Vimu::xmlDouble waitTimesRead;                 // "wait_times_read"
    Vimu::xmlDouble waitTimesWrite;                // "wait_times_write"
    Vimu::xmlInt requestsRead;                     // "requests_read"
    Vimu::xmlInt requestsWrite;                    // "requests_write"
    Vimu::xmlDouble dataSizeRead;                  // "data_size_read"
    Vimu::xmlDouble dataSizeWrite;                 // "data_size_write"
};

struct AddressBar : Vimu::xmlStruct {
    AddressBar(Vimu::xmlContainer* parent, const Vimu::String& name);
    ~AddressBar() override;
    AddressBar& operator=(const AddressBar& other);

    Vimu::xmlInt keyEscape;                        // "key_escape"
    Vimu::xmlInt focusIn;                          // "focus_in"
    Vimu::xmlInt keyFind;                          // "key_find"
};

// One error code and how often it occurred ("connection").
struct Error : Vimu::xmlStruct {
    Error(Vimu::xmlContainer* parent, const Vimu::String& name);
    ~Error() override;
    Error& operator=(const Error& other);

    Vimu::xmlInt errorCode;                        // "error_code"
    Vimu::xmlInt errorCount;                       // "error_count"
};

struct Errors : Vimu::xmlStruct {
    Errors(Vimu::xmlContainer* parent, const Vimu::String& name);
    ~Errors() override;
    Errors& operator=(const Errors& other);

    Vimu::xmlBool checkCrash;                      // "check_crash": true while the program runs
    Vimu::xmlInt crashes;                          // "crashes"
    Vimu::xmlArray<Error> sqlErrors;               // "sql_errors/connection"
    Vimu::xmlArray<Error> uploadErrors;            // "upload_errors/connection"
    Vimu::xmlArray<Error> downloadErrors;          // "download_errors/connection"
    Vimu::xmlArray<Error> exportErrors;            // "export_errors/connection"
    Vimu::xmlArray<Error> durnoErrors;             // "durno_errors/connection"
    Vimu::xmlArray<Error> errorDbConnect;          // "error_db_connect/connection"
};

struct Search : Vimu::xmlStruct {
    Search(Vimu::xmlContainer* parent, const Vimu::String& name);
    ~Search() override;
    Search& operator=(const Search& other);

    Vimu::xmlInt tasks;                            // "tasks"
    Vimu::xmlInt events;                           // "events"
    Vimu::xmlInt attachments;                      // "attachments"
};

// Which plug-in hooks ran ("use_API").
struct API : Vimu::xmlStruct {
    API(Vimu::xmlContainer* parent, const Vimu::String& name);
    ~API() override;
    API& operator=(const API& other);

    Vimu::xmlBool event;                           // "event"
    Vimu::xmlBool action;                          // "action"
    Vimu::xmlBool logon;                           // "logon"
    Vimu::xmlBool logoff;                          // "logoff"
    Vimu::xmlInt errors;                           // "errors"
};

struct DayData : Vimu::xmlStruct {
    DayData(Vimu::xmlContainer* parent, const Vimu::String& name);
    ~DayData() override;
    DayData& operator=(const DayData& other);

    Vimu::xmlInt statisticsDay;                    // "statistics_day": Julian day
    UserData userData;                             // "user_data"
    Vimu::xmlArray<Widget> widgetStatistics;       // "widget_statistics/widget"
    Vimu::xmlArray<Button> buttonStatistics;       // "button_statistics/button"
    Vimu::xmlArray<Thumbhale> thumbhaleStatistics; // "thumbhale_statistics/button"
    SqlQueries sqlQueries;                         // "sql_queries"
    RpcQueries rpcQueries;                         // "rpc_queries"
    AddressBar addressBar;                         // "address_bar"
    Errors errors;                                 // "errors"
    Search search;                                 // "search"
    Vimu::xmlDouble pelloraActivity;               // "pellora_activity": seconds the program ran
    Vimu::xmlDouble activityTimes;                 // "activity_times": seconds it was active
    API useApi;                                    // "use_API"
    Vimu::xmlInt rateSetting;                      // "rate_setting"
};

// The document's root: "statistics.conf" and "statistics.personal.conf".
struct XmlStatistics : Vimu::xmlDoubleRoot {
    XmlStatistics();
    ~XmlStatistics() override;

    StaticData staticData;                         // "static_data"
    Vimu::xmlArray<DayData> dayData;               // "day_data/day"
    Version infoVersions;                          // "info_versions"
    Vimu::xmlBool checkStatistic;                  // "check_statistic": the collection switch
    // Who writes now; not stored. 0 until a user logs in.
    int currentUser = 0;
};

} // namespace Statistics

// ---- The document ----

// The process's document, created and loaded on first use (a load failure is logged).
Statistics::XmlStatistics* usageStatistics();
// Stores the document and destroys it; nothing when there is none. A store failure is
// thrown after the document is gone.
void saveUsageStatistics();

bool statisticsEnabled(const Statistics::XmlStatistics& doc);
bool setStatisticsEnabled(Statistics::XmlStatistics& doc, bool on);
// The record to write into now.
Statistics::DayData& statisticsToday(Statistics::XmlStatistics& doc);
// Records who is logged in; the first login of a day claims a record started before it.
void setStatisticsUser(Statistics::XmlStatistics& doc, int userId);
int statisticsUser(const Statistics::XmlStatistics& doc);
// Collection on, "send_day" set, and 7 days or more between it and today either way.
bool isStatisticsSendDue(const Statistics::XmlStatistics& doc);
// After an upload: the day records go and "send_day" becomes today.
void restartStatistics(Statistics::XmlStatistics& doc);
Statistics::StaticData& statisticsStaticData(Statistics::XmlStatistics& doc);
Vimu::xmlArray<Statistics::DayData>& statisticsDays(Statistics::XmlStatistics& doc);
Statistics::Version& statisticsVersions(Statistics::XmlStatistics& doc);

// ---- Counting ----

void countSqlError(Statistics::Errors& errors, int code);
void countUploadError(Statistics::Errors& errors, int code);
void countDownloadError(Statistics::Errors& errors, int code);
void countExportError(Statistics::Errors& errors, int code);
void countDurnoError(Statistics::Errors& errors, int code);
void countDbConnectError(Statistics::Errors& errors, int code);
// Each id once, old and new together.
void addStatisticsUniverses(Statistics::UserData& user, const QSet<int>& ids);
void addStatisticsRoles(Statistics::UserData& user, const QSet<qint64>& masks);
// Find-or-add by name (bytes compared, case matters).
Statistics::Widget& statisticsWidget(Statistics::DayData& day, const Vimu::String& name);
Statistics::Widget& statisticsSubpanel(Statistics::DayData& day, const Vimu::String& widgetName,
                                       const Vimu::String& name);
Statistics::Button& statisticsButton(Statistics::DayData& day, const Vimu::String& name);
Statistics::Thumbhale& statisticsThumbnail(Statistics::DayData& day, const Vimu::String& name);
