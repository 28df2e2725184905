// The description editor and the counting child of actions.
#include "zostatwidget.h"

#include <QAbstractScrollArea>

DescEdit::DescEdit(QWidget* parent) : ZoConf::UserFont<QTextEdit>(parent) {}

QSize DescEdit::sizeHint() const
{
    return QSize(-1, -1);
}

QSize DescEdit::minimumSizeHint() const
{
    QSize size = QAbstractScrollArea::minimumSizeHint();
    size.setHeight(20);
    return size;
}

void DescEdit::focusOutEvent(QFocusEvent* e)
{
    QTextEdit::focusOutEvent(e);
    emit editingFinished();
}

void ZoStatObject::triggerStat(bool is)
{
    addUse(is);
}

void ZoStatObject::triggerStat(QAction* action)
{
    addUse(action && action->isChecked());
}
