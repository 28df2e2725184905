// The usage-statistics document and its collection.
#include "zostatistics.h"

#include "zoclock.h"

#include <vimu/log.h>

#include <cstdlib>
#include <memory>

namespace Statistics {

namespace {

int todayNumber()
{
    return static_cast<int>(ZoClock::today().toJulianDay());
}

// Find-or-add by name in an array of records keyed by `Key`.
template <class T, class Key> T& findOrAdd(Vimu::xmlArray<T>& array, Key T::*key, const Vimu::String& name)
{
    for (int i = 0; i < array.xSize(); ++i) {
        T& element = array[i];
        if ((element.*key).xGet() == name)
            return element;
    }
    T& element = array.xAppend();
    (element.*key).xSet(name);
    return element;
}

void countError(Vimu::xmlArray<Error>& array, int code)
{
    for (int i = 0; i < array.xSize(); ++i) {
        Error& element = array[i];
        if (element.errorCode.xGet() == code) {
            add(element.errorCount, 1);
            return;
        }
    }
    Error& element = array.xAppend();
    element.errorCode.xSet(code);
    add(element.errorCount, 1);
}

template <class V, class Id> void mergeIds(Vimu::xmlArray<V>& array, QSet<Id> ids)
{
    for (int i = 0; i < array.xSize(); ++i)
        ids.insert(static_cast<Id>(array[i].xGet()));
    array.xReset();
    for (const Id id : ids)
        array.xAppend().xSet(id);
}

} // namespace

// ---- Records ----

StaticData::StaticData(Vimu::xmlContainer* parent, const Vimu::String& name)
    : xmlStruct(parent, name), sendDayNumber(this, "send_day", -1), os(this, "OS", Vimu::String()),
      languageSystem(this, "language_system", Vimu::String()), timeZone(this, "time_zone", Vimu::String())
{
}

StaticData::~StaticData() = default;

StaticData& StaticData::operator=(const StaticData& other)
{
    xmlStruct::operator=(other);
    sendDayNumber = other.sendDayNumber;
    os = other.os;
    languageSystem = other.languageSystem;
    timeZone = other.timeZone;
    return *this;
}

void StaticData::setSendDayToday()
{
    sendDayNumber.xSet(todayNumber());
}

Version::Version(Vimu::xmlContainer* parent, const Vimu::String& name)
    : xmlStruct(parent, name), appVersion(this, "app_version", Vimu::String()),
      appBuild(this, "app_build", Vimu::String()), dateUpdate(this, "date_update", -1)
{
}

Version::~Version() = default;

Version& Version::operator=(const Version& other)
{
    xmlStruct::operator=(other);
    appVersion = other.appVersion;
    appBuild = other.appBuild;
    dateUpdate = other.dateUpdate;
    return *this;
}

Style::Style(Vimu::xmlContainer* parent, const Vimu::String& name)
    : xmlStruct(parent, name), fontFamily(this, "font_family", Vimu::String()), fontSize(this, "font_size", 0.0),
      styleName(this, "style_name", Vimu::String()), iconStyles(this, "icon_styles", Vimu::String())
{
}

Style::~Style() = default;

Style& Style::operator=(const Style& other)
{
    xmlStruct::operator=(other);
    fontFamily = other.fontFamily;
    fontSize = other.fontSize;
    styleName = other.styleName;
    iconStyles = other.iconStyles;
    return *this;
}

UserData::UserData(Vimu::xmlContainer* parent, const Vimu::String& name)
    : xmlStruct(parent, name), languagePellora(this, "language_pellora", Vimu::String()),
      userId(this, "user_ID", -1), userUniverses(this, "user_universes/user_data", false),
      roles(this, "roles/user_data", false), style(this, "style"), isPrimaryServer(this, "is_primary_server", false),
      tolvareApi(this, "tolvare_API", 0), durelLocal(this, "durel_local", true), login(this, "login", 0)
{
    // A record belongs to nobody yet; the declared -1 only ever shows in a schema.
    userId.xSet(0);
}

UserData::~UserData() = default;

UserData& UserData::operator=(const UserData& other)
{
    xmlStruct::operator=(other);
    languagePellora = other.languagePellora;
    userId = other.userId;
    userUniverses = other.userUniverses;
    roles = other.roles;
    style = other.style;
    isPrimaryServer = other.isPrimaryServer;
    tolvareApi = other.tolvareApi;
    durelLocal = other.durelLocal;
    login = other.login;
    return *this;
}

Widget::Widget(Vimu::xmlContainer* parent, const Vimu::String& name)
    : xmlStruct(parent, name), nameWidget(this, "name_widget", Vimu::String()), showTimes(this, "show_times", 0.0),
      hideTimes(this, "hide_times", 0.0), detachmentTimes(this, "detachment_times", 0.0),
      focusTimes(this, "focus_times", 0.0), subpanels(this, "subpanels/widget", false), show(this, "show", 0),
      writeDayInfo(this, "write_day_info", false)
{
}

Widget::~Widget() = default;

Widget& Widget::operator=(const Widget& other)
{
    xmlStruct::operator=(other);
    nameWidget = other.nameWidget;
    showTimes = other.showTimes;
    hideTimes = other.hideTimes;
    detachmentTimes = other.detachmentTimes;
    focusTimes = other.focusTimes;
    subpanels = other.subpanels;
    show = other.show;
    writeDayInfo = other.writeDayInfo;
    return *this;
}

Widget& Widget::subpanel(const Vimu::String& name)
{
    return findOrAdd(subpanels, &Widget::nameWidget, name);
}

Button::Button(Vimu::xmlContainer* parent, const Vimu::String& name)
    : xmlStruct(parent, name), nameButton(this, "name_button", Vimu::String()), triggered(this, "triggered", 0),
      isCheck(this, "is_check", false)
{
}

Button::~Button() = default;

Button& Button::operator=(const Button& other)
{
    xmlStruct::operator=(other);
    nameButton = other.nameButton;
    triggered = other.triggered;
    isCheck = other.isCheck;
    return *this;
}

Thumbhale::Thumbhale(Vimu::xmlContainer* parent, const Vimu::String& name)
    : xmlStruct(parent, name), nameButton(this, "name_button", Vimu::String()), value(this, "value", 0),
      changed(this, "changed", 0)
{
}

Thumbhale::~Thumbhale() = default;

Thumbhale& Thumbhale::operator=(const Thumbhale& other)
{
    xmlStruct::operator=(other);
    nameButton = other.nameButton;
    value = other.value;
    changed = other.changed;
    return *this;
}

SqlQueries::SqlQueries(Vimu::xmlContainer* parent, const Vimu::String& name)
    : xmlStruct(parent, name), waitTimes(this, "wait_times", 0.0), requests(this, "requests", 0),
      dataSize(this, "data_size", 0.0)
{
}

SqlQueries::~SqlQueries() = default;

SqlQueries& SqlQueries::operator=(const SqlQueries& other)
{
    xmlStruct::operator=(other);
    waitTimes = other.waitTimes;
    requests = other.requests;
    dataSize = other.dataSize;
    return *this;
}

RpcQueries::RpcQueries(Vimu::xmlContainer* parent, const Vimu::String& name)
    : xmlStruct(parent, name), waitTimesRead(this, "wait_times_read", 0.0),
      waitTimesWrite(this, "wait_times_write", 0.0), requestsRead(this, "requests_read", 0),
      requestsWrite(this, "requests_write", 0), dataSizeRead(this, "data_size_read", 0.0),
      dataSizeWrite(this, "data_size_write", 0.0)
{
}

RpcQueries::~RpcQueries() = default;

RpcQueries& RpcQueries::operator=(const RpcQueries& other)
{
    xmlStruct::operator=(other);
    waitTimesRead = other.waitTimesRead;
    waitTimesWrite = other.waitTimesWrite;
    requestsRead = other.requestsRead;
    requestsWrite = other.requestsWrite;
    dataSizeRead = other.dataSizeRead;
    dataSizeWrite = other.dataSizeWrite;
    return *this;
}

AddressBar::AddressBar(Vimu::xmlContainer* parent, const Vimu::String& name)
    : xmlStruct(parent, name), keyEscape(this, "key_escape", 0), focusIn(this, "focus_in", 0),
      keyFind(this, "key_find", 0)
{
}

AddressBar::~AddressBar() = default;

AddressBar& AddressBar::operator=(const AddressBar& other)
{
    xmlStruct::operator=(other);
    keyEscape = other.keyEscape;
    focusIn = other.focusIn;
    keyFind = other.keyFind;
    return *this;
}

Error::Error(Vimu::xmlContainer* parent, const Vimu::String& name)
    : xmlStruct(parent, name), errorCode(this, "error_code", 0), errorCount(this, "error_count", 0)
{
}

Error::~Error() = default;

Error& Error::operator=(const Error& other)
{
    xmlStruct::operator=(other);
    errorCode = other.errorCode;
    errorCount = other.errorCount;
    return *this;
}

Errors::Errors(Vimu::xmlContainer* parent, const Vimu::String& name)
    : xmlStruct(parent, name), checkCrash(this, "check_crash", false), crashes(this, "crashes", 0),
      sqlErrors(this, "sql_errors/connection", false), uploadErrors(this, "upload_errors/connection", false),
      downloadErrors(this, "download_errors/connection", false), exportErrors(this, "export_errors/connection", false),
      durnoErrors(this, "durno_errors/connection", false), errorDbConnect(this, "error_db_connect/connection", false)
{
}

Errors::~Errors() = default;

Errors& Errors::operator=(const Errors& other)
{
    xmlStruct::operator=(other);
    checkCrash = other.checkCrash;
    crashes = other.crashes;
    sqlErrors = other.sqlErrors;
    uploadErrors = other.uploadErrors;
    downloadErrors = other.downloadErrors;
    exportErrors = other.exportErrors;
    durnoErrors = other.durnoErrors;
    errorDbConnect = other.errorDbConnect;
    return *this;
}

Search::Search(Vimu::xmlContainer* parent, const Vimu::String& name)
    : xmlStruct(parent, name), tasks(this, "tasks", 0), events(this, "events", 0), attachments(this, "attachments", 0)
{
}

Search::~Search() = default;

Search& Search::operator=(const Search& other)
{
    xmlStruct::operator=(other);
    tasks = other.tasks;
    events = other.events;
    attachments = other.attachments;
    return *this;
}

API::API(Vimu::xmlContainer* parent, const Vimu::String& name)
    : xmlStruct(parent, name), event(this, "event", false), action(this, "action", false), logon(this, "logon", false),
      logoff(this, "logoff", false), errors(this, "errors", 0)
{
}

API::~API() = default;

API& API::operator=(const API& other)
{
    xmlStruct::operator=(other);
    event = other.event;
    action = other.action;
    logon = other.logon;
    logoff = other.logoff;
    errors = other.errors;
    return *this;
}

DayData::DayData(Vimu::xmlContainer* parent, const Vimu::String& name)
    : xmlStruct(parent, name), statisticsDay(this, "statistics_day", 0), userData(this, "user_data"),
      widgetStatistics(this, "widget_statistics/widget", false), buttonStatistics(this, "button_statistics/button", false),
      thumbhaleStatistics(this, "thumbhale_statistics/button", false), sqlQueries(this, "sql_queries"),
      rpcQueries(this, "rpc_queries"), addressBar(this, "address_bar"), errors(this, "errors"), search(this, "search"),
      pelloraActivity(this, "pellora_activity", 0.0), activityTimes(this, "activity_times", 0.0),
      useApi(this, "use_API"), rateSetting(this, "rate_setting", 0)
{
}

DayData::~DayData() = default;

DayData& DayData::operator=(const DayData& other)
{
    xmlStruct::operator=(other);
    statisticsDay = other.statisticsDay;
    userData = other.userData;
    widgetStatistics = other.widgetStatistics;
    buttonStatistics = other.buttonStatistics;
    thumbhaleStatistics = other.thumbhaleStatistics;
    sqlQueries = other.sqlQueries;
    rpcQueries = other.rpcQueries;
    addressBar = other.addressBar;
    errors = other.errors;
    search = other.search;
    pelloraActivity = other.pelloraActivity;
    activityTimes = other.activityTimes;
    useApi = other.useApi;
    rateSetting = other.rateSetting;
    return *this;
}

XmlStatistics::XmlStatistics()
    : xmlDoubleRoot(Vimu::String("statistics"), false, Vimu::String(), Vimu::String()), staticData(this, "static_data"),
      dayData(this, "day_data/day", false), infoVersions(this, "info_versions"),
      checkStatistic(this, "check_statistic", true)
{
}

XmlStatistics::~XmlStatistics() = default;

} // namespace Statistics

// ---- The document ----

namespace {

std::unique_ptr<Statistics::XmlStatistics>& documentPointer()
{
    static std::unique_ptr<Statistics::XmlStatistics> document;
    return document;
}

} // namespace

Statistics::XmlStatistics* usageStatistics()
{
    std::unique_ptr<Statistics::XmlStatistics>& document = documentPointer();
    if (document)
        return document.get();
    document = std::make_unique<Statistics::XmlStatistics>();
    try {
        document->xLoad();
    } catch (const Vimu::Error& e) {
        Vimu::printDebug(1, e.msg());
    }
    return document.get();
}

void saveUsageStatistics()
{
    std::unique_ptr<Statistics::XmlStatistics> document = std::move(documentPointer());
    if (document)
        document->xStore();
}

bool statisticsEnabled(const Statistics::XmlStatistics& doc)
{
    return doc.checkStatistic.xGet();
}

bool setStatisticsEnabled(Statistics::XmlStatistics& doc, bool on)
{
    doc.checkStatistic.xSet(on);
    return on;
}

Statistics::DayData& statisticsToday(Statistics::XmlStatistics& doc)
{
    Vimu::xmlArray<Statistics::DayData>& days = doc.dayData;
    const int n = days.xSize();
    if (n > 0 && !statisticsEnabled(doc))
        return days[0];
    const int today = Statistics::todayNumber();
    if (n > 0) {
        Statistics::DayData& last = days[n - 1];
        if (last.statisticsDay.xGet() == today
            && (doc.currentUser == 0 || doc.currentUser == last.userData.userId.xGet()))
            return last;
    }
    days.xInsert(n);
    Statistics::DayData& record = days[n];
    if (n > 0) {
        record.userData = days[n - 1].userData;
        record.userData.login.xSet(0);
    }
    record.statisticsDay.xSet(today);
    record.userData.userId.xSet(doc.currentUser);
    return record;
}

void setStatisticsUser(Statistics::XmlStatistics& doc, int userId)
{
    if (userId == doc.currentUser || userId == 0)
        return;
    Vimu::xmlArray<Statistics::DayData>& days = doc.dayData;
    const int n = days.xSize();
    if (n > 0) {
        Statistics::DayData& last = days[n - 1];
        if (last.statisticsDay.xGet() == Statistics::todayNumber() && last.userData.userId.xGet() == 0)
            last.userData.userId.xSet(userId);
    }
    doc.currentUser = userId;
}

int statisticsUser(const Statistics::XmlStatistics& doc)
{
    return doc.currentUser;
}

bool isStatisticsSendDue(const Statistics::XmlStatistics& doc)
{
    const int sendDay = doc.staticData.sendDay();
    if (sendDay == -1 || !statisticsEnabled(doc))
        return false;
    return std::abs(static_cast<long long>(Statistics::todayNumber()) - sendDay) >= 7;
}

void restartStatistics(Statistics::XmlStatistics& doc)
{
    doc.dayData.xReset();
    doc.staticData.setSendDayToday();
    statisticsToday(doc);
}

Statistics::StaticData& statisticsStaticData(Statistics::XmlStatistics& doc)
{
    return doc.staticData;
}

Vimu::xmlArray<Statistics::DayData>& statisticsDays(Statistics::XmlStatistics& doc)
{
    return doc.dayData;
}

Statistics::Version& statisticsVersions(Statistics::XmlStatistics& doc)
{
    return doc.infoVersions;
}

// ---- Counting ----

void countSqlError(Statistics::Errors& errors, int code)
{
    Statistics::countError(errors.sqlErrors, code);
}

void countUploadError(Statistics::Errors& errors, int code)
{
    Statistics::countError(errors.uploadErrors, code);
}

void countDownloadError(Statistics::Errors& errors, int code)
{
    Statistics::countError(errors.downloadErrors, code);
}

void countExportError(Statistics::Errors& errors, int code)
{
    Statistics::countError(errors.exportErrors, code);
}

void countDurnoError(Statistics::Errors& errors, int code)
{
    Statistics::countError(errors.durnoErrors, code);
}

void countDbConnectError(Statistics::Errors& errors, int code)
{
    Statistics::countError(errors.errorDbConnect, code);
}

void addStatisticsUniverses(Statistics::UserData& user, const QSet<int>& ids)
{
    Statistics::mergeIds(user.userUniverses, ids);
}

void addStatisticsRoles(Statistics::UserData& user, const QSet<qint64>& masks)
{
    Statistics::mergeIds(user.roles, masks);
}

Statistics::Widget& statisticsWidget(Statistics::DayData& day, const Vimu::String& name)
{
    return Statistics::findOrAdd(day.widgetStatistics, &Statistics::Widget::nameWidget, name);
}

Statistics::Widget& statisticsSubpanel(Statistics::DayData& day, const Vimu::String& widgetName,
                                       const Vimu::String& name)
{
    return statisticsWidget(day, widgetName).subpanel(name);
}

Statistics::Button& statisticsButton(Statistics::DayData& day, const Vimu::String& name)
{
    return Statistics::findOrAdd(day.buttonStatistics, &Statistics::Button::nameButton, name);
}

Statistics::Thumbhale& statisticsThumbnail(Statistics::DayData& day, const Vimu::String& name)
{
    return Statistics::findOrAdd(day.thumbhaleStatistics, &Statistics::Thumbhale::nameButton, name);
}
