// The people picker: its QML window on the software Quick back end, with a list of users and a
// stand-in for the program's picture provider.
#include "support/zotest.h"

#include "zomodels.h"
#include "zopopupexchange.h"
#include "zostylesingleton.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QQmlEngine>
#include <QQuickImageProvider>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

namespace {

// The program's "pellora" provider: a plain square for every user.
class Avatars : public QQuickImageProvider {
public:
    Avatars() : QQuickImageProvider(QQuickImageProvider::Pixmap) {}
    QPixmap requestPixmap(const QString& id, QSize* size, const QSize& requested) override
    {
        asked.append(id);
        QPixmap pixmap(requested.width() > 0 && requested.height() > 0 ? requested : QSize(26, 26));
        pixmap.fill(Qt::darkCyan);
        if (size)
            *size = pixmap.size();
        return pixmap;
    }
    QStringList asked;
};

class PopupExchangeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ZoTest::styleWithPages(); }
    void SetUp() override
    {
        static bool registered = [] {
            registerStyleSingleton();
            return true;
        }();
        Q_UNUSED(registered);
        engine.addImportPath(QStringLiteral(":/qml"));
        avatars = new Avatars;
        engine.addImageProvider(QStringLiteral("pellora"), avatars);
        users.setRows({
            {{"id", 11}, {"name", "Olga Vetrova"}, {"email", "olga@example.org"}},
            {{"id", 12}, {"name", "Anton Kim"}, {"email", "kim@example.org"}},
            {{"id", 13}, {"name", "Boris Lind"}, {"email", "annex@example.org"}},
        }, true);
    }

    QObject* exchange(ZoPopupExchangeView& view) { return view.window()->findChild<QObject*>("exchange"); }

    QStringList listed(ZoPopupExchangeView& view)
    {
        auto* list = view.window()->findChild<QQuickItem*>("exchangeList");
        QStringList names;
        const QVariantList rows = list->property("model").toList();
        for (const QVariant& row : rows)
            names.append(row.toMap().value("name").toString());
        return names;
    }

    QQmlEngine engine;
    Avatars* avatars = nullptr;
    ModelDataList users{QStringList{"id", "name", "email"}};
};

} // namespace

TEST_F(PopupExchangeTest, FiltersByNameOrEmailAndAPickIsNoDismissal)
{
    ZoPopupExchangeView view(&engine);
    ASSERT_NE(view.window(), nullptr);
    EXPECT_EQ(view.model().typeId(), QMetaType::QVariantList);
    view.setModel(&users);
    QSignalSpy selected(&view, &ZoPopupExchangeView::selected);
    QSignalSpy dismissed(&view, &ZoPopupExchangeView::dismissed);

    view.show(QPoint(0, 0));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.window()));
    QScreen* screen = QGuiApplication::primaryScreen();
    const QPoint centre = screen->availableGeometry().center();
    EXPECT_LE(qAbs(view.window()->x() + view.window()->width() / 2 - centre.x()), 1);
    EXPECT_LE(qAbs(view.window()->y() + view.window()->height() / 2 - centre.y()), 1);
    ASSERT_TRUE(ZoTest::waitFor([&] { return listed(view).size() == 3; }));
    EXPECT_EQ(listed(view), QStringList({"Anton Kim", "Boris Lind", "Olga Vetrova"})) << "sorted by name";

    exchange(view)->setProperty("filterText", "ann");
    EXPECT_EQ(listed(view), QStringList({"Boris Lind"})) << "by e-mail";
    exchange(view)->setProperty("filterText", "KIM");
    EXPECT_EQ(listed(view), QStringList({"Anton Kim"})) << "by name, any case";
    EXPECT_TRUE(ZoTest::waitFor([&] { return avatars->asked.contains("user/12/0"); }));

    // A click on the one shown.
    auto* list = view.window()->findChild<QQuickItem*>("exchangeList");
    QQuickItem* first = nullptr;
    ASSERT_TRUE(QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, first), Q_ARG(int, 0)));
    ASSERT_NE(first, nullptr);
    const QPoint at = first->mapToScene(QPointF(first->width() / 2, first->height() / 2)).toPoint();
    QTest::mouseClick(view.window(), Qt::LeftButton, {}, at);
    ASSERT_TRUE(ZoTest::waitFor([&] { return !view.isVisible(); }));
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.first().first().toInt(), 12);
    EXPECT_EQ(dismissed.size(), 0);

    // Escape leaves without a pick.
    view.show(QPoint(0, 0));
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.window()));
    ASSERT_TRUE(ZoTest::waitFor([&] { return exchange(view)->property("opened").toBool(); }));
    QTest::keyClick(view.window(), Qt::Key_Escape);
    ASSERT_TRUE(ZoTest::waitFor([&] { return !view.isVisible(); }));
    EXPECT_EQ(dismissed.size(), 1);
    EXPECT_EQ(selected.size(), 1);
}

TEST_F(PopupExchangeTest, APointNearTheEdgeMovesItIn)
{
    ZoPopupExchangeView view(&engine);
    view.setModel(&users);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    view.show(QPoint(area.right() - 20, area.top() + 40));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.window()));
    EXPECT_EQ(view.window()->x() + view.window()->width() - 1, area.right());
    EXPECT_EQ(view.window()->y(), area.top() + 40);
    // Shown already: only raised.
    const QPoint was = view.window()->position();
    view.show(QPoint(0, 0));
    EXPECT_EQ(view.window()->position(), was);
    view.hide();
    EXPECT_FALSE(view.isVisible());
}

TEST_F(PopupExchangeTest, AMissingDocumentModuleIsSurvived)
{
    QQmlEngine bare;
    bare.setImportPathList({});
    const qsizetype mark = ZoTest::logMark();
    ZoPopupExchangeView view(&bare);
    EXPECT_EQ(view.window(), nullptr);
    view.show(QPoint(10, 10));
    view.hide();
    EXPECT_FALSE(view.isVisible());
    EXPECT_TRUE(ZoTest::logLinesSince(mark).join('\n').contains("no window"));
}
