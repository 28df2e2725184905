// Screenshots of the tab strip (names shown and hidden), an attachment area, the two-panel
// commander and the people picker, in the dark and the light theme, on a real X server (the
// test runs it under Xvfb), written as PNG files into the folder given as the argument.
//
// It also tries the detachable tabs as a person would: a tab button is dragged off the bar
// into a window of its own, the window is brought back over the bar and left there (a drop),
// detached again and attached by closing its window. With --xdotool (and xdotool on the PATH)
// the pointer and the window are moved through the X server, as a person's hand would; else
// through Qt's own events. Exits with 1 when something is off.
//
//     xvfb-run -a zoqt_widgetshots <folder> [--xdotool]
#include "zoapplication.h"
#include "zoattacharea.h"
#include "zobrands.h"
#include "zocommander.h"
#include "zomodels.h"
#include "zopopupexchange.h"
#include "zostylesettings.h"
#include "zostylesingleton.h"
#include "zotabwidget.h"
#include "zovalues.h"

#include <vimu/path.h>
#include <vimu/vimu.h>
#include <vimu/xmlroot.h>

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QQmlEngine>
#include <QQuickImageProvider>
#include <QQuickWindow>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <cstdio>

namespace {

int failures = 0;

void check(bool ok, const QString& what)
{
    if (!ok) {
        std::fprintf(stderr, "widgetshots: %s\n", qPrintable(what));
        ++failures;
    }
}

QImage grab(const QRect& rect)
{
    QTest::qWait(250);
    return QGuiApplication::primaryScreen()->grabWindow(0, rect.x(), rect.y(), rect.width(), rect.height()).toImage();
}

QImage grab(QWidget* window) { return grab(window->frameGeometry()); }

struct Conf : Vimu::xmlRoot {
    Conf() : tabs(this, "tabWidget"), area(this, "area") {}
    ZoConf::XmlTabWidget tabs;
    ZoConf::XmlAttachArea area;
};

// Moves the pointer and windows through the X server when xdotool is there.
class Hand {
public:
    explicit Hand(bool useXdotool)
        : zTool(useXdotool ? QStandardPaths::findExecutable(QStringLiteral("xdotool")) : QString())
    {
    }
    bool real() const { return !zTool.isEmpty(); }

    void press(QWidget* w, const QPoint& at)
    {
        moveTo(w->mapToGlobal(at));
        if (real())
            xdo({"mousedown", "1"});
        else
            QTest::mousePress(w, Qt::LeftButton, {}, at);
    }
    void dragTo(QWidget* pressed, const QPoint& global)
    {
        const QPoint from = QCursor::pos();
        for (int i = 1; i <= 10; ++i) {
            const QPoint p = from + (global - from) * i / 10;
            if (real()) {
                xdo({"mousemove", QString::number(p.x()), QString::number(p.y())});
            } else {
                QCursor::setPos(p);
                QMouseEvent move(QEvent::MouseMove, pressed->mapFromGlobal(p), p, Qt::NoButton, Qt::LeftButton,
                                 Qt::NoModifier);
                QApplication::sendEvent(pressed, &move);
            }
            QTest::qWait(30);
        }
    }
    void release(QWidget* pressed)
    {
        if (real())
            xdo({"mouseup", "1"});
        else if (pressed)
            QTest::mouseRelease(pressed, Qt::LeftButton, {}, pressed->mapFromGlobal(QCursor::pos()));
        QTest::qWait(100);
    }
    void moveTo(const QPoint& global)
    {
        if (real())
            xdo({"mousemove", QString::number(global.x()), QString::number(global.y())});
        else
            QCursor::setPos(global);
        QTest::qWait(50);
    }
    // As a title-bar drag ends: the window moves in steps with the pointer and rests.
    void dragWindow(QWidget* window, const QPoint& to)
    {
        const QPoint from = window->pos();
        for (int i = 1; i <= 6; ++i) {
            const QPoint p = from + (to - from) * i / 6;
            if (real())
                xdo({"windowmove", QString::number(window->winId()), QString::number(p.x()), QString::number(p.y())});
            else
                window->move(p);
            QTest::qWait(40);
        }
    }

private:
    void xdo(const QStringList& arguments)
    {
        QProcess::execute(zTool, arguments);
        QTest::qWait(20);
    }
    QString zTool;
};

bool useXdotool = false;

void tryDetaching(ZoTabWidget* tabs, QWidget* owner)
{
    Hand hand(useXdotool);
    std::printf("detaching tabs with %s\n", hand.real() ? "xdotool" : "Qt events");
    ZoTab* tab = tabs->tab(1);
    ZoDragButton* button = tab->button();
    hand.press(button, button->rect().center());
    hand.dragTo(button, owner->geometry().topRight() + QPoint(160, 120));
    hand.release(nullptr);
    check(QTest::qWaitFor([&] { return tab->isDetached(); }, 3000), "dragging the button off the bar does not detach");
    QWidget* page = tab->page();
    check(QTest::qWaitForWindowExposed(page), "the detached tab has no window");

    // Over the bar and left to rest: the tab comes back, current, where its button stands.
    QToolBar* bar = tabs->bar();
    hand.moveTo(bar->mapToGlobal(QPoint(bar->width() / 2, bar->height() - 20)));
    hand.dragWindow(page, bar->mapToGlobal(QPoint(bar->width() / 2, bar->height() / 2)));
    check(QTest::qWaitFor([&] { return !tab->isDetached(); }, 3000), "a window left over the bar is not dropped");
    check(tabs->currentIndex() == 1, "the dropped tab is not current");
    check(!page->isWindow(), "the dropped page stays a window");

    // Out again, and closed: attached, not current.
    tabs->activateTab(0);
    tabs->detachTab(1);
    check(tab->isDetached(), "the tab does not detach again");
    check(QTest::qWaitForWindowExposed(page), "the tab detached again has no window");
    page->close();
    check(QTest::qWaitFor([&] { return !tab->isDetached(); }, 3000), "closing the window does not attach the tab");
    check(tab->barAction()->isVisible(), "the closed tab's button is not back");
    check(tabs->currentIndex() == 0, "closing made the tab current");
}

class Avatars : public QQuickImageProvider {
public:
    Avatars() : QQuickImageProvider(QQuickImageProvider::Image) {}
    QImage requestImage(const QString& id, QSize* size, const QSize& requested) override
    {
        QImage image(requested.width() > 0 ? requested : QSize(26, 26), QImage::Format_ARGB32);
        image.fill(QColor::fromHsv((id.section('/', 1, 1).toInt() * 67) % 360, 120, 200));
        if (size)
            *size = image.size();
        return image;
    }
};

void shoot(const QString& folder, const QString& theme, QQmlEngine& engine, bool tryTabs)
{
    setCurrentTheme(theme);
    const QString suffix = "-" + theme.toLower() + ".png";
    Conf conf;

    // The main window's tab strip down the left edge.
    QWidget owner;
    owner.setWindowTitle("Pellora");
    owner.setGeometry(40, 40, 760, 520);
    auto* layout = new QHBoxLayout(&owner);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* tabs = new ZoTabWidget(":/style/wh_forward.png", ":/style/wh_back.png", &owner);
    layout->addLayout(tabs->toolLayout(), 1);
    layout->addWidget(tabs, 10);
    tabs->setToolRowVisible(false);
    const char* names[][2] = {{"inbox", "Inbox"}, {"todo", "To Do"}, {"gantt", "Gantt"}, {"search", "Search"}};
    const char* icons[] = {"answers", "list_ordered", "date_to", "link"};
    for (int i = 0; i < 4; ++i) {
        auto* page = new QTextEdit(QStringLiteral("%1 page").arg(names[i][1]));
        tabs->addTab(QStringLiteral(":/style/wh_%1.png").arg(icons[i]), names[i][0], names[i][1], names[i][1], page);
    }
    auto* support = new ZoTabButton(&owner);
    support->setText("Support");
    support->setIcon(support->setIconName(":/style/wh_help.png"));
    support->setBadgeNumber(2);
    tabs->toolLayout()->addWidget(support, 4, 0);
    tabs->loadTabs(&conf.tabs, "todo");
    owner.show();
    check(QTest::qWaitForWindowExposed(&owner), "the tab strip was never shown");
    grab(&owner).save(folder + "/tabs-names" + suffix);
    tabs->namesButton()->click();
    check(tabs->toolButtonStyle() == Qt::ToolButtonIconOnly, "the names button does not hide the names");
    grab(&owner).save(folder + "/tabs-icons" + suffix);
    tabs->namesButton()->click();
    if (tryTabs)
        tryDetaching(tabs, &owner);
    owner.hide();

    // An attachment area with its bar at the bottom, one panel hidden.
    auto* area = new ZoConf::AttachAreaKeeper(&conf.area);
    area->setWindowTitle("Messages");
    area->setToolBarVisible(true);
    auto* list = new QListWidget;
    list->addItems({"Storyboard review", "New animatic", "Layout notes"});
    area->addWidget(list, "Messages", true, true);
    area->addWidget(new QTextEdit("Please look at shot 12."), "Text", true, true);
    area->addWidget(new QLabel("attachments"), "Attachments", true, false);
    area->setGeometry(60, 60, 640, 360);
    area->show();
    check(QTest::qWaitForWindowExposed(area), "the attachment area was never shown");
    grab(area).save(folder + "/area" + suffix);
    delete area;

    // The commander with two pages a side and its function keys.
    ZoWidgetCommander commander;
    commander.setWindowTitle("Tasks commander");
    for (int side = 0; side < 2; ++side) {
        auto* tree = new QListWidget;
        tree->addItems({"Project A", "  Storyboard", "  Animatic", "Project B"});
        commander.addPage(side, tree);
        commander.addPage(side, new QTextEdit(side ? "B1" : "A1"));
        commander.setCurrentPage(side, 0);
    }
    const char* keys[] = {"Help", "Rename", "View", "Edit", "Copy", "Move", "New", "Delete"};
    for (int k = 0; k < 8; ++k)
        commander.addFunctionKey(Qt::Key_F1 + k, QStringLiteral("F%1").arg(k + 1), keys[k], keys[k], QString(),
                                 k == 4 ? QStringLiteral("Link") : QString(), QString(), false);
    commander.addFunctionKey(Qt::Key_F10, "F10", "Quit", "Quit", QString(), QString(), QString(), false);
    commander.setGeometry(60, 60, 820, 420);
    commander.show();
    check(QTest::qWaitForWindowExposed(&commander), "the commander was never shown");
    grab(&commander).save(folder + "/commander" + suffix);
    commander.hide();

    // The people picker.
    ModelDataList users(QStringList{"id", "name", "email"});
    users.setRows({{{"id", 11}, {"name", "Olga Vetrova"}, {"email", "olga@example.org"}},
                   {{"id", 12}, {"name", "Anton Kim"}, {"email", "kim@example.org"}},
                   {{"id", 13}, {"name", "Boris Lind"}, {"email", "boris@example.org"}}},
                  true);
    ZoPopupExchangeView picker(&engine);
    check(picker.window() != nullptr, "the picker has no window");
    if (!picker.window())
        return;
    picker.setModel(&users);
    picker.show(QPoint(100, 100));
    check(QTest::qWaitForWindowExposed(picker.window()), "the picker was never shown");
    grab(picker.window()->frameGeometry()).save(folder + "/picker" + suffix);
    picker.hide();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <folder> [--xdotool]\n", argv[0]);
        return 1;
    }
    useXdotool = argc > 2 && QByteArray(argv[2]) == "--xdotool";
    QApplication app(argc, argv);
    Vimu::init();
    QTemporaryDir config;
    Vimu::Path::setUserLocalConfigDir(toVimuString(config.path()));
    createStyleSettingsWithPages(Vimu::String(), false, Vimu::String(), toVimuString(config.path()));
    setDevicePixelRatio(app.devicePixelRatio());
    registerStyleSingleton();
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral(":/qml"));
    engine.addImageProvider(QStringLiteral("pellora"), new Avatars);

    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);
    shoot(folder, "Dark", engine, true);
    shoot(folder, "Light", engine, false);
    check(QImage(folder + "/tabs-names-dark.png") != QImage(folder + "/tabs-names-light.png"), "the themes look the same");
    std::printf("screenshots in %s\n", qPrintable(folder));
    return failures == 0 ? 0 : 1;
}
