// ZoProxyStyle: the style through which the application draws its widgets, laid over Qt's
// "Fusion". For now every element is Fusion's own; the style object installs it once.
#pragma once

#include <QProxyStyle>

class ZoProxyStyle : public QProxyStyle {
public:
    explicit ZoProxyStyle(const QString& baseStyle);
    ~ZoProxyStyle() override;
};
