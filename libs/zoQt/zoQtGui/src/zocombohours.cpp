// The hours editor: typed durations completed and checked as the user types.
#include "zocombohours.h"

#include "zotimetexts.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QTimer>

namespace {

QString unitH() { return QCoreApplication::translate("QObject", "h"); }
QString unitMin() { return QCoreApplication::translate("QObject", "min"); }
QString unitD() { return QCoreApplication::translate("QObject", "d"); }

bool isBlank(const QString& text) { return text.trimmed().isEmpty(); }

} // namespace

void ZoLineEditHours::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete) && !text().isEmpty())
        emit delKeyPressed();
    QLineEdit::keyPressEvent(event);
}

void ZoLineEditHours::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    if (!text().isEmpty())
        QTimer::singleShot(0, this, SLOT(selectAll()));
}

ZoComboHours::ZoComboHours(QWidget* parent) : ZoQComboBox(parent)
{
    zLineEdit = new ZoLineEditHours(this);
    setLineEdit(zLineEdit);
    setCurrentIndex(0);
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
    connect(zLineEdit, SIGNAL(textEdited(QString)), this, SLOT(txtEdited(QString)), Qt::UniqueConnection);
    connect(zLineEdit, SIGNAL(delKeyPressed()), this, SLOT(delKeyPressed()), Qt::UniqueConnection);
    installEventFilter(this);
}

ZoComboHours::~ZoComboHours() = default;

QVariant ZoComboHours::value(const QString& text) const
{
    const QString shown = zLineEdit->text();
    if (isBlank(shown))
        return QVariant();
    if (text.isEmpty() && !zExact.isNull() && shown == zExactText)
        return zExact;
    return hoursFromText(text.isEmpty() ? shown : text, zHoursFormat, zShiftHours);
}

void ZoComboHours::showValue(const QVariant& value)
{
    if (value.isNull()) {
        if (count() > 0 && itemText(0).isEmpty())
            setCurrentIndex(0);
        zExact = QVariant();
        return;
    }
    const QString text = hoursToText(value, zHoursFormat, zShiftHours);
    int at = hoursInsertIndex(this, text);
    if (at == -1)
        at = insertComboItemSorted(this, text);
    else
        insertItem(at, text);
    setCurrentIndex(at);
    zExact = value;
    zExactText = zLineEdit->text();
}

void ZoComboHours::setValue(const QVariant& value)
{
    const QSignalBlocker blocker(zLineEdit);
    showValue(value);
}

void ZoComboHours::formatHours(int formatHours, double shiftHours)
{
    const QVariant current = value();
    const QSignalBlocker boxBlocker(this);
    zHoursFormat = formatHours;
    zShiftHours = shiftHours;
    fillItems();
    const QSignalBlocker editBlocker(zLineEdit);
    showValue(current);
}

void ZoComboHours::fillItems()
{
    clear();
    addItem(hoursToText(QVariant(), zHoursFormat, zShiftHours));
    const QSignalBlocker blocker(this);
    if (zHoursFormat == 3) {
        if (zShiftHours > 0) {
            const double step = 0.5 * zShiftHours * 60;
            const double end = 5 * zShiftHours * 60;
            for (double v = 0; v <= end + 1e-9; v += step)
                setComboCurrentData(this, hoursToText(v, zHoursFormat, zShiftHours), QComboBox::InsertAtBottom);
            insertItem(2, hoursToText(0.25 * zShiftHours * 60, zHoursFormat, zShiftHours));
        }
    } else {
        for (int v = 0; v <= 1440; v += 30)
            setComboCurrentData(this, hoursToText(v, zHoursFormat, zShiftHours), QComboBox::InsertAtBottom);
        insertItem(2, hoursToText(15, zHoursFormat, zShiftHours));
    }
}

void ZoComboHours::insertTypedItem()
{
    if (zLineEdit->text().isEmpty() || hoursInsertIndex(this, zLineEdit->text()) == -1)
        return;
    const QString text = hoursToText(value(), zHoursFormat, zShiftHours);
    const int at = hoursInsertIndex(this, text);
    if (at >= 0)
        insertItem(at, text);
}

void ZoComboHours::txtEdited(const QString& text)
{
    // The user's own text from now on: the value given by code is gone.
    zExact = QVariant();
    if (zSkipNextEdit) {
        zSkipNextEdit = false;
        return;
    }
    applyTyped(text);
}

void ZoComboHours::delKeyPressed() { zSkipNextEdit = true; }

QString ZoComboHours::separators() const
{
    if (zHoursFormat <= 0)
        return QString();
    return zHoursFormat == 3 ? QStringLiteral(" ,-:") : QStringLiteral(" ,-:.");
}

bool ZoComboHours::isSeparator(QString& text, bool normalise) const
{
    const QString seps = separators();
    if (seps.isEmpty())
        return false;
    if (normalise)
        for (QChar c : seps)
            if (c != QLatin1Char(' '))
                text.replace(c, QLatin1Char(' '));
    return text.size() == 1 && seps.contains(text.at(0));
}

bool ZoComboHours::isTextValid() const
{
    // Digits only, the dot as the decimal point, no group separators, signs or exponents.
    static const QRegularExpression integer(QStringLiteral("^[0-9]+$"));
    static const QRegularExpression decimal(QStringLiteral("^([0-9]+(\\.[0-9]*)?|\\.[0-9]+)$"));
    const bool integers = zHoursFormat == 1 || zHoursFormat == 2;
    auto isInteger = [](const QString& n) { return n.isEmpty() || integer.match(n).hasMatch(); };
    auto isNumber = [&](const QString& n) {
        return n.isEmpty() || (integers ? integer : decimal).match(n).hasMatch();
    };
    const QStringList parts = zLineEdit->text().split(QLatin1Char(' '), Qt::KeepEmptyParts);
    switch (parts.size()) {
    case 1: {
        const QString& n = parts.at(0);
        // A decimal point typed last, the digits after it still to come.
        return isNumber(n) || (n.endsWith(QLatin1Char('.')) && isNumber(n.chopped(1)));
    }
    case 2: {
        const QString& u = parts.at(1);
        const bool unit = u == unitH() || u == unitMin() || (zHoursFormat == 3 && u == unitD());
        return unit && isNumber(parts.at(0));
    }
    case 3: return parts.at(1) == unitH() && isInteger(parts.at(0)) && isInteger(parts.at(2));
    case 4:
        return parts.at(1) == unitH() && parts.at(3) == unitMin() && isInteger(parts.at(0)) && isInteger(parts.at(2));
    default: return false;
    }
}

void ZoComboHours::setTextChecked(const QString& text, bool keepCursor)
{
    int cursor = zLineEdit->cursorPosition();
    zLineEdit->setText(text);
    if (isTextValid()) {
        zLastAccepted = text;
    } else {
        zLineEdit->setText(zLastAccepted);
        cursor -= 1;
    }
    if (keepCursor)
        zLineEdit->setCursorPosition(std::clamp(cursor, 0, static_cast<int>(zLineEdit->text().size())));
}

void ZoComboHours::applyTyped(const QString& typed)
{
    if (zHoursFormat != 1 && zHoursFormat != 2 && zHoursFormat != 3) {
        setTextChecked(typed, true);
        return;
    }
    QString last = typed.right(1);
    if (typed.isEmpty() || !isSeparator(last, false)) {
        setTextChecked(typed, true);
        return;
    }
    QString text = typed;
    QString whole = typed;
    const bool wholeSeparator = isSeparator(whole, false);
    isSeparator(text, true);
    if (text.endsWith(QLatin1String("  "))) {
        setTextChecked(typed.left(typed.size() - 1), true);
        return;
    }
    const bool days = zHoursFormat == 3;
    if (wholeSeparator || text == QLatin1String("0 ")) {
        setTextChecked(days ? QStringLiteral("0 ") + unitD() : QStringLiteral("0 ") + unitH() + QLatin1Char(' '),
                       false);
        return;
    }
    const qsizetype parts = text.split(QLatin1Char(' '), Qt::KeepEmptyParts).size();
    if (parts == 2)
        setTextChecked(days ? text + unitD() : text + unitH() + QLatin1Char(' '), false);
    else if (parts == 4 && !days)
        setTextChecked(text + unitMin(), false);
    else
        setTextChecked(text, true);
}

bool ZoComboHours::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != this || event->type() != QEvent::KeyPress)
        return ZoQComboBox::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Tab)
        return ZoQComboBox::eventFilter(watched, event);
    if (key->modifiers() & Qt::ControlModifier) {
        zLineEdit->setCursorPosition(0);
    } else if (key->modifiers() == Qt::NoModifier) {
        if (zSkipNextEdit) {
            zSkipNextEdit = false;
        } else {
            zExact = QVariant();
            applyTyped(zLastAccepted + QLatin1Char(' '));
        }
    }
    return true;
}

int hoursInsertIndex(ZoComboHours* box, const QString& text)
{
    const qlonglong wanted = box->value(text).toLongLong();
    for (int i = 0; i < box->count(); ++i) {
        const QString item = box->itemText(i);
        if (item.isEmpty())
            continue;
        const qlonglong have = box->value(item).toLongLong();
        if (have == wanted)
            return -1;
        if (wanted < have)
            return i;
    }
    return box->count();
}

int insertHoursItem(ZoComboHours* box, const QString& text)
{
    const int at = hoursInsertIndex(box, text);
    if (at == -1)
        return insertComboItemSorted(box, text);
    box->insertItem(at, text);
    return at;
}

void removeEmptyFirstItem(ZoComboHours* box)
{
    if (box->count() > 0 && box->itemText(0).isEmpty())
        box->removeItem(0);
}
