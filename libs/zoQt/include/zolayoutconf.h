// The widget library's layout records: the geometry of windows and the state of its reusable
// widgets (attachment areas, header view columns, tab widgets, the text editor's style, a
// graphics view's transform). Window-state records of the program embed them wherever a
// window holds such a widget.
//
//     struct XmlPreferences : Vimu::xmlStruct {
//         XmlPreferences(Vimu::xmlContainer* parent, const Vimu::String& key)
//             : xmlStruct(parent, key), window(this, "window") {}
//         ZoConf::XmlWindow window;         // <window><x>..</x>...<isFullScreen>..</isFullScreen></window>
//     };
//     record.window.restoreWidget(dialog);  // at the first show
//     record.window.storeWidget(dialog);    // at the end
//
// A window record is restored into its window once, at the first show, by the keepers of
// <zokeepers.h>, which also store it.
#pragma once

#include "zostylerecords.h"

#include <vimu/xmlarray.h>
#include <vimu/xmlvalue.h>

#include <QRect>

class QWidget;

namespace ZoConf {

// A rectangle in pixels.
struct XmlRect : Vimu::xmlStruct {
    XmlRect(Vimu::xmlContainer* parent, const Vimu::String& key);
    ~XmlRect() override;

    QRect rect() const;

    Vimu::xmlInt x;
    Vimu::xmlInt y;
    Vimu::xmlInt width;
    Vimu::xmlInt height;
};

// Where a window was, how large, and whether it was maximised or full screen.
struct XmlWindow : XmlRect {
    XmlWindow(Vimu::xmlContainer* parent, const Vimu::String& key);
    ~XmlWindow() override;

    // Places the window: the stored rectangle fitted to a screen (a fresh record keeps the
    // window's size, centred), then maximised when it was maximised or full screen.
    virtual void restoreWidget(QWidget* window);
    void storeRect(const QRect& rect);
    // The maximised and full-screen bits of the window state, then its geometry.
    void storeWidget(QWidget* window);

    Vimu::xmlBool isMaximized;
    Vimu::xmlBool isFullScreen;
};

// A window record whose window opens nearly screen-sized the first time: a stored size of 0
// becomes the screen's available area less 25 pixels left, right and bottom and 50 at the top,
// written into the record at once.
struct XmlFullWindow : XmlWindow {
    using XmlWindow::XmlWindow;
    ~XmlFullWindow() override;

    void restoreWidget(QWidget* window) override;
};

// The entries of a graphics view's transform; a matrix never stored has negative scales.
struct XmlMatrix : Vimu::xmlStruct {
    XmlMatrix(Vimu::xmlContainer* parent, const Vimu::String& key);
    ~XmlMatrix() override;

    Vimu::xmlDouble m11;
    Vimu::xmlDouble m12;
    Vimu::xmlDouble m21;
    Vimu::xmlDouble m22;
    Vimu::xmlDouble dx;
    Vimu::xmlDouble dy;
};

// One character per toggle button: "1" pressed, "0" released.
class XmlFlags : public Vimu::xmlString {
public:
    using Vimu::xmlString::xmlString;
    using Vimu::xmlString::operator=;

    Vimu::String xValueType() const override;
};

// An area of attachable panels in a splitter.
struct XmlAttachArea : Vimu::xmlStruct {
    XmlAttachArea(Vimu::xmlContainer* parent, const Vimu::String& key);
    ~XmlAttachArea() override;

    // The splitter's saved state; given back to the splitter when not empty.
    Vimu::xmlBinary splitter;
    XmlFlags buttons;
    // Per panel: the share of the splitter's length it takes when shown again; 0 or less
    // for none.
    Vimu::xmlArray<Vimu::xmlDouble> sizesHidden;
};

// One numbered attachment area.
struct XmlMultiAttachAreaItem : XmlAttachArea {
    XmlMultiAttachAreaItem(Vimu::xmlContainer* parent, const Vimu::String& key, int idDefault = -1);
    ~XmlMultiAttachAreaItem() override;

    Vimu::xmlInt id;
};

struct XmlMultiAttachArea : Vimu::xmlStruct {
    XmlMultiAttachArea(Vimu::xmlContainer* parent, const Vimu::String& key);
    ~XmlMultiAttachArea() override;

    Vimu::xmlArray<XmlMultiAttachAreaItem> areas;
};

// One column of a header view.
struct XmlColumn : Vimu::xmlStruct {
    XmlColumn(Vimu::xmlContainer* parent, const Vimu::String& key);
    ~XmlColumn() override;

    Vimu::xmlString name;
    Vimu::xmlInt position;
    Vimu::xmlInt size;
    Vimu::xmlBool hidden;
};

// The column set of one header view.
struct XmlColumnsView : Vimu::xmlStruct {
    XmlColumnsView(Vimu::xmlContainer* parent, const Vimu::String& key);
    ~XmlColumnsView() override;

    Vimu::xmlString name;
    Vimu::xmlArray<XmlColumn> columns;
    // The column the view is sorted by; empty for none.
    Vimu::xmlString sortColumn;
    Vimu::xmlInt sortOrder;
};

// The window of a detached tab: its geometry lies at "window/window".
struct XmlTabWindow : Vimu::xmlStruct {
    XmlTabWindow(Vimu::xmlContainer* parent, const Vimu::String& key);
    ~XmlTabWindow() override;

    XmlFullWindow window;
};

struct XmlTab : Vimu::xmlStruct {
    XmlTab(Vimu::xmlContainer* parent, const Vimu::String& key);
    ~XmlTab() override;

    Vimu::xmlString name;
    Vimu::xmlBool isHide;
    Vimu::xmlBool isDettached;
    // -1 for none.
    Vimu::xmlInt tabIndex;
    XmlTabWindow window;
    // Removed from "tabs/tab" when the tab widget binds to its record.
    Vimu::xmlBool markDeleted;
};

struct XmlTabWidget : Vimu::xmlStruct {
    XmlTabWidget(Vimu::xmlContainer* parent, const Vimu::String& key);
    ~XmlTabWidget() override;

    // The side of the tab widget's tool bar, as Qt's alignment flag: 1 left, 2 right, 32 top,
    // 64 bottom.
    Vimu::xmlInt toolBarAlign;
    // The tab buttons' Qt::ToolButtonStyle.
    Vimu::xmlInt tabStyle;
    Vimu::xmlString currentTabName;
    Vimu::xmlArray<XmlTab> tabs;
};

// The style of a rich-text editor.
struct XmlTextEditStyle : Vimu::xmlStruct {
    XmlTextEditStyle(Vimu::xmlContainer* parent, const Vimu::String& key);
    ~XmlTextEditStyle() override;

    XmlFont font;
    Vimu::xmlInt size;
    Vimu::xmlInt colorText;
    Vimu::xmlInt backColorText;
    Vimu::xmlInt direction;
    Vimu::xmlBool isSpell;
};

} // namespace ZoConf
