// Combo boxes, the base line edit and the combo item functions.
#include "zocombobox.h"

#include "zoapplication.h"
#include "zostylesettings.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QFrame>
#include <QLocale>

ZoQLineEdit::ZoQLineEdit(QWidget* parent) : QLineEdit(parent)
{
    connect(this, SIGNAL(textEdited(QString)), this, SLOT(z_changeText()));
}

void ZoQLineEdit::z_changeText() { typingLanguage = keyboardLanguage(); }

StylePilicy<QComboBox>::StylePilicy(QWidget* parent) : QComboBox(parent)
{
    registerWidgetStyle(this);
    applyStyle();
}

StylePilicy<QComboBox>::~StylePilicy() { unregisterWidgetStyle(this); }

void StylePilicy<QComboBox>::applyStyle()
{
    const ZoStyleSettings* settings = styleSettings();
    if (view())
        view()->setAlternatingRowColors(settings ? settings->alternatingRowColors : false);
    const QFont font = settings ? settings->font : QApplication::font();
    if (isEditable() && lineEdit())
        lineEdit()->setFont(font);
    setFont(font);
    update();
    styleHook();
}

ZoQComboBox::ZoQComboBox(QWidget* parent) : StylePilicy<QComboBox>(parent)
{
    setInsertPolicy(QComboBox::NoInsert);
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    view()->setTextElideMode(Qt::ElideRight);
}

void ZoQComboBox::z_changeText() { typingLanguage = keyboardLanguage(); }

ZoComboBox::ZoComboBox(QWidget* parent) : QComboBox(parent)
{
    setStyleSheet(QStringLiteral("QComboBox{padding-left: %1px;}").arg(sizeHint().height() / 2.0, 0, 'g'));
    view()->setIconSize(QSize(16, 16));
}

void ZoComboBox::showPopup()
{
    QComboBox::showPopup();
    auto* frame = findChild<QFrame*>();
    if (!frame)
        return;
    const int h = height();
    frame->move(frame->x(), static_cast<int>(frame->y() + h + 0.2 * h));
}

QSize ZoComboBox::sizeHint() const { return QComboBox::sizeHint(); }

int setComboCurrentData(QComboBox* box, const QString& text, QComboBox::InsertPolicy policy)
{
    const QSignalBlocker blocker(box);
    int at = box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    switch (policy) {
    case QComboBox::InsertAtTop:
        if (at != 0) {
            if (at > 0)
                box->removeItem(at);
            box->insertItem(0, text);
        }
        at = 0;
        box->setCurrentIndex(0);
        return 0;
    case QComboBox::InsertAtBottom:
        if (box->count() != at + 1) {
            if (at >= 0)
                box->removeItem(at);
            box->addItem(text);
            at = box->count() - 1;
        }
        box->setCurrentIndex(at);
        return at;
    default:
        if (at >= 0)
            box->setCurrentIndex(at);
        return at;
    }
}

void setComboEditable(QComboBox* box, bool editable)
{
    box->setEditable(editable);
    if (!editable)
        return;
    if (qobject_cast<ZoQComboBox*>(box))
        QObject::connect(box->lineEdit(), SIGNAL(textEdited(QString)), box, SLOT(z_changeText()),
                         Qt::UniqueConnection);
    if (box->completer())
        box->completer()->setCompletionMode(QCompleter::PopupCompletion);
}

namespace {

template <class Greater> int ensureItem(QComboBox* box, const QString& text, Greater greater)
{
    const int found = box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (found >= 0)
        return found;
    int at = box->count();
    for (int i = 0; i < box->count(); ++i) {
        const QString item = box->itemText(i);
        if (!item.isEmpty() && greater(item)) {
            at = i;
            break;
        }
    }
    box->insertItem(at, text);
    return at;
}

} // namespace

int ensureComboItem(QComboBox* box, const QString& text)
{
    return ensureItem(box, text, [&](const QString& item) { return item.compare(text, Qt::CaseSensitive) > 0; });
}

int ensureComboItem(QComboBox* box, int value)
{
    return ensureItem(box, QString::number(value), [&](const QString& item) { return item.toDouble() > value; });
}

int ensureComboItem(QComboBox* box, double value)
{
    return ensureItem(box, QString::number(value, 'g', 6), [&](const QString& item) { return item.toDouble() > value; });
}

int insertComboItemSorted(QComboBox* box, const QString& text) { return ensureComboItem(box, text); }

bool selectComboData(QComboBox* box, int column, const QVariant& value)
{
    const QSignalBlocker blocker(box);
    QAbstractItemModel* model = box->model();
    const QModelIndexList hits =
        model->match(model->index(0, column), Qt::UserRole, value, 1, Qt::MatchExactly);
    if (!hits.isEmpty())
        box->setCurrentIndex(hits.first().row());
    return false;
}

void setComboIndexSilently(QComboBox* box, int index)
{
    const QSignalBlocker blocker(box);
    box->setCurrentIndex(index);
}
