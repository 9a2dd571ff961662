#pragma once

#include <QProxyStyle>

// The application's style with one addition: a drop-down list that has the focus shows a
// frame in the highlight colour, as editors do, so that Tab visibly lands on it.
class FocusStyle final : public QProxyStyle
{
    Q_OBJECT
public:
    using QProxyStyle::QProxyStyle;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option,
        QPainter *painter, const QWidget *widget = nullptr) const override;
};
