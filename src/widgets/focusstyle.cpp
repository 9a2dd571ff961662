/*
 * Lets the base style paint the control, then strokes a frame in the highlight colour over a combo
 * box that has the focus.
 */
#include "focusstyle.h"

#include <QPainter>
#include <QStyleOptionComplex>

void FocusStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex *option,
    QPainter *painter, const QWidget *widget) const
{
    QProxyStyle::drawComplexControl(control, option, painter, widget);
    if (control != CC_ComboBox || !(option->state & State_HasFocus))
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setPen(QPen(option->palette.color(QPalette::Active, QPalette::Highlight), 2));
    painter->setBrush(Qt::NoBrush);
    // The stroke is 2 wide and centred on its path, so moving the path in by 1 keeps all of it
    // inside the control's rect.
    painter->drawRect(QRectF(option->rect).adjusted(1, 1, -1, -1));
    painter->restore();
}
