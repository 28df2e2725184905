// ZoPopupExchangeView: the people picker of the text editors, a QML popup window
// ("qrc:/qml/PopupExchangeView.qml") over a list model with the roles "id", "name" and
// "email". The user filters by name or e-mail, picks one person (selected) or leaves the
// popup (dismissed):
//
//     auto* picker = new ZoPopupExchangeView(engine, this);   // engine with "StyleElements",
//     picker->setModel(users);                                 // "StyleSingleton" and the
//     connect(picker, SIGNAL(selected(int)), this, SLOT(mention(int)));  // "pellora" images
//     picker->show(editor->mapToGlobal(cursorRect.bottomLeft()));
//
// When the document makes no window (a QML module missing), the view stays without one:
// show and hide log and do nothing, and it is never visible.
//
// GUI thread.
#pragma once

#include <QObject>
#include <QPoint>
#include <QVariant>

class QAbstractItemModel;
class QQmlEngine;
class QQuickWindow;

class ZoPopupExchangeView : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariant model READ model NOTIFY modelChanged)
public:
    ZoPopupExchangeView(QQmlEngine* engine, QObject* parent = nullptr);
    ~ZoPopupExchangeView() override;

    // Not owned.
    void setModel(QAbstractItemModel* model);
    // The model, or an empty list without one.
    QVariant model() const;
    // At the point on its screen, kept inside the screen's available area; (0, 0) or a point
    // on no screen centres it on the primary screen. Only raised when already shown.
    void show(const QPoint& position);
    void hide();
    bool isVisible() const;
    // Null when the document made no window.
    QQuickWindow* window() const { return zWindow; }

    // From the document.
    Q_INVOKABLE void activated(int id);
    Q_INVOKABLE void closed();

signals:
    void selected(int id);
    // The popup went without a pick since the last show.
    void dismissed();
    void modelChanged();

private:
    QQuickWindow* zWindow = nullptr;
    QAbstractItemModel* zModel = nullptr;
    bool zAnswered = false;
};
