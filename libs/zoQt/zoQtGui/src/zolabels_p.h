// What the library's settings pages share: the look of their section captions.
#pragma once

#include <QFont>
#include <QLabel>

namespace ZoPrivate {

// The caption font: the page's font, bold and underlined, at `pointSize` when it is above 0.
inline void boldUnderlined(QLabel* label, const QFont& base, double pointSize = 0)
{
    QFont font = base;
    if (pointSize > 0)
        font.setPointSizeF(pointSize);
    font.setWeight(QFont::Bold);
    font.setUnderline(true);
    label->setFont(font);
}

} // namespace ZoPrivate
