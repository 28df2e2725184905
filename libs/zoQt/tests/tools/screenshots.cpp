// Screenshots of the library's windows on a real X server (the test runs it under Xvfb): a
// tool bar with its menu open, a main window with docks, a dialog, a message box, a tree view
// with its header menu and find bar open, the date and time drop-downs of the date-time editor
// and the hours editor's list, each in the dark and the light theme, written as PNG files into
// the folder given as the argument.
//
// It also checks what a person would look for first, and exits with 1 when something is off:
// the tool bar and the dialog are painted in the theme's window colour, the styled icons in the
// theme's icon colour, menus and drop-downs are open where they belong and show their whole
// texts, and the two themes differ.
#include "zoapplication.h"
#include "zobrands.h"
#include "zocolumnsconf.h"
#include "zocombohours.h"
#include "zodatetime.h"
#include "zodbox.h"
#include "zodialog.h"
#include "zodock.h"
#include "zoheaderview.h"
#include "zoproxystyle.h"
#include "zostylesettings.h"
#include "zotoolbar.h"
#include "zotreeview.h"
#include "zovalues.h"
#include "zowfilter.h"

#include <vimu/path.h>
#include <vimu/vimu.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QScreen>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QStyleOptionSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>

#include <cstdio>

namespace {

int failures = 0;

void check(bool ok, const QString& what)
{
    if (!ok) {
        std::fprintf(stderr, "screenshots: %s\n", qPrintable(what));
        ++failures;
    }
}

// The screen where the window is, with `margin` more on the right and at the bottom for
// popups that reach beyond it.
QImage grab(QWidget* window, int margin = 0)
{
    QTest::qWait(200);
    return window->screen()
        ->grabWindow(0, window->x(), window->y(), window->width() + margin, window->height() + margin)
        .toImage();
}

// How many pixels of the image have exactly this colour.
int countColour(const QImage& image, const QColor& color)
{
    int count = 0;
    const QRgb wanted = color.rgb();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += (image.pixel(x, y) & 0xffffffu) == (wanted & 0xffffffu);
    return count;
}

// The screen's pixels of a rectangle in global coordinates, with a margin around it.
QImage grabArea(const QRect& rect, int margin = 8)
{
    QTest::qWait(200);
    const QRect area = rect.adjusted(-margin, -margin, margin, margin);
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
        .toImage();
}

// Every row's text fits the list's width: nothing is cut off at the right.
bool textsFit(const QAbstractItemView* view)
{
    return view->sizeHintForColumn(0) <= view->viewport()->width();
}

bool onScreen(const QWidget* window)
{
    return window->screen() && window->screen()->geometry().contains(window->frameGeometry());
}

// A task list whose current item is known by its name.
class TasksView : public ZoQTreeViewPrivate {
public:
    QVariant valueOf(const QModelIndex& index) const override { return index.siblingAtColumn(0).data(); }
    QModelIndex indexOf(const QVariant& value) const override
    {
        if (!model() || value.isNull())
            return QModelIndex();
        return model()->match(model()->index(0, 0), Qt::DisplayRole, value, 1, Qt::MatchExactly).value(0);
    }
    void currentValueChanged(const QVariant&, bool) override {}
};

struct WindowRecord : Vimu::xmlStruct {
    WindowRecord() : xmlStruct(nullptr, "gui"), columns(this, "columns", Vimu::String("")) {}
    Vimu::xmlString columns;
};

const char* const taskColumns = R"(<config><defaultColumns>
  <defaults><name>tasks</name><columns>
    <column><name>name</name><position>0</position><size>200</size></column>
    <column><name>status</name><position>1</position><size>110</size></column>
    <column><name>assignee</name><position>2</position><size>130</size></column>
    <column><name>due</name><position>3</position><size>100</size></column>
    <column><name>hours</name><position>4</position><size>90</size><hidden>true</hidden></column>
  </columns><sortColumn>name</sortColumn></defaults>
</defaultColumns></config>)";

// A tree view of tasks with its columns from the columns configuration, the find bar open and
// filtering, and the header's menu open over the "Status" column.
void shootTreeView(const QString& folder, const QString& theme, const QString& configDir)
{
    const QString suffix = "-" + theme.toLower() + ".png";
    QStandardItemModel model;
    const char* const columns[][2] = {{"name", "Task"},       {"status", "Status"},
                                      {"assignee", "Assignee"}, {"due", "Due date"},
                                      {"hours", "Planned hours"}, {"costs", "Costs"}};
    model.setColumnCount(6);
    for (int i = 0; i < 6; ++i) {
        model.setHeaderData(i, Qt::Horizontal, columns[i][0], ZoQHeaderView::KeyRole);
        model.setHeaderData(i, Qt::Horizontal, columns[i][1], ZoQHeaderView::TitleRole);
    }
    const char* const rows[][5] = {
        {"Storyboard review", "In progress", "Olga Vetrova", "12.03.2027", "6 h"},
        {"Animatic", "Done", "Anton Kim", "02.03.2027", "16 h"},
        {"Layout, shots 1-12", "In progress", "Boris Lind", "19.03.2027", "24 h"},
        {"Character rig", "Waiting", "Anton Kim", "26.03.2027", "40 h"},
        {"Background paint", "New", "Mira Sol", "02.04.2027", "32 h"},
        {"Lighting tests", "New", "Anton Kim", "09.04.2027", "12 h"},
        {"Compositing", "New", "Olga Vetrova", "16.04.2027", "20 h"},
    };
    for (const auto& row : rows) {
        QList<QStandardItem*> items;
        for (const char* text : row)
            items.append(new QStandardItem(text));
        items.append(new QStandardItem("1 200"));
        model.appendRow(items);
    }
    QSortFilterProxyModel proxy;
    proxy.setSourceModel(&model);

    ZoConf::ColumnsConf conf;
    conf.xSetLocalDir(toVimuString(configDir));
    conf.xLoad(Vimu::String(taskColumns));
    WindowRecord record;
    record.columns.xSet("tasks");

    QWidget window;
    window.setWindowTitle("Tasks");
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* view = new TasksView;
    layout->addWidget(view);
    view->setModel(&proxy);
    view->setSortingEnabled(true);
    view->setAlternatingRowColors(true);
    view->attachFindBar(&proxy);
    ZoQHeaderView* header = view->headerView();
    header->loadColumns(conf, record.columns);
    window.setGeometry(60, 60, 680, 320);
    window.show();
    window.activateWindow();
    check(QTest::qWaitForWindowActive(&window), "the tree view was never shown");
    view->setCurrentIndex(proxy.index(1, 0), false, false);
    view->setFocus();

    QTest::keyClick(view, Qt::Key_F, Qt::ControlModifier);
    ZoWFilter* bar = view->findBar();
    check(bar && bar->isVisible(), theme + ": Ctrl+F does not open the find bar");
    if (!bar || !bar->isVisible())
        return;
    QTest::keyClicks(bar->form().filter, "KIM");
    check(proxy.rowCount() == 3, theme + ": the find bar does not filter the rows");
    const QRect viewRect(view->mapToGlobal(QPoint(0, 0)), view->size());
    check(bar->geometry().top() == viewRect.bottom() - bar->height() && bar->width() == viewRect.width(),
          theme + ": the find bar is not along the view's bottom edge");

    int status = 0;
    while (status < header->count() && header->columnKey(status) != "status")
        ++status;
    QMenu* menu = header->createContextMenu(status);
    check(menu != nullptr, theme + ": the header has no menu");
    if (!menu)
        return;
    QStringList entries;
    for (QAction* action : menu->actions())
        if (!action->isSeparator())
            entries.append(action->text());
    check(entries == QStringList({"Hide column", "Show All", "show : Planned hours", "show : Costs"}),
          theme + ": the header menu offers " + entries.join(", "));
    const QPoint at = header->mapToGlobal(QPoint(header->sectionViewportPosition(status) + 30, header->height() / 2));
    menu->popup(at);
    check(QTest::qWaitForWindowExposed(menu), theme + ": the header menu was never shown");
    check(menu->geometry().topLeft() == at && onScreen(menu), theme + ": the header menu is not where it was opened");

    const QImage image = grabArea(window.frameGeometry().united(menu->geometry()).united(bar->geometry()));
    image.save(folder + "/treeview" + suffix);
    check(countColour(image, view->palette().color(QPalette::Base)) > image.width() * image.height() / 8,
          theme + ": the tree view is not in the theme's base colour");
    menu->hide();
    delete menu;
    bar->end();
}

// The date-time editor with its calendar open, then with its list of times open; the hours
// editor with its list open.
void shootEditors(const QString& folder, const QString& theme)
{
    const QString suffix = "-" + theme.toLower() + ".png";
    QWidget window;
    window.setWindowTitle("Task dates");
    auto* form = new QFormLayout(&window);
    auto* due = new ZoDateTimeEdit;
    due->setNowVisible(true);
    due->setDateTime(QDateTime(QDate(2027, 3, 12), QTime(10, 15)));
    form->addRow("Due", due);
    auto* hours = new ZoComboHours;
    hours->formatHours(1, 8);
    hours->setValue(150);
    form->addRow("Planned", hours);
    window.setGeometry(80, 80, 380, 120);
    window.show();
    window.activateWindow();
    check(QTest::qWaitForWindowActive(&window), "the editors were never shown");

    // The calendar opens from the date field's arrow, as a click there opens it.
    ZoQDateTimeEdit* date = due->form().date;
    QTest::mouseClick(date, Qt::LeftButton, {}, QPoint(date->width() - 6, date->height() / 2));
    QWidget* calendar = date->calendarWidget() ? date->calendarWidget()->window() : nullptr;
    check(calendar && QTest::qWaitForWindowExposed(calendar), theme + ": the date field's calendar does not open");
    if (calendar && calendar->isVisible()) {
        const QRect dateRect(date->mapToGlobal(QPoint(0, 0)), date->size());
        check(calendar->geometry().top() >= dateRect.bottom() && onScreen(calendar),
              theme + ": the calendar is not below the date field");
        const QImage image = grabArea(window.frameGeometry().united(calendar->frameGeometry()));
        image.save(folder + "/datetime-calendar" + suffix);
        calendar->hide();
    }

    ZoPopupTime* time = due->form().time;
    time->button()->click();
    ZoPrivate::ZoPopup_p* times = time->button()->popup();
    check(QTest::qWaitForWindowExposed(times), theme + ": the time list does not open");
    if (times->isVisible()) {
        QTest::qWait(100);
        check(time->list()->currentIndex().data().toString() == QLocale::system().toString(QTime(10, 15), QLocale::ShortFormat),
              theme + ": the time list does not show the editor's time");
        check(textsFit(time->list()), theme + ": the time list cuts its times off");
        check(onScreen(times), theme + ": the time list leaves the screen");
        const QImage image = grabArea(window.frameGeometry().united(times->frameGeometry()));
        image.save(folder + "/datetime-times" + suffix);
        time->button()->hidePopup();
    }

    check(hours->lineEdit()->fontMetrics().horizontalAdvance(hours->lineEdit()->text()) <
              hours->lineEdit()->width(),
          theme + ": the hours editor cuts off its text");
    hours->showPopup();
    QWidget* list = hours->view()->window();
    check(QTest::qWaitForWindowExposed(list), theme + ": the hours list does not open");
    if (list->isVisible()) {
        check(hours->view()->currentIndex().data().toString() == "2 h 30 min",
              theme + ": the hours list does not show the value");
        check(textsFit(hours->view()), theme + ": the hours list cuts its texts off");
        check(onScreen(list), theme + ": the hours list leaves the screen");
        const QImage image = grabArea(window.frameGeometry().united(list->frameGeometry()));
        image.save(folder + "/hours" + suffix);
        check(countColour(image, hours->view()->palette().color(QPalette::Base)) > 200,
              theme + ": the hours list is not in the theme's base colour");
        hours->hidePopup();
    }
}

class SettingsDialog : public ZoQDialog {
public:
    SettingsDialog()
    {
        setWindowTitle("Task settings");
        auto* form = new QFormLayout(content());
        form->addRow("Name", new QLineEdit("Storyboard review"));
        form->addRow("Hours", new QLineEdit("12 h 30 min"));
        auto* notes = new QTextEdit("Cut the second act by two shots.");
        notes->setMaximumHeight(70);
        form->addRow("Notes", notes);
        setAdvancedButton("Advanced", QKeySequence(), false);
        addCheckBox("notify", "Notify the assignees", QString(), true);
        showHelpButton();
        resize(480, 300);
    }

protected:
    void onShow() override {}
    void ok() override { accept(); }
};

void shoot(const QString& folder, const QString& theme, const QString& configDir)
{
    setCurrentTheme(theme);
    const QColor window = QApplication::palette().color(QPalette::Window);
    const QColor icons = iconColor(0);

    // A main window with a tool bar, two docks and the tool bar's menu open.
    ZoQMainWindowPrivate main;
    main.setWindowTitle("Pellora");
    main.setGeometry(40, 40, 900, 560);
    auto* bar = new ZoStyleIcon<ZoStatWidget<ZoQToolBarPrivate>>(&main);
    bar->setWindowTitle("Tasks");
    for (const char* icon : {"save", "folder", "link", "plus", "answers"})
        bar->addAction(new ZoStyleIcon<QAction>(QStringLiteral(":/style/wh_%1.png").arg(icon), icon, bar));
    auto* scale = new ZoStyleIcon<ZoQMenu>(bar);
    scale->setCycleOnClick(true);
    scale->setItemsCheckable(true);
    for (const char* text : {"Day", "Week", "Two weeks", "Month", "Year"})
        createStyledAction(scale, text, QVariant(), ":/style/wh_date_to.png");
    ZoStyleIcon<ZoQToolButton>* scaleButton = scale->createToolButton(bar);
    scaleButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    scaleButton->setMenuIndicator(true);
    addToolBarSpacer(bar);
    bar->addWidget(scaleButton);
    main.addToolBar(bar);

    auto* tasks = new ZoQDockWidgetPrivate("Tasks", &main);
    auto* list = new QListWidget;
    list->addItems({"Storyboard", "Animatic", "Layout", "Animation", "Lighting", "Compositing"});
    tasks->setWidget(list);
    auto* messages = new ZoQDockWidgetPrivate("Messages", &main);
    messages->setWidget(new QTextEdit("Please review the new animatic."));
    main.addDockWidget(Qt::LeftDockWidgetArea, tasks);
    main.addDockWidget(Qt::LeftDockWidgetArea, messages);
    auto* centre = new QLabel("Gantt chart");
    centre->setAlignment(Qt::AlignCenter);
    main.setCentralWidget(centre);
    main.show();
    check(QTest::qWaitForWindowExposed(&main), "the main window was never shown");
    // Docked again after floating: the docks take their own title bars.
    for (ZoQDockWidgetPrivate* dock : {tasks, messages}) {
        dock->setFloating(true);
        QTest::qWait(50);
        dock->setFloating(false);
        QTest::qWait(50);
        dock->setTitle(dock->windowTitle() + " of the project", false);
    }

    const QImage docks = grab(&main);
    docks.save(folder + "/dock-" + theme.toLower() + ".png");
    check(dynamic_cast<ZoDockTitle*>(tasks->titleBarWidget()) != nullptr, theme + ": the dock has no title bar of its own");
    const QRect barArea = bar->geometry();
    const QImage barImage = docks.copy(barArea);
    check(countColour(barImage, icons) > 20, theme + ": the tool bar's icons are not in the icon colour");

    scale->popup(scaleButton->mapToGlobal(QPoint(0, scaleButton->height())));
    QTest::qWait(300);
    const QImage withMenu = grab(&main, 160);
    withMenu.save(folder + "/toolbar-menu-" + theme.toLower() + ".png");
    check(withMenu.copy(docks.rect()) != docks, theme + ": the open menu does not show");
    scale->hide();

    // A dialog and a message box.
    SettingsDialog dialog;
    dialog.move(120, 120);
    dialog.show();
    check(QTest::qWaitForWindowExposed(&dialog), "the dialog was never shown");
    const QImage dialogImage = grab(&dialog);
    dialogImage.save(folder + "/dialog-" + theme.toLower() + ".png");
    check(countColour(dialogImage, window) > dialogImage.width() * dialogImage.height() / 4,
          theme + ": the dialog is not in the window colour");
    dialog.hide();

    ZoDBox box;
    box.setWindowTitle("Quit");
    box.setIcon(stylePixmap(":/svg/info.svg", QSize(32, 32), 0, true));
    box.setText("Transfers are still running. Quit now and upload the remaining files at the next start?");
    box.setButtons({{QMessageBox::AcceptRole, "Quit now", QKeySequence(), ":/style/wh_cancel.png"},
                    {QMessageBox::RejectRole, "Cancel", QKeySequence(), QString()}},
                   QMessageBox::RejectRole);
    fitMessageBoxGeometry(&box);
    box.move(160, 160);
    box.show();
    check(QTest::qWaitForWindowExposed(&box), "the message box was never shown");
    const QImage boxImage = grab(&box);
    boxImage.save(folder + "/messagebox-" + theme.toLower() + ".png");
    check(boxImage.width() >= 400 && boxImage.width() <= 800, theme + ": the message box width is out of bounds");
    check(countColour(boxImage, icons) > 10, theme + ": the message box icon is not in the icon colour");
    box.hide();

    shootTreeView(folder, theme, configDir);
    shootEditors(folder, theme);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 1;
    }
    QApplication app(argc, argv);
    Vimu::init();
    QTemporaryDir config;
    Vimu::Path::setUserLocalConfigDir(toVimuString(config.path()));
    createStyleSettingsWithPages(Vimu::String(), false, Vimu::String(), toVimuString(config.path()));
    setDevicePixelRatio(app.devicePixelRatio());

    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);
    shoot(folder, "Dark", config.path());
    shoot(folder, "Light", config.path());
    check(QImage(folder + "/dialog-dark.png") != QImage(folder + "/dialog-light.png"), "the themes look the same");
    std::printf("screenshots in %s\n", qPrintable(folder));
    return failures == 0 ? 0 : 1;
}
