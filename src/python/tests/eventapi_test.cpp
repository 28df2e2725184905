// The plug-in API on the payloads of running operations: event identifiers, the new values of
// task events, the message and attachment fields a before hook may read and change, and the
// end of an event number with its after hook.
#include "support/pluginhome.h"
#include "support/pytest.h"

#include "pyevent.h"
#include "pyguard.h"
#include "pyfilestorage.h"
#include "pylivetables.h"
#include "pysession.h"

#include "cachedbmodels.h"
#include "catalogue/querycatalogue.h"
#include "cachemanager.h"

#include "support/tempdir.h"

#include <zotimetexts.h>

#include <vimu/datetime.h>

#include <QDir>
#include <QFile>

#include <memory>

namespace {

std::string str(qint64 n)
{
    return std::to_string(n);
}

class EventApiTest : public PythonTest {
protected:
    void SetUp() override
    {
        host.session = true;
        host.taskUniverses = {{100, 5}};
        setPyHost(&host);
        home.registerDeveloperPlugins({{"alpha", 5}});
        home.load();
        home.control("{}");
        ASSERT_EQ(run("import py_pellora_classes as c\n"), "");
        // The shared models take the results of the catalogue's read queries.
        if (!queryCatalogue)
            queryCatalogue = new QueryCatalogue;
    }
    void TearDown() override
    {
        destroyPySession();
        setPyHost(nullptr);
    }

    // Hands the payload to the session as an operation does; the event number.
    int begin(PyEvent* event) { return pySession()->beforeEvent(event); }

    // Gives a shared model of the host's cache these rows, as its result would.
    void fill(int kind, const QStringList& columns, const QList<QList<QVariant>>& rows)
    {
        CacheDbModels& models = *host.cacheManager()->cacheDbModels;
        CSql::QueryRef batch(new CSql::Query);
        SqlTableModel* model = models.loadModel(kind, QVariant(), batch, -1);
        SqlTableRef table(new SqlTable);
        table->columns = columns;
        for (const QList<QVariant>& cells : rows)
            table->rows.append(RowRef(new QList<QVariant>(cells)));
        model->result(1, table, CacheDbModels::modelProcedure(kind, QVariant()), PSql::Params());
    }

    PluginHome home;
    RecordingHost host;
};

TEST_F(EventApiTest, IdentifiersOfEachPayload)
{
    const int manage = begin(new PyTaskManage(1101, {100, 101}, {7, 8}, {"copy", "copy 2"}));
    const std::string m = str(manage);
    EXPECT_EQ(value("c.event_task_ids(" + m + ")"), "[100, 101]");
    EXPECT_EQ(value("c.event_message_ids(" + m + ")"), "[100, 101]");
    EXPECT_EQ(value("c.event_to_task_ids(" + m + ")"), "[7, 8]");
    EXPECT_EQ(value("c.event_to_task_names(" + m + ")"), "['copy', 'copy 2']");
    EXPECT_EQ(value("c.event_message_id(" + m + ")"), "-2");

    // An empty list is None; a payload without a list reads as None too.
    const std::string empty = str(begin(new PyTask(100, {})));
    EXPECT_EQ(value("c.event_task_ids(" + empty + ")"), "None");
    EXPECT_EQ(value("c.event_to_task_ids(" + empty + ")"), "None");
    auto* message = new PyMessage(1);
    message->taskId = 100;
    const std::string posted = str(begin(message));
    EXPECT_EQ(value("c.event_task_ids(" + posted + ")"), "None");
    EXPECT_EQ(value("c.event_message_id(" + posted + ")"), "-2");
}

TEST_F(EventApiTest, AttachmentNumbersStartWithTheNewOnes)
{
    auto* message = new PyMessage(10);
    message->taskId = 100;
    message->newAttachments = {AttachmentRecord(), AttachmentRecord()};
    message->existingAttachments = {AttachmentRecord(), AttachmentRecord(), AttachmentRecord()};
    const std::string n = str(begin(message));
    EXPECT_EQ(value("c.existing_attach_ids(" + n + ")"), "[2, 3, 4]");
    EXPECT_EQ(value("c.message_attach_ids(" + n + ", 0)"), "[0, 1]");
    message->existingAttachments.clear();
    EXPECT_EQ(value("c.existing_attach_ids(" + n + ")"), "None");
}

TEST_F(EventApiTest, AttachmentEventIdsComeFromTheLiveRows)
{
    PyLiveTables& live = pyLiveTables();
    const QList<int> rows = live.addAttachmentRows({900, 901});
    live.attachmentRows.setColumn(rows, 1, {QVariant(qint64(31)), QVariant(qint64(32))});
    live.attachmentRows.setColumn(rows, 3, {QVariant(4), QVariant(6)});
    const std::string n = str(begin(new PyTaskPropExtended(1010, {901, 999, 900}, QVariantList(), 1)));
    EXPECT_EQ(value("c.event_attach_ids(" + n + ")"), "[(32, 6), (31, 4)]");
    const std::string unknown = str(begin(new PyTaskPropExtended(1010, {999}, QVariantList(), 1)));
    EXPECT_EQ(value("c.event_attach_ids(" + unknown + ")"), "None");
}

TEST_F(EventApiTest, EveryEventFunctionRefusesAFinishedEvent)
{
    auto* message = new PyMessage(1);
    message->taskId = 100;
    const int number = begin(message);
    pySession()->afterEvents({number});
    const std::string n = str(number);
    const std::string invalid = "ValueError: Event id " + n + " is invalid";
    const char* calls[] = {"event_message_id(N)", "event_task_ids(N)", "event_message_ids(N)",
                           "event_to_task_ids(N)", "event_to_task_names(N)", "event_attach_ids(N)",
                           "existing_attach_ids(N)", "task_new_value(N)", "task_event_flag(N)",
                           "attach_event_flag(N)", "task_event_tag(N)", "message_set_html_text(N, 'x')",
                           "message_set_client_visible(N, True)", "message_set_approved(N, True)",
                           "message_set_work_time(N, 5)", "message_set_new_status(N, 3)", "message_resources(N)",
                           "message_remove_attach(N, 0)", "message_new_value(N)", "message_set_new_value(N, 1)",
                           "message_event_flag(N)", "attach_set_name(N, 0, 'x')",
                           "attach_set_as_link(N, 0, True, 'x')", "attach_set_review(N, 0, '')",
                           "attach_new_value(N)", "attach_set_new_value(N, 1)"};
    for (const char* call : calls) {
        std::string code = std::string("c.") + call;
        code.replace(code.find('N'), 1, n);
        SCOPED_TRACE(code);
        EXPECT_EQ(value(code).rfind(invalid, 0), 0u) << value(code);
    }
    // The functions with a message id add their context line.
    EXPECT_EQ(value("c.message_data(" + n + ", 0)"), invalid + "\nMessage id 0");
    EXPECT_EQ(value("c.attach_data(" + n + ", 0, 0)"), invalid + "\nMessage id 0");
}

TEST_F(EventApiTest, NewValuesOfTaskEvents)
{
    fill(DbModelKind::Users, {"uid", "name", "flags"}, {{12, "Ann", 4}, {13, "Bob", 0}});
    fill(DbModelKind::Activities, {"x", "uid", "y", "z", "name"}, {{0, qint64(44), 0, 0, "Paint"}});
    fill(DbModelKind::StatusesDel, {"uid", "name"}, {{qint64(3), "Done"}});
    const QDateTime days = dateTimeFromTimeStamp(Vimu::TimeStamp::fromMilleniumSec(2.5 * 86400));
    const std::string duration = "datetime.datetime(" + std::to_string(days.date().year()) + ", " +
                                 std::to_string(days.date().month()) + ", " + std::to_string(days.date().day()) +
                                 ", " + std::to_string(days.time().hour()) + ", " +
                                 std::to_string(days.time().minute()) + ")";
    CacheManager& cache = *host.cacheManager();
    const int check = cache.localId(555);
    struct Case {
        PyEvent* event;
        std::string newValue;
        std::string flag;
    };
    Case cases[] = {
        {new PyTaskProp(110, {100}, "Title"), "'Title'", "None"},
        {new PyTaskProp(111, {100}, qint64(44)), "(44, 'Paint')", "None"},
        {new PyTaskProp(112, {100}, 3), "3", "None"},
        {new PyTaskProp(113, {100}, 2.5), "2.5", "None"},
        {new PyTaskProp(116, {100}, 2.5), duration, "None"},
        {new PyTaskPropExtended(118, {100}, QVariantList{12, 99, 13}, 1), "[(12, 'Ann', 4), (13, 'Bob', 0)]", "1"},
        {new PyTaskProp(119, {100}, 2), "2", "None"},
        {new PyTaskPropTag(121, {100}, 7, 0, qint64(70), 0), "7", "0"},
        {new PyTaskPropTag(121, {100}, 2.25, 1, qint64(70), 2), "2.25", "1"},
        {new PyTaskPropTag(121, {100}, "red", 1, qint64(70), 3), "'red'", "1"},
        {new PyTaskPropTag(121, {100}, 12, 1, qint64(70), 5), "(12, 'Ann')", "1"},
        {new PyTaskPropTag(121, {100}, QVariantList{99, 13}, 1, qint64(70), 6), "[(13, 'Bob')]", "1"},
        {new PyTaskPropTag(121, {100}, QVariantList{99}, 1, qint64(70), 6), "None", "1"},
        {new PyTaskPropTag(121, {100}, 1, 1, qint64(70), 9), "ValueError: Tag type does not support: 9", "1"},
        {new PyTaskProp(123, {100}, QVariant()), "None", "None"},
        {new PyTaskProp(123, {100}, qint64(3)), "(3, 'Done')", "None"},
        {new PyTaskPropExtended(124, {100}, QVariantList(), 0), "[]", "0"},
        {new PyTaskPropExtended(126, {100}, QVariantList{"a", "b"}, true), "['a', 'b']", "1"},
        {new PyTaskPropExtended(127, {100}, QVariantList{check}, 1), "1", "[555]"},
        {new PyTaskProp(128, {100}, qint64(4711)), "4711", "None"},
        // A payload without a value reads as empty.
        {new PyTask(115, {100}), "None", "None"},
    };
    for (const Case& c : cases) {
        const int kind = c.event->eventType;
        const std::string n = str(begin(c.event));
        SCOPED_TRACE(kind);
        EXPECT_EQ(value("c.task_new_value(" + n + ")"), c.newValue);
        EXPECT_EQ(value("c.task_event_flag(" + n + ")"), c.flag);
        EXPECT_EQ(value("c.attach_event_flag(" + n + ")"), c.flag);
    }
    // The flag of a name event, and the tag of anything but a tag event, are not supported.
    const std::string name = str(begin(new PyTaskPropExtended(110, {100}, "x", 1)));
    EXPECT_EQ(value("c.task_event_flag(" + name + ")"),
              "ValueError: Task event " + name + " id of 110 type does not support");
    EXPECT_EQ(value("c.task_event_tag(" + name + ")"),
              "ValueError: Task event " + name + " id of 110 type does not support");
    const std::string tag = str(begin(new PyTaskPropTag(121, {100}, 1, 1, qint64(70), 0)));
    EXPECT_EQ(value("c.task_event_tag(" + tag + ")"), "70");
    const std::string other = str(begin(new PyTaskProp(129, {100}, 1)));
    EXPECT_EQ(value("c.task_new_value(" + other + ")"),
              "ValueError: Task event " + other + " id of 129 type does not support");
}

TEST_F(EventApiTest, MessageFieldsChangeInThePayload)
{
    fill(DbModelKind::StatusesDel, {"uid", "name"}, {{qint64(3), "Done"}});
    auto* message = new PyMessage(1);
    message->taskId = 100;
    message->messageFlags = 0;
    message->htmlText = "<p>Hello <b>you</b></p>";
    const int number = begin(message);
    const std::string n = str(number);

    mark();
    EXPECT_EQ(value("len(c.message_data(" + n + ", 0))"), "17");
    EXPECT_EQ(logCount("Message creation. Task status can not be determined. Message id = -2"), 1);
    EXPECT_EQ(value("c.message_data(" + n + ", 0)[1:5]"), "(-2, -2, -2, '')");
    EXPECT_EQ(value("c.message_data(" + n + ", 0)[15:]"), "(-2, '')");
    EXPECT_EQ(value("c.message_text_plain(" + n + ", 0)"), "'Hello you'");

    EXPECT_EQ(run("c.message_set_client_visible(" + n + ", True)\nc.message_set_approved(" + n + ", True)\n"), "");
    EXPECT_EQ(message->messageFlags, 3);
    EXPECT_EQ(run("c.message_set_client_visible(" + n + ", False)\n"), "");
    EXPECT_EQ(message->messageFlags, 2);
    EXPECT_EQ(run("c.message_set_html_text(" + n + ", 'new')\nc.message_set_work_time(" + n + ", 90)\n"), "");
    EXPECT_EQ(message->htmlText, "new");
    EXPECT_EQ(message->workTime, QVariant(90));
    EXPECT_EQ(value("c.message_text_html(" + n + ", -1)"), "'new'");

    EXPECT_EQ(value("c.message_set_new_status(" + n + ", 77)"), "ValueError: Status with id = 77 does not exist");
    EXPECT_FALSE(~message->newStatus);
    EXPECT_EQ(value("c.message_set_new_status(" + n + ", 3)"), "None");
    EXPECT_EQ(value("c.message_data(" + n + ", 0)[15:]"), "(3, 'Done')");

    message->resources = {{4, "Crane"}, {2, "Truck"}};
    EXPECT_EQ(value("c.message_resources(" + n + ")"), "[(2, 'Truck'), (4, 'Crane')]");
    message->resources.clear();
    EXPECT_EQ(value("c.message_resources(" + n + ")"), "[]");
}

TEST_F(EventApiTest, HashtagsOfTheEventsMessages)
{
    auto* message = new PyMessage(10);
    message->taskId = 100;
    const std::string n = str(begin(message));
    // No messages in the event: nothing to link.
    EXPECT_EQ(value("c.message_add_hashtags(" + n + ", 0, ['x'])"), "None");
    EXPECT_EQ(value("c.message_hashtags(" + n + ", 0)"), "None");
    message->hashtags = {41, 42};
    EXPECT_EQ(run("c.message_add_hashtags(" + n + ", 0, ['  big   deal ', 'x'])\n"), "");
    EXPECT_EQ(value("sorted(c.message_hashtags(" + n + ", 0))"), "['big deal', 'x']");
    EXPECT_EQ(run("c.message_remove_hashtags(" + n + ", 0, ['x', 'unknown'])\n"), "");
    EXPECT_EQ(value("c.message_hashtags(" + n + ", 0)"), "['big deal']");
}

TEST_F(EventApiTest, NewValuesOfMessageAndAttachmentEvents)
{
    const std::string tags = str(begin(new PyTaskPropExtended(12, {100}, QVariantList(), 1)));
    EXPECT_EQ(value("c.message_new_value(" + tags + ")"), "[]");
    EXPECT_EQ(value("c.message_event_flag(" + tags + ")"), "1");
    EXPECT_EQ(run("c.message_set_new_value(" + tags + ", ['a', 3])\n"), "");
    EXPECT_EQ(value("c.message_new_value(" + tags + ")"), "['a', '3']");

    auto* single = new PyMessage(10);
    single->taskId = 100;
    const std::string edit = str(begin(single));
    EXPECT_EQ(value("c.message_new_value(" + edit + ")"),
              "ValueError: Message event " + edit + " id of 10 type does not support");
    EXPECT_EQ(value("c.message_set_new_value(" + edit + ", 1)"),
              "ValueError: Message event " + edit + " id of 10 type does not support");
    EXPECT_EQ(value("c.message_event_flag(" + edit + ")"), "None");

    const std::string change = str(begin(new PyTaskProp(1011, {100}, 5)));
    EXPECT_EQ(value("c.attach_new_value(" + change + ")"), "5");
    EXPECT_EQ(run("c.attach_set_new_value(" + change + ", 8)\n"), "");
    EXPECT_EQ(value("c.attach_new_value(" + change + ")"), "8");
    const std::string attachTags = str(begin(new PyTaskPropExtended(1010, {100}, QVariantList(), 0)));
    EXPECT_EQ(value("c.attach_new_value(" + attachTags + ")"), "[]");
    EXPECT_EQ(value("c.attach_new_value(" + edit + ")"),
              "ValueError: Attachment event " + edit + " id of 10 type does not support");
}

class AttachTest : public EventApiTest {
protected:
    void SetUp() override
    {
        EventApiTest::SetUp();
        const QDir root(QString::fromStdString(dir.str()));
        root.mkpath("shots/day1");
        writeFile(root.filePath("shots/day1/a.png"), "png");
        writeFile(root.filePath("note.txt"), "text");
        writeFile(root.filePath("empty.txt"), "");
        folder = root.filePath("shots").toStdString();
        file = root.filePath("note.txt").toStdString();
        message = new PyMessage(1);
        message->taskId = 100;
        message->hashtags = {7};
        number = str(begin(message));
    }

    static void writeFile(const QString& path, const QByteArray& bytes)
    {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }

    std::string add(const std::string& path, const std::string& name, bool link = false)
    {
        return value("c.message_add_attach(" + number + ", " + (link ? "True" : "False") + ", '" + path + "', '" +
                     name + "', 'comment', ['review'])");
    }

    VimuTest::TempDir dir;
    std::string folder;
    std::string file;
    PyMessage* message = nullptr;
    std::string number;
};

TEST_F(AttachTest, FoldersBecomeArchivesNamedOnce)
{
    ASSERT_EQ(add(folder, ""), "None");
    ASSERT_EQ(add(folder, "PACK.ZIP"), "None");
    ASSERT_EQ(message->newAttachments.size(), 2);
    EXPECT_EQ(message->newAttachments[0].name, "shots.zip");
    EXPECT_EQ(message->newAttachments[1].name, "PACK.ZIP");
    EXPECT_TRUE(message->editorTexts.contains("shots.zip"));
    EXPECT_EQ(message->editorTexts.value("PACK.ZIP").folder.toStdString(), folder);

    // Provisional rows, one per attachment, numbered down from -100000 in the run.
    PyLiveTables& live = pyLiveTables();
    EXPECT_EQ(live.attachmentRows.idMap.keyFor(message->newAttachments[0].fileId), -100000);
    EXPECT_EQ(live.attachmentRows.idMap.keyFor(message->newAttachments[1].fileId), -100001);
    EXPECT_EQ(value("c.attach_hashtags(" + number + ", 0, 1)"), "['review']");

    // A new attachment has neither a message nor a group yet; its file is the folder.
    EXPECT_EQ(value("c.attach_data(" + number + ", 0, 0)[1:3]"), "(0, -2)");
    EXPECT_EQ(value("c.attach_data(" + number + ", 0, 0)[8]"), "'" + folder + "'");
    ASSERT_EQ(run("c.attach_set_name(" + number + ", 0, 'renamed.zip')\n"), "");
    EXPECT_EQ(value("c.attach_data(" + number + ", 0, 0)[8]"), "'" + folder + "'");
    EXPECT_EQ(value("c.attach_data(" + number + ", 0, 0)[6]"), "'renamed.zip'");
    EXPECT_EQ(value("c.attach_data(" + number + ", 0, 0)[10]"), "'renamed.zip'");
}

TEST_F(AttachTest, FilesLinksAndTheirFields)
{
    ASSERT_EQ(add(file, ""), "None");
    EXPECT_EQ(value("c.attach_data(" + number + ", 0, 0)[3:9]"),
              "(0, 0, 4, 'note.txt', 'comment', '" + file + "')");
    EXPECT_EQ(run("c.attach_set_as_link(" + number + ", 0, True, 'link')\n"), "");
    EXPECT_EQ(value("c.attach_data(" + number + ", 0, 0)[3]"), "1");
    EXPECT_EQ(run("c.attach_set_as_link(" + number + ", 0, False, 'file')\n"), "");
    EXPECT_EQ(value("c.attach_data(" + number + ", 0, 0)[3]"), "0");
    EXPECT_EQ(run("c.attach_set_review(" + number + ", 0, '')\n"), "");
    EXPECT_EQ(value("c.attach_data(" + number + ", 0, 0)[4]"), "0");
    EXPECT_EQ(value("c.attach_data(" + number + ", 0, 0)[11]"), "''");
    EXPECT_EQ(run("c.attach_set_comment(" + number + ", 0, 0, 'new')\nc.attach_set_approved(" + number +
                  ", 0, 0, True)\n"),
              "");
    EXPECT_EQ(message->newAttachments[0].text, "new");
    EXPECT_EQ(message->newAttachments[0].flags, 1);

    // Removing toggles the mark; the numbers stay.
    EXPECT_EQ(run("c.message_remove_attach(" + number + ", 0)\n"), "");
    EXPECT_EQ(message->newAttachments[0].flags, 0x401);
    EXPECT_EQ(run("c.message_remove_attach(" + number + ", 0)\n"), "");
    EXPECT_EQ(message->newAttachments[0].flags, 1);
    EXPECT_EQ(value("c.message_remove_attach(" + number + ", 1)"),
              "ValueError: Attachment group id 1 is invalid\nAttachment id 1");

    message->existingAttachments = {AttachmentRecord()};
    EXPECT_EQ(value("c.attach_data(" + number + ", 0, 1)[2]"), "-2");
    EXPECT_EQ(value("c.attach_data(" + number + ", 0, 2)"),
              "ValueError: Attachment group id 2 is invalid\nMessage id 0");
    EXPECT_EQ(value("c.attach_set_name(" + number + ", 1, 'x')"), "ValueError: Attachment group id 1 is invalid");

    ASSERT_EQ(add(file, "", true), "None");
    EXPECT_EQ(message->newAttachments[1].linkIndex, 0);
    EXPECT_EQ(message->newAttachments[1].name.toStdString(), file);
}

TEST_F(AttachTest, RefusedAttachmentsLeaveThePayloadAsItWas)
{
    const std::string empty = (QString::fromStdString(dir.str()) + "/empty.txt").toStdString();
    EXPECT_EQ(add(empty, ""), "ValueError: empty.txt file is empty. You can not attach empty files.");
    EXPECT_EQ(add("", ""), "ValueError: Path file is empty");
    EXPECT_EQ(add(dir.str() + "/missing", ""), "ValueError: Could not find " + dir.str() + "/missing file");
    message->hashtags.clear();
    EXPECT_EQ(add(folder, ""), "ValueError: List messages id is empty");
    EXPECT_TRUE(message->editorTexts.isEmpty());
    EXPECT_TRUE(message->newAttachments.isEmpty());
    message->hashtags = {7};
    message->postType = 5;
    EXPECT_EQ(add(file, ""), "ValueError: You can not attach files to the Resource Report");
    EXPECT_TRUE(message->newAttachments.isEmpty());
}

// A before hook changes the message it is shown, and the operation reads the change back.
TEST_F(EventApiTest, BeforeHookChangesThePayload)
{
    ASSERT_EQ(run("import journal\n"
                  "def approve():\n"
                  "    number = journal.calls[-1][4]\n"
                  "    c.message_set_client_visible(number, True)\n"
                  "    c.message_set_approved(number, True)\n"
                  "    c.message_set_html_text(number, 'checked')\n"
                  "journal.control['alpha.before'] = approve\n"),
              "");
    auto* message = new PyMessage(1);
    message->taskId = 100;
    message->messageFlags = 0;
    const int number = begin(message);
    EXPECT_EQ(message->messageFlags, 3);
    EXPECT_EQ(message->htmlText, "checked");
    pySession()->afterEvents({number});
}

} // namespace

namespace {

// A storage client that serves the files of a folder by name and records the transfers it
// is asked for.
class FolderStorage : public PyFileStorage {
public:
    explicit FolderStorage(const std::string& folder) : folder(QString::fromStdString(folder)) {}

    QString hostName() const override { return QString(); }
    bool isConnected() const override { return false; }
    bool isLocal() const override { return true; }
    QString storagePath() override { return folder; }
    QString fileNameFromHash(const QString& hash) override
    {
        const QString path = folder + "/" + hash;
        return QFile::exists(path) ? path : QString();
    }
    void startTransfer(int direction, const PyTransferRequest& request, const QString&) override
    {
        transfers << QStringLiteral("%1 %2 %3").arg(direction).arg(request.projectId).arg(request.hash);
    }

    QString folder;
    QStringList transfers;
};

class StorageTest : public EventApiTest {
protected:
    void SetUp() override
    {
        EventApiTest::SetUp();
        storage = std::make_unique<FolderStorage>(dir.str());
        host.storage = storage.get();
        ASSERT_EQ(run("import py_pellora_durna as d\n"), "");
    }

    VimuTest::TempDir dir;
    std::unique_ptr<FolderStorage> storage;
};

TEST_F(StorageTest, DownloadsStartOncePerHash)
{
    EXPECT_EQ(value("d.download_file('ab01', 3, 'x')"), "None");
    EXPECT_EQ(value("d.download_file('ab01', 3, 'x')"), "None");
    EXPECT_EQ(storage->transfers, QStringList{"0 3 ab01"});

    // A file the storage has locally starts nothing and is known from then on.
    dir.write("cd02", "bytes");
    EXPECT_EQ(value("d.download_file('cd02', 3, '')"), "None");
    EXPECT_EQ(storage->transfers.size(), 1);
    EXPECT_EQ(value("d.file_name_form_hash('cd02')"), "'" + dir.str() + "/cd02'");

    // Without a project nothing starts, and a later call may still start it.
    mark();
    EXPECT_EQ(value("d.download_thumbnail('ef03', 0)"), "None");
    EXPECT_EQ(logCount("Download of ef03 is not started"), 1);
    EXPECT_EQ(value("d.download_thumbnail('ef03', 4)"), "None");
    EXPECT_EQ(storage->transfers.last(), "0 4 ef03");

    EXPECT_EQ(value("d.file_name_form_hash('')"), "ValueError: File hash is empty");
    EXPECT_EQ(value("d.download_file('', 3, '')"), "ValueError: File hash is empty");
    EXPECT_EQ(value("d.download_thumbnail('', 3)"), "ValueError: Thumbnail hash is empty");
    EXPECT_EQ(value("(d.durna_host(), d.durna_is_connected(), d.durna_is_local())"), "('', 0, 1)");
}

} // namespace
