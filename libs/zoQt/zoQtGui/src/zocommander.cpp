// The two-panel command widget.
#include "zocommander.h"

#include "zostylesettings.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QSignalMapper>
#include <QSplitter>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

ZoWidgetCommander::ModifiersQuery& modifiersQuery()
{
    static ZoWidgetCommander::ModifiersQuery query;
    return query;
}

enum LabelState { Plain, Ctrl, Alt, Shift };

constexpr int kModifierPollMsec = 100;

QVBoxLayout* bareColumn(QWidget* parent = nullptr)
{
    auto* layout = new QVBoxLayout(parent);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

} // namespace

void ZoWidgetCommander::setModifiersQuery(ModifiersQuery query) { modifiersQuery() = std::move(query); }

Qt::KeyboardModifiers ZoWidgetCommander::keyboardModifiers()
{
    if (modifiersQuery())
        return modifiersQuery()();
    return QGuiApplication::queryKeyboardModifiers();
}

ZoWidgetCommander::ZoWidgetCommander(QWidget* parent) : ZoStatWidget<ZoQWidgetPrivate>(parent)
{
    zTimer = new QTimer(this);
    connect(zTimer, SIGNAL(timeout()), this, SLOT(timerUpdate()));
    for (int p = 0; p < 2; ++p) {
        zPanels[p] = new ZoStatWidget<ZoQWidgetPrivate>(this);
        zPanelLayouts[p] = bareColumn(zPanels[p]);
    }
    zKeyBar = new ZoStyleIcon<ZoStatWidget<ZoQToolBarPrivate>>(this);
    zKeyBar->setIconSize(defaultIconSize());
    zMapper = new QSignalMapper(this);
    connect(zMapper, SIGNAL(mappedInt(int)), this, SLOT(fClicked(int)));
    addToolBarSpacer(zKeyBar);

    FunctionKey cross;
    cross.key = Qt::Key_F9;
    cross.keyText = QStringLiteral("F9");
    cross.text = tr("CrossPanel");
    cross.toolTip = tr("Cross Panel");
    cross.checkable = true;
    cross.action = new ZoStyleIcon<QAction>(this);
    cross.action->setCheckable(true);
    connect(cross.action, SIGNAL(triggered()), zMapper, SLOT(map()));
    zMapper->setMapping(cross.action, Qt::Key_F9);
    zKeyBar->addAction(cross.action);
    zKeys.insert(Qt::Key_F9, cross);

    addToolBarSpacer(zKeyBar);
    for (QVBoxLayout*& hold : zHoldLayouts)
        hold = bareColumn();
    updateKeyTexts();

    zSplitter = new QSplitter(this);
    zSplitter->setChildrenCollapsible(false);
    zMainLayout = bareColumn(this);
    zSplitter->addWidget(zPanels[0]);
    zSplitter->addWidget(zPanels[1]);
    zFreeBar = new QToolBar(this);
    zMainLayout->addWidget(zSplitter);
    zMainLayout->addWidget(zFreeBar);
    zMainLayout->addWidget(zKeyBar);
}

ZoWidgetCommander::~ZoWidgetCommander()
{
    for (QVBoxLayout* hold : zHoldLayouts)
        delete hold;
}

QToolBar* ZoWidgetCommander::functionBar() const { return zKeyBar; }

void ZoWidgetCommander::addFunctionKey(int key, const QString& keyText, const QString& text, const QString& toolTip,
                                       const QString& altText, const QString& ctrlText, const QString& shiftText,
                                       bool checkable)
{
    int before = 0;
    for (auto it = zKeys.cbegin(); it != zKeys.cend(); ++it) {
        if (it.key() <= key)
            ++before;
    }
    FunctionKey entry{nullptr, key, keyText, text, altText, ctrlText, shiftText, toolTip, checkable};
    entry.action = new ZoStyleIcon<QAction>(this);
    entry.action->setSize(defaultIconSize());
    entry.action->setCheckable(checkable);
    connect(entry.action, SIGNAL(triggered()), zMapper, SLOT(map()));
    zMapper->setMapping(entry.action, key);
    // Position 0 is the leading spacer.
    const QList<QAction*> actions = zKeyBar->actions();
    if (before + 1 < actions.size())
        zKeyBar->insertAction(actions.at(before + 1), entry.action);
    else
        zKeyBar->addAction(entry.action);
    zKeys.insert(key, entry);
    updateKeyTexts();
}

void ZoWidgetCommander::zWatch(QWidget* page)
{
    page->installEventFilter(this);
    for (QObject* child : page->children()) {
        if (child->isWidgetType())
            child->installEventFilter(this);
    }
}

QWidget* ZoWidgetCommander::zVisiblePage(int list) const
{
    for (QWidget* page : zPages[list]) {
        if (page->isVisibleTo(zPanels[0]) || page->isVisibleTo(zPanels[1]))
            return page;
    }
    return nullptr;
}

void ZoWidgetCommander::addPage(int panel, QWidget* page)
{
    if (!page)
        return;
    const int p = panel ? 1 : 0;
    const bool focusWasIn = hasFocusIn(zVisiblePage(p));
    for (QWidget* shown : std::as_const(zPages[p]))
        shown->hide();
    if (p < zFooters.size())
        zFooters.at(p)->hide();
    if (!zPages[p].contains(page)) {
        zPages[p].append(page);
        zPanelLayouts[p]->addWidget(page);
        zWatch(page);
    }
    page->show();
    if (p < zFooters.size()) {
        zPanelLayouts[p]->addWidget(zFooters.at(p));
        zFooters.at(p)->show();
    }
    if (focusWasIn && !isCrossed()) {
        if (QWidget* first = zVisiblePage(p))
            first->setFocus(Qt::OtherFocusReason);
    }
}

void ZoWidgetCommander::setPanelFooter(int panel, QWidget* footer)
{
    if (!footer || zFooters.size() >= 3)
        return;
    const int p = panel ? 1 : 0;
    if (p < zFooters.size())
        zFooters.at(p)->hide();
    zFooters.append(footer);
    zHoldLayouts[p]->addWidget(footer);
    footer->show();
}

QAction* ZoWidgetCommander::addToolBarWidget(QWidget* widget) { return zFreeBar->addWidget(widget); }

void ZoWidgetCommander::insertTopWidget(QWidget* widget) { zMainLayout->insertWidget(0, widget); }

void ZoWidgetCommander::setCurrentPage(int panel, int index)
{
    const int p = panel ? 1 : 0;
    if (index < 0 || index >= zPages[p].size())
        return;
    const bool focusWasIn = hasFocusIn(zVisiblePage(p));
    const int t = isCrossed() ? 1 - p : p;
    for (QWidget* page : std::as_const(zPages[t]))
        page->hide();
    if (t < zFooters.size())
        zFooters.at(t)->hide();
    if (index < zPages[t].size())
        zPages[t].at(index)->show();
    if (t < zFooters.size()) {
        zPanelLayouts[t]->addWidget(zFooters.at(t));
        zFooters.at(t)->show();
    }
    if (focusWasIn) {
        if (QWidget* first = zVisiblePage(p))
            first->setFocus(Qt::OtherFocusReason);
    }
}

int ZoWidgetCommander::currentIndex(int panel, bool direct) const
{
    const int p = panel ? 1 : 0;
    if (!direct && isCrossed())
        return currentIndex(1 - p, true);
    QWidget* page = zVisiblePage(p);
    return page ? static_cast<int>(zPages[p].indexOf(page)) : -1;
}

QWidget* ZoWidgetCommander::currentPage(int panel) const { return zVisiblePage(panel ? 1 : 0); }

int ZoWidgetCommander::activePanel(QObject* from) const
{
    QWidget* shown0 = zVisiblePage(0);
    QWidget* shown1 = zVisiblePage(1);
    if (!shown0 || !shown1)
        return -1;
    if (!from)
        from = zSplitter->focusWidget();
    for (QObject* o = from; o; o = o->parent()) {
        if (o == shown0)
            return 0;
        if (o == shown1)
            return 1;
    }
    return -1;
}

int ZoWidgetCommander::panelOf(QWidget* page) const
{
    if (zPages[0].contains(page))
        return 0;
    if (zPages[1].contains(page))
        return 1;
    return -1;
}

bool ZoWidgetCommander::hasFocusIn(QObject* widget) const
{
    QWidget* focus = zSplitter->focusWidget();
    if (!widget || !focus)
        return false;
    for (QObject* o = focus; o; o = o->parent()) {
        if (o == widget)
            return true;
    }
    return false;
}

bool ZoWidgetCommander::isCrossed() const { return zKeys.value(Qt::Key_F9).action->isChecked(); }

void ZoWidgetCommander::setCrossed(bool crossed)
{
    if (!crossed)
        return;
    crossPanels(true, false);
    zKeys.value(Qt::Key_F9).action->setChecked(true);
}

void ZoWidgetCommander::crossPanels(bool crossed, bool fromKey)
{
    const int a = currentIndex(0);
    const int b = currentIndex(1);
    const qsizetype count = qMin(zPages[0].size(), zPages[1].size());
    for (qsizetype i = 1; i < count; ++i) {
        std::swap(zPages[0][i], zPages[1][i]);
        zPanelLayouts[0]->addWidget(zPages[0].at(i));
        zPanelLayouts[1]->addWidget(zPages[1].at(i));
    }
    if (a != -1 && b != -1) {
        setCurrentPage(0, crossed ? a : b);
        setCurrentPage(1, crossed ? b : a);
    }
    if (fromKey)
        zKeys.value(Qt::Key_F9).action->setChecked(!crossed);
}

void ZoWidgetCommander::switchPanelFocus()
{
    QWidget* shown0 = zVisiblePage(0);
    QWidget* shown1 = zVisiblePage(1);
    if (!shown0 || !shown1)
        return;
    const int active = activePanel();
    if (active == 0)
        shown1->setFocus(Qt::OtherFocusReason);
    else if (active == 1)
        shown0->setFocus(Qt::OtherFocusReason);
}

void ZoWidgetCommander::zLabel(int state)
{
    for (FunctionKey& entry : zKeys) {
        QString label;
        switch (state) {
        case Ctrl: label = entry.ctrlText; break;
        case Alt: label = entry.altText; break;
        case Shift: label = entry.shiftText; break;
        default:
            label = entry.text;
            entry.action->setToolTip(entry.toolTip);
            break;
        }
        entry.action->setText(entry.keyText + QLatin1Char(' ') + label);
        entry.action->setVisible(!label.isEmpty());
    }
}

void ZoWidgetCommander::updateKeyTexts() { zLabel(Plain); }
void ZoWidgetCommander::showAltTexts() { zLabel(Alt); }
void ZoWidgetCommander::showCtrlTexts() { zLabel(Ctrl); }
void ZoWidgetCommander::showShiftTexts() { zLabel(Shift); }

QByteArray ZoWidgetCommander::saveState() const { return zSplitter ? zSplitter->saveState() : QByteArray(); }

void ZoWidgetCommander::restoreState(const QByteArray& state)
{
    if (zSplitter)
        zSplitter->restoreState(state);
}

void ZoWidgetCommander::fClicked(int key, bool fromKey)
{
    if (!zKeys.contains(key))
        return;
    if (key == Qt::Key_F9)
        crossPanels(isCrossed(), fromKey);
    else
        functionKeyClicked(key, keyboardModifiers(), zKeys.value(key).action->isChecked());
}

void ZoWidgetCommander::timerUpdate()
{
    const Qt::KeyboardModifiers modifiers = keyboardModifiers();
    if (modifiers & Qt::ControlModifier)
        showCtrlTexts();
    else if (modifiers & Qt::AltModifier)
        showAltTexts();
    else if (modifiers & Qt::ShiftModifier)
        showShiftTexts();
    else
        updateKeyTexts();
    const int panel = activePanel();
    if (panel >= 0)
        activePanelTick(panel);
}

bool ZoWidgetCommander::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab) {
            if (!zPassTab)
                return true;
            zPassTab = false;
            return false;
        }
        if (zKeys.contains(key->key())) {
            fClicked(key->key(), true);
            return true;
        }
        return false;
    }
    case QEvent::KeyRelease: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab) {
            if (key->modifiers() & Qt::ControlModifier) {
                // Ctrl+Tab is a plain Tab inside the page.
                zPassTab = true;
                QKeyEvent press(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier, QString(), false, 1);
                QCoreApplication::sendEvent(watched, &press);
                return false;
            }
            switchPanelFocus();
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            escapePressed();
            return true;
        }
        if (key->key() == Qt::Key_F2) {
            fClicked(Qt::Key_F2, true);
            return true;
        }
        return false;
    }
    case QEvent::ShortcutOverride: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (zKeys.contains(key->key())) {
            event->accept();
            return true;
        }
        return false;
    }
    default:
        return false;
    }
}

void ZoWidgetCommander::closeEvent(QCloseEvent* event)
{
    // Alt+F4 does not close the commander.
    if (keyboardModifiers() & Qt::AltModifier) {
        event->ignore();
        return;
    }
    ZoStatWidget<ZoQWidgetPrivate>::closeEvent(event);
}

void ZoWidgetCommander::showEvent(QShowEvent* event)
{
    ZoStatWidget<ZoQWidgetPrivate>::showEvent(event);
    zTimer->start(kModifierPollMsec);
}

void ZoWidgetCommander::hideEvent(QHideEvent* event)
{
    ZoStatWidget<ZoQWidgetPrivate>::hideEvent(event);
    zTimer->stop();
}
