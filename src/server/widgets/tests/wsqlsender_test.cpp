// The widget query-sender mixin offscreen, with requests to the stand-in: the busy overlay
// at once and disabling in mode 1, after its delay otherwise, only over an active window,
// gone with the sender's last request; either side destroyed first; and the error box.

#include "support/requesttest.h"

#include "queryerrorbox.h"
#include "wsqlsender.h"

#include <vimu/path.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using RequestTest::Receiver;
using RequestTest::Recorder;
using RequestTest::Session;
using RequestTest::waitFor;

namespace {

class Panel : public QWidget, public WSqlSender {
public:
    Panel()
    {
        resize(240, 120);
        edit = new QLineEdit(this);
    }

    QLineEdit* edit;
};

// Widgets need a QApplication, made before anything makes a QCoreApplication.
class SqlWidgetTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        static QApplication* application = [] {
            qputenv("QT_QPA_PLATFORM", "offscreen");
            static QTemporaryDir config;
            Vimu::Path::setUserLocalConfigDir(Vimu::String::fromUtf8(config.path().toUtf8().constData()));
            static int argc = 1;
            static char name[] = "pellora";
            static char* argv[] = {name, nullptr};
            return new QApplication(argc, argv);
        }();
        Q_UNUSED(application);
        RequestTest::app();
    }
    void TearDown() override { ZoWAnimate::setDelays(1, 2000); }

    static bool shown(Panel& panel)
    {
        panel.show();
        panel.activateWindow();
        return QTest::qWaitForWindowActive(&panel);
    }

    static CSql::QueryRef busy(Panel& panel, double seconds, int mode, const QList<QWidget*>& widgets = {})
    {
        CSql::QueryRef q = RequestTest::textQuery(QStringLiteral("select \"testSleep\"(%1)").arg(seconds));
        q->setWaitAnimation(CSql::WaitAnimation{&panel, widgets, mode});
        return q;
    }
};

} // namespace

TEST_F(SqlWidgetTest, ModeOneCoversAtOnceAndDisables)
{
    EXPECT_EQ(ZoWAnimate::delayOf(1), 1);
    EXPECT_EQ(ZoWAnimate::delayOf(2), 2000);
    Recorder rec;
    Session s;
    Receiver r(&s.connection);
    Panel panel;
    ASSERT_TRUE(shown(panel));

    // Two requests with the same animation: one busy record, covered until both are back.
    r.send(busy(panel, 0, 1), 2, false);
    r.send(busy(panel, 0.6, 1), 2, false);
    QWidget* cover = panel.overlay(&panel);
    ASSERT_NE(cover, nullptr);
    ASSERT_TRUE(waitFor([&] { return cover->isVisible(); }));
    EXPECT_FALSE(panel.isEnabled());
    EXPECT_EQ(cover->geometry(), panel.geometry());
    EXPECT_EQ(panel.senders(), QList<CSql::QuerySender*>{&r});
    ASSERT_TRUE(waitFor([&] { return r.calls.size() == 1; }));
    EXPECT_TRUE(cover->isVisible()) << "the first answer leaves the cover";
    ASSERT_TRUE(waitFor([&] { return r.calls.size() == 2; }));
    EXPECT_FALSE(cover->isVisible());
    EXPECT_TRUE(panel.isEnabled());
    // Idle, the two stay attached.
    EXPECT_EQ(r.widgetSenders(), QList<WSqlSender*>{&panel});
}

TEST_F(SqlWidgetTest, OtherModesCoverAfterTheDelayAndOnlyAnActiveWindow)
{
    Recorder rec;
    Session s;
    Receiver r(&s.connection);
    Panel panel;
    ASSERT_TRUE(shown(panel));
    ZoWAnimate::setDelays(1, 400);

    r.send(busy(panel, 30, 2, {panel.edit}), 2, false);
    QWidget* cover = panel.overlay(panel.edit);
    ASSERT_NE(cover, nullptr);
    EXPECT_EQ(panel.overlay(&panel), nullptr);
    RequestTest::spin(50);
    EXPECT_FALSE(cover->isVisible());
    ASSERT_TRUE(waitFor([&] { return cover->isVisible(); }));
    EXPECT_TRUE(panel.edit->isEnabled());

    // Another window in front: the cover waits for the panel's window to come back.
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    ASSERT_TRUE(waitFor([&] { return !cover->isVisible(); }));
    panel.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
    ASSERT_TRUE(waitFor([&] { return cover->isVisible(); }));

    // Without its backend (which cancels the statement as it goes) the sender's cancel
    // ends the display at once.
    s.connection.interfaceRef().drop();
    r.cancelAll();
    EXPECT_FALSE(cover->isVisible());
}

TEST_F(SqlWidgetTest, EitherSideMayGoFirst)
{
    Recorder rec;
    Session s;
    Receiver r(&s.connection);
    {
        // The widget goes while its request runs: the result still reaches the receiver.
        Panel panel;
        ASSERT_TRUE(shown(panel));
        r.send(busy(panel, 0.3, 1), 2, false);
        ASSERT_TRUE(waitFor([&] { return panel.overlay(&panel)->isVisible(); }));
    }
    EXPECT_TRUE(r.widgetSenders().isEmpty());
    ASSERT_TRUE(waitFor([&] { return r.calls.size() == 1; }));

    Panel panel;
    {
        Receiver gone(&s.connection, QStringLiteral("senderGone"));
        gone.send(busy(panel, 0, 1), 10, false);
        EXPECT_EQ(panel.senders().size(), 1);
    }
    EXPECT_TRUE(panel.senders().isEmpty());
}

TEST_F(SqlWidgetTest, TheErrorBoxShowsTheMessageWithTheWholeText)
{
    installQueryErrorBox();
    QString title;
    QString text;
    QString detail;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        text = box->text();
        detail = box->detailedText();
        box->accept();
    });
    CSql::showErrorBox(QStringLiteral("Sql query error"), QStringLiteral("Task locked"),
                       QStringLiteral("<P0001>: ERROR:  msg--Task locked#42--"));
    EXPECT_EQ(title, QStringLiteral("Sql query error"));
    EXPECT_EQ(text, QStringLiteral("Task locked"));
    EXPECT_EQ(detail, QStringLiteral("<P0001>: ERROR:  msg--Task locked#42--"));
    CSql::setErrorBox(CSql::ErrorBox());
}
