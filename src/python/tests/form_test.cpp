// The project-to-statistics form, offscreen: its empty universe chooser, the minimum span of
// its period, and the projects model that follows the chosen universe.
#include "support/pytest.h"

#include "pyupdates_p.h"
#include "wpyprojecttostats.h"

#include "pykeywords_begin_p.h"
#include <zodatetime.h>
#include "pykeywords_end_p.h"

namespace {

// Hands out the registry's projects models without a server.
class FormHost : public RecordingHost {
public:
    QList<int> universeIds() const override { return {5, 8}; }
    SqlTableModel* sharedModel(int kind, const QVariant& param, int, int) override
    {
        asked << QStringLiteral("%1:%2").arg(kind).arg(param.toInt());
        return models.loadModel(kind, param, CSql::QueryRef(new CSql::Query), 1000000);
    }

    CacheDbModels models;
    QStringList asked;
};

class Form : public PythonTest {
protected:
    void SetUp() override { setPyHost(&host); }
    void TearDown() override { setPyHost(nullptr); }
    FormHost host;
};

} // namespace

TEST_F(Form, ShownAloneItIsEmpty)
{
    WPyProjectToStats form;
    form.show();
    EXPECT_EQ(form.universeCombo->count(), 0);
    EXPECT_EQ(form.projects->count(), 0);
    EXPECT_EQ(form.currentUnid(), -2);
    EXPECT_TRUE(host.asked.isEmpty());
    EXPECT_EQ(form.objectName(), "WPyProjectToStatsForm");
    EXPECT_EQ(form.labelUni->text(), "Select universe");
    EXPECT_EQ(form.universeCombo->parentWidget(), &form);
}

TEST_F(Form, ThePeriodSpansAMinuteAtLeast)
{
    WPyProjectToStats form;
    const QDateTime ten(QDate(2024, 3, 5), QTime(10, 0));
    form.dates->setRange(ten, ten);
    EXPECT_EQ(form.dates->from(), ten);
    EXPECT_EQ(form.dates->to(), ten.addSecs(60));
    EXPECT_EQ(form.selection().end, ten.addSecs(60));
}

TEST_F(Form, TheChosenUniverseBringsItsProjects)
{
    WPyProjectToStats form;
    form.fillUniverses();
    EXPECT_EQ(form.currentUnid(), 5);
    EXPECT_EQ(form.projects->model(), host.models.heldModel(DbModelKind::Projects, 5));
    form.universeCombo->setCurrentIndex(1);
    EXPECT_EQ(form.currentUnid(), 8);
    EXPECT_EQ(form.projects->model(), host.models.heldModel(DbModelKind::Projects, 8));
    EXPECT_EQ(form.selection().universeId, 8);
    EXPECT_EQ(host.asked, QStringList({"6:5", "6:8"}));
}
