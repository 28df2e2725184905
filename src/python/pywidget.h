// Handing Qt widgets to plug-ins.
#pragma once

#include "pypython.h"

class QWidget;

// A new reference to a PyQt6 QWidget object over the widget, which stays owned where it
// was: the Python object can go and the widget lives on. None for a null widget or when
// PyQt6 cannot wrap it (logged as a warning). Called under a PyGuard, as the result is a
// Python object.
PyObject* pyWrapWidget(QWidget* widget);
