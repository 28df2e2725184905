// The widget library's layout records and the placement of windows from them.
#include "zolayoutconf.h"

#include "zowidgets.h"

#include <QWidget>

namespace ZoConf {

XmlRect::XmlRect(Vimu::xmlContainer* parent, const Vimu::String& key)
    : xmlStruct(parent, key), x(this, "x", 0), y(this, "y", 0), width(this, "width", 0), height(this, "height", 0)
{
}

XmlRect::~XmlRect() = default;

QRect XmlRect::rect() const { return QRect(x.xGet(), y.xGet(), width.xGet(), height.xGet()); }

XmlWindow::XmlWindow(Vimu::xmlContainer* parent, const Vimu::String& key)
    : XmlRect(parent, key), isMaximized(this, "isMaximized", false), isFullScreen(this, "isFullScreen", false)
{
}

XmlWindow::~XmlWindow() = default;

void XmlWindow::restoreWidget(QWidget* window)
{
    window->setGeometry(centeredRect(window, rect()));
    // Full screen comes back maximised.
    if (isFullScreen.xGet() || isMaximized.xGet())
        window->setWindowState(window->windowState() | Qt::WindowMaximized);
}

void XmlWindow::storeRect(const QRect& r)
{
    x.xSet(r.x());
    y.xSet(r.y());
    width.xSet(r.width());
    height.xSet(r.height());
}

void XmlWindow::storeWidget(QWidget* window)
{
    const Qt::WindowStates state = window->windowState();
    isMaximized.xSet(state.testFlag(Qt::WindowMaximized));
    isFullScreen.xSet(state.testFlag(Qt::WindowFullScreen));
    storeRect(window->geometry());
}

XmlFullWindow::~XmlFullWindow() = default;

void XmlFullWindow::restoreWidget(QWidget* window)
{
    if (width.xGet() == 0 || height.xGet() == 0)
        storeRect(availableRect(window, 25));
    XmlWindow::restoreWidget(window);
}

XmlMatrix::XmlMatrix(Vimu::xmlContainer* parent, const Vimu::String& key)
    : xmlStruct(parent, key), m11(this, "m11", -1.0), m12(this, "m12", 0.0), m21(this, "m21", 0.0),
      m22(this, "m22", -1.0), dx(this, "dx", 0.0), dy(this, "dy", 0.0)
{
}

XmlMatrix::~XmlMatrix() = default;

Vimu::String XmlFlags::xValueType() const { return Vimu::String("flags"); }

XmlAttachArea::XmlAttachArea(Vimu::xmlContainer* parent, const Vimu::String& key)
    : xmlStruct(parent, key), splitter(this, "splitter", Vimu::Buffer<char, 512>()),
      buttons(this, "buttons", Vimu::String("")), sizesHidden(this, "sizesHidden/size", false)
{
}

XmlAttachArea::~XmlAttachArea() = default;

XmlMultiAttachAreaItem::XmlMultiAttachAreaItem(Vimu::xmlContainer* parent, const Vimu::String& key, int idDefault)
    : XmlAttachArea(parent, key), id(this, "id", idDefault)
{
}

XmlMultiAttachAreaItem::~XmlMultiAttachAreaItem() = default;

XmlMultiAttachArea::XmlMultiAttachArea(Vimu::xmlContainer* parent, const Vimu::String& key)
    : xmlStruct(parent, key), areas(this, "areas/area", false)
{
}

XmlMultiAttachArea::~XmlMultiAttachArea() = default;

XmlColumn::XmlColumn(Vimu::xmlContainer* parent, const Vimu::String& key)
    : xmlStruct(parent, key), name(this, "name", Vimu::String("")), position(this, "position", 0),
      size(this, "size", 100), hidden(this, "hidden", false)
{
}

XmlColumn::~XmlColumn() = default;

XmlColumnsView::XmlColumnsView(Vimu::xmlContainer* parent, const Vimu::String& key)
    : xmlStruct(parent, key), name(this, "name", Vimu::String("")), columns(this, "columns/column", false),
      sortColumn(this, "sortColumn", Vimu::String("")), sortOrder(this, "sortOrder", 0)
{
}

XmlColumnsView::~XmlColumnsView() = default;

XmlTabWindow::XmlTabWindow(Vimu::xmlContainer* parent, const Vimu::String& key)
    : xmlStruct(parent, key), window(this, "window")
{
}

XmlTabWindow::~XmlTabWindow() = default;

XmlTab::XmlTab(Vimu::xmlContainer* parent, const Vimu::String& key)
    : xmlStruct(parent, key), name(this, "name", Vimu::String("")), isHide(this, "isHide", false),
      isDettached(this, "isDettached", false), tabIndex(this, "tabIndex", -1), window(this, "window"),
      markDeleted(this, "markDeleted", false)
{
}

XmlTab::~XmlTab() = default;

XmlTabWidget::XmlTabWidget(Vimu::xmlContainer* parent, const Vimu::String& key)
    : xmlStruct(parent, key), toolBarAlign(this, "toolBarAlign", 1), tabStyle(this, "tabStyle", 3),
      currentTabName(this, "currentTabName", Vimu::String("")), tabs(this, "tabs/tab", false)
{
}

XmlTabWidget::~XmlTabWidget() = default;

XmlTextEditStyle::XmlTextEditStyle(Vimu::xmlContainer* parent, const Vimu::String& key)
    : xmlStruct(parent, key), font(this, "font", Vimu::String("Tahoma")), size(this, "size", 0),
      colorText(this, "colorText", 0), backColorText(this, "backColorText", 0), direction(this, "direction", 0),
      isSpell(this, "isSpell", true)
{
}

XmlTextEditStyle::~XmlTextEditStyle() = default;

} // namespace ZoConf
