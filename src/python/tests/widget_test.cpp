// Handing program widgets to plug-ins through PyQt6.
#include "support/pytest.h"

#include "pyguard.h"
#include "pysession.h"
#include "pywidget.h"

#include <QLabel>
#include <QPointer>
#include <QWidget>

namespace {

class WidgetTest : public PythonTest {
protected:
    void SetUp() override { ASSERT_NE(pySession(), nullptr); }

    static void expose(const char* name, QWidget* widget)
    {
        PyGuard guard;
        PyObject* wrapped = pyWrapWidget(widget);
        ASSERT_NE(wrapped, nullptr);
        PyObject* main = eval("globals()");
        PyDict_SetItemString(main, name, wrapped);
        Py_DECREF(main);
        Py_DECREF(wrapped);
    }
};

TEST_F(WidgetTest, NullIsNone)
{
    PyGuard guard;
    PyObject* none = pyWrapWidget(nullptr);
    EXPECT_EQ(none, Py_None);
    Py_XDECREF(none);
}

// Python names the widget; the program keeps it after Python dropped its object.
TEST_F(WidgetTest, WrappedWidgetOutlivesItsPythonObject)
{
    auto* panel = new QWidget();
    QPointer<QWidget> alive(panel);
    expose("panel", panel);
    EXPECT_EQ(run("from PyQt6 import sip\n"
                  "from PyQt6.QtWidgets import QWidget, QLabel\n"
                  "assert isinstance(panel, QWidget)\n"
                  "assert not sip.ispyowned(panel)\n"
                  "panel.setObjectName('reports_panel')\n"
                  "label = QLabel('made by a plug-in', panel)\n"
                  "label.setObjectName('label')\n"
                  "del panel, label\n"
                  "import gc\n"
                  "gc.collect()\n"),
              "");
    ASSERT_FALSE(alive.isNull());
    EXPECT_EQ(panel->objectName(), "reports_panel");
    auto* label = panel->findChild<QLabel*>("label");
    ASSERT_NE(label, nullptr) << "a child made in Python belongs to its parent";
    EXPECT_EQ(label->text(), "made by a plug-in");

    // The same widget again: Python sees the name it gave.
    expose("again", panel);
    EXPECT_EQ(run("assert again.objectName() == 'reports_panel'\n"), "");
    delete panel;
    EXPECT_EQ(run("from PyQt6 import sip\nassert sip.isdeleted(again)\n"), "");
}

} // namespace
