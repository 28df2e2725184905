// ModelSupportQml: the model behind the support chat window ("modelObject" in its QML
// context). In this form it holds the chat page's address, whether the window is shown and the
// count of unread messages; the chat's own traffic comes with the QML support models.
//
//     auto* model = new ModelSupportQml(supportUrl, app);
//     connect(model, &ModelSupportQml::messageCountChanged, app, &Application::supportMessageCountChanged);
//
// GUI thread.
#pragma once

#include <QObject>
#include <QString>

class ModelSupportQml : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString pageUrl READ pageUrl NOTIFY pageUrlChanged)
    Q_PROPERTY(bool windowVisible READ windowVisible NOTIFY windowVisibleChanged)
    Q_PROPERTY(int messageCount READ messageCount NOTIFY messageCountChanged)
public:
    ModelSupportQml(const QString& pageUrl, QObject* parent = nullptr);

    QString pageUrl() const { return zPageUrl; }
    bool windowVisible() const { return zWindowVisible; }
    int messageCount() const { return zMessageCount; }
    int pageLoads() const { return zPageLoads; }

    // Loads the chat page afresh (`force`), or once.
    void initWebPage(bool force);
    void setWindowVisible(bool visible);
    void setMessageCount(int count);

signals:
    void pageUrlChanged();
    void windowVisibleChanged();
    void messageCountChanged(int count);

private:
    QString zPageUrl;
    bool zWindowVisible = false;
    int zMessageCount = 0;
    int zPageLoads = 0;
};
