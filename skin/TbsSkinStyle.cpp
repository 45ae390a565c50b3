/*
 * A proxy style that paints edit and tips-box frames, menu panels and menu items from the skin's
 * colours and metrics, and passes every other element, metric and hint on to the style it wraps.
 * It keeps a reference to the skin data, so that data must outlive the style, and the colours it
 * draws always come from the current contents of the skin. Menu items are drawn and sized by the
 * same rules: the text before a tab goes left after textLeft, and the text after the tab goes
 * right before shortcutRight.
 */
#include "TbsSkinStyle.h"

#include "SkinPaint.h"
#include "TbsSkinData.h"

#include <QPainter>
#include <QStyleOption>
#include <QStyleOptionMenuItem>

TbsSkinStyle::TbsSkinStyle(const TbsSkinData& skin)
    : m_skin(skin)
{
}

void TbsSkinStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                 QPainter* painter, const QWidget* widget) const
{
    switch (element) {
    // The edit's field and its one-pixel outline, which matches the frame width of 1 reported
    // below.
    case PE_PanelLineEdit:
        painter->fillRect(option->rect, m_skin.edit.field);
        SkinPaint::drawOutline(*painter, option->rect, m_skin.edit.frame);
        return;
    case PE_Frame:
        // The tips box's border; its field is the viewport's.
        SkinPaint::drawOutline(*painter, option->rect, m_skin.memo.frame);
        return;
    case PE_PanelMenu:
        painter->fillRect(option->rect, m_skin.menu.face);
        return;
    case PE_FrameMenu:
        SkinPaint::drawOutline(*painter, option->rect, m_skin.menu.frame);
        return;
    default:
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
}

void TbsSkinStyle::drawControl(ControlElement element, const QStyleOption* option,
                               QPainter* painter, const QWidget* widget) const
{
    switch (element) {
    // Every menu item goes to drawMenuItem, so the base style never draws any part of it.
    case CE_MenuItem:
        drawMenuItem(option, painter);
        return;
    case CE_MenuEmptyArea:
        painter->fillRect(option->rect, m_skin.menu.face);
        return;
    default:
        QProxyStyle::drawControl(element, option, painter, widget);
    }
}

void TbsSkinStyle::drawMenuItem(const QStyleOption* option, QPainter* painter) const
{
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    // An option of another type draws nothing at all, not even the face.
    if (!item)
        return;
    const TbsSkinData::Menu& menu = m_skin.menu;
    const QRect r = item->rect;
    painter->fillRect(r, menu.face);

    if (item->menuItemType == QStyleOptionMenuItem::Separator) {
        // A one-pixel line at the vertical middle: for an item 7 high at top 40, it is drawn at y
        // 43.
        painter->fillRect(r.left(), r.top() + r.height() / 2, r.width(), 1, menu.separator);
        return;
    }

    const bool enabled = item->state & State_Enabled;
    // A disabled item is never highlighted, even when it is the selected one.
    if (enabled && (item->state & State_Selected)) {
        SkinPaint::drawOutline(*painter, r, menu.highlightRim);
        // The gradient is inset by one pixel on each side, so it fills the rim's inside and leaves
        // the rim visible.
        SkinPaint::fillGradient(*painter, r.adjusted(1, 1, -1, -1), menu.highlight);
    }

    painter->setPen(enabled ? menu.text : menu.disabledText);
    painter->setFont(item->font);
    const qsizetype tab = item->text.indexOf(QLatin1Char('\t'));
    // Only the first tab splits the text: "Copy\tCtrl+C" gives "Copy" on the left and "Ctrl+C" on
    // the right.
    const QString text = tab < 0 ? item->text : item->text.left(tab);
    // TextShowMnemonic draws an ampersand's letter underlined instead of printing the ampersand.
    const int flags = Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextShowMnemonic;
    painter->drawText(r.adjusted(menu.textLeft, 0, 0, 0), Qt::AlignLeft | flags, text);
    if (tab >= 0)
        painter->drawText(r.adjusted(0, 0, -menu.shortcutRight, 0), Qt::AlignRight | flags,
                          item->text.mid(tab + 1));
}

int TbsSkinStyle::pixelMetric(PixelMetric metric, const QStyleOption* option,
                              const QWidget* widget) const
{
    switch (metric) {
    case PM_DefaultFrameWidth:
    case PM_MenuPanelWidth:
        // One pixel, matching the outlines drawn above.
        return 1;
    case PM_MenuHMargin:
    case PM_MenuVMargin:
    case PM_MenuDesktopFrameWidth:
        // No margins around the items, so they reach the menu's frame.
        return 0;
    default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

QSize TbsSkinStyle::sizeFromContents(ContentsType type, const QStyleOption* option,
                                     const QSize& size, const QWidget* widget) const
{
    if (type != CT_MenuItem)
        return QProxyStyle::sizeFromContents(type, option, size, widget);
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    const TbsSkinData::Menu& menu = m_skin.menu;
    if (item && item->menuItemType == QStyleOptionMenuItem::Separator)
        return {size.width(), menu.separatorHeight};
    const bool shortcut = item && item->text.contains(QLatin1Char('\t'));
    // The width adds the text margins to the contents: with textLeft 20, contents 100,
    // shortcutRight 10 and shortcutGap 16, an item with a shortcut is 146 wide and one without is
    // 130. The height is always the skin's itemHeight.
    return {menu.textLeft + size.width() + menu.shortcutRight + (shortcut ? menu.shortcutGap : 0),
            menu.itemHeight};
}

int TbsSkinStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                            QStyleHintReturn* returnData) const
{
    switch (hint) {
    // The highlight passes over disabled items, and nothing blinks or fades.
    case SH_Menu_AllowActiveAndDisabled:
    case SH_Menu_FlashTriggeredItem:
    case SH_Menu_FadeOutOnHide:
    case SH_Menu_Scrollable:
        // Returning 0 also turns off scrolling, so a menu that is too tall is not given scroll
        // arrows.
        return 0;
    case SH_Menu_MouseTracking:
        return 1;
    default:
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
}
